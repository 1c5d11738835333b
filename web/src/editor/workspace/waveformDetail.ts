// Finer sound pictures near the view for zoomed-in timelines: 10-second pieces at 1000 buckets per
// second, decoded on demand (nearest the view first, two at a time, at most 48 kept) and scaled to
// agree with the overview, so the detail never looks louder or quieter than the whole.

import type { WaveformData } from '../../media/previewCache';

export const PIECE_SEC = 10;
export const DETAIL_RATE = 1000;
export const MAX_KEPT = 48;
export const MAX_LOADING = 2;

/** Source seconds and bucket count of piece n, or null when it lies outside the source. */
export function detailPiece(n: number, duration: number): { start: number; end: number; buckets: number } | null {
  if (!Number.isInteger(n) || n < 0 || PIECE_SEC * n >= duration) return null;
  const start = PIECE_SEC * n;
  const end = Math.min(duration, start + PIECE_SEC);
  return { start, end, buckets: Math.max(1, Math.round((end - start) * DETAIL_RATE)) };
}

/** The pieces over [a, b], nearest the middle of the range first (ties: lower index). */
export function piecesFor(a: number, b: number, duration: number): number[] {
  if (!(duration > 0) || !(b > a)) return [];
  const first = Math.max(0, Math.floor(a / PIECE_SEC));
  const last = Math.min(Math.ceil(duration / PIECE_SEC) - 1, Math.ceil(b / PIECE_SEC) - 1);
  const focus = (a + b) / 2;
  const list: number[] = [];
  for (let n = first; n <= last; n += 1) list.push(n);
  return list.sort((x, y) => Math.abs(PIECE_SEC * x + PIECE_SEC / 2 - focus) - Math.abs(PIECE_SEC * y + PIECE_SEC / 2 - focus) || x - y);
}

/**
 * A decoded piece scaled bucket group by bucket group so that each group's loudest bucket equals
 * the overview's peak there; a silent group gets factor 0, and a group that only partly covers its
 * overview bucket at either end of the piece takes its inner neighbour's factor.
 */
export function fitToOverview(piece: WaveformData, start: number, overview: WaveformData, duration: number): WaveformData {
  const n = overview.peaks.length;
  const count = piece.peaks.length;
  const overviewOf = (j: number) => Math.min(n - 1, Math.max(0, Math.floor((((start + (j + 0.5) / DETAIL_RATE) / duration) * n))));
  const groups: { bucket: number; from: number; to: number; max: number }[] = [];
  for (let j = 0; j < count; j += 1) {
    const bucket = overviewOf(j);
    const last = groups[groups.length - 1];
    if (last && last.bucket === bucket) {
      last.to = j + 1;
      last.max = Math.max(last.max, piece.peaks[j]!);
    } else groups.push({ bucket, from: j, to: j + 1, max: piece.peaks[j]! });
  }
  const factors = groups.map((g) => (g.max > 0 ? overview.peaks[g.bucket]! / g.max : 0));
  const width = duration / n;
  const partial = (g: (typeof groups)[number]) => (g.to - g.from) / DETAIL_RATE < width * 0.999;
  if (groups.length > 1) {
    if (partial(groups[0]!)) factors[0] = factors[1]!;
    if (partial(groups[groups.length - 1]!)) factors[groups.length - 1] = factors[groups.length - 2]!;
  }
  const peaks = new Array<number>(count);
  const rms = new Array<number>(count);
  groups.forEach((g, i) => {
    for (let j = g.from; j < g.to; j += 1) {
      peaks[j] = Math.min(1, piece.peaks[j]! * factors[i]!);
      rms[j] = Math.min(peaks[j]!, (piece.rms[j] ?? 0) * factors[i]!);
    }
  });
  return { peaks, rms };
}

export type PieceLoader = (piece: { index: number; start: number; end: number; buckets: number }, signal: AbortSignal) => Promise<WaveformData>;

/** The detail pieces of one source. */
export class WaveformDetailStore {
  readonly #duration: number;
  readonly #overview: WaveformData;
  readonly #load: PieceLoader;
  readonly #pieces = new Map<number, WaveformData>();
  readonly #failed = new Set<number>();
  readonly #loading = new Set<number>();
  readonly #listeners = new Set<() => void>();
  readonly #abort = new AbortController();
  #wanted: number[] = [];
  #next: number[] | null = null;
  #revision = 0;

