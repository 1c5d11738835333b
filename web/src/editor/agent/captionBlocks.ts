// The captions as an assistant reads and splits them: the blocks the preview shows, each with its
// first word on the numbered transcript, and the breaks and kept-long marks the transcript's caption
// keys make, set by {line, word} and landed as one step of the caption record.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { fittedCaptionOptions, type CaptionCue } from '../../project/model/captionCues';
import type { CaptionBreak, CaptionSettings } from '../../project/model/captionSettings';
import type { CaptionPatch } from '../workspace/captions/captionsModel';
import { cueWordsOf, type CueWords } from '../workspace/captionState';
import { storylineCues, storylineSegments, type StorylineParts } from '../render/resolveStoryline';
import { isRecord, refuse } from './argumentRules';
import type { WordPosition } from './requestShapes';
import type { AiTranscript } from './transcriptReport';
import { NO_TRANSCRIPT, STALE_MARKER, wordIndexAt } from './transcriptCommands';

export const CAPTION_BLOCK_COMMANDS = new Set(['caption_blocks', 'caption_breaks']);

const BLOCK_LIMIT = 1500;
const LIST_LIMIT = 5000;
const MARKER_LIMIT = 200;
const BREAK_KINDS = ['paragraph', 'line', 'join', 'auto'] as const;
type BreakAsk = WordPosition & { kind: CaptionBreak | 'auto' };
type KeepAsk = WordPosition & { keep: boolean };

const seconds = (value: number) => Math.round(value * 1000) / 1000;
const isLineNumber = (value: unknown) => Number.isInteger(value) && (value as number) >= 1;

function positions<T>(value: unknown, sentence: string, read: (entry: Record<string, unknown>) => T): T[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.length > LIST_LIMIT) return refuse(sentence);
  return value.map((entry) => {
    if (!isRecord(entry) || !isLineNumber(entry.line) || !isLineNumber(entry.word)) return refuse(sentence);
    return read(entry);
  });
}

/** The arguments of "caption_breaks": the transcript's marker, the breaks and the kept-long marks. */
export function checkCaptionBreaks(fields: Record<string, unknown>): Record<string, unknown> {
  const { marker } = fields;
  if (typeof marker !== 'string' || marker.trim() === '' || marker.length > MARKER_LIMIT) refuse('marker must be the revision marker line from get_transcript.');
  const breaks = positions(fields.breaks, `breaks must be a list of at most ${LIST_LIMIT} {line, word, kind}.`, (entry): BreakAsk => {
    if (!(BREAK_KINDS as readonly unknown[]).includes(entry.kind)) refuse('breaks[].kind must be paragraph, line, join or auto.');
    return { line: entry.line as number, word: entry.word as number, kind: entry.kind as BreakAsk['kind'] };
  });
  const keepLong = positions(fields.keepLong, `keepLong must be a list of at most ${LIST_LIMIT} {line, word, keep}.`, (entry): KeepAsk => {
    if (entry.keep !== undefined && typeof entry.keep !== 'boolean') refuse('keepLong[].keep must be true or false.');
    return { line: entry.line as number, word: entry.word as number, keep: entry.keep !== false };
  });
  if (breaks.length === 0 && keepLong.length === 0) refuse('Give breaks, keepLong or both.');
  return { marker: (marker as string).trim(), breaks, keepLong };
}

export interface CaptionBlockInputs {
  anchored: boolean;
  /** The numbered transcript, or null without words. */
  view: AiTranscript | null;
  parts: StorylineParts;
  /** The project canvas, whose width the caption rows are fitted to. */
  canvas: { width: number; height: number };
  captions: CaptionSettings;
  changeCaptions(patch: CaptionPatch): void;
}

/** The cues the preview lays out for the edit (whether or not they are switched on), with their words as document indices. */
export function editCues(parts: StorylineParts, canvas: CaptionBlockInputs['canvas'], captions: CaptionSettings, documentIds: readonly string[]): { cues: CaptionCue[]; words: CueWords[] } {
  const cues = storylineCues(parts, captions, fittedCaptionOptions(captions.style, canvas.width, canvas.height));
  const viewIds = storylineSegments(parts).view.words.map((word) => word.ref);
  return { cues, words: cueWordsOf(cues, viewIds, documentIds) };
}

/** The {line, word} of each document index on the numbered transcript. */
function linePositions(view: AiTranscript | null): Map<number, WordPosition> {
  const at = new Map<number, WordPosition>();
  for (const line of view?.lines ?? []) for (let i = line.wordStart; i < line.wordEnd; i += 1) at.set(i, { line: line.n, word: i - line.wordStart + 1 });
  return at;
}

