// The pages' only way to the local speech engine: the engine's commands and events, worker sessions
// named by the page, one warm session that keeps its model loaded between runs (closed after two
// idle minutes or when the page is hidden), cancellation turned into closing the session (which
// ends the worker), and failures tagged with the step that failed.
//
//   const lease = await acquireLocalSession(signal);
//   await lease.loaded;
//   const words = await transcribeLocalChunk(lease.sessionId, wavPath, { start: 0, end: 30 }, signal);
//   lease.release('ok');

import { invoke, isDesktop, listen } from '../core';
import { localEngineFix, readLocalEngineStatus, type LocalEngineFix, type LocalEngineStatus } from './localEngineHelpers';
import { timeLimit } from './signals';

export const LOCAL_UNAVAILABLE = 'Local transcription is available in the desktop app after installing its optional pack.';
export const LOCAL_CANCELLED = 'The operation was cancelled.';
export const LOCAL_STATUS_EVENT = 'local-engine-status';
export const LOCAL_PROGRESS_EVENT = 'local-engine-progress';
/** The core's word that a session's worker ended without being closed. */
export const LOCAL_SESSION_ENDED_EVENT = 'local-engine-session-ended';
export const WARM_IDLE_MS = 120_000;
export const LOCAL_CHUNK_TIMEOUT_MS = 60_000;

export type LocalStage = 'open' | 'load' | 'chunk';

/** A failed session step; `localStage` names the step. */
export type LocalStageError = Error & { localStage: LocalStage };

export interface LocalWord {
  text: string;
  start: number;
  end: number;
}

export interface LocalProgress {
  sessionId: string;
  stage: 'loading' | 'transcribing';
  fraction?: number;
  detail?: string;
}

export interface LoadResult {
  device: 'gpu' | 'cpu';
  fallbackReason?: string;
}

export type ReleaseMode = 'ok' | 'discard';

export interface LocalLease {
  sessionId: string;
  /** The model load; a failure here is the run's, tagged "load". */
  loaded: Promise<LoadResult>;
  /** Gives the session back; only the first call counts. */
  release(mode: ReleaseMode): void;
}

export function localAbortError(): Error {
  const error = new Error(LOCAL_CANCELLED);
  error.name = 'AbortError';
  return error;
}

function tagged(error: unknown, stage: LocalStage): LocalStageError {
  const tagged = (error instanceof Error ? error : new Error(String(error))) as LocalStageError;
  tagged.localStage = stage;
  return tagged;
}

function requireDesktop(): void {
  if (!isDesktop()) throw new Error(LOCAL_UNAVAILABLE);
}

// ---- status, progress and load results ---------------------------------------------------------

export async function getLocalEngineStatus(): Promise<LocalEngineStatus> {
  if (!isDesktop()) return { state: 'unavailable', detail: 'Local transcription is available in the desktop app.' };
  return readLocalEngineStatus(await invoke('get_local_engine_status'));
}

/** Calls `onStatus` with every status the core announces; the result stops it. */
export async function watchLocalEngineStatus(onStatus: (status: LocalEngineStatus) => void): Promise<() => void> {
  if (!isDesktop()) return () => undefined;
  const stop = await listen(LOCAL_STATUS_EVENT, (event) => onStatus(readLocalEngineStatus(event.payload)));
  return () => void stop();
}

export function readLocalProgress(value: unknown): LocalProgress | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const raw = value as Record<string, unknown>;
  if (typeof raw.sessionId !== 'string' || (raw.stage !== 'loading' && raw.stage !== 'transcribing')) return undefined;
  const progress: LocalProgress = { sessionId: raw.sessionId, stage: raw.stage };
  if (typeof raw.fraction === 'number' && Number.isFinite(raw.fraction) && raw.fraction >= 0 && raw.fraction <= 1) {
    progress.fraction = raw.fraction;
  }
  if (typeof raw.detail === 'string') progress.detail = raw.detail;
  return progress;
}

/** Calls `onProgress` with every valid progress record of the engine's sessions. */
export async function watchLocalProgress(onProgress: (progress: LocalProgress) => void): Promise<() => void> {
  const stop = await listen(LOCAL_PROGRESS_EVENT, (event) => {
    const progress = readLocalProgress(event.payload);
    if (progress) onProgress(progress);
  });
  return () => void stop();
}

export function readLoadResult(value: unknown): LoadResult {
  const raw = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const result: LoadResult = { device: raw.device === 'gpu' ? 'gpu' : 'cpu' };
  if (typeof raw.fallbackReason === 'string') result.fallbackReason = raw.fallbackReason;
  return result;
}

let lastLoad: LoadResult | undefined;

