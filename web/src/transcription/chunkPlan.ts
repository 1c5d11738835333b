// How a provider wants the audio cut: chunk lengths, the codec of the chunks, how many run at once,
// how often a chunk is tried, and where the cuts fall (at the silence nearest each target).

export type TranscriptionProvider = 'local' | 'gemini' | 'scribe' | 'mai';
export type ChunkCodec = 'opus' | 'flac' | 'wav';
export type ChunkSource = 'extract' | 'span';

export interface ChunkParameters {
  target: number;
  max: number;
  searchWindow: number;
  firstChunk?: Partial<ChunkParameters>;
}

export interface RetryOptions {
  attempts: number;
  baseDelayMs: number;
}

export interface ChunkPlan {
  chunkCodec: ChunkCodec;
  chunking: ChunkParameters;
  /** Only the local plan fixes it; the project run sets it for the online services. */
  concurrency?: number;
  retry: RetryOptions;
  contextPadding: number;
  allowEmpty: boolean;
  chunkSource: ChunkSource;
}

export interface TimeRange {
  start: number;
  end: number;
}

export const DEFAULT_TRANSCRIBE_RETRY: RetryOptions = { attempts: 3, baseDelayMs: 500 };
export const MAX_TRANSCRIBE_ATTEMPTS = 10;
export const DEFAULT_CHUNKING: ChunkParameters = { target: 1200, max: 1740, searchWindow: 120 };
const FIRST_CHUNK = { target: 10, max: 15, searchWindow: 3 };

export function chunkPlanFor(provider: string): ChunkPlan {
  if (provider === 'local') {
    return {
      chunkCodec: 'wav',
      chunking: { target: 30, max: 45, searchWindow: 10, firstChunk: { ...FIRST_CHUNK } },
      concurrency: 1,
      retry: { attempts: 1, baseDelayMs: DEFAULT_TRANSCRIBE_RETRY.baseDelayMs },
      contextPadding: 1,
      allowEmpty: true,
      chunkSource: 'span',
    };
  }
  if (provider === 'mai') {
    return {
      chunkCodec: 'flac',
      chunking: { target: 45, max: 55, searchWindow: 10, firstChunk: { ...FIRST_CHUNK } },
      retry: { attempts: 5, baseDelayMs: 2000 },
      contextPadding: 1,
      allowEmpty: false,
      chunkSource: 'extract',
    };
  }
  return {
    chunkCodec: 'opus',
    chunking: { ...DEFAULT_CHUNKING, firstChunk: { ...FIRST_CHUNK } },
    retry: { ...DEFAULT_TRANSCRIBE_RETRY },
    contextPadding: 1,
    allowEmpty: false,
    chunkSource: 'extract',
  };
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

interface Normalised {
  target: number;
  max: number;
  searchWindow: number;
}

function normalise(parameters: Partial<ChunkParameters>): Normalised {
  const given = positive(parameters.max) ? parameters.max : undefined;
  let target = positive(parameters.target) ? parameters.target : 1;
  if (given !== undefined) target = Math.min(target, given);
  const max = given ?? target * 1.5;
  const searchWindow = positive(parameters.searchWindow) ? Math.min(parameters.searchWindow, max) : 0;
  return { target, max, searchWindow };
}

const midpoint = (range: TimeRange) => (range.start + range.end) / 2;

/** The chunks of `duration` seconds: a short first one, then about `target` each, cut in silences. */
export function planChunks(duration: number, silences: readonly TimeRange[], chunking: Partial<ChunkParameters>): TimeRange[] {
  if (!positive(duration)) return [];
  const main = normalise(chunking);
  const firstGiven = normalise(chunking.firstChunk ?? chunking);
  const first = normalise({ ...firstGiven, max: Math.min(firstGiven.max, main.max) });
  if (duration <= first.max) return [{ start: 0, end: duration }];
  const midpoints = silences.map(midpoint).sort((a, b) => a - b);
  const chunks: TimeRange[] = [];
  let position = 0;
  let parameters = first;
  for (;;) {
    if (duration - position <= parameters.max) {
      chunks.push({ start: position, end: duration });
      return chunks;
    }
    const target = position + parameters.target;
    const low = Math.max(position + 1, target - parameters.searchWindow);
    const high = Math.min(position + parameters.max, target + parameters.searchWindow);
    let cut: number | undefined;
    for (const candidate of midpoints) {
      if (candidate < low || candidate > high) continue;
      if (cut === undefined || Math.abs(candidate - target) < Math.abs(cut - target)) cut = candidate;
    }
    cut ??= Math.min(target, position + parameters.max);
    chunks.push({ start: position, end: cut });
    position = cut;
    parameters = main;
  }
}

/** How much of [start, end] the silences cover (1 for an empty range; overlaps count twice). */
export function silenceShare(start: number, end: number, silences: readonly TimeRange[]): number {
  if (!(end > start)) return 1;
  let covered = 0;
  for (const silence of silences) covered += Math.max(0, Math.min(end, silence.end) - Math.max(start, silence.start));
  return covered / (end - start);
}
