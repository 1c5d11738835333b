// The stores of the preferences that the frame and the editor read from browser storage, each
// validated on every read as the key table says. Keys with records of their own (projects, recorder
// settings, encoders, media pool) are read by the modules that own those records.

import { createFlagStore, createPrefsStore, createTextPrefsStore } from './createPrefsStore';
import { asRecord, boolField, choiceField, numberField, requireRecord, wholeField } from './fields';
import { STORAGE_KEYS as K } from './storageKeys';
import { LANGUAGE_CODES, type LanguagePreference } from './languages';

export type AppearancePreference = 'dark' | 'light' | 'system';
const APPEARANCES = ['dark', 'light', 'system'] as const;

export const appearancePrefs = createTextPrefsStore({
  key: K.appearance,
  tag: 'appearance',
  defaults: () => 'dark',
  parse: (raw) => choiceField(raw, APPEARANCES, 'dark'),
});

export const languagePrefs = createTextPrefsStore({
  key: K.language,
  tag: 'language',
  defaults: () => 'system',
  parse: (raw) => choiceField<LanguagePreference>(raw, [...LANGUAGE_CODES, 'system'], 'system'),
});

/** Shortcut id to its key combinations; only the user's changes are stored. */
export type ShortcutOverrides = Record<string, string[]>;

export const keyboardShortcutPrefs = createPrefsStore<ShortcutOverrides>({
  key: K.keyboardShortcuts,
  tag: 'keyboard shortcuts',
  defaults: () => ({}),
  parse: (raw) => {
    const overrides: ShortcutOverrides = {};
    for (const [id, combos] of Object.entries(requireRecord(raw))) {
      if (Array.isArray(combos)) overrides[id] = combos.filter((c): c is string => typeof c === 'string');
    }
    return overrides;
  },
});

export interface AppUpdatesPrefs {
  lastSeenVersion: string | null;
}

export const appUpdatesPrefs = createPrefsStore<AppUpdatesPrefs>({
  key: K.appUpdates,
  tag: 'app updates',
  defaults: () => ({ lastSeenVersion: null }),
  parse: (raw) => {
    const version = asRecord(raw).lastSeenVersion;
    return { lastSeenVersion: typeof version === 'string' ? version : null };
  },
});

export interface ProjectViewPrefs {
  layout: 'thumbnails' | 'list';
}

export const projectViewPrefs = createPrefsStore<ProjectViewPrefs>({
  key: K.projectView,
  tag: 'project view',
  defaults: () => ({ layout: 'thumbnails' }),
  parse: (raw) => ({ layout: choiceField(asRecord(raw).layout, ['thumbnails', 'list'] as const, 'thumbnails') }),
});

/** Whether the timeline shows its caption lane: anything but an object whose "show" is false reads as shown. */
export const captionLanePrefs = createPrefsStore<{ show: boolean }>({
  key: K.captionLanePrefs,
  tag: 'caption lane',
  defaults: () => ({ show: true }),
  parse: (raw) => ({ show: asRecord(raw).show !== false }),
});

export const mediaPoolHintPrefs = createPrefsStore<{ dismissed: boolean }>({
  key: K.mediaPoolHintDismissed,
  tag: 'media pool hint',
  defaults: () => ({ dismissed: false }),
  // The older form stored the text "1".
  decode: (text) => (text === '1' ? { dismissed: true } : (JSON.parse(text) as unknown)),
  parse: (raw) => ({ dismissed: boolField(asRecord(raw).dismissed, false) }),
});

// editor

export interface SilenceToolPrefs {
  thresholdDb: number;
  minSilenceSec: number;
  padOutSec: number;
  padInSec: number;
  minSpeechSec: number;
}

/** Each setting's default, range and the step its slider moves by: the store clamps to the same range. */
export const SILENCE_TOOL_LIMITS: Readonly<Record<keyof SilenceToolPrefs, { fallback: number; min: number; max: number; step: number }>> = {
  thresholdDb: { fallback: -36, min: -60, max: -20, step: 1 },
  minSilenceSec: { fallback: 0.8, min: 0.2, max: 10, step: 0.05 },
  padOutSec: { fallback: 0.15, min: 0, max: 3, step: 0.01 },
  padInSec: { fallback: 0.1, min: 0, max: 3, step: 0.01 },
  minSpeechSec: { fallback: 0.15, min: 0, max: 3, step: 0.01 },
};

