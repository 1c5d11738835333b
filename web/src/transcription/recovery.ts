// Saved transcription progress and the failure log, in "transcription-recovery" of the local data
// folder. Every finished chunk is saved under a name made from what exactly was transcribed (the
// run's identity and the chunk's span), so a later run of the same thing reuses it instead of
// paying for that audio again. Outside the desktop application the chunks live in memory only.

import { isDesktop } from '../core';
import { resolveDirectory } from '../core/path';
import { readStoredJson } from '../prefs/storage';
import { ensureFolder, readTextIfPresent, writeViaPart } from '../project/store/files';
import type { ChunkPlan } from './chunkPlan';
import { markedError, type FailureClass } from './failure';
import { isSavedChunk, type TranscribedWord } from './stitch';
import type { CheckpointStore, ChunkFailure, ChunkKey } from './transcribeMedia';

export const RECOVERY_FOLDER = 'transcription-recovery';
export const DIAGNOSTICS_FILE = 'diagnostics.json';
export const MAX_DIAGNOSTICS = 200;
export const INVALID_RECOVERY_NAME = 'Invalid transcription recovery filename.';
export const CHECKPOINT_READ_FAILED = 'Could not read saved transcription progress. Check available disk space and file access.';
export const CHECKPOINT_WRITE_FAILED = 'Could not save transcription progress. Free disk space before retrying.';

const SAFE_NAME = /^[a-z0-9.-]+$/;

function checkedName(name: string): string {
  if (!SAFE_NAME.test(name)) throw new Error(INVALID_RECOVERY_NAME);
  return name;
}

async function recoveryFolder(): Promise<string> {
  return ensureFolder(await resolveDirectory('AppLocalData', RECOVERY_FOLDER));
}

const inFolder = (folder: string, name: string) => `${folder}/${name}`;

/** The text of a recovery file, or undefined when there is none. */
export async function readTranscriptionRecovery(name: string): Promise<string | undefined> {
  return readTextIfPresent(inFolder(await recoveryFolder(), checkedName(name)));
}

/**
 * Writes a recovery file whole: beside it under a temporary name of its own (so that writers of the
 * same chunk never share one), then renamed over it.
 */
export async function writeTranscriptionRecovery(name: string, text: string): Promise<void> {
  const target = inFolder(await recoveryFolder(), checkedName(name));
  await writeViaPart(target, text, `${target}.${crypto.randomUUID()}.tmp`);
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const chunkKeyText = (key: ChunkKey) =>
  JSON.stringify({ start: key.start, end: key.end, extractedStart: key.extractedStart, extractedEnd: key.extractedEnd });

const inMemory = new Map<string, string>();

/**
 * The saved chunks of one run identity: the project run's identity of what is transcribed and the
 * provider's chunk plan. Another provider, plan, source version or generation saves elsewhere.
 */
export async function openCheckpointStore(recoveryIdentity: unknown, plan: ChunkPlan): Promise<CheckpointStore> {
  const prefix = await sha256Hex(JSON.stringify([recoveryIdentity, plan]));
  const fileName = async (key: ChunkKey) => `${prefix}.${await sha256Hex(chunkKeyText(key))}.json`;
  const desktop = isDesktop();
  const readText = (name: string) => (desktop ? readTranscriptionRecovery(name) : Promise.resolve(inMemory.get(name)));
  const writeText = (name: string, text: string) =>
    desktop ? writeTranscriptionRecovery(name, text) : Promise.resolve(void inMemory.set(name, text));
  return {
    async read(key) {
      let text: string | undefined;
      try {
        text = await readText(await fileName(key));
      } catch (error) {
        throw markedError(CHECKPOINT_READ_FAILED, { failureKind: 'checkpoint', cause: error });
      }
      const words = readStoredJson(text);
      return isSavedChunk(words, key.extractedEnd - key.extractedStart) ? words : undefined;
    },
    async write(key, words: readonly TranscribedWord[]) {
      try {
        await writeText(await fileName(key), JSON.stringify(words));
      } catch (error) {
        throw markedError(CHECKPOINT_WRITE_FAILED, { failureKind: 'checkpoint', cause: error });
      }
    },
  };
}

// ---- diagnostics -----------------------------------------------------------------------------------

export interface DiagnosticsEntry {
  provider: string;
  part?: number;
  total?: number;
  attempt?: number;
  kind?: FailureClass['kind'];
  status?: number;
  retryable?: boolean;
  retryInMs?: number;
  phase?: 'prepare' | 'transcribe';
}

/** The entry of one failed chunk attempt. */
export function chunkFailureEntry(provider: string, failure: ChunkFailure): DiagnosticsEntry {
  const { kind, status, retryable, part, total, attempt, retryInMs } = failure;
  return { provider, part, total, attempt, kind, status, retryable, retryInMs };
}

/** The entry of a failed audio build ("prepare") or run ("transcribe"). */
export function runFailureEntry(provider: string, phase: 'prepare' | 'transcribe', failure: FailureClass): DiagnosticsEntry {
  return { provider, kind: failure.kind, status: failure.status, retryable: failure.retryable, phase };
}

let diagnosticsQueue: Promise<void> = Promise.resolve();

async function appendDiagnostics(entry: DiagnosticsEntry): Promise<void> {
  // A damaged log starts again.
  const stored = readStoredJson(await readTranscriptionRecovery(DIAGNOSTICS_FILE));
  const earlier: unknown[] = Array.isArray(stored) ? stored : [];
  const record = Object.fromEntries(
    Object.entries({ at: new Date().toISOString(), ...entry }).filter(([, value]) => value !== undefined),
  );
  const entries = [...earlier.slice(-(MAX_DIAGNOSTICS - 1)), record];
  await writeTranscriptionRecovery(DIAGNOSTICS_FILE, JSON.stringify(entries));
}

/** Adds one failure to the log, after those before it; a failure to log never reaches the caller. */
export function recordTranscriptionDiagnostics(entry: DiagnosticsEntry): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  diagnosticsQueue = diagnosticsQueue
    .then(() => appendDiagnostics(entry))
    .catch((error: unknown) => console.warn('[transcribe] could not save local failure diagnostics', error));
  return diagnosticsQueue;
}
