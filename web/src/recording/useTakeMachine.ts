// The take's phase machine as a hook: the model of quickRecording.ts fed by the core's recording
// events, the countdown's one-second steps, and the flag that says this page owns the running take
// (set when it starts one, cleared by the events that end it). Shared by the recorder bar and the
// quick-record dialogs.

import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { listenRecorder, type RecordingFinished } from './recorderCore';
import { runCountdown } from './countdown';
import { INITIAL_TAKE, type TakeAction, type TakeState, takeReducer } from './quickRecording';

export interface TakeCallbacks {
  onStarted?(): void;
  /** A take of this page ended: kept (its file follows with onFinished) or not. */
  onEnded?(kept: boolean): void;
  onFinished?(finished: RecordingFinished): void;
  onFailed?(message: string): void;
}

export interface TakeMachine {
  state: TakeState;
  dispatch(action: TakeAction): void;
  /** Counts down (the countdown rule of the settings) and then runs `start`; 0 starts at once. */
  startCountdown(start: () => void, seconds: number): void;
  cancelCountdown(): void;
  /** Marks the next take as this page's and shows "starting". */
  own(): void;
  /** Ends this page's hold on the take (a failed start or a discard). */
  release(): void;
  owned(): boolean;
}

const PROGRESS_EVERY_MS = 250;

export function useTakeMachine(callbacks: TakeCallbacks = {}): TakeMachine {
  const [state, dispatch] = useReducer(takeReducer, INITIAL_TAKE);
  const owned = useRef(false);
  const latest = useRef(callbacks);
  latest.current = callbacks;
  const stopCountdown = useRef<(() => void) | null>(null);
  const lastProgress = useRef(0);

  const stopCountdownTimer = () => {
    stopCountdown.current?.();
    stopCountdown.current = null;
  };

  useEffect(() => {
    const stops = [
      listenRecorder('recording-started', () => {
        if (!owned.current) return;
        dispatch({ type: 'started' });
        latest.current.onStarted?.();
      }),
      listenRecorder('recording-progress', ({ payload }) => {
        if (!owned.current || typeof payload?.elapsedSec !== 'number') return;
        const now = Date.now();
        if (now - lastProgress.current < PROGRESS_EVERY_MS) return;
        lastProgress.current = now;
        dispatch({ type: 'progress', elapsedSec: payload.elapsedSec });
      }),
      listenRecorder('recorder-levels', ({ payload }) => {
        if (payload) dispatch({ type: 'levels', levels: payload });
      }),
      listenRecorder('recording-warning', ({ payload }) => {
        if (owned.current) dispatch({ type: 'warning', message: payload.message });
      }),
      listenRecorder('recording-finished', ({ payload }) => {
        if (!owned.current) {
          dispatch({ type: 'finished' });
          return;
        }
        owned.current = false;
        latest.current.onEnded?.(true);
        dispatch({ type: 'finished' });
        latest.current.onFinished?.(payload);
      }),
      listenRecorder('recording-failed', ({ payload }) => {
        if (!owned.current) {
          dispatch({ type: 'failed', message: payload.message });
          return;
        }
        owned.current = false;
        latest.current.onEnded?.(false);
        dispatch({ type: 'failed', message: payload.message });
        latest.current.onFailed?.(payload.message);
      }),
      // A discarded take of another page ends like a finished one for this page.
      listenRecorder('recording-discarded', () => {
        if (!owned.current) dispatch({ type: 'finished' });
      }),
    ];
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten()).catch(() => undefined);
      stopCountdownTimer();
    };
  }, []);

  const startCountdown = useCallback((start: () => void, seconds: number) => {
    stopCountdownTimer();
    stopCountdown.current = runCountdown(seconds, (n) => dispatch({ type: 'countdown', n }), () => {
      stopCountdown.current = null;
      start();
    });
  }, []);

  const cancelCountdown = useCallback(() => {
    stopCountdownTimer();
    dispatch({ type: 'cancel-countdown' });
  }, []);

  const own = useCallback(() => {
    owned.current = true;
    lastProgress.current = 0;
    dispatch({ type: 'starting' });
  }, []);
  const release = useCallback(() => {
    owned.current = false;
  }, []);
  const isOwned = useCallback(() => owned.current, []);

  return useMemo(
    () => ({ state, dispatch, startCountdown, cancelCountdown, own, release, owned: isOwned }),
    [state, startCountdown, cancelCountdown, own, release, isOwned],
  );
}
