// The bridge from the page's undo commands to the window's menus.

import type { EditCommands as EditMenuCommands } from '../shell/editorMenus';
import type { EditCommandsRef } from './TranscriptWorkspace';

const sameMenuState = (a: EditMenuCommands, b: EditMenuCommands) =>
  a.canUndo === b.canUndo && a.canRedo === b.canRedo && a.undoAgentStep === b.undoAgentStep;

/**
 * The page's undo commands as the menus see them. The page writes them after every step, but they
 * are handed on only when what the menus show changes, as each hand-over builds every menu again;
 * the Undo and Redo handed on call the latest commands the page wrote.
 */
export function menuCommandsRef(publish: (edit: EditMenuCommands | null) => void): EditCommandsRef {
  const ref: EditCommandsRef = { current: null };
  let shown: EditMenuCommands | null = null;
  const undo = () => ref.current?.undo();
  const redo = () => ref.current?.redo();
  ref.onChange = () => {
    const edit = ref.current;
    const next = edit && { canUndo: edit.canUndo, canRedo: edit.canRedo, undoAgentStep: edit.undoAgentStep ?? null, undo, redo };
    if (next === null ? shown === null : shown !== null && sameMenuState(next, shown)) return;
    shown = next;
    publish(next);
  };
  return ref;
}
