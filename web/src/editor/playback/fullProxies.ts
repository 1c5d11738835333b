// Whole playable copies of sources the browser engine cannot play: one queue per page, at most two
// encodes at a time, a copy needed to play now ahead of those made in the background. Requests for
// the same copy share one build and its progress; the build is cancelled when its last holder lets
// go. A copy counts only once the cache's completion marker is written after it was checked.

import * as fs from '../../core/fs';
import { abortError, ffmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import { needsPlayableCopy, proxyKey } from '../../media/mediaSources';
import { markProxyComplete, proxyTarget, readCachedProxy, type ProxyKind } from '../../media/previewCache';
import { mediaJobs, threadLimitedRunner, type JobPriority } from '../../media/scheduler';
import { fileBaseName } from '../../project/model/paths';
import { isNotFoundError } from '../../project/store/files';
import type { ProjectSource } from '../../project/model/sources';
import { canToneMap, soundProxyArgs, videoProxyArgs, withHardwareCandidates, type HardwareDecoder } from './proxyRecipes';
import { holdJob } from './proxySections';

export const PROXY_ABORTED = 'Proxy build aborted';
export const noProxyFile = (path: string) => `The preview proxy encode finished without producing a file: ${path}.`;
export const uninspectableProxy = (path: string) => `The preview proxy output could not be inspected: ${path}.`;
export const emptyProxy = (path: string) => `The preview proxy encode produced an empty file: ${path}.`;
const PROXY_EXTENSIONS: Record<ProxyKind, string> = { video: 'mp4', audio: 'm4a', wav: 'flac' };
const MAX_RUNNING = 2;

export interface ProxyReport {
  stage: 'proxy';
  fraction: number;
  detail: 'Building preview proxy';
}

export interface BuildOptions {
  kind: ProxyKind;
  /** Where the copy goes; without it, "<name>.proxy.<ext>" in the runner's work folder. */
  outputPath?: string;
  gpu?: HardwareDecoder;
  signal?: AbortSignal;
  report?: (report: ProxyReport) => void;
}

/** Encodes one playable copy of a source and checks that a file came out of it. */
export async function buildProxy(runner: FfmpegRunner, source: ProjectSource, options: BuildOptions): Promise<string> {
  const output = options.outputPath ?? `${await runner.ensureWorkDir()}/${fileBaseName(source.sourcePath)}.proxy.${PROXY_EXTENSIONS[options.kind]}`;
  const args = options.kind === 'video' ? videoProxyArgs(source, output, { hw: options.gpu, toneMap: await canToneMap(runner, source) }) : soundProxyArgs(source, options.kind, output);
  const report = (fraction: number) => options.report?.({ stage: 'proxy', fraction, detail: 'Building preview proxy' });
  report(0);
  await runner.run(args, {
    signal: options.signal,
    totalDuration: source.info.duration,
    onProgress: (snapshot) => snapshot.fraction !== undefined && report(snapshot.fraction),
  });
  let size: number;
  try {
    size = (await fs.stat(output)).size;
  } catch (error) {
    throw new Error(isNotFoundError(error) ? noProxyFile(output) : uninspectableProxy(output));
  }
  if (size === 0) throw new Error(emptyProxy(output));
  return output;
}

export interface FullProxyRequest {
  source: ProjectSource;
  kind: ProxyKind;
  /** The preview waits for this copy to play the source at all. */
  requiredForPlayback?: boolean;
}

export interface ProxyLease {
  /** The copy's path; rejects with an abort error once every holder let go before it was made. */
  promise: Promise<string>;
  release(): void;
}

/** How far a build is: a fraction, and whether an encode ran (a copy found in the cache needs none). */
export interface BuildProgress {
  fraction: number;
  encoding: boolean;
}

interface Build {
  id: string;
  key: string;
  request: FullProxyRequest;
  urgent: boolean;
  listeners: Set<(progress: BuildProgress) => void>;
  holders: number;
  controller: AbortController;
  promise: Promise<string>;
  resolve(path: string): void;
  reject(error: unknown): void;
}

export interface QueueDeps {
  runner(): Promise<FfmpegRunner>;
  /** The cached copy of a key, or null. */
  cached(key: string, kind: ProxyKind): Promise<string | null>;
  target(key: string, kind: ProxyKind): Promise<string>;
  complete(key: string, kind: ProxyKind): Promise<void>;
  build(runner: FfmpegRunner, source: ProjectSource, options: BuildOptions): Promise<string>;
  schedule<T>(signal: AbortSignal, job: () => Promise<T>, priority: JobPriority): Promise<T>;
}

export class FullProxyQueue {
  readonly #builds = new Map<string, Build>();
  readonly #waiting: Build[] = [];
  #running = 0;
  /** One thread-limited runner per runner, so that what is asked of ffmpeg once stays asked. */
  readonly #limited = new WeakMap<FfmpegRunner, FfmpegRunner>();

  constructor(readonly deps: QueueDeps) {}

  acquire(request: FullProxyRequest, onProgress?: (progress: BuildProgress) => void): ProxyLease {
    const key = proxyKey(request.source, request.kind);
    const id = `${request.kind}:${key}`;
    let build = this.#builds.get(id);
    if (!build) {
      build = this.#newBuild(id, key, request);
      this.#builds.set(id, build);
      this.#enqueue(build);
    }
    const held = build;
    if (onProgress) held.listeners.add(onProgress);
    const letGo = holdJob(held, () => this.#cancel(held));
    return {
      promise: held.promise,
      release: () => {
        if (onProgress) held.listeners.delete(onProgress);
        letGo();
      },
    };
  }

  #newBuild(id: string, key: string, request: FullProxyRequest): Build {
    let resolve!: (path: string) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<string>((ok, fail) => {
      resolve = ok;
      reject = fail;
    });
    // A build nobody waits for any more must not report an unhandled rejection.
    promise.catch(() => undefined);
    const urgent = request.requiredForPlayback === true || needsPlayableCopy(request.source);
    return { id, key, request, urgent, listeners: new Set(), holders: 0, controller: new AbortController(), promise, resolve, reject };
  }

  /** A copy needed to play goes before the first waiting copy that is not; the rest queue at the end. */
  #enqueue(build: Build) {
    const at = build.urgent ? this.#waiting.findIndex((other) => !other.urgent) : -1;
    if (at < 0) this.#waiting.push(build);
    else this.#waiting.splice(at, 0, build);
    this.#pump();
  }

  #cancel(build: Build) {
    if (this.#builds.get(build.id) === build) this.#builds.delete(build.id);
    const at = this.#waiting.indexOf(build);
    if (at >= 0) this.#waiting.splice(at, 1);
    build.controller.abort();
    build.reject(abortError(PROXY_ABORTED));
  }

  #pump() {
    while (this.#running < MAX_RUNNING && this.#waiting.length > 0) {
      const build = this.#waiting.shift()!;
      this.#running += 1;
      void this.#run(build).finally(() => {
        this.#running -= 1;
        if (this.#builds.get(build.id) === build) this.#builds.delete(build.id);
        this.#pump();
      });
    }
  }

  async #run(build: Build) {
    const { request, controller, key } = build;
    const { signal } = controller;
    const tell = (progress: BuildProgress) => {
      for (const listener of build.listeners) listener(progress);
    };
    try {
      const cached = await this.deps.cached(key, request.kind);
      if (cached) {
        tell({ fraction: 1, encoding: false });
        build.resolve(cached);
        return;
      }
      tell({ fraction: 0, encoding: false });
      const output = await this.deps.target(key, request.kind);
      const runner = await this.deps.runner();
      const limited = this.#limited.get(runner) ?? threadLimitedRunner(runner);
      this.#limited.set(runner, limited);
      const options = (gpu: HardwareDecoder | undefined): BuildOptions => ({
        kind: request.kind,
        outputPath: output,
        gpu,
        signal,
        report: (report) => tell({ fraction: report.fraction, encoding: true }),
      });
      const priority: JobPriority = build.urgent ? 'playback' : 'background';
      const path = await this.deps.schedule(
        signal,
        () =>
          request.kind === 'video'
            ? withHardwareCandidates(request.source, 'copy', signal, (gpu) => this.deps.build(limited, request.source, options(gpu)))
            : this.deps.build(limited, request.source, options(undefined)),
        priority,
      );
      if (signal.aborted) throw abortError(PROXY_ABORTED);
      await this.deps.complete(key, request.kind);
      build.resolve(path);
    } catch (error) {
      build.reject(signal.aborted || isAbortError(error) ? abortError(PROXY_ABORTED) : error);
    }
  }
}

/** The finished copy of a source in the preview cache, if any, without making one. */
export const cachedCopy = (source: ProjectSource, kind: ProxyKind): Promise<string | null> => readCachedProxy(proxyKey(source, kind), kind);

/** The page's one queue of whole copies, in the preview cache. */
export const fullProxyQueue = new FullProxyQueue({
  runner: ffmpegRunner,
  cached: readCachedProxy,
  target: proxyTarget,
  complete: markProxyComplete,
  build: buildProxy,
  schedule: (signal, job, priority) => mediaJobs.runScheduled(signal, job, { priority }),
});
