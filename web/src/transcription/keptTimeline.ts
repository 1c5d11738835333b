// The kept timeline of a project transcription: the audible stretches of the edit ("windows") cut
// out of their sources and laid end to end into one 16 kHz mono file, with the silences found in it
// and the map from its seconds back to each source's seconds. Words are recognised on this one file,
// so that a project is transcribed from its edit and not from whole source files.

import type { FfmpegRunner } from '../media/ffmpegRunner';
import { isAbortError } from '../media/ffmpegRunner';
import type { ProjectSource } from '../project/model/sources';
import { audioExtractArgs } from './audioExtract';
import type { TimeRange } from './chunkPlan';

export const BUILD_RATE = 16000;
const SILENCE_FLOOR_DB = -35;
const SILENCE_MIN_SEC = 0.35;
const DEFAULT_STILL_SEC = 5;
const TOUCH = 1e-6;
const EXTRACT_AT_ONCE = 3;

export type BuildCodec = 'wav' | 'opus';

/** A stretch of one clip to transcribe, in source seconds. */
export interface RunWindow {
  clipId: string;
  sourceId: string;
  in: number;
  out: number;
  /** Laid out as silence: a picture, or a source without sound. */
  isImage?: true;
  imageDurationSec?: number;
}

export interface KeptSegment {
  clipId: string;
  sourceId: string;
  sourcePath: string;
  audioStreamIndex?: number;
  in: number;
  out: number;
  isSilence: boolean;
  silenceSec: number;
  duration: number;
  timelineStart: number;
}

/** Where a stretch of a source sits in the stitched file. */
export interface BuiltSegment {
  clipId: string;
  sourceId: string;
  /** The file the source plays from: the sound streams of one file share it. */
  sourcePath?: string;
  sourceStart: number;
  sourceEnd: number;
  audioStart: number;
  audioEnd: number;
}

export type { TimeRange };

export interface BuildReport {
  stage: 'audio' | 'stitch' | 'done';
  fraction: number;
  detail?: string;
}

export interface KeptAudio {
  path: string;
  totalDuration: number;
  segments: BuiltSegment[];
  silences: TimeRange[];
}

/** A failure of the build, with the stage that names it. */
export class ImportError extends Error {
  readonly stage = 'kept-timeline';
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'ImportError';
  }
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function silentSource(source: ProjectSource): boolean {
  return source.info.isImage === true || source.info.hasAudio === false;
}

/**
 * Per source, each window less what earlier windows of that source already take, so that a stretch
 * heard twice is transcribed once; empty pieces are dropped.
 */
export function dedupeRunWindows<W extends { sourceId: string; in: number; out: number }>(windows: readonly W[]): W[] {
  const taken = new Map<string, TimeRange[]>();
  const out: W[] = [];
  for (const window of windows) {
    const ranges = taken.get(window.sourceId) ?? [];
    let pieces: TimeRange[] = [{ start: window.in, end: window.out }];
    for (const range of ranges) {
      pieces = pieces.flatMap((piece) => {
        if (range.end <= piece.start || range.start >= piece.end) return [piece];
        const left = { start: piece.start, end: Math.min(piece.end, range.start) };
        const right = { start: Math.max(piece.start, range.end), end: piece.end };
        return [left, right].filter((p) => p.end > p.start);
      });
    }
    for (const piece of pieces) if (piece.end > piece.start) out.push({ ...window, in: piece.start, out: piece.end });
    ranges.push({ start: window.in, end: window.out });
    taken.set(window.sourceId, ranges);
  }
  return out;
}

/** The windows of a run with the still and silent ones marked, as they are laid out. */
export function markSilentWindows(windows: readonly RunWindow[], sources: readonly ProjectSource[]): RunWindow[] {
  const byId = new Map(sources.map((s) => [s.id, s]));
  return windows.map((window) => {
    const source = byId.get(window.sourceId);
    if (!source || !silentSource(source)) return window;
    return { ...window, isImage: true, imageDurationSec: Math.max(0, window.out - window.in) };
  });
}

