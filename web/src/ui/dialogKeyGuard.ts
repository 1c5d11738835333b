// Keys meant for a dialog that has just gone stay away from the page behind it. A dialog can close
// under a click (or by itself) while the user is still typing into it; the rest of that typing would
// otherwise land on the editor, where single letters are shortcuts and editable text takes them.
// A run of typing that began while a dialog was open (typed into it, or a press in it) goes on as
// long as typed keys follow one another without a pause; while it does and no dialog is open, a
// typed key reaches only a text field that has the focus. Keys that are no typing (a chord with
// Ctrl, Cmd or Alt, Escape, Enter, the arrows) are the user's deliberate commands: they pass, and
// end the run, as does a press of the pointer outside any dialog or a pause.

import { isDialogOpen } from './interaction';

/** The longest wait between two keys (or a press and a key) that still counts as one run of typing. */
export const TYPING_PAUSE_MS = 1200;

/** A key that types: a character, or a deletion, without a command modifier. */
const isTyping = (event: KeyboardEvent) =>
  !event.ctrlKey && !event.metaKey && !event.altKey && (event.key.length === 1 || event.key === 'Backspace' || event.key === 'Delete');

const takesOwnTyping = (target: EventTarget | null) =>
  target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;

/** Installs the guard on the window's capture phase, ahead of every key handler of the page; returns its removal. */
export function installDialogKeyGuard(win: Window = window, now: () => number = () => performance.now()): () => void {
  // The time of the run's last input, or null when no run from a dialog goes on.
  let lastInput: number | null = null;
  const onPointerDown = () => {
    lastInput = isDialogOpen() ? now() : null;
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const at = now();
    const typing = isTyping(event);
    if (isDialogOpen()) {
      lastInput = typing ? at : null;
      return;
    }
    if (lastInput === null) return;
    if (!typing || at - lastInput > TYPING_PAUSE_MS) {
      lastInput = null;
      return;
    }
    lastInput = at;
    if (takesOwnTyping(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  win.addEventListener('pointerdown', onPointerDown, true);
  win.addEventListener('keydown', onKeyDown, true);
  return () => {
    win.removeEventListener('pointerdown', onPointerDown, true);
    win.removeEventListener('keydown', onKeyDown, true);
  };
}
