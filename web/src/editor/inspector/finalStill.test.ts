import { describe, expect, it } from 'vitest';
import { GIVE_UP_MS, stillPoll, type StillPoll } from './finalStill';

type Seen = [atTarget: boolean, settled: boolean];

/** Runs polls 50 ms apart; the step at which it froze and how, and how many seeks it asked for. */
function run(seen: readonly Seen[], every = 50) {
  let state: StillPoll = { polls: 0, readyInRow: 0, reached: false, started: 0 };
  let seeks = 0;
  for (const [k, [atTarget, settled]] of seen.entries()) {
    const step = stillPoll(state, { atTarget, settled, now: (k + 1) * every });
    state = step.state;
    if (step.seek) seeks += 1;
    if (step.freeze !== null) return { at: k + 1, picture: step.freeze, seeks };
  }
  return { at: null, picture: null, seeks };
}

describe('the zoom still freezes once its stage has settled at the block end', () => {
  const T: Seen = [true, true];
  const settledElsewhere: Seen = [false, true];
  const loading: Seen = [true, false];
  it.each<[string, Seen[], number | null, boolean | null, number]>([
    ['ready from the first poll: frozen at the fourth', [T, T, T, T, T], 4, true, 0],
    ['settled away from the end: seeks, then freezes after two ready polls', [settledElsewhere, settledElsewhere, T, T], 4, true, 2],
    ['one ready poll between loads is not enough', [T, loading, T, loading, T, T], 6, true, 0],
    ['still loading keeps polling', [loading, loading, loading], null, null, 0],
  ])('%s', (_name, seen, at, picture, seeks) => {
    expect(run(seen)).toEqual({ at, picture, seeks });
  });

  it('gives up after 4 s with what it reached, or with nothing when it never got there', () => {
    const polls = GIVE_UP_MS / 50;
    const seeking: Seen[] = Array.from({ length: polls + 5 }, () => [true, false]);
    expect(run(seeking)).toEqual({ at: polls, picture: true, seeks: 0 });
    const never: Seen[] = Array.from({ length: polls + 5 }, () => [false, false]);
    expect(run(never)).toEqual({ at: polls, picture: false, seeks: 0 });
  });
});
