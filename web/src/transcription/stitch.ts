// Joining the words of neighbouring chunks into one list: chunks overlap by their context padding,
// so a word heard at the end of one chunk is often heard again at the start of the next; the seams
// drop such repeats and trim overlaps, and what still looks wrong is reported as a warning.

import { silenceShare, type TimeRange } from './chunkPlan';

export interface TranscribedWord {
  text: string;
  start: number;
  end: number;
  speaker?: string;
}

/** One chunk's words, relative to `offset` seconds into the audio. */
export interface ChunkResult {
  offset: number;
  words: TranscribedWord[];
}

export type MergeWarning =
  | { kind: 'empty-chunk'; chunkIndex: number }
  | { kind: 'non-monotonic'; wordIndex: number; detail: string }
  | { kind: 'duration-mismatch'; expected: number; actual: number };

const comparable = (text: string) => text.toLowerCase().replace(/[^a-z0-9']/g, '');

/** Drops each chunk's leading words that repeat the previous chunk's last word over the same time. */
export function deduplicateContextWords(chunks: readonly ChunkResult[]): ChunkResult[] {
  let last: { text: string; start: number; end: number } | undefined;
  return chunks.map((chunk) => {
    let from = 0;
    while (last && from < chunk.words.length) {
      const word = chunk.words[from];
      const start = chunk.offset + word.start;
      const end = chunk.offset + word.end;
      const overlap = Math.min(end, last.end) - Math.max(start, last.start);
      const shorter = Math.min(end - start, last.end - last.start);
      if (comparable(word.text) !== comparable(last.text) || overlap <= 0 || overlap < shorter / 2) break;
      from += 1;
    }
    const words = chunk.words.slice(from);
    const tail = words[words.length - 1];
    if (tail) last = { text: tail.text, start: chunk.offset + tail.start, end: chunk.offset + tail.end };
    return { offset: chunk.offset, words };
  });
}

function tailIsSilent(lastEnd: number, duration: number, silences: readonly TimeRange[]): boolean {
  if (silences.length === 0 || !(lastEnd < duration)) return false;
  if (silences.some((silence) => silence.start <= lastEnd + 0.5 && silence.end >= duration - 0.2)) return true;
  return silenceShare(lastEnd, duration, silences) > 0.8;
}

/** The chunks' words in absolute time with the seams cleaned, and the warnings met on the way. */
export function mergeChunkResults(
  chunks: readonly ChunkResult[],
  options: { duration?: number; silences?: readonly TimeRange[] } = {},
): { words: TranscribedWord[]; warnings: MergeWarning[] } {
  const warnings: MergeWarning[] = [];
  const flat: Array<TranscribedWord & { chunk: number }> = [];
  chunks.forEach((chunk, chunkIndex) => {
    if (chunk.words.length === 0) warnings.push({ kind: 'empty-chunk', chunkIndex });
    for (const word of chunk.words) {
      const absolute: TranscribedWord & { chunk: number } = {
        text: word.text,
        start: chunk.offset + word.start,
        end: chunk.offset + word.end,
        chunk: chunkIndex,
      };
      if (word.speaker !== undefined) absolute.speaker = word.speaker;
      flat.push(absolute);
    }
  });
  const kept: typeof flat = [];
  for (const word of flat) {
    const previous = kept[kept.length - 1];
    const seam =
      previous &&
      word.chunk !== previous.chunk &&
      word.start < previous.end &&
      word.end > word.start &&
      previous.end > previous.start;
    if (seam) {
      if (word.start > previous.start) previous.end = word.start;
      else continue;
    }
    kept.push(word);
  }
  const words = kept.map(({ chunk: _chunk, ...word }) => word);
  words.forEach((word, wordIndex) => {
    if (word.end < word.start) {
      warnings.push({ kind: 'non-monotonic', wordIndex, detail: `"${word.text}" ends (${word.end.toFixed(3)}s) before it starts (${word.start.toFixed(3)}s)` });
    }
    const previous = words[wordIndex - 1];
    if (previous && word.start < previous.start) {
      warnings.push({
        kind: 'non-monotonic',
        wordIndex,
        detail: `"${word.text}" starts at ${word.start.toFixed(3)}s, before the previous word "${previous.text}" at ${previous.start.toFixed(3)}s`,
      });
    }
  });
  const { duration, silences = [] } = options;
  const lastEnd = words[words.length - 1]?.end;
  if (duration !== undefined && lastEnd !== undefined && Math.abs(lastEnd - duration) > 5 && !tailIsSilent(lastEnd, duration, silences)) {
    warnings.push({ kind: 'duration-mismatch', expected: duration, actual: lastEnd });
  }
  return { words, warnings };
}

/** The sentence the project run logs for a merge warning. */
export function mergeWarningText(warning: MergeWarning): string {
  if (warning.kind === 'non-monotonic') return `Timestamp problem at word ${warning.wordIndex}: ${warning.detail}`;
  if (warning.kind === 'duration-mismatch') {
    return `Transcript ends at ${warning.actual.toFixed(1)}s but the audio is ${warning.expected.toFixed(1)}s long — the tail may be missing or timestamps may have drifted.`;
  }
  return `Chunk ${warning.chunkIndex + 1} returned no words. That stretch of audio may be silent, or the request may have failed.`;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finiteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The local engine's words checked for order and range within `duration`; only text and times kept. */
export function validateLocalWords(words: unknown, duration: number): TranscribedWord[] {
  if (!Array.isArray(words) || !finiteNumber(duration) || duration <= 0) {
    throw new Error(`Invalid local transcript response (duration: ${String(duration)}).`);
  }
  let previousEnd = 0;
  return words.map((entry: unknown, index) => {
    if (!isRecord(entry)) throw new Error(`Local transcript contains an invalid word at index ${index}: ${String(entry)}.`);
    const { text, start, end } = entry;
    const valid =
      typeof text === 'string' &&
      text.trim() !== '' &&
      finiteNumber(start) &&
      finiteNumber(end) &&
      start >= 0 &&
      end > start &&
      end <= duration &&
      start >= previousEnd;
    if (!valid) {
      throw new Error(`Local transcript contains a word without valid start/end timestamps at index ${index}: ${JSON.stringify(entry)}.`);
    }
    previousEnd = end;
    return { text, start, end };
  });
}

/** Whether saved words can stand for a chunk whose padded span is `length` seconds long. */
export function isSavedChunk(words: unknown, length: number): words is TranscribedWord[] {
  return (
    Array.isArray(words) &&
    words.every(
      (word: unknown) =>
        isRecord(word) &&
        typeof word.text === 'string' &&
        word.text.trim() !== '' &&
        finiteNumber(word.start) &&
        finiteNumber(word.end) &&
        word.start >= 0 &&
        word.end > word.start &&
        word.start < length &&
        (word.speaker === undefined || typeof word.speaker === 'string'),
    )
  );
}
