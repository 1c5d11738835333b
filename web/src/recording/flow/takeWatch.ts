// The main window's watch over a running take: background media work is held back from its start
// until the core says no take runs any more (asked every five seconds), or an ending event comes.

import { useSyncExternalStore } from 'react';
import { mediaJobs } from '../../media/scheduler';
import { recordingStatus } from '../recorderCore';

export const TAKE_WATCH_MS = 5000;

let watching = false;
const watchListeners = new Set<() => void>();
let release: (() => void) | null = null;
let timer: ReturnType<typeof setInterval> | null = null;

function setWatching(on: boolean): void {
  if (watching === on) return;
  watching = on;
  for (const listener of watchListeners) listener();
}

export function startTakeWatch(): void {
  if (release) return;
  release = mediaJobs.holdBackground();
  setWatching(true);
  timer = setInterval(() => {
    recordingStatus().then(
      (running) => {
        if (!running) endTakeWatch();
      },
      (error: unknown) => console.warn('[recording] status check failed', error),
    );
  }, TAKE_WATCH_MS);
}

export function endTakeWatch(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  release?.();
  release = null;
  setWatching(false);
}

export const recordingBusy = () => watching;
export const useRecordingBusy = () =>
  useSyncExternalStore(
    (listener) => {
      watchListeners.add(listener);
      return () => watchListeners.delete(listener);
    },
    recordingBusy,
  );

