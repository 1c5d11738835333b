// Sources that seek too slowly from their own file: the sections covering what the timeline plays
// of them are made in the background, and once every one is in the cache the source plays from
// them. A failure leaves the source on its file.

import { isAbortError } from '../../media/ffmpegRunner';
import type { ProjectSource } from '../../project/model/sources';
import { prepareSections, sectionLength, sectionsCovering, type SectionJobs } from './proxySections';

export interface SourceRange {
  start: number;
  end: number;
}

interface Preparation {
  source: ProjectSource;
  made: number;
  total: number;
  controller: AbortController;
}

export class SlowSeeking {
  readonly #listed = new Set<string>();
  readonly #ready = new Set<string>();
  readonly #failed = new Set<string>();
  readonly #preparing = new Map<string, Preparation>();

  constructor(readonly deps: { jobs: SectionJobs; changed(): void; progressed(): void }) {}

  list(id: string): void {
    this.#listed.add(id);
  }

  /** Every section of the source is made: it plays from them. */
  servable(id: string): boolean {
    return this.#ready.has(id);
  }

  /** Prepares the listed sources the timeline uses; a source that left it, or changed, stops. */
  sync(sources: ReadonlyMap<string, ProjectSource>, ranges: ReadonlyMap<string, readonly SourceRange[]>): void {
    for (const [id, preparation] of this.#preparing) {
      if (sources.get(id) !== preparation.source || !ranges.has(id)) this.#stop(id);
    }
    for (const id of this.#listed) {
      const source = sources.get(id);
      const used = ranges.get(id);
      if (!source || !used || this.#ready.has(id) || this.#failed.has(id) || this.#preparing.has(id)) continue;
      this.#prepare(source, used);
    }
  }

  /** Sources being prepared and their share of sections made. */
  progress(): { count: number; shares: number } {
    let shares = 0;
    for (const p of this.#preparing.values()) shares += p.total > 0 ? p.made / p.total : 0;
    return { count: this.#preparing.size, shares };
  }

  dispose(): void {
    for (const id of [...this.#preparing.keys()]) this.#stop(id);
  }

  #stop(id: string) {
    this.#preparing.get(id)?.controller.abort();
    this.#preparing.delete(id);
    this.deps.progressed();
  }

  #prepare(source: ProjectSource, used: readonly SourceRange[]) {
    let indices: number[];
    try {
      indices = sectionsCovering(used, source.info.duration, sectionLength(source.info.frameRate));
    } catch (error) {
      this.#fail(source, error);
      return;
    }
    const preparation: Preparation = { source, made: 0, total: indices.length, controller: new AbortController() };
    this.#preparing.set(source.id, preparation);
    this.deps.progressed();
    const current = () => this.#preparing.get(source.id) === preparation;
    const report = (made: number) => {
      if (!current()) return;
      preparation.made = made;
      this.deps.progressed();
    };
    prepareSections(this.deps.jobs, source, indices, report, preparation.controller.signal).then(
      () => {
        if (!current()) return;
        this.#preparing.delete(source.id);
        this.#ready.add(source.id);
        this.deps.progressed();
        this.deps.changed();
      },
      (error: unknown) => {
        if (!current() || isAbortError(error)) return;
        this.#preparing.delete(source.id);
        this.#fail(source, error);
        this.deps.progressed();
      },
    );
  }

  #fail(source: ProjectSource, error: unknown) {
    console.warn('[preview] preparing preview sections failed; playing the original', error);
    this.#failed.add(source.id);
  }
}
