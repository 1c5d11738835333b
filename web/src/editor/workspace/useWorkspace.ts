// The record every pane of the editor reads: the page's groups (kept as members too) merged with
// its other members, and the layout's activity state. Only panes inside the layout can read it.

import { useDeferredValue, useMemo } from 'react';
import type { SilencePrefs } from '../../prefs/preferences';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import type { CaptionGroup } from './captions/useCaptionCommands';
import type { CanvasChange } from './projectCanvas';
import type { FileDrag } from './fileDrag';
import type { ClipEdit } from './history';
import type { HistoryStatus } from './historySteps';
import type { LeftView } from './layoutModel';
import type { PoolReveal } from './poolModel';
import type { SilenceGroup } from './silence/useSilenceTool';
import type { TranscriptGroup } from './useTranscriptEdits';
import type { TranscriptionGroup } from './useTranscriptionController';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import type { PlayheadTimeStore } from './playheadStore';
import type { TranscriptCutSignal } from './cutSignal';
import type { AppearanceCommands } from './useAppearanceCommands';
import type { KeyframeSelection } from './useKeyframeSelection';
import type { TextCommands } from './useTextCommands';
import type { TransitionsController } from './useTransitionsController';
import type { ElementCommands } from './elements/useElementCommands';
import type { ProcessingJobs } from './useProcessingJobs';
import { useWorkspaceRecord } from './workspaceContext';

export type SelectionGroup = {
  docSelection: [number, number] | null;
  setDocSelection(range: [number, number] | null): void;
  selectedPoolIds: readonly string[];
  setSelectedPoolIds(ids: readonly string[]): void;
  poolSelectionAnchor: string | null;
  setPoolSelectionAnchor(id: string | null): void;
};

export type MediaCommandsGroup = {
  importMediaPaths(paths: readonly string[]): Promise<string[]>;
  /** Puts the sources on the storyline: at the end, or as one block starting at a time. */
  handleInsertPoolSources(ids: readonly string[], at?: number): readonly string[];
  handleRemovePoolSources(ids: readonly string[]): void;
  /** Takes in the sources that pasted clips brought from another project. */
  addPastedSources(sources: readonly ProjectSource[]): void;
  addingMedia: boolean;
  busy: boolean;
  fileDragOver: FileDrag | null;
  /** The latest request to show imported sources in the pool. */
  poolReveal: PoolReveal | null;
};

export type WorkspaceMembers = {
  isDesktop: boolean;
  sources: ProjectSource[];
  missingSourceIds: readonly string[];
  relinkingSourceId: string | null;
  handleRelinkSource(id: string): Promise<void>;
  handleTurnSources(ids: readonly string[], degrees: -90 | 90): void;
  /** Plays a source from this playable copy from now on. */
  handleSwitchProxy(id: string, proxyPath: string): void;
  handleUndo(): void;
  handleRedo(): void;
  historyStatus: HistoryStatus;
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  /** The lists as the timeline draws them: with a freeze frame's or a zoom block's length being chosen. */
  freezePreviewClips: ProjectClip[];
  durationPreviewLifted: LiftedClip[];
  /** The transcript as the storyline with a freeze frame's length being chosen lays it out. */
  freezePreviewDoc: TranscriptGroup['speechDocument'];
  headGapSec: number;
  magneticTimeline: boolean;
  handleToggleMagneticTimeline(on: boolean): void;
  /** The group opened for editing its members one by one, or null. */
  openGroupId: string | null;
  /** Opens a group (null closes the open one). */
  handleOpenGroup(groupId: string | null): void;
  /** The one playhead of the open project, shared by the timeline and the preview. */
  playhead: PlayheadTimeStore;
  /** Cuts and inserts announced just before they land, for the timeline's animation of them. */
  cutSignal: TranscriptCutSignal;
  clipSelection: readonly ClipLaneRef[];
  setClipSelection(selection: readonly ClipLaneRef[]): void;
  /** One undoable step of the storyline, head gap and lifted clips. */
  applyClips(edit: ClipEdit): void;
  /** One undoable step of a paste, the pasted clips' own words joining a project-wide transcript. */
  applyPastedClips(edit: ClipEdit, newIds: readonly string[]): void;
  /** A notice with an undo action for the edit applied right after it. */
  showUndoable(text: string): void;
  showInfo(text: string): void;
  /** Moves or scales a clip's picture: its static transform, or a keyframe at the source time. */
  handleSetClipTransform(id: string, pose: { x: number; y: number; scale: number }, sourceTime: number | null): void;
  silencePrefs: SilencePrefs;
  updateSilencePrefs(patch: Partial<SilencePrefs>): void;
  projectId: string;
  projectName: string;
  output: ProjectDocument['output'];
  changeProjectSettings(change: CanvasChange): void;
  hasVideo: boolean;
  error: string | null;
  setError(text: string | null): void;
  notify(text: string): void;
  domainVersion: 'nested';
};

/** The inspector's edits, the clip lists the preview draws (with any live look preview) and the transitions. */
export type InspectorGroup = AppearanceCommands &
  KeyframeSelection &
  TextCommands &
  ProcessingJobs & {
  previewClips: ProjectClip[];
  previewLifted: LiftedClip[];
  transitions: TransitionsController;
};

export type PageWorkspace = WorkspaceMembers &
  InspectorGroup &
  ElementCommands &
  TranscriptGroup &
  SilenceGroup &
  TranscriptionGroup &
  CaptionGroup &
  SelectionGroup &
  MediaCommandsGroup & { selection: SelectionGroup; mediaCommands: MediaCommandsGroup };

export interface ActivityGroup {
  activeView: LeftView;
  onActivitySelect(view: LeftView): void;
  leftPanelCollapsed: boolean;
  onToggleLeftPanel(): void;
  isNewProject: boolean;
  inspectorCollapsed: boolean;
  setInspectorCollapsed(folded: boolean): void;
  onExitToProjects?: () => void;
  onOpenAppSettings(): void;
}

/** What the layout provides: the page's record and its own activity state. */
export type Workspace = PageWorkspace & ActivityGroup;

export const useWorkspace = (): Workspace => useWorkspaceRecord<Workspace>();

/**
 * The workspace with its clip lists and sources a task behind the rest, for the views that lay out
 * every clip (the timeline's lanes, the project's length): at thousands of clips their layout takes
 * tens of milliseconds, which would hold back the frame where the transcript shows a word cut. The
 * selection, the flags and the commands stay current; an edit made while these views still draw
 * the last one replaces that drawing.
 */
export function useDrawnWorkspace(): Workspace {
  const current = useWorkspace();
  const { clips, liftedClips, headGapSec, sources, freezePreviewClips, durationPreviewLifted } = current;
  const lists = useMemo(
    () => ({ clips, liftedClips, headGapSec, sources, freezePreviewClips, durationPreviewLifted }),
    [clips, liftedClips, headGapSec, sources, freezePreviewClips, durationPreviewLifted],
  );
  const drawn = useDeferredValue(lists);
  return useMemo(() => (drawn === lists ? current : { ...current, ...drawn }), [current, drawn, lists]);
}
