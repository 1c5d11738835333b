// The project's first video is watched for slow seeking. Footage whose keyframes lie far apart can
// take long to show a frame after every jump of an edit, so once the edit has jumps to make or seeks
// prove slow, the source is played from short sections made ahead of time (or, without on-demand
// playback, from a whole copy that the editor then keeps as the source's proxy). Footage that seeks
// well is left alone.

import { isAbortError } from '../../media/ffmpegRunner';
import { hasStoredCopy, needsConversion } from '../../media/mediaSources';
import type { ProjectSource } from '../../project/model/sources';
import type { BuildProgress, ProxyLease } from './fullProxies';
import { copyShowsPicture } from './proxyRecipes';

/** Keyframes at most this far apart seek well enough. */
export const QUICK_SPACING_SEC = 1.5;
/** A mean seek longer than this, over at least `MIN_SEEKS` seeks, is slow. */
export const SLOW_SEEK_SEC = 0.15;
export const MIN_SEEKS = 3;
/** Longer seeks are not measurements of the file (a stall, a sleeping machine). */
const MAX_SEEK_SEC = 5;

export type GateState = 'idle' | 'probing' | 'settled' | 'armed' | 'building' | 'done' | 'failed';

export interface GateDeps {
  /** The preview can play sections on demand. */
  onDemand: boolean;
  /** The finished whole copy in the cache, if any. */
  cachedCopy(source: ProjectSource): Promise<string | null>;
  /** The mean keyframe spacing in seconds, or null when unknown. */
  keyframeSpacing(source: ProjectSource): Promise<number | null>;
  buildCopy(source: ProjectSource, onProgress: (progress: BuildProgress) => void): ProxyLease;
  /** The editor plays the source from this copy from now on. */
  switchTo(source: ProjectSource, path: string): void;
  /** The source's sections are to be made ahead, and it plays from them once they are. */
  listSlowSeeking(source: ProjectSource): void;
  /** The gate's own build moved. */
  progressed(): void;
}

/** Whether the gate watches a first source: moving pictures that a copy shows, without a valid stored copy. */
export function gateWatches(source: ProjectSource): boolean {
  return source.info.hasVideo && source.info.isImage !== true && copyShowsPicture(source) && !hasStoredCopy(source);
}

export class ProxyGate {
  #state: GateState = 'idle';
  #source: ProjectSource | null = null;
  #seeks = 0;
  #meanSeek = 0;
  #pendingGaps = false;
  #lease: ProxyLease | null = null;
  #fraction = 0;

  constructor(readonly deps: GateDeps) {}

  get state(): GateState {
    return this.#state;
  }

  /** The gate's own build under way, if any. */
  get building(): { fraction: number } | null {
    return this.#state === 'building' ? { fraction: this.#fraction } : null;
  }

  /** The project's first source opened; the gate looks at it once. */
  open(source: ProjectSource): void {
    if (this.#source?.id === source.id && this.#source.sourcePath === source.sourcePath) return;
    this.dispose();
    this.#source = source;
    this.#seeks = 0;
    this.#meanSeek = 0;
    if (!gateWatches(source)) {
      this.#state = 'settled';
      return;
    }
    if (needsConversion(source.info)) {
      // Such footage never plays from its file: sections serve it, or a whole copy is made now.
      if (this.deps.onDemand) this.#state = 'settled';
      else this.#build(source);
      return;
    }
    this.#state = 'probing';
    void this.#probe(source);
  }

  /** A seek of the shown element took this long. */
  seekMeasured(seconds: number): void {
    if (!(seconds > 0 && seconds < MAX_SEEK_SEC)) return;
    this.#seeks += 1;
    this.#meanSeek += (seconds - this.#meanSeek) / this.#seeks;
    this.#actIfDue();
  }

  /** Whether the edit has stretches that playback jumps over. */
  pendingGaps(has: boolean): void {
    this.#pendingGaps = has;
    this.#actIfDue();
  }

  dispose(): void {
    const lease = this.#lease;
    this.#lease = null;
    lease?.release();
    this.#state = 'idle';
    this.#source = null;
  }

  async #probe(source: ProjectSource) {
    const current = () => this.#source === source && this.#state === 'probing';
    const cached = await this.deps.cachedCopy(source).catch(() => null);
    if (!current()) return;
    if (cached) {
      this.#state = 'done';
      this.deps.switchTo(source, cached);
      return;
    }
    const spacing = await this.deps.keyframeSpacing(source).catch(() => null);
    if (!current()) return;
    this.#state = spacing !== null && spacing > 0 && spacing <= QUICK_SPACING_SEC ? 'settled' : 'armed';
    this.#actIfDue();
  }

  #actIfDue() {
    const source = this.#source;
    if (this.#state !== 'armed' || !source) return;
    const slow = this.#seeks >= MIN_SEEKS && this.#meanSeek > SLOW_SEEK_SEC;
    if (!this.#pendingGaps && !slow) return;
    if (this.deps.onDemand) {
      this.#state = 'done';
      this.deps.listSlowSeeking(source);
    } else this.#build(source);
  }

  #build(source: ProjectSource) {
    this.#state = 'building';
    this.#fraction = 0;
    const lease = this.deps.buildCopy(source, (progress) => {
      if (this.#lease !== lease) return;
      this.#fraction = progress.fraction;
      this.deps.progressed();
    });
    this.#lease = lease;
    this.deps.progressed();
    lease.promise.then(
      (path) => {
        if (this.#lease !== lease) return;
        this.#lease = null;
        this.#state = 'done';
        this.deps.progressed();
        this.deps.switchTo(source, path);
      },
      (error: unknown) => {
        if (this.#lease !== lease) return;
        this.#lease = null;
        if (isAbortError(error)) this.#state = 'armed';
        else {
          console.warn('[preview] proxy build failed', error);
          this.#state = 'failed';
        }
        this.deps.progressed();
      },
    );
  }
}
