// The media job scheduler: one per page, it decides which ffmpeg jobs may run so that playback never
// waits behind background work and the machine is not flooded. An export takes the machine for
// itself (running jobs drain first, new ones wait); a recording can hold background work back.

import { abortError, type FfmpegRunner, type RunOptions } from './ffmpegRunner';

export type JobPriority = 'playback' | 'interactive' | 'visible' | 'background';
const PRIORITIES: readonly JobPriority[] = ['playback', 'interactive', 'visible', 'background'];
const CANCELLED = 'The media job was cancelled.';

/** The browser's processor count, rounded down, when it is a finite number above 0. */
export function browserProcessorCount(): number | undefined {
  const n = globalThis.navigator?.hardwareConcurrency;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? Math.floor(n) : undefined;
}

export function slotsFor(processors: number | undefined): number {
  if (processors === undefined) return 2;
  if (processors <= 2) return 1;
  if (processors <= 4) return 2;
  if (processors <= 8) return 3;
  return 4;
}

export function threadsPerJob(processors: number | undefined): number {
  const c = processors ?? 4;
  return Math.max(1, Math.min(4, Math.floor((c - 1) / slotsFor(processors))));
}

interface Waiter {
  priority: JobPriority;
  grant: () => void;
}

export class MediaJobScheduler {
  readonly slots: number;
  readonly threads: number;
  readonly #caps: Record<JobPriority, number>;
  readonly #running: Record<JobPriority, number> = { playback: 0, interactive: 0, visible: 0, background: 0 };
  readonly #queues: Record<JobPriority, Waiter[]> = { playback: [], interactive: [], visible: [], background: [] };
  #exclusivePending = 0;
  #exclusiveActive = false;
  readonly #exclusiveWaiters: (() => void)[] = [];
  #backgroundHolds = 0;

