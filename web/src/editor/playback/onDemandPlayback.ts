// On-demand playback through the segmented-playlist player: a source served in sections gets a
// registration URL that the playback engine assigns like any media address; attaching it to an
// element builds a player whose loader answers the playlist and each section from the section jobs,
// never from a network. A paused preview does not transcode ahead.

import type Hls from 'hls.js';
import hlsWorkerUrl from 'hls.js/dist/hls.worker.js?url';
import type { HlsConfig, Loader, LoaderCallbacks, LoaderConfiguration, LoaderContext, LoaderStats } from 'hls.js';
import { mediaAddress } from '../../project/store/files';
import type { ProjectSource } from '../../project/model/sources';
import { playlistText, sectionLength, type SectionJobs } from './proxySections';

const ORIGIN = 'https://preview-media.invalid/';
const PLAYLIST = `${ORIGIN}index.m3u8`;
const SECTION = /^https:\/\/preview-media\.invalid\/(\d+)\.ts$/;
const PREFIX = 'lumenquill-preview:';
export const SESSION_ENDED = 'The local preview session ended.';
const INVALID_REQUEST = 'Invalid local preview request.';
const MIN_TIMEOUT_MS = 120_000;

interface Registration {
  source: ProjectSource;
  jobs: SectionJobs;
  onFailure(details: string): void;
  onPending(count: number): void;
  pending: number;
  players: Set<Hls>;
}

const registrations = new Map<string, Registration>();
const players = new WeakMap<HTMLMediaElement, { seek(time: number): void; stop(): void }>();
let counter = 0;
let hlsModule: Promise<typeof Hls> | undefined;

const loadHls = () => (hlsModule ??= import('hls.js').then((m) => m.default));

export function onDemandSupported(): boolean {
  return typeof MediaSource !== 'undefined' && MediaSource.isTypeSupported('video/mp4; codecs="avc1.42E01F,mp4a.40.2"');
}

export const isRegistration = (url: string) => url.startsWith(PREFIX);

export function registerOnDemand(
  source: ProjectSource,
  jobs: SectionJobs,
  onFailure: (details: string) => void,
  onPending: (count: number) => void = () => {},
): { url: string; dispose(): void } {
  counter += 1;
  const url = `${PREFIX}${counter}`;
  const registration: Registration = { source, jobs, onFailure, onPending, pending: 0, players: new Set() };
  registrations.set(url, registration);
  return {
    url,
    dispose() {
      registrations.delete(url);
      for (const hls of registration.players) hls.destroy();
      registration.players.clear();
    },
  };
}

/** The bytes of a local file, read through the media scheme. */
function readBytes(path: string, signal: AbortSignal): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', mediaAddress(path));
    request.responseType = 'arraybuffer';
    request.onload = () => (request.status === 0 || (request.status >= 200 && request.status < 300) ? resolve(request.response as ArrayBuffer) : reject(new Error(`HTTP ${request.status}`)));
    request.onerror = () => reject(new Error(`Could not read ${path}`));
    signal.addEventListener('abort', () => request.abort());
    request.send();
  });
}