const silenceToolSettings = (pick: (key: keyof SilenceToolPrefs) => number): SilenceToolPrefs => ({
  thresholdDb: pick('thresholdDb'),
  minSilenceSec: pick('minSilenceSec'),
  padOutSec: pick('padOutSec'),
  padInSec: pick('padInSec'),
  minSpeechSec: pick('minSpeechSec'),
});

export const silenceToolPrefs = createPrefsStore<SilenceToolPrefs>({
  key: K.silenceTool,
  tag: 'silence tool',
  defaults: () => silenceToolSettings((key) => SILENCE_TOOL_LIMITS[key].fallback),
  parse: (raw) => {
    const r = asRecord(raw);
    return silenceToolSettings((key) => {
      const { fallback, min, max } = SILENCE_TOOL_LIMITS[key];
      return numberField(r[key], fallback, min, max);
    });
  },
});

export interface SilencePrefs {
  autoTrimThresholdSec: number;
  padInSec: number;
  padOutSec: number;
}

/** The word-gap settings' defaults, ranges and slider steps: the store clamps to the same range. */
export const SILENCE_PREFS_LIMITS: Readonly<Record<keyof SilencePrefs, { fallback: number; min: number; max: number; step: number }>> = {
  autoTrimThresholdSec: { fallback: 1, min: 0.3, max: 5, step: 0.1 },
  padInSec: { fallback: 0.1, min: 0, max: 1, step: 0.1 },
  padOutSec: { fallback: 0.6, min: 0, max: 1, step: 0.1 },
};

const silencePrefsOf = (pick: (key: keyof SilencePrefs) => number): SilencePrefs => ({
  autoTrimThresholdSec: pick('autoTrimThresholdSec'),
  padInSec: pick('padInSec'),
  padOutSec: pick('padOutSec'),
});

export const silencePrefs = createPrefsStore<SilencePrefs>({
  key: K.silencePrefs,
  tag: 'silence prefs',
  defaults: () => silencePrefsOf((key) => SILENCE_PREFS_LIMITS[key].fallback),
  parse: (raw) => {
    const r = asRecord(raw);
    return silencePrefsOf((key) => {
      const { fallback, min, max } = SILENCE_PREFS_LIMITS[key];
      return numberField(r[key], fallback, min, max);
    });
  },
});

export const magneticTimelinePrefs = createFlagStore(K.magneticTimeline, true, 'magnetic timeline');
export const sidebarCollapsedPrefs = createFlagStore(K.sidebarCollapsed, false, 'sidebar collapsed');
export const inspectorCollapsedPrefs = createFlagStore(K.inspectorCollapsed, false, 'inspector collapsed');

function boolRecordStore<F extends string>(key: string, tag: string, field: F, fallback: boolean) {
  return createPrefsStore<Record<F, boolean>>({
    key,
    tag,
    defaults: () => ({ [field]: fallback }) as Record<F, boolean>,
    parse: (raw) => ({ [field]: boolField(asRecord(raw)[field], fallback) }) as Record<F, boolean>,
  });
}

export const playheadPrefs = boolRecordStore(K.playheadPrefs, 'playhead', 'snapToClips', false);
export const timelineInsertPrefs = boolRecordStore(K.timelineInsertPrefs, 'timeline insert', 'detachVideoAudio', false);
export const transcriptViewPrefs = boolRecordStore(K.transcriptViewPrefs, 'transcript view prefs', 'showCutWords', true);
/** Only an explicit false turns the cursor off. */
export const aiCursorPrefs = boolRecordStore(K.aiCursorPrefs, 'AI cursor', 'show', true);

export const ACTIVITY_PANELS = [
  'transcript',
  'media',
  'text',
  'elements',
  'captions',
  'special',
  'transitions',
  'effects',
  'ai',
] as const;

