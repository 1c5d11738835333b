// The local engine as the settings panel and the setup prompt use it: its status, followed live,
// and one action at a time (install, repair, remove, cancel) after which the status is read again.

import { useCallback, useEffect, useRef, useState } from 'react';
import { bytesLeftToDownload, localEngineFix, subscribeThenFetch, type LocalEngineStatus } from '../localEngineHelpers';
import { cancelLocalEngineInstall, getLocalEngineStatus, installLocalEngine, removeLocalEngine, watchLocalEngineStatus } from '../localTranscription';

export type LocalAction = 'install' | 'repair' | 'remove' | 'cancel';

const ACTIONS: Record<LocalAction, () => Promise<void>> = {
  install: installLocalEngine,
  repair: installLocalEngine,
  remove: removeLocalEngine,
  cancel: cancelLocalEngineInstall,
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface LocalEngine {
  status: LocalEngineStatus | undefined;
  running: LocalAction | null;
  error: string | null;
  /** Runs the action unless another runs (a cancel always runs); resolves with the status read after it. */
  run(action: LocalAction): Promise<LocalEngineStatus | undefined>;
  clearError(): void;
}

/** Follows the status while `enabled`; `tag` names the log lines of failed actions. */
export function useLocalEngine(enabled = true, tag = '[settings]'): LocalEngine {
  const [status, setStatus] = useState<LocalEngineStatus | undefined>(undefined);
  const [running, setRunning] = useState<LocalAction | null>(null);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!enabled) return;
    return subscribeThenFetch<LocalEngineStatus>(watchLocalEngineStatus, getLocalEngineStatus, setStatus, (failure) => {
      console.debug(`${tag} local engine status check failed`, failure);
      setError(messageOf(failure));
    });
  }, [enabled, tag]);

  const refresh = useCallback(async (): Promise<LocalEngineStatus | undefined> => {
    try {
      const next = await getLocalEngineStatus();
      if (mounted.current) setStatus(next);
      return next;
    } catch (failure) {
      console.debug(`${tag} local engine status check failed`, failure);
      if (mounted.current) setError(messageOf(failure));
      return undefined;
    }
  }, [tag]);

  const run = useCallback(
    async (action: LocalAction) => {
      // Cancelling is how a running install ends early, so it never waits for one.
      if (action === 'cancel') {
        try {
          await ACTIONS.cancel();
        } catch (failure) {
          console.debug(`${tag} local engine cancel failed`, failure);
          if (mounted.current) setError(messageOf(failure));
        }
        return refresh();
      }
      if (busy.current) return undefined;
      busy.current = true;
      setRunning(action);
      setError(null);
      try {
        await ACTIONS[action]();
      } catch (failure) {
        console.debug(`${tag} local engine ${action} failed`, failure);
        if (mounted.current) setError(messageOf(failure));
      } finally {
        busy.current = false;
        if (mounted.current) setRunning(null);
      }
      return refresh();
    },
    [refresh, tag],
  );

  return { status, running, error, run, clearError: useCallback(() => setError(null), []) };
}

export interface InstallTexts {
  repair(): string;
  resume(left: number): string;
  sized(size: number): string;
  plain(): string;
}

/** How an install of this status is worded: a repair, a resume with what is left, or a download. */
export function installWording(status: LocalEngineStatus, texts: InstallTexts): string {
  const fix = localEngineFix(status, '');
  const left = bytesLeftToDownload(status);
  if (fix === 'repair') return texts.repair();
  if (fix === 'resume' && left !== undefined) return texts.resume(left);
  return status.downloadBytes !== undefined ? texts.sized(status.downloadBytes) : texts.plain();
}
