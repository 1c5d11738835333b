// The pages' one way to run ffmpeg and ffprobe: `SidecarFfmpegRunner` starts the two sidecars
// through the shell's child-process facility with exactly the arguments it is given, reads ffmpeg's
// machine-readable progress ("-progress pipe:1"), keeps bounded rings of output lines, turns a
// non-zero exit into a sentence ending in ffmpeg's own last words, cancels with a grace period, and
// owns the scratch folder "work" in the application's cache folder.
//
//   const runner = await ffmpegRunner();
//   await runner.run(['-progress', 'pipe:1', '-nostats', '-i', input, output], { signal, onProgress });
//   const json = await runner.probe(['-v', 'error', '-print_format', 'json', '-show_format', input]);

import { invoke, isDesktop } from '../core';
import * as fs from '../core/fs';
import { resolveDirectory } from '../core/path';
import { Command, type Child } from '../core/process';
import { errorText, isNotFoundError, regularFileExists } from '../project/store/files';
import { joinCachePath } from './paths';

// ---- errors -------------------------------------------------------------------------------

export type SidecarName = 'ffmpeg' | 'ffprobe';

export function abortError(message: string): Error {
  const error = new Error(message);
  error.name = 'AbortError';
  return error;
}

export function timeoutError(message: string): Error {
  const error = new Error(message);
  error.name = 'TimeoutError';
  return error;
}

/** A cancelled ffmpeg that had not ended when its grace period ran out (it may still be running). */
export const outlivedCancel = (error: unknown): boolean =>
  (error as { stillRunning?: unknown } | null)?.stillRunning === true;

export const isAbortError = (error: unknown): boolean =>
  error instanceof Error && error.name === 'AbortError';

/** The executable could not be started (missing, not executable, refused by the shell). */
export class SidecarSpawnError extends Error {
  readonly code = 'SPAWN_FAILURE';

  constructor(name: SidecarName, reason: string) {
    super(`${name} spawn failed: ${reason}`);
    this.name = 'SidecarSpawnError';
  }
}

export const isSpawnFailure = (error: unknown): boolean =>
  error instanceof Error &&
  (error.name === 'SidecarSpawnError' || (error as { code?: unknown }).code === 'SPAWN_FAILURE');

export const FFMPEG_CANCELLED = 'ffmpeg was cancelled';
export const FFPROBE_CANCELLED = 'ffprobe was cancelled';
export const STDERR_TAIL_LINES = 12;

/** ffmpeg ended with an error code; its message holds the last lines, `stderr` every line kept. */
export class FfmpegExitError extends Error {
  constructor(
    message: string,
    readonly stderr: readonly string[],
  ) {
    super(message);
    this.name = 'FfmpegExitError';
  }
}
export const CANCEL_GRACE_MS = 5000;
export const PROBE_TIMEOUT_MS = 60_000;
const PROBE_MESSAGE_MAX = 20_000;
const PROBE_STDOUT_MAX_LINES = 10_000;
const PROBE_STDOUT_MAX_CHARS = 500_000;
const PROBE_STDERR_LINES = 400;

// ---- progress -----------------------------------------------------------------------------

export interface ProgressSnapshot {
  /** Seconds of output written so far. */
  time: number;
  /** time / total duration in 0..1; only when the caller gave a total above 0. */
  fraction?: number;
  speed?: number;
  fps?: number;
  /** The block closed by "progress=end". */
  done: boolean;
}

const OUT_TIME = /^(\d+):(\d{2}):(\d{2}(?:\.\d+)?)$/;

function wholeNumber(value: string | undefined): number | undefined {
  if (value === undefined || !/^-?\d+$/.test(value)) return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

function blockTime(fields: ReadonlyMap<string, string>): number | undefined {
  const us = wholeNumber(fields.get('out_time_us'));
  if (us !== undefined) return us / 1_000_000;
  // ffmpeg writes this key in microseconds as well, despite its name.
  const ms = wholeNumber(fields.get('out_time_ms'));
  if (ms !== undefined) return ms / 1_000_000;
  const match = OUT_TIME.exec(fields.get('out_time') ?? '');
  if (!match) return undefined;
  return Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]);
}