/** The windows laid back to back from 0; a window that cannot be heard becomes silence. */
export function placeKeptTimeline(windows: readonly RunWindow[], sources: readonly ProjectSource[]): KeptSegment[] {
  const byId = new Map(sources.map((s) => [s.id, s]));
  const segments: KeptSegment[] = [];
  let at = 0;
  for (const window of windows) {
    const source = byId.get(window.sourceId);
    if (!source) throw new ImportError(`Clip ${window.clipId} references unknown source ${window.sourceId}.`);
    const base = { clipId: window.clipId, sourceId: window.sourceId, sourcePath: source.sourcePath, timelineStart: at };
    if (window.isImage) {
      const length = window.imageDurationSec !== undefined && window.imageDurationSec > 0 ? window.imageDurationSec : DEFAULT_STILL_SEC;
      segments.push({ ...base, in: 0, out: length, isSilence: true, silenceSec: length, duration: length });
      at += length;
      continue;
    }
    const start = Math.max(0, window.in);
    const end = Number.isFinite(window.out) ? window.out : start;
    if (!(end - start > 0)) throw new ImportError(`Clip ${window.clipId} has no audio to transcribe (empty range).`);
    const segment: KeptSegment = { ...base, in: start, out: end, isSilence: false, silenceSec: 0, duration: end - start };
    if (source.info.audioStreamIndex !== undefined) segment.audioStreamIndex = source.info.audioStreamIndex;
    segments.push(segment);
    at += end - start;
  }
  if (segments.length === 0) throw new ImportError('No clips to build a timeline from.');
  return segments;
}

interface Piece {
  silence: boolean;
  path: string;
  stream?: number;
  in: number;
  out: number;
  firstClipId: string;
}

const pieceKey = (p: Piece) => JSON.stringify([p.silence, p.path, p.stream ?? null, p.in, p.out]);

/** Touching stretches of one file and stream become one piece; every silence is its own piece. */
export function keptPieces(segments: readonly KeptSegment[]): Piece[] {
  const pieces: Piece[] = [];
  for (const segment of segments) {
    const last = pieces[pieces.length - 1];
    if (
      !segment.isSilence &&
      last &&
      !last.silence &&
      last.path === segment.sourcePath &&
      last.stream === segment.audioStreamIndex &&
      Math.abs(segment.in - last.out) <= TOUCH
    ) {
      last.out = segment.out;
      continue;
    }
    pieces.push({
      silence: segment.isSilence,
      path: segment.sourcePath,
      ...(segment.audioStreamIndex !== undefined ? { stream: segment.audioStreamIndex } : {}),
      in: segment.in,
      out: segment.out,
      firstClipId: segment.clipId,
    });
  }
  return pieces;
}

const seconds = (value: number) => value.toFixed(6);

function codecArgs(codec: BuildCodec): string[] {
  return codec === 'wav' ? ['-c:a', 'pcm_s16le'] : ['-c:a', 'libopus', '-b:a', '24k'];
}

/** The command that makes `length` seconds of mono silence. */
export function silenceArgs(length: number, codec: BuildCodec, output: string): string[] {
  if (!(Number.isFinite(length) && length > 0)) throw new Error('silence segment needs a positive duration.');
  return [
    '-hide_banner', '-y', '-f', 'lavfi', '-i', `anullsrc=r=${BUILD_RATE}:cl=mono:d=${seconds(length)}`,
    '-ac', '1', '-ar', String(BUILD_RATE), ...codecArgs(codec), output,
  ];
}

/** One "file" line of the concat list; a quote in the path is closed, escaped and reopened. */
export const concatLine = (path: string) => `file '${path.replace(/'/g, "'\\''")}'\n`;

/** The silences that silencedetect reported, in stitched seconds; one still open ends at `total`. */
export function parseSilences(output: string, total: number): TimeRange[] {
  const silences: TimeRange[] = [];
  let open: number | undefined;
  for (const match of output.matchAll(/silence_(start|end):\s*(\S+)/g)) {
    const value = Number.parseFloat(match[2]);
    if (match[1] === 'start') {
      if (Number.isFinite(value)) open = Math.max(0, value);
    } else if (open !== undefined && Number.isFinite(value)) {
      silences.push({ start: open, end: value });
      open = undefined;
    }
  }
  if (open !== undefined && total > open) silences.push({ start: open, end: total });
  return silences;
}

const fileStem = (path: string) => {
  const name = path.split(/[\\/]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) || 'audio';
};

const nonce = () =>
  Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join('');

