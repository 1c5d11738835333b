// An edit the page shows at once and makes just after the frame that shows it. Cutting a word in a
// long transcript moves every later word, which takes the page a hundred milliseconds or more to
// work through, while the text can show the cut from its kept flags alone: the editor draws that,
// and the edit waits here until the frame is painted. Whatever could act on the project before then
// (a key, a press of the pointer, a drop, an assistant's request) makes the held edit first, so no
// later edit is worked out from the project without it.

import { flushSync } from 'react-dom';

const LANDS_ON = ['keydown', 'pointerdown', 'mousedown', 'contextmenu', 'drop'] as const;
// A page that draws no frame (hidden, or stalled) still makes the edit.
const UNPAINTED_MS = 250;

let held: (() => void) | null = null;
let fallback: ReturnType<typeof setTimeout> | undefined;

// A frame or timer asked for by an edit landed since makes only its own edit, never a later one.
const landIfHeld = (edit: () => void) => () => {
  if (held === edit) landHeldEdit();
};

/** Makes the edit held now, if any, and draws what it changes before returning. */
export function landHeldEdit(): void {
  const edit = held;
  if (!edit) return;
  held = null;
  clearTimeout(fallback);
  for (const type of LANDS_ON) window.removeEventListener(type, landHeldEdit, true);
  // The edit's state is drawn before this returns: the input that landed it is handled next, by
  // handlers that read the edited project.
  flushSync(edit);
}

/** Holds `edit` until the next frame is painted; an edit held before it is made first. */
export function editAfterPaint(edit: () => void): void {
  landHeldEdit();
  held = edit;
  for (const type of LANDS_ON) window.addEventListener(type, landHeldEdit, true);
  const land = landIfHeld(edit);
  fallback = setTimeout(land, UNPAINTED_MS);
  // A task queued from the frame's callbacks runs once that frame is painted.
  requestAnimationFrame(() => setTimeout(land, 0));
}