  constructor(processors: number | undefined = browserProcessorCount()) {
    this.slots = slotsFor(processors);
    this.threads = threadsPerJob(processors);
    this.#caps = {
      playback: Infinity,
      interactive: this.slots,
      visible: Math.max(1, this.slots - 1),
      background: Math.max(1, Math.floor(this.slots / 2)),
    };
  }

  /** Runs `job` once its priority may start; a cancel while waiting leaves the queue. */
  runScheduled<T>(signal: AbortSignal | undefined, job: () => Promise<T>, options: { priority?: JobPriority } = {}): Promise<T> {
    return this.#enqueue(signal, job, options.priority ?? 'interactive');
  }

  /** Runs at once as an interactive job, unless an export waits for the machine. */
  runNow<T>(signal: AbortSignal | undefined, job: () => Promise<T>): Promise<T> {
    if (this.#exclusivePending > 0) return this.#enqueue(signal, job, 'interactive');
    if (signal?.aborted) return Promise.reject(abortError(CANCELLED));
    this.#running.interactive += 1;
    return this.#runGranted(job, 'interactive');
  }

  /** Resolves with the release once every running job has finished and earlier holders released. */
  acquireExclusive(signal?: AbortSignal): Promise<() => void> {
    if (signal?.aborted) return Promise.reject(abortError(CANCELLED));
    this.#exclusivePending += 1;
    return new Promise((resolve, reject) => {
      const onAbort = () => {
        const at = this.#exclusiveWaiters.indexOf(take);
        if (at < 0) return;
        this.#exclusiveWaiters.splice(at, 1);
        this.#exclusivePending -= 1;
        this.#tryExclusive();
        this.#grant();
        reject(abortError(CANCELLED));
      };
      const take = () => {
        signal?.removeEventListener('abort', onAbort);
        this.#exclusiveActive = true;
        let released = false;
        resolve(() => {
          if (released) return;
          released = true;
          this.#exclusiveActive = false;
          this.#exclusivePending -= 1;
          this.#tryExclusive();
          this.#grant();
        });
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      this.#exclusiveWaiters.push(take);
      this.#tryExclusive();
    });
  }

  /** While any hold exists no background job is granted. */
  holdBackground(): () => void {
    this.#backgroundHolds += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.#backgroundHolds -= 1;
      this.#grant();
    };
  }

  #total(): number {
    return PRIORITIES.reduce((sum, p) => sum + this.#running[p], 0);
  }

  #tryExclusive(): void {
    if (this.#exclusiveActive || this.#total() > 0) return;
    this.#exclusiveWaiters.shift()?.();
  }

  #enqueue<T>(signal: AbortSignal | undefined, job: () => Promise<T>, priority: JobPriority): Promise<T> {
    if (signal?.aborted) return Promise.reject(abortError(CANCELLED));
    return new Promise<T>((resolve, reject) => {
      const queue = this.#queues[priority];
      const onAbort = () => {
        const at = queue.indexOf(waiter);
        if (at < 0) return;
        queue.splice(at, 1);
        reject(abortError(CANCELLED));
        this.#grant();
      };
      const waiter: Waiter = {
        priority,
        grant: () => {
          signal?.removeEventListener('abort', onAbort);
          this.#runGranted(job, priority).then(resolve, reject);
        },
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      queue.push(waiter);
      this.#grant();
    });
  }

  async #runGranted<T>(job: () => Promise<T>, priority: JobPriority): Promise<T> {
    try {
      return await job();
    } finally {
      this.#running[priority] -= 1;
      this.#tryExclusive();
      this.#grant();
    }
  }

  #mayStart(priority: JobPriority): boolean {
    if (this.#total() >= this.slots || this.#exclusivePending > 0) return false;
    if (priority === 'background' && this.#backgroundHolds > 0) return false;
    if (priority !== 'playback' && this.#queues.playback.length > 0) return false;
    if (priority === 'visible') {
      return this.#queues.interactive.length === 0 && this.#running.visible < this.#caps.visible;
    }
    if (priority === 'background') {
      return (
        this.#queues.interactive.length === 0 &&
        this.#queues.visible.length === 0 &&
        this.#running.background < this.#caps.background
      );
    }
    return true;
  }

  #grant(): void {
    for (let granted = true; granted; ) {
      granted = false;
      for (const priority of PRIORITIES) {
        const queue = this.#queues[priority];
        while (queue.length > 0 && this.#mayStart(priority)) {
          const waiter = queue.shift()!;
          this.#running[priority] += 1;
          granted = true;
          waiter.grant();
        }
      }
    }
  }
}

/** The page's scheduler. */
export const mediaJobs = new MediaJobScheduler();

/** Caps ffmpeg's filter and codec threads so parallel jobs share the processors. */
export function withThreadLimits(args: readonly string[], threads: number = mediaJobs.threads): string[] {
  const n = String(Math.max(1, Math.floor(threads)));
  const out: string[] = [];
  let filterThreadsPlaced = false;
  args.forEach((arg, i) => {
    if (!filterThreadsPlaced && arg !== '-hide_banner' && arg !== '-y') {
      out.push('-filter_threads', n);
      filterThreadsPlaced = true;
    }
    const last = i === args.length - 1;
    const before = args[i - 1];
    if (arg === '-i' || (last && !arg.startsWith('-') && before !== '-i' && before !== '-threads')) {
      out.push('-threads', n);
    }
    out.push(arg);
  });
  return out;
}

/** A runner whose ffmpeg command lines carry thread limits; everything else passes through. */
export function threadLimitedRunner(runner: FfmpegRunner, threads?: number): FfmpegRunner {
  return {
    run: (args: readonly string[], options?: RunOptions) => runner.run(withThreadLimits(args, threads), options),
    probe: (args, signal) => runner.probe(args, signal),
    tempPath: (name) => runner.tempPath(name),
    ensureWorkDir: () => runner.ensureWorkDir(),
    readFile: (path) => runner.readFile(path),
    writeFile: (path, data) => runner.writeFile(path, data),
    writeTextFile: (path, text) => runner.writeTextFile(path, text),
    removeFile: (path) => runner.removeFile(path),
  };
}