function loaderFor(registration: Registration, Stats: new () => LoaderStats) {
  const duration = registration.source.info.duration;
  const length = sectionLength(registration.source.info.frameRate);
  const changePending = (delta: number) => {
    registration.pending += delta;
    registration.onPending(registration.pending);
  };
  return class SectionLoader implements Loader<LoaderContext> {
    context: LoaderContext | null = null;
    stats: LoaderStats = new Stats();
    #controller = new AbortController();
    #release: (() => void) | null = null;
    #timer = 0;

    load(context: LoaderContext, config: LoaderConfiguration, callbacks: LoaderCallbacks<LoaderContext>) {
      this.context = context;
      const stats = this.stats;
      stats.loading.start = performance.now();
      const succeed = (data: string | ArrayBuffer) => {
        if (this.#controller.signal.aborted) return;
        clearTimeout(this.#timer);
        const size = typeof data === 'string' ? data.length : data.byteLength;
        stats.loading.first = stats.loading.end = performance.now();
        stats.loaded = stats.total = size;
        callbacks.onSuccess({ url: context.url, data }, stats, context, null);
      };
      const fail = (code: number, text: string) => {
        if (this.#controller.signal.aborted) return;
        clearTimeout(this.#timer);
        callbacks.onError({ code, text }, context, null, stats);
      };
      if (context.url === PLAYLIST) {
        queueMicrotask(() => succeed(playlistText(duration, length)));
        return;
      }
      const match = SECTION.exec(context.url);
      if (!match) {
        queueMicrotask(() => fail(400, INVALID_REQUEST));
        return;
      }
      const limit = Math.max(config.loadPolicy?.maxLoadTimeMs ?? config.timeout ?? 0, MIN_TIMEOUT_MS);
      this.#timer = window.setTimeout(() => {
        this.#finish();
        callbacks.onTimeout(stats, context, null);
      }, limit);
      const lease = registration.jobs.acquire(registration.source, Number(match[1]), 'playback');
      changePending(1);
      let released = false;
      this.#release = () => {
        if (released) return;
        released = true;
        lease.release();
        changePending(-1);
      };
      lease.promise
        .then((path) => readBytes(path, this.#controller.signal))
        .then(
          (bytes) => {
            this.#release?.();
            succeed(bytes);
          },
          (error: unknown) => {
            this.#release?.();
            fail(500, error instanceof Error ? error.message : String(error));
          },
        );
    }

    #finish() {
      clearTimeout(this.#timer);
      this.#release?.();
      this.#controller.abort();
    }

    abort() {
      this.stats.aborted = true;
      this.#finish();
    }

    destroy() {
      this.#finish();
      this.context = null;
    }
  };
}

// The page engine, sent to the very moment a frame starts, shows the frame before it: a playhead
// on a cut's join showed the last frame of what was cut, and one on a whole second the frame before
// that second. A hair later is inside the frame that starts there, at any frame rate.
export const FRAME_START_NUDGE_SEC = 1e-4;

/**
 * Moves an element to `time`, showing the frame that holds it. A player starts loading the section
 * there at once: waiting for the element's "seeking" event, which comes only once the page's thread
 * is free (often after the frame the seek itself brought), held every seek back by several
 * milliseconds.
 */
export function seekMedia(element: HTMLMediaElement, time: number): void {
  const at = time + FRAME_START_NUDGE_SEC;
  const attached = players.get(element);
  if (attached) attached.seek(at);
  else element.currentTime = at;
}

/** Where an element stands, as `seekMedia` was asked to move it (the playhead must not move by the hair). */
export const mediaTime = (element: HTMLMediaElement) => Math.max(0, element.currentTime - FRAME_START_NUDGE_SEC);

/** An attach refused only because its address's session ended (disposed while the player loaded). */
export const endedSession = (error: unknown) => error instanceof Error && error.message === SESSION_ENDED;

export function detachMedia(element: HTMLMediaElement): void {
  const attached = players.get(element);
  if (!attached) return;
  players.delete(element);
  attached.stop();
}

/** Gives the element a URL: a registration gets a player, any other address is assigned as it is. */
export async function attachMedia(element: HTMLMediaElement, url: string, start: number): Promise<void> {
  detachMedia(element);
  if (!isRegistration(url)) {
    element.src = url;
    element.load();
    return;
  }
  const registration = registrations.get(url);
  if (!registration) throw new Error(SESSION_ENDED);
  const HlsClass = await loadHls();
  if (registrations.get(url) !== registration) throw new Error(SESSION_ENDED);
  const { LoadStats } = await import('hls.js');
  const duration = registration.source.info.duration;
  const config: Partial<HlsConfig> = {
    enableWorker: true,
    workerPath: hlsWorkerUrl,
    autoStartLoad: false,
    maxBufferLength: 4,
    maxMaxBufferLength: 6,
    backBufferLength: 4,
    maxBufferSize: 8_388_608,
    testBandwidth: false,
    startPosition: Math.max(0, Math.min(duration - 0.001, start)),
    loader: loaderFor(registration, LoadStats) as unknown as HlsConfig['loader'],
  };
  const hls = new HlsClass(config);
  registration.players.add(hls);
  const idle = () => element.paused && !element.seeking;
  // Where the load under way started. The "seeking" event of a seek whose load `seek` started finds
  // it there, and starting it again would cancel the section in flight.
  let loadingAt: number | null = null;
  const loadFrom = (time: number) => {
    loadingAt = time;
    hls.startLoad(time);
  };
  const startLoading = () => loadFrom(element.currentTime);
  const loadForSeek = () => {
    if (element.currentTime !== loadingAt) loadFrom(element.currentTime);
  };
  const stopWhenIdle = () => {
    if (!idle()) return;
    loadingAt = null;
    hls.stopLoad();
  };
  const events: Array<[string, () => void]> = [
    ['play', startLoading],
    ['seeking', loadForSeek],
    ['seeked', stopWhenIdle],
    ['pause', stopWhenIdle],
  ];
  for (const [name, handler] of events) element.addEventListener(name, handler);
  hls.on(HlsClass.Events.FRAG_BUFFERED, stopWhenIdle);
  hls.on(HlsClass.Events.ERROR, (_, data) => {
    if (data.fatal) registration.onFailure(`${data.type}: ${data.details}${data.error ? ` (${data.error.message})` : ''}`);
  });
  hls.on(HlsClass.Events.MANIFEST_PARSED, () => hls.startLoad(config.startPosition));
  players.set(element, {
    seek(time) {
      element.currentTime = time;
      loadFrom(element.currentTime);
    },
    stop() {
      for (const [name, handler] of events) element.removeEventListener(name, handler);
      registration.players.delete(hls);
      hls.destroy();
    },
  });
  hls.attachMedia(element);
  hls.loadSource(PLAYLIST);
}
