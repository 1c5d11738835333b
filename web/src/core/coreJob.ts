// A long core command that reports its progress in events and stops on a cancel command: the
// command runs until it answers, each event's share of the work reaches the caller, and an abort
// sends the cancel once and fails the run with the abort's reason.

import { listen } from './event';
import { invoke } from './invoke';

export interface CoreJob<T> {
  event: string;
  command: string;
  args: Record<string, unknown>;
  cancel: string;
  cancelArgs: Record<string, unknown>;
  cancelWarning: string;
  progress: (payload: T) => number | undefined;
}

/** One long core command with its progress events and its cancel, sent once on abort. */
export async function runCoreJob<T>(job: CoreJob<T>, signal: AbortSignal | undefined, onProgress: ((fraction: number) => void) | undefined) {
  if (signal?.aborted) throw signal.reason;
  const unlisten = await listen<T>(job.event, (event) => {
    const fraction = job.progress(event.payload);
    if (fraction !== undefined) onProgress?.(fraction);
  });
  const onAbort = () => {
    invoke(job.cancel, job.cancelArgs).catch((error: unknown) => console.warn(job.cancelWarning, error));
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    await invoke(job.command, job.args);
  } catch (error) {
    if (signal?.aborted) throw signal.reason;
    throw error instanceof Error ? error : new Error(String(error));
  } finally {
    signal?.removeEventListener('abort', onAbort);
    unlisten();
  }
  if (signal?.aborted) throw signal.reason;
}
