// The page-wide updater state: exactly one `AppUpdateState` per page, replaced whole and announced
// to every subscriber. Nothing is persisted; the store lives as long as the page.

import { useSyncExternalStore } from 'react';
import type { TFunction } from 'i18next';

export interface UpdateOffer {
  version: string;
  notes: string;
  checkedAt: number;
  installError?: string;
}

export type AppUpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'current'; checkedAt: number }
  | ({ kind: 'available' } & UpdateOffer)
  | ({ kind: 'downloading'; progress: number | null } & UpdateOffer)
  | ({ kind: 'ready' } & UpdateOffer)
  | { kind: 'installing'; version: string; progress: number | null; restartAfterInstall?: boolean }
  | { kind: 'error'; message: string };

let state: AppUpdateState = { kind: 'idle' };
const subscribers = new Set<() => void>();

export function getAppUpdateState(): AppUpdateState {
  return state;
}

export function setAppUpdateState(next: AppUpdateState): void {
  state = next;
  for (const notify of [...subscribers]) notify();
}

export function subscribeAppUpdateState(listener: () => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

export function useAppUpdateState(): AppUpdateState {
  return useSyncExternalStore(subscribeAppUpdateState, getAppUpdateState);
}

export function isUpdaterBusy(s: AppUpdateState): boolean {
  return s.kind === 'checking' || s.kind === 'downloading' || s.kind === 'installing';
}

/** The offer fields of an "available", "downloading" or "ready" state. */
export function offerOf(s: UpdateOffer): UpdateOffer {
  const offer: UpdateOffer = { version: s.version, notes: s.notes, checkedAt: s.checkedAt };
  if (s.installError !== undefined) offer.installError = s.installError;
  return offer;
}

function progressText(progress: number | null): string {
  return progress === null ? '' : ` ${Math.round(progress * 100)}%`;
}

/** The status line of a state, in the settings namespace. */
export function describeAppUpdateState(s: AppUpdateState, t: TFunction): string {
  switch (s.kind) {
    case 'idle':
      return t('settings:updates.idle');
    case 'checking':
      return t('settings:updates.checking');
    case 'current':
      return t('settings:updates.current');
    case 'available':
      return t('settings:updates.available', { version: s.version });
    case 'ready':
      return t('settings:updates.ready', { version: s.version });
    case 'downloading':
      return t('settings:updates.downloading', { version: s.version, progress: progressText(s.progress) });
    case 'installing':
      if (s.progress === null || s.progress < 1) {
        return t('settings:updates.downloading', { version: s.version, progress: progressText(s.progress) });
      }
      return s.restartAfterInstall === false
        ? t('settings:updates.installingOnClose', { version: s.version })
        : t('settings:updates.installing', { version: s.version });
    case 'error':
      return t('settings:updates.error');
  }
}
