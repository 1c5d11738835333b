// The frame that marks the display the bar will record: asked for while the user picks a display,
// taken away otherwise. One request runs at a time and only the newest waiting one is kept; a take
// waits for the running request and takes the mark away before it starts.

import { useCallback, useEffect, useRef, useState } from 'react';
import { identifyRecordingDisplay } from '../recorderWindowCommands';

export const DISPLAY_MARK_FAILED = 'Could not show the display indicator. Check the display layout before recording.';

export interface DisplayMark {
  error: string | null;
  /** Waits for the running request, then takes the mark away (before a take starts). */
  clear(): Promise<void>;
}

export function useDisplayMark(wanted: string | null): DisplayMark {
  const [error, setError] = useState<string | null>(null);
  const running = useRef<Promise<void> | null>(null);
  const pending = useRef<{ value: string | null } | null>(null);
  const shown = useRef<string | null>(null);

  const pump = useCallback((): Promise<void> => {
    if (running.current) return running.current;
    const run = (async () => {
      while (pending.current) {
        const { value } = pending.current;
        pending.current = null;
        if (value === shown.current) continue;
        try {
          await identifyRecordingDisplay(value);
          shown.current = value;
          setError(null);
        } catch (failure) {
          console.warn('[recorder] could not mark the display', failure);
          shown.current = null;
          if (value !== null) setError(DISPLAY_MARK_FAILED);
        }
      }
    })().finally(() => {
      running.current = null;
    });
    running.current = run;
    return run;
  }, []);

  const ask = useCallback(
    (value: string | null) => {
      pending.current = { value };
      return pump();
    },
    [pump],
  );

  useEffect(() => {
    void ask(wanted);
  }, [wanted, ask]);

  const clear = useCallback(async () => {
    await running.current;
    await ask(null);
  }, [ask]);

  return { error, clear };
}
