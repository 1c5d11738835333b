// What the open editor publishes for the menus: its undo commands (`EditCommands`) and the timeline
// operations of the Edit, Clip and Record menus (`TimelineEditMenu`). The editor sets them while it
// is mounted and clears them when it goes; without an editor every item is disabled.

import { useSyncExternalStore } from 'react';

export interface EditCommands {
  canUndo: boolean;
  canRedo: boolean;
  undo(): void;
  redo(): void;
  /** The label of the assistant step that the next undo reverts, or null. */
  undoAgentStep: string | null;
}

export interface TimelineEditMenu {
  canCut: boolean;
  canCopy: boolean;
  canPaste: boolean;
  canSelectClips: boolean;
  canDeselectClips: boolean;
  canSplit: boolean;
  canDelete: boolean;
  canInsertGap: boolean;
  canCloseEmptySpace: boolean;
  canChangeSpeed: boolean;
  canFreezeFrame: boolean;
  canBackgroundRemoval: boolean;
  canGreenScreen: boolean;
  canRecordVoiceover: boolean;
  cut(): void;
  copy(): void;
  paste(): void;
  selectAllClips(): void;
  deselectAllClips(): void;
  selectAfterPlayhead(): void;
  selectBeforePlayhead(): void;
  split(): void;
  deleteSelection(): void;
  insertGap(): void;
  closeEmptySpace(): void;
  changeSpeed(): void;
  freezeFrame(): void;
  backgroundRemoval(): void;
  greenScreen(): void;
}

interface Published {
  edit: EditCommands | null;
  timeline: TimelineEditMenu | null;
}

let published: Published = { edit: null, timeline: null };
const listeners = new Set<() => void>();

function update(change: Partial<Published>): void {
  published = { ...published, ...change };
  for (const listener of listeners) listener();
}

export const publishEditCommands = (edit: EditCommands | null) => update({ edit });
export const publishTimelineEditMenu = (timeline: TimelineEditMenu | null) => update({ timeline });

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export const useEditorMenus = (): Published => useSyncExternalStore(subscribe, () => published);
