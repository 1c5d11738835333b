// Every browser-storage key of the pages, spelled once. All but the usage-statistics keys begin with
// "ve_". `RESET_KEYS` lists the keys the settings reset removes, in table order.

// The service keys an older version left in browser storage, which the pages move to the system's
// keyring on first read. The core reads the same file: its copy of the storage never holds them.
import SERVICE_KEYS from './serviceKeyStorage.json';

export const STORAGE_KEYS = {
  // application shell
  appearance: 've_appearance',
  language: 've_language',
  keyboardShortcuts: 've_keyboard_shortcuts',
  appUpdates: 've_app_updates',
  // projects, media library and fonts
  projectPrefix: 've_project:',
  projectHistoryPrefix: 've_project_history:',
  projectAiHistoryPrefix: 've_project_ai_history:',
  projectFolders: 've_project_folders',
  lastProject: 've_last_project',
  projectView: 've_project_view',
  canvasDefaults: 've_canvas_defaults',
  mediaPoolPrefs: 've_media_pool_prefs',
  mediaPoolHintDismissed: 've_media_pool_hint_dismissed',
  // editor
  silencePrefs: 've_silence_prefs',
  silenceTool: 've_silence_tool',
  magneticTimeline: 've_magnetic_timeline_v2',
  playheadPrefs: 've_playhead_prefs',
  captionLanePrefs: 've_caption_lane_prefs',
  timelineInsertPrefs: 've_timeline_insert_prefs',
  aiCursorPrefs: 've_ai_cursor_prefs',
  activityPanel: 've_activity_panel',
  sidebarCollapsed: 've_sidebar_collapsed',
  inspectorCollapsed: 've_inspector_collapsed',
  editorLayoutPrefs: 've_editor_layout_prefs',
  editorPanelSizes: 've_editor_panel_sizes',
  transcriptViewPrefs: 've_transcript_view_prefs',
  canvasZoomTip: 've_canvas_zoom_tip',
  magnetTip: 've_magnet_tip',
  // preview, rendering and export
  encoder: 've_encoder',
  encoderByCodec: 've_encoder_by_codec',
  exportFolder: 've_export_folder',
  frameFolder: 've_frame_folder',
  frameFormat: 've_frame_format',
  exportPartFiles: 've_export_part_files',
  debugEncoders: 've_debug_encoders',
  // local speech engine and transcription
  transcriptionProvider: 've_transcription_provider',
  localModel: 've_local_model',
  ...SERVICE_KEYS,
  transcriptionServices: 've_transcription_services',
  // recording pipeline and recorder windows
  recorderPrefs: 've_recorder_prefs',
  cameraRecordPrefs: 've_camera_record_prefs',
  recorderToolbarMinimal: 've_recorder_toolbar_minimal',
  recorderToolbarCamera: 've_recorder_toolbar_camera',
  recordEncoderVerdicts: 've_record_encoder_verdicts',
  recorderRecentRecordings: 've_recorder_recent_recordings',
  // usage statistics
  usageStatsDeviceDay: 'lumenquill:usage-stats:device-day',
  usageStatsActivation: 'lumenquill:usage-stats:activation-v1',
} as const;

/** The older keys that writing or clearing "ve_last_project" also removes. */
export const LAST_PROJECT_LEGACY_KEYS = [
  `${STORAGE_KEYS.lastProject}:transcript`,
  `${STORAGE_KEYS.lastProject}:sequence`,
] as const;

const K = STORAGE_KEYS;

export const RESET_KEYS: readonly string[] = [
  K.appearance,
  K.language,
  K.keyboardShortcuts,
  K.projectView,
  K.canvasDefaults,
  K.mediaPoolPrefs,
  K.mediaPoolHintDismissed,
  K.silencePrefs,
  K.silenceTool,
  K.magneticTimeline,
  K.playheadPrefs,
  K.captionLanePrefs,
  K.timelineInsertPrefs,
  K.aiCursorPrefs,
  K.activityPanel,
  K.sidebarCollapsed,
  K.inspectorCollapsed,
  K.editorLayoutPrefs,
  K.editorPanelSizes,
  K.transcriptViewPrefs,
  K.canvasZoomTip,
  K.magnetTip,
  K.encoder,
  K.encoderByCodec,
  K.exportFolder,
  K.frameFolder,
  K.frameFormat,
  K.transcriptionProvider,
  K.localModel,
  K.geminiKey,
  K.scribeKey,
  K.openRouterKey,
  K.recorderPrefs,
  K.cameraRecordPrefs,
  K.recorderToolbarMinimal,
  K.recorderToolbarCamera,
];
