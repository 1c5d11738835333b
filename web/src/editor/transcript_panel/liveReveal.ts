// The live preview's pacing: which words the next reveal shows, and where following scrolls. Words
// are measured as boxes in the preview's content coordinates.

export interface WordBox {
  top: number;
  bottom: number;
}

/** At most this often a group of words is revealed. */
export const GROUP_EVERY_MS = 750;
/** This long after words first wait, every waiting word is shown at once. */
export const FLUSH_AFTER_MS = 1080;
/** The last shown word's bottom sits this far above the visible bottom while following. */
export const FOLLOW_MARGIN = 48;
/** Scrolling back to within this distance of the follow position follows again. */
export const RESUME_DISTANCE = 16;
export const FOLLOW_SCROLL_MS = 420;

const LINE_STEP = 2;
const MAX_LINES = 3;
const MAX_HEIGHT_SHARE = 0.4;

/**
 * The end (exclusive) of the group that starts at `from`: it stops before the word that would start a
 * fourth line, or that would make the group taller than 40 % of the visible height (when the
 * preview has a height); never empty.
 */
export function revealGroupEnd(boxes: readonly WordBox[], from: number, visibleHeight: number): number {
  if (from >= boxes.length) return boxes.length;
  const top = boxes[from].top;
  let lines = 1;
  let lineBottom = boxes[from].bottom;
  for (let i = from + 1; i < boxes.length; i += 1) {
    const box = boxes[i];
    if (box.bottom > lineBottom + LINE_STEP) {
      lines += 1;
      lineBottom = box.bottom;
    }
    const tall = visibleHeight > 0 && box.bottom - top > visibleHeight * MAX_HEIGHT_SHARE;
    if (lines > MAX_LINES || tall) return i;
  }
  return boxes.length;
}

/** The scroll position that shows a word's bottom 48 px above the visible bottom. */
export const followPosition = (wordBottom: number, visibleHeight: number): number =>
  Math.max(0, wordBottom + FOLLOW_MARGIN - visibleHeight);

export const smoothstep = (t: number): number => {
  const x = Math.min(1, Math.max(0, t));
  return x * x * (3 - 2 * x);
};

/** Keys that read back up through the words, and so stop following. */
export const readsBack = (key: string, shift: boolean): boolean =>
  key === 'ArrowUp' || key === 'PageUp' || key === 'Home' || (key === ' ' && shift);
