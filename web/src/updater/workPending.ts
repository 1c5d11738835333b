// The guards of an install: the save-before-update step the main page's root registers, and the
// work-pending predicates of the parts of the page whose work an install must not interrupt, with
// the core's view (recording, recorder windows, background AI jobs). The flag starts pending.

import { useSyncExternalStore } from 'react';
import { invoke, isDesktop } from '../core';
import { allWindowLabels } from '../core/window';

export const PROBE_TIMEOUT_MS = 1_000;
const RECORDER_WINDOWS = new Set(['recorder', 'recording-countdown']);

type SaveStep = () => Promise<void>;

let saveStep: SaveStep | null = null;
const predicates = new Set<() => boolean>();
let pending = true;
const subscribers = new Set<() => void>();

export function setSaveBeforeUpdate(step: SaveStep | null): void {
  saveStep = step;
}

export function saveBeforeUpdate(): SaveStep | null {
  return saveStep;
}

export function registerUpdateWorkPending(predicate: () => boolean): () => void {
  predicates.add(predicate);
  return () => predicates.delete(predicate);
}

export function updateWorkPending(): boolean {
  return pending;
}

function subscribe(listener: () => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

export function useUpdateWorkPending(): boolean {
  return useSyncExternalStore(subscribe, updateWorkPending);
}

export async function canInstallNow(): Promise<boolean> {
  if (!isDesktop()) return false;
  const [labels, recording, backgroundWork] = await Promise.all([
    allWindowLabels(),
    invoke<boolean>('recording_status'),
    invoke<boolean>('update_background_work_running'),
  ]);
  return recording !== true && backgroundWork !== true && !labels.some((label) => RECORDER_WINDOWS.has(label));
}

const anyPredicatePending = () => predicates.size === 0 || [...predicates].some((predicate) => predicate());

function probe(): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), PROBE_TIMEOUT_MS);
    canInstallNow().then(
      (can) => {
        clearTimeout(timer);
        resolve(can);
      },
      () => {
        clearTimeout(timer);
        resolve(false);
      },
    );
  });
}

export async function refreshUpdateWorkPending(): Promise<boolean> {
  let result: boolean;
  try {
    result = anyPredicatePending() || !(await probe()) || anyPredicatePending();
  } catch {
    result = true;
  }
  if (result !== pending) {
    pending = result;
    for (const notify of [...subscribers]) notify();
  }
  return result;
}

/** Back to the page's first state; for page tests. */
export function resetUpdateGuards(): void {
  saveStep = null;
  predicates.clear();
  pending = true;
}