export const activityPanelPrefs = createTextPrefsStore({
  key: K.activityPanel,
  tag: 'activity panel',
  defaults: () => 'transcript',
  parse: (raw) => choiceField(raw, ACTIVITY_PANELS, 'transcript'),
});

export interface EditorLayoutPrefs {
  leftPanelFullHeight: boolean;
  rightPanelFullHeight: boolean;
}

export const editorLayoutPrefs = createPrefsStore<EditorLayoutPrefs>({
  key: K.editorLayoutPrefs,
  tag: 'editor layout',
  defaults: () => ({ leftPanelFullHeight: true, rightPanelFullHeight: false }),
  parse: (raw) => {
    const r = asRecord(raw);
    return {
      leftPanelFullHeight: boolField(r.leftPanelFullHeight, true),
      rightPanelFullHeight: boolField(r.rightPanelFullHeight, false),
    };
  },
});

export interface EditorPanelSizes {
  leftPanelWidthPx: number | null;
  rightPanelWidthPx: number | null;
  timelineHeightPx: number | null;
}

const MAX_PANEL_PX = 20_000;

/** Null, or a positive size of at most 20,000 px, rounded and raised to the panel's least size. */
function panelSize(value: unknown, least: number): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0 || value > MAX_PANEL_PX) return null;
  return Math.max(least, Math.round(value));
}

export const editorPanelSizesPrefs = createPrefsStore<EditorPanelSizes>({
  key: K.editorPanelSizes,
  tag: 'editor panel sizes',
  defaults: () => ({ leftPanelWidthPx: null, rightPanelWidthPx: null, timelineHeightPx: null }),
  parse: (raw) => {
    const r = asRecord(raw);
    return {
      leftPanelWidthPx: panelSize(r.leftPanelWidthPx, 240),
      rightPanelWidthPx: panelSize(r.rightPanelWidthPx, 240),
      timelineHeightPx: panelSize(r.timelineHeightPx, 220),
    };
  },
});

export interface TipPrefs {
  shown: number;
  learned: boolean;
}

function tipStore(key: string, tag: string) {
  return createPrefsStore<TipPrefs>({
    key,
    tag,
    defaults: () => ({ shown: 0, learned: false }),
    parse: (raw) => {
      const r = asRecord(raw);
      return { shown: wholeField(r.shown, 0, 0, 3), learned: boolField(r.learned, false) };
    },
  });
}

export const canvasZoomTipPrefs = tipStore(K.canvasZoomTip, 'canvas zoom tip');
export const magnetTipPrefs = tipStore(K.magnetTip, 'magnet tip');

// export and transcription

export const frameFormatPrefs = createTextPrefsStore({
  key: K.frameFormat,
  tag: 'frame format',
  defaults: () => 'png',
  parse: (raw) => choiceField(raw, ['png', 'jpg'] as const, 'png'),
});

export const transcriptionProviderPrefs = createTextPrefsStore({
  key: K.transcriptionProvider,
  tag: 'transcription provider',
  defaults: () => 'local',
  parse: (raw) => choiceField(raw, ['local', 'mai', 'scribe', 'gemini'] as const, 'local'),
});

/** The canvas and frame rate new projects start from. */
export type CanvasDefaults = {
  width: number;
  height: number;
  fps: number;
};

const canvasSide = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 2 && value <= 16384 ? Math.round(value / 2) * 2 : fallback;

export const canvasDefaultsPrefs = createPrefsStore<CanvasDefaults>({
  key: K.canvasDefaults,
  tag: 'canvas defaults',
  defaults: () => ({ width: 1920, height: 1080, fps: 30 }),
  parse: (raw) => {
    const r = asRecord(raw);
    const fps = typeof r.fps === 'number' && Number.isFinite(r.fps) && r.fps >= 1 && r.fps <= 480 ? r.fps : 30;
    return { width: canvasSide(r.width, 1920), height: canvasSide(r.height, 1080), fps };
  },
});

/** The folder still frames are saved to; empty when not set. */
export const frameFolderPrefs = createTextPrefsStore({
  key: K.frameFolder,
  tag: 'frame folder',
  defaults: () => '',
  parse: (raw) => raw,
});