/** What the last model load of this page ran on; none before the first. */
export const lastLocalLoadResult = (): LoadResult | undefined => lastLoad;

/** What to offer after a failed local run: the engine's status decides first, then the error text. */
export async function localFixAfterFailure(errorText: string): Promise<LocalEngineFix> {
  let status: LocalEngineStatus | undefined;
  try {
    status = await getLocalEngineStatus();
  } catch (error) {
    console.debug('[local-transcription] status read after a failed run failed', error);
  }
  return localEngineFix(status, errorText);
}

// ---- install and removal -----------------------------------------------------------------------

export async function installLocalEngine(): Promise<void> {
  requireDesktop();
  await invoke('install_local_engine');
}

export async function cancelLocalEngineInstall(): Promise<void> {
  requireDesktop();
  await invoke('cancel_local_engine_install');
}

export async function removeLocalEngine(): Promise<void> {
  requireDesktop();
  if (warm && warm.leases === 0) await closeForWarm(warm);
  await invoke('remove_local_engine');
}

// ---- sessions ------------------------------------------------------------------------------------

async function sendClose(sessionId: string, failure = '[local-transcription] close failed'): Promise<void> {
  try {
    await invoke('close_local_session', { sessionId });
  } catch (error) {
    console.warn(failure, error);
  }
}

/** Subscribes `onProgress` to the progress of one session; the result stops it. */
async function followSession(sessionId: string, onProgress: (progress: LocalProgress) => void): Promise<() => void> {
  return watchLocalProgress((progress) => {
    if (progress.sessionId === sessionId) onProgress(progress);
  });
}

interface OpenedSession {
  sessionId: string;
  close(): Promise<void>;
  /** Lets the session outlive the signal it was opened with. */
  detachSignal(): void;
}

async function openSession(signal?: AbortSignal, onProgress?: (progress: LocalProgress) => void): Promise<OpenedSession> {
  if (signal?.aborted) throw localAbortError();
  const sessionId = crypto.randomUUID();
  let closed = false;
  let stopProgress: (() => void) | undefined;
  const onAbort = () => void close();
  const close = async () => {
    if (closed) return;
    closed = true;
    stopProgress?.();
    signal?.removeEventListener('abort', onAbort);
    await sendClose(sessionId);
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  if (onProgress) {
    try {
      const stop = await followSession(sessionId, (progress) => {
        if (!closed) onProgress(progress);
      });
      if (closed || signal?.aborted) {
        stop();
        throw localAbortError();
      }
      stopProgress = stop;
    } catch (error) {
      signal?.removeEventListener('abort', onAbort);
      throw error;
    }
  }
  try {
    const answer = await invoke<unknown>('open_local_session', { sessionId });
    if (closed || signal?.aborted) {
      await close();
      throw localAbortError();
    }
    if (answer !== sessionId) console.warn('[local-transcription] backend opened a different session id');
  } catch (error) {
    const abandoned = closed || signal?.aborted === true;
    await close();
    if (abandoned || (error instanceof Error && error.name === 'AbortError')) throw localAbortError();
    throw tagged(error, 'open');
  }
  return { sessionId, close, detachSignal: () => signal?.removeEventListener('abort', onAbort) };
}

async function loadModel(sessionId: string): Promise<LoadResult> {
  let answer: unknown;
  try {
    answer = await invoke('load_local_model', { sessionId });
  } catch (error) {
    throw tagged(error, 'load');
  }
  lastLoad = readLoadResult(answer);
  return lastLoad;
}

/**
 * The words of one span of a prepared WAV, as the core answered them. Without a caller's signal the
 * call gives up after a minute. Cancelling closes the session, which ends its worker, and rejects at
 * once with an abort error.
 */
export async function transcribeLocalChunk(
  sessionId: string,
  audioPath: string,
  span: { start: number; end: number },
  signal?: AbortSignal,
): Promise<LocalWord[]> {
  requireDesktop();
  if (signal?.aborted) throw localAbortError();
  const limit = signal ? undefined : timeLimit(LOCAL_CHUNK_TIMEOUT_MS);
  const stop = signal ?? limit!.signal;
  let onAbort: () => void = () => undefined;
  const cancelled = new Promise<never>((_resolve, reject) => {
    onAbort = () => {
      void sendClose(sessionId);
      reject(localAbortError());
    };
    stop.addEventListener('abort', onAbort, { once: true });
  });
  const call = invoke<LocalWord[]>('transcribe_local_chunk', {
    chunk: { sessionId, audioPath, start: span.start, end: span.end },
  }).catch((error: unknown) => {
    if (stop.aborted) throw localAbortError();
    throw tagged(error, 'chunk');
  });
  // The command's late failure after a cancel is nobody's business any more.
  call.catch(() => undefined);
  try {
    return await Promise.race([call, cancelled]);
  } finally {
    limit?.clear();
    stop.removeEventListener('abort', onAbort);
  }
}

// ---- the warm session ----------------------------------------------------------------------------

interface WarmEntry {
  sessionId: string;
  loaded: Promise<LoadResult>;
  leases: number;
  idleTimer?: ReturnType<typeof setTimeout>;
}

let warm: WarmEntry | undefined;
let creating: Promise<WarmEntry> | undefined;
let pageHideHandlers = false;
let watchingEnds: Promise<unknown> | undefined;

/**
 * A warm session whose worker ended (it crashed or was killed) can answer nothing more: it stops
 * being the warm session, so the next run opens a fresh one. It is closed now when idle, else when
 * its run lets go of it.
 */
function watchSessionEnds(): Promise<unknown> {
  watchingEnds ??= listen(LOCAL_SESSION_ENDED_EVENT, (event) => {
    const ended = (event.payload as { sessionId?: unknown } | null)?.sessionId;
    const entry = warm;
    if (!entry || entry.sessionId !== ended) return;
    warm = undefined;
    if (entry.leases === 0) void closeForWarm(entry);
  }).catch((error: unknown) => {
    watchingEnds = undefined;
    console.warn('[local-transcription] could not watch for ended workers', error);
  });
  return watchingEnds;
}

async function createWarm(signal?: AbortSignal): Promise<WarmEntry> {
  await watchSessionEnds();
  const session = await openSession(signal);
  session.detachSignal();
  const loaded = loadModel(session.sessionId);
  loaded.catch(() =>
    console.debug('[local-transcription] warm session model load failed (the awaiting run still sees the rejection)'),
  );
  const entry: WarmEntry = { sessionId: session.sessionId, loaded, leases: 0 };
  warm = entry;
  return entry;
}

async function closeForWarm(entry: WarmEntry, failure?: string): Promise<void> {
  if (warm === entry) warm = undefined;
  if (entry.idleTimer !== undefined) clearTimeout(entry.idleTimer);
  await sendClose(entry.sessionId, failure);
}

/** Closes the warm session now when no run holds it. */
export async function closeIdleLocalSessions(): Promise<void> {
  if (warm && warm.leases === 0) await closeForWarm(warm);
}

function registerPageHide(): void {
  if (pageHideHandlers) return;
  pageHideHandlers = true;
  const closeIdle = () =>
    closeIdleLocalSessions().catch((error: unknown) => console.debug('[local-transcription] page-hide close failed', error));
  window.addEventListener('beforeunload', closeIdle);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') closeIdle();
  });
}

