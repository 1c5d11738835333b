// When the read-only stage under a zoom's framing window is ready to be frozen: it polls until its
// playhead is at the block's end and its media have settled twice in a row (after a few polls, so a
// frame that only looked settled is not taken), seeking again whenever the media have settled
// elsewhere, and gives up after a few seconds with what it reached, or nothing.

export const MIN_POLLS = 4;
export const READY_IN_ROW = 2;
export const GIVE_UP_MS = 4000;

export interface StillPoll {
  polls: number;
  readyInRow: number;
  /** The playhead was at the target at some poll. */
  reached: boolean;
  started: number;
}

export interface StillStep {
  state: StillPoll;
  /** Seek to the target again. */
  seek: boolean;
  /** null: keep polling; true: freeze what shows; false: freeze with no picture. */
  freeze: boolean | null;
}

export function stillPoll(state: StillPoll, seen: { atTarget: boolean; settled: boolean; now: number }): StillStep {
  const next: StillPoll = {
    polls: state.polls + 1,
    readyInRow: seen.atTarget && seen.settled ? state.readyInRow + 1 : 0,
    reached: state.reached || seen.atTarget,
    started: state.started,
  };
  const seek = seen.settled && !seen.atTarget;
  if (next.polls >= MIN_POLLS && next.readyInRow >= READY_IN_ROW) return { state: next, seek, freeze: true };
  if (seen.now - state.started >= GIVE_UP_MS) return { state: next, seek: false, freeze: next.reached };
  return { state: next, seek, freeze: null };
}
