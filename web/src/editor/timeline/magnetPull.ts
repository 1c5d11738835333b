// The page's one record of magnet pulls, kept on the global object so every timeline and the magnet
// button share it: how many pull glides are showing (the button pings while any is), and who hears
// each pull (the magnet tip); and what a drop leaves for the layout that follows it.

/** With a magnet pull the cards hold where they were let go, then glide in. */
export const PULL_SETTLE_MS = 1100;
export const PULL_HOLD_MS = 540;
export const PULL_EASE = 'cubic-bezier(0.6, 0, 0.2, 1)';

export interface MagnetPullState {
  activeHolds: number;
  activeListeners: Set<() => void>;
  pullListeners: Set<() => void>;
  /** A lift gesture just committed: the cards it moved were not pulled by the magnet. */
  gestureLiftPending: boolean;
  /** A magnet drop's lane as it was: the next layout keeps its width and glides the used space from it. */
  pendingLaneHold: { widthPx: number; spaceFromPx: number } | null;
}

const KEY = '__lumenquillMagnetPull';

export function magnetPullState(): MagnetPullState {
  const shared = globalThis as unknown as Record<string, MagnetPullState | undefined>;
  shared[KEY] ??= { activeHolds: 0, activeListeners: new Set(), pullListeners: new Set(), gestureLiftPending: false, pendingLaneHold: null };
  return shared[KEY];
}

/**
 * A pull indicator is showing: the button pings until the returned release (or after `ms`, when
 * given). Releasing twice counts once.
 */
export function holdMagnetPull(ms?: number): () => void {
  const state = magnetPullState();
  state.activeHolds += 1;
  const changed = () => [...state.activeListeners].forEach((listener) => listener());
  changed();
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    clearTimeout(timer);
    state.activeHolds -= 1;
    changed();
  };
  const timer = ms === undefined ? undefined : setTimeout(release, ms);
  return release;
}

/** A magnet closed a gap: the tip hears it, and the button pings for `ms`. */
export function announceMagnetPull(ms: number): () => void {
  const state = magnetPullState();
  for (const listener of [...state.pullListeners]) listener();
  return holdMagnetPull(ms);
}
