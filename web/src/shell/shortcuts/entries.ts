// The keyboard shortcut table of the main window: every action the user can trigger by key or
// gesture, with its default keys. The shown texts come from the editor dictionary (shortcutData);
// the English ones here are the defaults.

export type ShortcutGroup = 'editing' | 'selection' | 'transport' | 'keyframes' | 'view' | 'project';

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = ['editing', 'selection', 'transport', 'keyframes', 'view', 'project'];

export interface ShortcutEntry {
  id: string;
  group: ShortcutGroup;
  section: string;
  action: string;
  /** Default binding texts; absent for gesture and mirror entries. */
  keys?: readonly string[];
  /** Mouse gestures, shown only. */
  mouse?: readonly string[];
  /** Shown with the keys of that entry and changed through it. */
  mirrors?: string;
  /** A held-down key repeats the action. */
  repeat?: boolean;
  /** Shift may be held or not. */
  anyShift?: boolean;
  /** Cannot be changed. */
  fixed?: boolean;
}

const e = (
  id: string,
  group: ShortcutGroup,
  section: string,
  action: string,
  how: Pick<ShortcutEntry, 'keys' | 'mouse' | 'mirrors'>,
  flags: Pick<ShortcutEntry, 'repeat' | 'anyShift' | 'fixed'> = {},
): ShortcutEntry => ({ id, group, section, action, ...how, ...flags });

const repeat = { repeat: true } as const;

