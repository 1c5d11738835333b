// Work that waits until the window has drawn its next frame. A hidden window draws no frames, so
// the work runs after a short wait at the latest.

import { afterNextPaint } from '../ui/idle';

const LATEST_AFTER_MS = 500;

/**
 * Runs `task` once: just after the next frame is drawn, or `latestMs` from now (half a second
 * unless told). Returns the cancel.
 */
export function afterShown(task: () => void, latestMs = LATEST_AFTER_MS): () => void {
  let done = false;
  const cancel = () => {
    done = true;
    cancelPaint();
    clearTimeout(timer);
  };
  const run = () => {
    if (done) return;
    cancel();
    task();
  };
  const cancelPaint = afterNextPaint(run);
  const timer = setTimeout(run, latestMs);
  return cancel;
}