/** The report of "caption_blocks", or null when the edit shows no captions at all. */
export function captionBlocksReport(inputs: Pick<CaptionBlockInputs, 'view' | 'captions'>, cues: readonly CaptionCue[], words: readonly CueWords[]): Record<string, unknown> | null {
  if (cues.length === 0) return null;
  const { view, captions } = inputs;
  const documentWords = view?.document.words ?? [];
  const place = linePositions(view);
  const blocks = cues.slice(0, BLOCK_LIMIT).map((cue, index) => {
    const { words: indices, rows } = words[index] ?? { words: [], rows: 1 };
    const firstIndex = indices[0];
    const first = firstIndex === undefined ? undefined : place.get(firstIndex);
    const block: Record<string, unknown> = { n: index + 1, start: seconds(cue.start), end: seconds(cue.end), text: cue.text.split('\n').join(' / '), rows };
    if (first) block.first = first;
    if (rows > 2) {
      const id = firstIndex === undefined ? undefined : documentWords[firstIndex]?.id;
      const kept = id !== undefined && (captions.keepLong?.[id] ?? 0) >= rows;
      block.tooLong = !kept;
      block.kept = kept;
    }
    return block;
  });
  return {
    ...(view ? { revisionMarker: view.marker } : {}),
    enabled: captions.enabled,
    totalBlocks: cues.length,
    ...(cues.length > BLOCK_LIMIT ? { truncated: true } : {}),
    blocks,
  };
}

type Planned = { breaks: Record<string, CaptionBreak>; keepLong: Record<string, number> } | string;

/** The breaks and kept-long marks after an assistant's asks, or the refusal of the first that cannot be. */
export function plannedBreaks(
  view: AiTranscript,
  captions: CaptionSettings,
  blocks: { words: readonly CueWords[] },
  asks: { breaks: readonly BreakAsk[]; keepLong: readonly KeepAsk[] },
): Planned {
  const ids = view.document.words.map((word) => word.id);
  const breaks = { ...(captions.breaks ?? {}) };
  const keepLong = { ...(captions.keepLong ?? {}) };
  for (const ask of asks.breaks) {
    const index = wordIndexAt(view, ask);
    if (typeof index === 'string') return index;
    if (index === 0) return 'The first word always starts a caption; it takes no break.';
    const id = ids[index]!;
    if (ask.kind === 'auto') delete breaks[id];
    else breaks[id] = ask.kind;
  }
  const rowsFrom = new Map(blocks.words.filter((cue) => cue.words.length > 0).map((cue) => [cue.words[0]!, cue.rows]));
  for (const ask of asks.keepLong) {
    const index = wordIndexAt(view, ask);
    if (typeof index === 'string') return index;
    const id = ids[index]!;
    if (!ask.keep) {
      delete keepLong[id];
      continue;
    }
    const rows = rowsFrom.get(index);
    if (rows === undefined) return `Line ${ask.line}, word ${ask.word} does not start a caption. Read get_caption_blocks for the first word of each.`;
    if (rows <= 2) return `The caption starting at line ${ask.line}, word ${ask.word} fits on two lines; there is nothing to keep.`;
    keepLong[id] = rows;
  }
  return { breaks, keepLong };
}

const sameEntries = (a: Readonly<Record<string, unknown>> = {}, b: Readonly<Record<string, unknown>> = {}) =>
  Object.keys(a).length === Object.keys(b).length && Object.entries(a).every(([key, value]) => b[key] === value);

export async function captionBlockCommand(
  command: string,
  args: Record<string, unknown>,
  now: () => CaptionBlockInputs,
  commit: (change: () => void) => Promise<boolean>,
): Promise<BridgeReply> {
  const inputs = now();
  const documentIds = inputs.view?.document.words.map((word) => word.id) ?? [];
  const { cues, words } = editCues(inputs.parts, inputs.canvas, inputs.captions, documentIds);
  if (command === 'caption_blocks') {
    const report = captionBlocksReport(inputs, cues, words);
    return report
      ? { ok: true, data: report }
      : { ok: false, message: 'There are no captions to read. Transcribe the project or give a video its own subtitles first.' };
  }
  if (!inputs.anchored) return { ok: false, message: 'Caption splits need a transcribed project.' };
  const { view } = inputs;
  if (!view) return { ok: false, message: NO_TRANSCRIPT };
  if (args.marker !== view.marker) return { ok: false, message: STALE_MARKER };
  const planned = plannedBreaks(view, inputs.captions, { words }, { breaks: args.breaks as BreakAsk[], keepLong: args.keepLong as KeepAsk[] });
  if (typeof planned === 'string') return { ok: false, message: planned };
  const { captions } = inputs;
  if (sameEntries(planned.breaks, captions.breaks) && sameEntries(planned.keepLong, captions.keepLong))
    return { ok: true, message: 'The captions already split that way.', data: { changed: false } };
  const empty = (entries: Record<string, unknown>) => Object.keys(entries).length === 0;
  const changed = await commit(() =>
    inputs.changeCaptions({ breaks: empty(planned.breaks) ? null : planned.breaks, keepLong: empty(planned.keepLong) ? null : planned.keepLong }),
  );
  return changed
    ? { ok: true, message: 'Updated where the captions split (one undo step). Read get_caption_blocks to see them.', data: { changed } }
    : { ok: true, message: 'The captions already split that way.', data: { changed } };
}