/** Runs `work` over `items` with at most `limit` at once; the first failure is raised. */
async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | undefined;
  const lane = async () => {
    while (failure === undefined && next < items.length) {
      const index = next;
      next += 1;
      try {
        await work(items[index], index);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  if (failure !== undefined) throw failure.error;
}

export interface BuildOptions {
  codec: BuildCodec;
  signal?: AbortSignal;
  report?: (report: BuildReport) => void;
}

/**
 * Cuts the segments' pieces (identical ones once), stitches them in timeline order and finds the
 * silences in the same ffmpeg pass. Scratch pieces and the list go in every case; the stitched file
 * stays only when the build succeeds.
 */
export async function buildKeptAudio(runner: FfmpegRunner, segments: readonly KeptSegment[], options: BuildOptions): Promise<KeptAudio> {
  const { codec, signal } = options;
  const report = options.report ?? (() => undefined);
  const pieces = keptPieces(segments);
  const id = nonce();
  const unique = new Map<string, { piece: Piece; path?: string }>();
  for (const piece of pieces) if (!unique.has(pieceKey(piece))) unique.set(pieceKey(piece), { piece });
  const scratch: string[] = [];
  const stem = fileStem(segments[0].sourcePath);
  const output = await runner.tempPath(`${stem}.${id}.kept.speech.${codec}`);
  const total = segments.reduce((sum, s) => sum + s.duration, 0);
  let listPath: string | undefined;
  let succeeded = false;
  try {
    report({ stage: 'audio', fraction: 0, detail: `Extracting audio 1/${pieces.length}` });
    let finished = 0;
    const jobs = [...unique.values()];
    await eachLimited(jobs, EXTRACT_AT_ONCE, async (job, index) => {
      const { piece } = job;
      const path = await runner.tempPath(`${fileStem(piece.path)}.${index + 1}.${id}.kept.speech.${codec}`);
      scratch.push(path);
      try {
        const args = piece.silence
          ? silenceArgs(piece.out - piece.in, codec, path)
          : audioExtractArgs(piece.path, path, { span: { start: piece.in, end: piece.out }, codec, streamIndex: piece.stream, sampleRate: BUILD_RATE, fillSpan: true });
        await runner.run(args, { signal });
      } catch (error) {
        if (isAbortError(error) || signal?.aborted) throw error;
        throw new ImportError(`Could not extract audio for clip ${piece.firstClipId}. ${messageOf(error)}`, { cause: error });
      }
      job.path = path;
      finished += 1;
      report({ stage: 'audio', fraction: (finished / jobs.length) * 0.8, detail: `Extracted audio ${finished}/${pieces.length}` });
    });

    report({ stage: 'stitch', fraction: 0.8, detail: 'Stitching kept timeline' });
    listPath = await runner.tempPath(`${stem}.${id}.kept.list.txt`);
    const list = pieces.map((piece) => concatLine(unique.get(pieceKey(piece))!.path!)).join('');
    try {
      await runner.writeTextFile(listPath, list);
    } catch (error) {
      throw new ImportError(`Could not write kept list. ${messageOf(error)}`, { cause: error });
    }
    let log: string;
    try {
      log = await runner.run(
        [
          '-hide_banner', '-y', '-f', 'concat', '-safe', '0', '-i', listPath,
          '-vn', '-ac', '1', '-ar', String(BUILD_RATE), ...codecArgs(codec), output,
          '-vn', '-af', `silencedetect=noise=${SILENCE_FLOOR_DB}dB:d=${SILENCE_MIN_SEC}`, '-f', 'null', '-',
        ],
        { signal, maxOutputLines: Math.min(500_000, Math.ceil(total * 8) + 1000) },
      );
    } catch (error) {
      if (isAbortError(error) || signal?.aborted) throw error;
      throw new ImportError(`Could not stitch kept timeline. ${messageOf(error)}`, { cause: error });
    }
    report({ stage: 'done', fraction: 1 });
    succeeded = true;
    return { path: output, totalDuration: total, segments: builtSegments(segments), silences: parseSilences(log, total) };
  } finally {
    for (const path of scratch) {
      await runner.removeFile(path).catch((error: unknown) => console.warn('[stitch] sweep temp file failed for', path, error));
    }
    if (listPath !== undefined) {
      const list = listPath;
      await runner.removeFile(list).catch((error: unknown) => console.warn('[kept-timeline] sweep temp file failed for', list, error));
    }
    if (!succeeded) await runner.removeFile(output).catch(() => undefined);
  }
}

/** The heard segments as stitched-audio and source ranges; silence maps to no source. */
export function builtSegments(segments: readonly KeptSegment[]): BuiltSegment[] {
  return segments
    .filter((s) => !s.isSilence)
    .map((s) => ({
      clipId: s.clipId,
      sourceId: s.sourceId,
      sourcePath: s.sourcePath,
      sourceStart: s.in,
      sourceEnd: s.out,
      audioStart: s.timelineStart,
      audioEnd: s.timelineStart + s.duration,
    }));
}
