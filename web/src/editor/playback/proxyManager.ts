// Which timeline sources get a whole playable copy, and what the user is told about it. A source that
// needs a copy is checked, built as needed to play, and played from the copy once it is ready; a source
// the engine failed to play gets one when the failure says a copy would help. Each notice is said at
// most once per source and kind. Nothing here stops editing or export, which reads the original.

import { isAbortError } from '../../media/ffmpegRunner';
import { isHdr, previewKind, proxyKey } from '../../media/mediaSources';
import type { ProxyKind } from '../../media/previewCache';
import type { ProjectSource } from '../../project/model/sources';
import type { BuildProgress, FullProxyRequest, ProxyLease } from './fullProxies';
import { copyShowsPicture } from './proxyRecipes';
import type { PlaybackErrorKind } from './usePlaybackEngine';

export type ProxyNotice = 'preparing' | 'preparingHdr' | 'ready' | 'failed' | 'missing' | 'browser';

/** Whether a playback failure of this kind is one a playable copy cures. */
export function proxyAfterError(error: PlaybackErrorKind | null, kind: ProxyKind | null): boolean {
  if (kind === null || error === null) return false;
  return error === 'unsupported' || error === 'decode' || (error === 'no-picture' && kind === 'video');
}

type State = 'checking' | 'building' | 'ready' | 'failed';

interface Entry {
  key: string;
  source: ProjectSource;
  state: State;
  path: string | null;
  fraction: number;
  lease: ProxyLease | null;
  /** Only a finished copy in the cache is taken; none is made (a source that plays in sections). */
  lookupOnly: boolean;
}

export interface ManagerDeps {
  acquire(request: FullProxyRequest, onProgress: (progress: BuildProgress) => void): ProxyLease;
  exists(path: string): Promise<boolean>;
  /** The finished copy in the cache, if any, without making one. */
  cached(source: ProjectSource, kind: ProxyKind): Promise<string | null>;
  notify(notice: ProxyNotice, source: ProjectSource): void;
  /** A copy became ready or was given up: the addresses the sources play from may change. */
  changed(): void;
  /** The builds' count or fraction moved. */
  progressed(): void;
  /** The desktop build makes copies; a browser only says it cannot play the file. */
  desktop: boolean;
}

export interface Wanted {
  source: ProjectSource;
  /** Played in on-demand sections: a finished copy replaces them, but none is made for it. */
  lookupOnly: boolean;
}

export class ProxyManager {
  readonly #entries = new Map<string, Entry>();
  /** Sources whose playback failed in a way a copy cures; they keep wanting one while the page is open. */
  readonly #failedPlayback = new Set<string>();
  readonly #told = new Set<string>();

  constructor(readonly deps: ManagerDeps) {}

  /** Sources whose playback failed, to be built by the next `sync`. */
  get failedPlayback(): ReadonlySet<string> {
    return this.#failedPlayback;
  }

