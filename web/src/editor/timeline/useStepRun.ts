// A run of steps of a zoom or a scroll, as the timeline paints them: from its second step on, the
// cards that show only their media are painted instead of mounted, until the run rests.

import { useCallback, useEffect, useRef, useState } from 'react';

/** How long after its last step a run of zoom or scroll steps counts as resting. */
const RUN_REST_MS = 200;

/**
 * A run of steps (of a zoom, of a scroll) that goes on while each comes within `RUN_REST_MS` of the
 * last: `running` from its second step on, and `onRest` once a step is that long overdue.
 */
export function useStepRun(onRest?: () => void) {
  const rest = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [running, setRunningState] = useState(false);
  // Set only when it changes: a state set to what it is still renders the pane once more while
  // other work of the pane waits (a scroll's window of cards), and every step of a run would.
  const runningNow = useRef(false);
  const setRunning = useCallback((on: boolean) => {
    if (runningNow.current === on) return;
    runningNow.current = on;
    setRunningState(on);
  }, []);
  const rested = useRef(onRest);
  rested.current = onRest;
  useEffect(
    () => () => {
      if (rest.current !== null) clearTimeout(rest.current);
    },
    [],
  );
  /** Puts the rest off: the run goes on without a step of its own. */
  const wait = useCallback(() => {
    if (rest.current !== null) clearTimeout(rest.current);
    rest.current = setTimeout(() => {
      rest.current = null;
      setRunning(false);
      rested.current?.();
    }, RUN_REST_MS);
  }, [setRunning]);
  const step = useCallback(() => {
    if (rest.current !== null) setRunning(true);
    wait();
  }, [wait, setRunning]);
  /** Runs from this step on, as from a run's second. */
  const begin = useCallback(() => {
    setRunning(true);
    wait();
  }, [wait, setRunning]);
  /** A step that ends the run as one, though the rest is still ahead. */
  const jump = useCallback(() => {
    setRunning(false);
    wait();
  }, [wait, setRunning]);
  const going = useCallback(() => rest.current !== null, []);
  const runs = useCallback(() => runningNow.current, []);
  return { running, going, runs, step, begin, jump, wait };
}