/**
 * A lease on the warm session (opened and loading its model when there is none, or when the warm
 * one is busy). Cancelling `signal` closes the session.
 */
export async function acquireLocalSession(
  signal?: AbortSignal,
  onProgress?: (progress: LocalProgress) => void,
): Promise<LocalLease> {
  requireDesktop();
  if (signal?.aborted) throw localAbortError();
  let entry: WarmEntry;
  if (warm && warm.leases === 0) {
    entry = warm;
    if (entry.idleTimer !== undefined) clearTimeout(entry.idleTimer);
    entry.idleTimer = undefined;
  } else {
    creating ??= createWarm(signal).finally(() => (creating = undefined));
    entry = await creating;
  }
  entry.leases += 1;
  let stopProgress: (() => void) | undefined;
  let released = false;
  const onAbort = () => {
    stopProgress?.();
    void closeForWarm(entry);
  };
  if (onProgress) {
    try {
      stopProgress = await followSession(entry.sessionId, onProgress);
    } catch (error) {
      entry.leases -= 1;
      await closeForWarm(entry);
      throw error;
    }
  }
  signal?.addEventListener('abort', onAbort, { once: true });
  const release = (mode: ReleaseMode) => {
    if (released) return;
    released = true;
    signal?.removeEventListener('abort', onAbort);
    stopProgress?.();
    entry.leases -= 1;
    if (mode === 'discard' || warm !== entry) {
      void closeForWarm(entry);
      return;
    }
    if (entry.leases > 0) return;
    registerPageHide();
    if (document.visibilityState === 'hidden') {
      void closeIdleLocalSessions();
      return;
    }
    entry.idleTimer = setTimeout(() => {
      if (warm === entry && entry.leases === 0) void closeForWarm(entry, '[local-transcription] idle close failed');
    }, WARM_IDLE_MS);
  };
  return { sessionId: entry.sessionId, loaded: entry.loaded, release };
}