  constructor(duration: number, overview: WaveformData, load: PieceLoader) {
    this.#duration = duration;
    this.#overview = overview;
    this.#load = load;
  }

  get revision(): number {
    return this.#revision;
  }

  getRevision = (): number => this.#revision;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  get(index: number): WaveformData | undefined {
    const piece = this.#pieces.get(index);
    if (piece) {
      // Most recently used last, so the oldest leave first.
      this.#pieces.delete(index);
      this.#pieces.set(index, piece);
    }
    return piece;
  }

  /** Pieces wanted by one painter; the wants of one task are joined, earlier wants first. */
  want(indices: readonly number[]): void {
    const first = this.#next === null;
    this.#next = [...(this.#next ?? []), ...indices.filter((i) => !(this.#next ?? []).includes(i))];
    if (first) {
      queueMicrotask(() => {
        this.#wanted = this.#next ?? [];
        this.#next = null;
        this.#pump();
      });
    }
  }

  dispose(): void {
    this.#abort.abort();
    this.#listeners.clear();
  }

  #pump(): void {
    if (this.#abort.signal.aborted) return;
    for (const index of this.#wanted) {
      if (this.#loading.size >= MAX_LOADING) return;
      if (this.#pieces.has(index) || this.#loading.has(index) || this.#failed.has(index)) continue;
      const piece = detailPiece(index, this.#duration);
      if (!piece) continue;
      this.#loading.add(index);
      this.#load({ index, ...piece }, this.#abort.signal).then(
        (raw) => {
          if (this.#abort.signal.aborted) return;
          this.#pieces.set(index, fitToOverview(raw, piece.start, this.#overview, this.#duration));
          this.#evict();
          this.#revision += 1;
          for (const listener of [...this.#listeners]) listener();
        },
        (error: unknown) => {
          if (this.#abort.signal.aborted) return;
          this.#failed.add(index);
          console.warn('[waveform] detail piece failed:', error instanceof Error ? error.message : String(error));
        },
      ).finally(() => {
        this.#loading.delete(index);
        this.#pump();
      });
    }
  }

  #evict(): void {
    for (const index of [...this.#pieces.keys()]) {
      if (this.#pieces.size <= MAX_KEPT) return;
      if (!this.#wanted.includes(index)) this.#pieces.delete(index);
    }
  }
}

/**
 * The buckets at 1000 per second over the source range [a, b]: from loaded pieces, else straight
 * lines between the overview's buckets.
 */
export function detailBuckets(store: WaveformDetailStore, overview: WaveformData, duration: number, a: number, b: number): WaveformData {
  const count = Math.max(1, Math.round((b - a) * DETAIL_RATE));
  const peaks = new Array<number>(count);
  const rms = new Array<number>(count);
  const n = overview.peaks.length;
  const at = (list: readonly number[], t: number) => {
    const x = (t / duration) * n - 0.5;
    const i = Math.min(n - 1, Math.max(0, Math.floor(x)));
    const k = Math.min(n - 1, i + 1);
    const f = Math.min(1, Math.max(0, x - i));
    return (list[i] ?? 0) * (1 - f) + (list[k] ?? 0) * f;
  };
  let index = -1;
  let piece: WaveformData | undefined;
  for (let j = 0; j < count; j += 1) {
    const t = a + (j + 0.5) / DETAIL_RATE;
    if (Math.floor(t / PIECE_SEC) !== index) {
      index = Math.floor(t / PIECE_SEC);
      piece = store.get(index);
    }
    const inPiece = Math.floor((t - index * PIECE_SEC) * DETAIL_RATE);
    if (piece && inPiece < piece.peaks.length) {
      peaks[j] = piece.peaks[inPiece]!;
      rms[j] = piece.rms[inPiece] ?? 0;
    } else {
      peaks[j] = at(overview.peaks, t);
      rms[j] = at(overview.rms, t);
    }
  }
  return { peaks, rms };
}
