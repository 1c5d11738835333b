// Keys meant for a dialog that has just gone stay away from the page behind it. A dialog can close
// under a click (or by itself) while the user is still typing into it; the rest of that typing would
// otherwise land on the editor, where single letters are shortcuts and editable text takes them.
// A run of input that began while a dialog was open goes on as long as keys follow one another
// without a pause; while it does and no dialog is open, a key reaches only a text field that has the
// focus. A press of the pointer outside any dialog, or a pause, ends the run.

import { isDialogOpen } from './interaction';

/** The longest wait between two keys (or a press and a key) that still counts as one run of typing. */
export const TYPING_PAUSE_MS = 1200;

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
    if (isDialogOpen()) {
      lastInput = at;
      return;
    }
    if (lastInput === null) return;
    if (at - lastInput > TYPING_PAUSE_MS) {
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