function leadingNumber(value: string | undefined): number | undefined {
  if (value === undefined) return undefined;
  const n = Number.parseFloat(value);
  return Number.isFinite(n) ? n : undefined;
}

/** Turns ffmpeg's "key=value" progress lines, fed in any pieces, into one snapshot per block. */
export class ProgressParser {
  #buffer = '';
  #fields = new Map<string, string>();
  readonly #total: number | undefined;

  constructor(totalDuration?: number) {
    this.#total =
      typeof totalDuration === 'number' && Number.isFinite(totalDuration) && totalDuration > 0
        ? totalDuration
        : undefined;
  }

  push(text: string): ProgressSnapshot[] {
    const lines = (this.#buffer + text).split('\n');
    this.#buffer = lines.pop() ?? '';
    const snapshots: ProgressSnapshot[] = [];
    for (const raw of lines) {
      const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
      const eq = line.indexOf('=');
      if (eq < 0) continue;
      const key = line.slice(0, eq).trim();
      const value = line.slice(eq + 1).trim();
      if (key !== 'progress') {
        this.#fields.set(key, value);
        continue;
      }
      const snapshot = this.#snapshot(value === 'end');
      this.#fields.clear();
      if (snapshot) snapshots.push(snapshot);
    }
    return snapshots;
  }

  #snapshot(done: boolean): ProgressSnapshot | undefined {
    const time = blockTime(this.#fields);
    if (time === undefined) return undefined;
    const snapshot: ProgressSnapshot = { time, done };
    if (this.#total !== undefined) snapshot.fraction = Math.min(1, Math.max(0, time / this.#total));
    const speed = leadingNumber(this.#fields.get('speed'));
    if (speed !== undefined) snapshot.speed = speed;
    const fps = leadingNumber(this.#fields.get('fps'));
    if (fps !== undefined) snapshot.fps = fps;
    return snapshot;
  }
}

// ---- output rings ---------------------------------------------------------------------------

/** Lines kept per stream: 400 by default, never more than 500,000. */
export function ringCapacity(maxOutputLines: unknown): number {
  const asked = typeof maxOutputLines === 'number' && !Number.isNaN(maxOutputLines) ? maxOutputLines : 0;
  return Math.min(500_000, Math.max(400, Math.floor(asked)));
}

/** The most recent `capacity` lines; read oldest first. */
export class OutputRing {
  readonly #slots: string[] = [];
  #next = 0;

  constructor(readonly capacity: number) {}

  push(line: string): void {
    if (this.#slots.length < this.capacity) {
      this.#slots.push(line);
      return;
    }
    this.#slots[this.#next] = line;
    this.#next = (this.#next + 1) % this.capacity;
  }

  lines(): string[] {
    return [...this.#slots.slice(this.#next), ...this.#slots.slice(0, this.#next)];
  }
}

// ---- scratch names --------------------------------------------------------------------------

/** A file name safe to join to a scratch folder: no separators, reserved or control characters. */
export function cleanScratchName(name: string): string {
  let cleaned = name
    .replace(/[\u0000-\u001f\u007f<>:"/\\|?*]/g, '_')
    .replace(/\.\./g, '__')
    .replace(/^-/, '_')
    .replace(/^\./, '_');
  if (cleaned === '') cleaned = '_';
  return cleaned.slice(0, 200);
}

// ---- the runner -----------------------------------------------------------------------------

export interface RunOptions {
  signal?: AbortSignal;
  /** Seconds of output expected in all, for the snapshots' fractions. */
  totalDuration?: number;
  onProgress?: (snapshot: ProgressSnapshot) => void;
  /** Lines kept of each of standard output and error (400..500,000). */
  maxOutputLines?: number;
  /** Lower the process's priority once it runs. */
  background?: boolean;
}

/** What every ffmpeg user of the pages needs; the scheduler's wrapper offers the same. */
export interface FfmpegRunner {
  run(args: readonly string[], options?: RunOptions): Promise<string>;
  probe(args: readonly string[], signal?: AbortSignal): Promise<string>;
  tempPath(name: string): Promise<string>;
  ensureWorkDir(): Promise<string>;
  readFile(path: string): Promise<Uint8Array>;
  writeFile(path: string, data: Uint8Array): Promise<void>;
  writeTextFile(path: string, text: string): Promise<void>;
  removeFile(path: string): Promise<void>;
}

/**
 * How ffmpeg ended: its exit code, or (ended by a signal, so without a code) that it was stopped
 * from outside, which is no fault of the file and may well work again.
 */
function exitSentence(outcome: Extract<Outcome, { kind: 'exit' }>): string {
  if (outcome.code === null && typeof outcome.signal === 'number') {
    return `ffmpeg was stopped by signal ${outcome.signal} before it finished (another program or the system ended it). Try again.`;
  }
  return `ffmpeg exited with code ${outcome.code ?? 'null'}.`;
}

type Outcome = { kind: 'exit'; code: number | null; signal?: number | null } | { kind: 'grace' };

interface ProcessRun {
  name: SidecarName;
  args: readonly string[];
  signal: AbortSignal | undefined;
  background?: boolean;
  onStdout(line: string): void;
  onStderr(line: string): void;
  /** Ends the wait when a cancelled process outlives its grace; else the wait ends as 'grace'. */
  graceError?: () => Error;
}

export interface RunnerOptions {
  /** The time limit of a probe without a caller's signal. */
  probeTimeoutMs?: number;
  /** Lowers a started background process's priority (the render helper by default). */
  lowerPriority?: (pid: number) => Promise<void>;
}

/**
 * Refuses a run one of whose inputs is a device, a pipe or a folder (links followed): opening a
 * pipe nobody writes holds the tool until its time runs out, and a device such as /dev/zero never
 * ends. Inputs that are not absolute paths (a filter graph, a capture device's name) and paths
 * where nothing is are left to the tool.
 */
async function refuseSpecialInputs(name: string, args: readonly string[]): Promise<void> {
  for (let i = 0; i + 1 < args.length; i += 1) {
    const input = args[i + 1]!;
    if (args[i] !== '-i' || !input.startsWith('/')) continue;
    if (!(await regularFileExists(input)) && (await fs.exists(input).catch(() => false))) {
      throw new Error(`${name} was not started: ${input} is not a regular file.`);
    }
  }
}

export class SidecarFfmpegRunner implements FfmpegRunner {
  readonly #probeTimeoutMs: number;
  readonly #lowerPriority: (pid: number) => Promise<void>;
  #workDir: string | undefined;
  #workDirPending: Promise<string> | undefined;

  constructor(options: RunnerOptions = {}) {
    this.#probeTimeoutMs = options.probeTimeoutMs ?? PROBE_TIMEOUT_MS;
    this.#lowerPriority = options.lowerPriority ?? lowerBackgroundPriority;
  }

  async run(args: readonly string[], options: RunOptions = {}): Promise<string> {
    const capacity = ringCapacity(options.maxOutputLines);
    const out = new OutputRing(capacity);
    const err = new OutputRing(capacity);
    const parser = options.onProgress ? new ProgressParser(options.totalDuration) : undefined;
    await refuseSpecialInputs('ffmpeg', args);
    const outcome = await this.#execute({
      name: 'ffmpeg',
      args,
      signal: options.signal,
      background: options.background,
      onStdout: (line) => {
        out.push(line);
        if (parser) for (const snapshot of parser.push(`${line}\n`)) options.onProgress?.(snapshot);
      },
      onStderr: (line) => err.push(line),
    });
    if (outcome.kind === 'grace') {
      const error = abortError(FFMPEG_CANCELLED);
      (error as { stillRunning?: boolean }).stillRunning = true;
      throw error;
    }
    if (options.signal?.aborted) throw abortError(FFMPEG_CANCELLED);
    if (outcome.code !== 0) {
      const tail = err.lines().slice(-STDERR_TAIL_LINES).join('\n').trim();
      // A process ended from outside left a log that says nothing about why.
      const killed = outcome.kind === 'exit' && outcome.code === null && typeof outcome.signal === 'number';
      throw new FfmpegExitError(killed ? exitSentence(outcome) : `${exitSentence(outcome)}\n${tail}`, err.lines());
    }
    return `${out.lines().join('\n')}\n${err.lines().join('\n')}`;
  }

  async probe(args: readonly string[], signal?: AbortSignal): Promise<string> {
    await refuseSpecialInputs('ffprobe', args);
    let timedOut = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let effective = signal;
    if (!signal) {
      const own = new AbortController();
      effective = own.signal;
      timer = setTimeout(() => {
        timedOut = true;
        own.abort();
      }, this.#probeTimeoutMs);
    }
    const kept: string[] = [];
    let chars = 0;
    let capped = false;
    const err = new OutputRing(PROBE_STDERR_LINES);
    let outcome: Outcome;
    try {
      outcome = await this.#execute({
        name: 'ffprobe',
        args,
        signal: effective,
        onStdout: (line) => {
          if (capped) return;
          if (kept.length >= PROBE_STDOUT_MAX_LINES || chars + line.length + 1 > PROBE_STDOUT_MAX_CHARS) {
            capped = true;
            console.warn('[ffmpeg] ffprobe stdout exceeded the probe cap; truncating.');
            return;
          }
          kept.push(line);
          chars += line.length + 1;
        },
        onStderr: (line) => err.push(line),
        graceError: () => (timedOut ? this.#timeout() : abortError(FFPROBE_CANCELLED)),
      });
    } finally {
      if (timer !== undefined) clearTimeout(timer);
    }
    if (effective?.aborted) {
      if (!timedOut) throw abortError(FFPROBE_CANCELLED);
      // The answer may have come in just as the time ran out.
      if (outcome.kind === 'exit' && outcome.code === 0 && kept.length > 0) return kept.join('\n');
      throw this.#timeout();
    }
    if (outcome.kind === 'grace') throw abortError(FFPROBE_CANCELLED);
    if (outcome.code !== 0) {
      let message = `ffprobe exited with code ${outcome.code ?? 'null'}.\n${err.lines().join('\n')}`.trim();
      if (message.length > PROBE_MESSAGE_MAX) message = `${message.slice(0, PROBE_MESSAGE_MAX)}\n…[truncated]`;
      throw new Error(message);
    }
    return kept.join('\n');
  }

  #timeout(): Error {
    return timeoutError(`ffprobe timed out after ${Math.round(this.#probeTimeoutMs / 1000)}s`);
  }

  /** Starts one sidecar and waits for its end, its error event or the end of a cancel's grace. */
  #execute(run: ProcessRun): Promise<Outcome> {
    const { name, signal } = run;
    const cancelled = () => abortError(name === 'ffmpeg' ? FFMPEG_CANCELLED : FFPROBE_CANCELLED);
    if (signal?.aborted) return Promise.reject(cancelled());
    const lowerPriority = this.#lowerPriority;
    return new Promise<Outcome>((resolve, reject) => {
      const command = Command.sidecar(`binaries/${name}`, run.args);
      let child: Child | undefined;
      let killWhenSpawned = false;
      let settled = false;
      let grace: ReturnType<typeof setTimeout> | undefined;
      const unsubscribe: (() => void)[] = [];

      const finish = (settle: () => void) => {
        if (settled) return;
        settled = true;
        if (grace !== undefined) clearTimeout(grace);
        for (const remove of unsubscribe) remove();
        settle();
      };
      const kill = () => {
        if (!child) {
          killWhenSpawned = true;
          return;
        }
        const target = child;
        void target
          .kill()
          .catch(() => target.kill())
          .catch((error: unknown) =>
            console.warn(name === 'ffmpeg' ? '[ffmpeg] kill failed' : '[ffmpeg] ffprobe kill failed', error),
          );
      };
      const onCancel = () => {
        if (settled) return;
        if (grace === undefined) {
          grace = setTimeout(() => {
            finish(() => {
              if (run.graceError) reject(run.graceError());
              else resolve({ kind: 'grace' });
            });
          }, CANCEL_GRACE_MS);
        }
        kill();
      };

      unsubscribe.push(command.on('stdout', (line) => run.onStdout(line)));
      unsubscribe.push(command.on('stderr', (line) => run.onStderr(line)));
      unsubscribe.push(command.on('close', ({ code, signal }) => finish(() => resolve({ kind: 'exit', code, signal }))));
      unsubscribe.push(
        command.on('error', (message) => {
          if (name === 'ffmpeg' || child) kill();
          finish(() => reject(new Error(message)));
        }),
      );
      if (signal) {
        signal.addEventListener('abort', onCancel, { once: true });
        unsubscribe.push(() => signal.removeEventListener('abort', onCancel));
      }
      if (name === 'ffmpeg' && typeof window !== 'undefined') {
        // A page that closes or reloads must not leave its encoders running.
        window.addEventListener('beforeunload', onCancel, { once: true });
        unsubscribe.push(() => window.removeEventListener('beforeunload', onCancel));
      }

      command.spawn().then(
        (started) => {
          child = started;
          if (killWhenSpawned || signal?.aborted) {
            kill();
            return;
          }
          if (settled) return;
          if (run.background && Number.isInteger(started.pid) && started.pid > 0) {
            lowerPriority(started.pid).catch((error: unknown) =>
              console.warn('[ffmpeg] onSpawned failed', error),
            );
          }
        },
        (error: unknown) => {
          finish(() => reject(new SidecarSpawnError(name, errorText(error))));
        },
      );
    });
  }

  async tempPath(name: string): Promise<string> {
    return joinCachePath(await this.ensureWorkDir(), cleanScratchName(name));
  }

  ensureWorkDir(): Promise<string> {
    if (this.#workDir !== undefined) return Promise.resolve(this.#workDir);
    this.#workDirPending ??= (async () => {
      try {
        const folder = joinCachePath(await resolveDirectory('AppCache'), 'work');
        await fs.mkdir(folder, { recursive: true });
        this.#workDir = folder;
        return folder;
      } finally {
        this.#workDirPending = undefined;
      }
    })();
    return this.#workDirPending;
  }

  readFile(path: string): Promise<Uint8Array> {
    return fs.readFile(path);
  }

  writeFile(path: string, data: Uint8Array): Promise<void> {
    return fs.writeFile(path, data);
  }

  writeTextFile(path: string, text: string): Promise<void> {
    return fs.writeTextFile(path, text);
  }

  async removeFile(path: string): Promise<void> {
    try {
      await fs.remove(path);
    } catch (error) {
      if (!isNotFoundError(error)) console.warn('[ffmpeg] removeFile failed for', path, error);
    }
  }
}

// ---- one runner per page --------------------------------------------------------------------

let shared: Promise<SidecarFfmpegRunner> | undefined;

/** The page's runner, made on first use; a failed making is tried again by the next caller. */
export function ffmpegRunner(): Promise<SidecarFfmpegRunner> {
  shared ??= (async () => new SidecarFfmpegRunner())().catch((error: unknown) => {
    shared = undefined;
    throw error;
  });
  return shared;
}

// ---- render planner helpers -----------------------------------------------------------------

/** Asks the core to run a background render's ffmpeg at below-normal priority; never fails. */
export async function lowerBackgroundPriority(pid: number): Promise<void> {
  if (!isDesktop() || !Number.isInteger(pid) || pid <= 0) return;
  try {
    await invoke('lower_render_priority', { pid });
  } catch (error) {
    console.debug('[render] ffmpeg kept its normal priority', error);
  }
}