  /** Takes the timeline sources that want a copy now; the others give up their builds and copies. */
  sync(wanted: readonly Wanted[]): void {
    if (!this.deps.desktop) return;
    for (const [id, entry] of this.#entries) {
      const now = wanted.find((w) => w.source.id === id);
      if (!now || this.#keyOf(now.source) !== entry.key || now.lookupOnly !== entry.lookupOnly) this.#drop(id);
    }
    for (const want of wanted) if (!this.#entries.has(want.source.id)) this.#start(want);
  }

  /** The path of a source's finished copy, or null. */
  readyPath(id: string): string | null {
    const entry = this.#entries.get(id);
    return entry?.state === 'ready' ? entry.path : null;
  }

  /** Builds running and their mean fraction. */
  progress(): { count: number; fraction: number } {
    const building = [...this.#entries.values()].filter((e) => e.state === 'building');
    const fraction = building.length === 0 ? 0 : building.reduce((sum, e) => sum + e.fraction, 0) / building.length;
    return { count: building.length, fraction };
  }

  /** What the engine reported of a source it could not play. */
  handleError(source: ProjectSource, error: PlaybackErrorKind | null): void {
    const kind = previewKind(source);
    if (!proxyAfterError(error, kind)) {
      if (error !== 'no-picture') this.#tell('missing', source);
      return;
    }
    const entry = this.#entries.get(source.id);
    if (entry && entry.key === this.#keyOf(source) && !entry.lookupOnly) {
      if (entry.state === 'ready') this.#tell('failed', source);
      return;
    }
    // No copy keeps this picture's alpha; one without would cover what lies under it.
    if (!copyShowsPicture(source)) {
      this.#tell('failed', source);
      return;
    }
    if (!this.deps.desktop) {
      this.#tell('browser', source);
      return;
    }
    this.#failedPlayback.add(source.id);
    this.#drop(source.id);
    this.#start({ source, lookupOnly: false });
  }

  /** Lets go of every build and copy; a later `sync` starts again. */
  dispose(): void {
    for (const id of [...this.#entries.keys()]) this.#drop(id);
  }

  #keyOf(source: ProjectSource): string {
    const kind = previewKind(source);
    return kind === null ? '' : proxyKey(source, kind);
  }

  // Said once a file: the sound streams of one camera file are sources of their own, and a user
  // told twice that one file has gone would look for two.
  #tell(notice: ProxyNotice, source: ProjectSource) {
    const said = `${source.sourcePath}:${notice}`;
    if (this.#told.has(said)) return;
    this.#told.add(said);
    this.deps.notify(notice, source);
  }

  #drop(id: string) {
    const entry = this.#entries.get(id);
    if (!entry) return;
    this.#entries.delete(id);
    entry.lease?.release();
    if (entry.state === 'building') this.deps.progressed();
    if (entry.state === 'ready') this.deps.changed();
  }

  #start(want: Wanted) {
    const { source, lookupOnly } = want;
    const kind = previewKind(source);
    if (kind === null) return;
    const entry: Entry = { key: proxyKey(source, kind), source, state: 'checking', path: null, fraction: 0, lease: null, lookupOnly };
    this.#entries.set(source.id, entry);
    const current = () => this.#entries.get(source.id) === entry;
    if (lookupOnly) {
      void this.deps.cached(source, kind).then(
        (path) => {
          if (!current() || !path) return;
          entry.state = 'ready';
          entry.path = path;
          this.deps.changed();
        },
        () => undefined,
      );
      return;
    }
    void this.deps.exists(source.sourcePath).then(
      (exists) => {
        if (!current()) return;
        if (!exists) {
          entry.state = 'failed';
          this.#tell('missing', source);
          return;
        }
        this.#build(entry, kind);
      },
      () => current() && (entry.state = 'failed'),
    );
  }

  #build(entry: Entry, kind: ProxyKind) {
    const { source } = entry;
    const current = () => this.#entries.get(source.id) === entry;
    let encoded = false;
    entry.state = 'building';
    this.deps.progressed();
    const lease = this.deps.acquire({ source, kind, requiredForPlayback: true }, (progress) => {
      if (!current()) return;
      if (progress.encoding && !encoded) {
        encoded = true;
        this.#tell(source.info.hasVideo && isHdr(source.info) ? 'preparingHdr' : 'preparing', source);
      }
      if (progress.fraction - entry.fraction >= 0.005 || (progress.fraction === 0 && entry.fraction !== 0)) {
        entry.fraction = progress.fraction;
        this.deps.progressed();
      }
    });
    entry.lease = lease;
    lease.promise.then(
      (path) => {
        if (!current()) return;
        entry.state = 'ready';
        entry.path = path;
        entry.fraction = 1;
        if (encoded) this.#tell('ready', source);
        this.deps.progressed();
        this.deps.changed();
      },
      (error: unknown) => {
        if (!current()) return;
        if (isAbortError(error)) {
          this.#entries.delete(source.id);
          this.deps.progressed();
          return;
        }
        console.warn('[preview] playable proxy build failed', error);
        entry.state = 'failed';
        this.deps.progressed();
        void this.deps.exists(source.sourcePath).then(
          (exists) => this.#tell(exists ? 'failed' : 'missing', source),
          () => this.#tell('failed', source),
        );
      },
    );
  }
}