export const SHORTCUT_ENTRIES: readonly ShortcutEntry[] = [
  e('undo', 'editing', 'Undo and redo', 'Undo', { keys: ['Ctrl+Z'] }, repeat),
  e('redo', 'editing', 'Undo and redo', 'Redo', { keys: ['Ctrl+Y', 'Ctrl+Shift+Z'] }, repeat),
  e('split', 'editing', 'At the playhead', 'Split the clip at the playhead', { keys: ['Ctrl+B', 'S'] }),
  e('ripple-trim-left', 'editing', 'At the playhead', 'Remove clip start to the playhead', { keys: ['Q'] }),
  e('ripple-trim-right', 'editing', 'At the playhead', 'Remove playhead to clip end', { keys: ['W'] }),
  e('add-transition', 'editing', 'At the playhead', 'Add a fade at the playhead', { keys: ['Ctrl+T'] }),
  e('delete-clip', 'editing', 'Delete', 'Delete the selected clips', { keys: ['Delete', 'Backspace'] }, repeat),
  e('delete-close-gap', 'editing', 'Delete', 'Delete and close the gap', { keys: ['Shift+Delete', 'Shift+Backspace'] }, repeat),
  e('copy-clips', 'editing', 'Copy and paste', 'Copy the selected clips', { keys: ['Ctrl+C'] }),
  e('cut-clips', 'editing', 'Copy and paste', 'Cut the selected clips', { keys: ['Ctrl+X'] }),
  e('paste-clips', 'editing', 'Copy and paste', 'Paste clips at the playhead', { keys: ['Ctrl+V'] }),
  e('nudge-left', 'editing', 'Move and group', 'Nudge one frame left', { keys: [','] }, { repeat: true, anyShift: true }),
  e('nudge-right', 'editing', 'Move and group', 'Nudge one frame right', { keys: ['.'] }, { repeat: true, anyShift: true }),
  e('move-clip-earlier', 'editing', 'Move and group', 'Move the clip one place earlier', { keys: ['Alt+←'] }, repeat),
  e('move-clip-later', 'editing', 'Move and group', 'Move the clip one place later', { keys: ['Alt+→'] }, repeat),
  e('drag-clip', 'editing', 'Move and group', 'Drag a clip to reorder or open a gap', { mouse: ['drag'] }),
  e('close-gap', 'editing', 'Move and group', 'Close a gap', { mouse: ['right-click'] }),
  e('link-clips', 'editing', 'Move and group', 'Group / ungroup clips', { mouse: ['right-click'] }),
  e('play-pause', 'transport', 'Play', 'Play / pause', { keys: ['Space'] }),
  e('frame-back', 'transport', 'Step', 'Step back one frame', { keys: ['←'] }, repeat),
  e('frame-forward', 'transport', 'Step', 'Step forward one frame', { keys: ['→'] }, repeat),
  e('second-back', 'transport', 'Step', 'Jump back one second', { keys: ['Shift+←'] }, repeat),
  e('second-forward', 'transport', 'Step', 'Jump forward one second', { keys: ['Shift+→'] }, repeat),
  e('clip-edge-prev', 'transport', 'Jump', 'Go to the previous clip edge', { keys: ['↑'] }, repeat),
  e('clip-edge-next', 'transport', 'Jump', 'Go to the next clip edge', { keys: ['↓'] }, repeat),
  e('timeline-start', 'transport', 'Jump', 'Go to the start of the timeline', { keys: ['Home'] }, repeat),
  e('timeline-end', 'transport', 'Jump', 'Go to the end of the timeline', { keys: ['End'] }, repeat),
  e('keyframe-prev', 'keyframes', 'Jump', 'Go to the previous keyframe', { keys: ['['] }, repeat),
  e('keyframe-next', 'keyframes', 'Jump', 'Go to the next keyframe', { keys: [']'] }, repeat),
  e('multi-select-keyframes', 'keyframes', 'Select, move and delete', 'Select several keyframes', {
    mouse: ['Ctrl+click', 'Shift+click'],
  }),
  e('keyframe-nudge-left', 'keyframes', 'Select, move and delete', 'Nudge the selected keyframes one frame left', {
    mirrors: 'nudge-left',
  }),
  e('keyframe-nudge-right', 'keyframes', 'Select, move and delete', 'Nudge the selected keyframes one frame right', {
    mirrors: 'nudge-right',
  }),
  e('drag-keyframe', 'keyframes', 'Select, move and delete', 'Move keyframes', { mouse: ['drag'] }),
  e('keyframe-delete', 'keyframes', 'Select, move and delete', 'Delete the selected keyframes', { mirrors: 'delete-clip' }),
  e('select-prev-clip', 'selection', 'Clip by clip', 'Select the previous clip', { keys: ['Ctrl+←'] }, repeat),
  e('select-next-clip', 'selection', 'Clip by clip', 'Select the next clip', { keys: ['Ctrl+→'] }, repeat),
  e('select-all', 'selection', 'Select clips', 'Select all clips', { keys: ['Ctrl+A'] }),
  e('select-forward', 'selection', 'Select clips', 'Select clips after the playhead', { keys: ['Alt+Y'] }, repeat),
  e('select-backward', 'selection', 'Select clips', 'Select clips before the playhead', { keys: ['Ctrl+Alt+Y'] }, repeat),
  e('multi-select', 'selection', 'Select clips', 'Add or remove a clip from the selection', { mouse: ['Ctrl+click'] }),
  e('range-select', 'selection', 'Select clips', 'Select a range of clips', { mouse: ['Shift+click'] }),
  e('clear-selection', 'selection', 'Deselect', 'Clear the selection', { keys: ['Esc'] }, { fixed: true }),
  e('deselect-all', 'selection', 'Deselect', 'Deselect all clips and media', { keys: ['Ctrl+Shift+A'] }),
  e('zoom-in', 'view', 'Zoom', 'Zoom in', { keys: ['Ctrl+='] }, { repeat: true, anyShift: true }),
  e('zoom-out', 'view', 'Zoom', 'Zoom out', { keys: ['Ctrl+-'] }, { repeat: true, anyShift: true }),
  e('zoom-fit', 'view', 'Zoom', 'Zoom to fit', { keys: ['Ctrl+0', 'Shift+Z', '\\'] }),
  e('scroll-zoom', 'view', 'Zoom', 'Zoom the timeline at the pointer', { mouse: ['Ctrl+scroll'] }),
  e('canvas-zoom', 'view', 'Zoom', 'Zoom the canvas at the pointer', { mouse: ['scroll'] }),
  e('horizontal-pan', 'view', 'Pan', 'Pan the timeline left / right', { mouse: ['Shift+scroll'] }),
  e('middle-pan', 'view', 'Pan', 'Pan any scrolling area', { mouse: ['Middle-drag'] }),
  e('preview-fullscreen', 'view', 'Fullscreen', 'Fullscreen preview', { keys: ['F', 'Ctrl+F'] }),
  e('new-project', 'project', 'Projects', 'Create a new project', { keys: ['Ctrl+N'] }),
  e('all-projects', 'project', 'Projects', 'Go to the Projects list', { keys: ['Ctrl+O'] }),
  e('save', 'project', 'Save and export', 'Save now', { keys: ['Ctrl+S'] }),
  e('export', 'project', 'Save and export', 'Export', { keys: ['Ctrl+E'] }),
  e('export-frame', 'project', 'Save and export', 'Export the frame at the playhead', { keys: ['Shift+E'] }),
  e('settings', 'project', 'Settings and help', 'Open Settings', { keys: ['Ctrl+,'] }),
  e('shortcut-reference', 'project', 'Settings and help', 'Show keyboard shortcuts', { keys: ['F1'] }, { fixed: true }),
];

/** The first page of the shortcuts dialog. */
export const ESSENTIAL_SHORTCUTS: readonly string[] = [
  'play-pause',
  'frame-back',
  'frame-forward',
  'undo',
  'redo',
  'split',
  'delete-clip',
  'delete-close-gap',
  'zoom-in',
  'zoom-out',
  'save',
  'export',
];

export const SHORTCUT_BY_ID: ReadonlyMap<string, ShortcutEntry> = new Map(SHORTCUT_ENTRIES.map((entry) => [entry.id, entry]));
