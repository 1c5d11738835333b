// Long timelines rendered in slices: the storyline is cut into batches of at most `maxItems` clips and
// gaps whose edges fall on frames (an item crossing an edge is split there), each batch is rendered
// as its own filter graph with the export's picture encoder and an exact frame and sample count, and
// the batches are joined without encoding the picture again.

import type { ProjectSource } from '../../project/model/sources';
import type { FittedTransition } from '../../project/model/transitions';
import { audioArguments, containerArguments, pieceContainer, type EncoderOptions } from './encoderArgs';
import type { RenderClip, RenderGap } from './resolveStoryline';
import { concatList, storylineCommand, type RenderCommand, type RenderOptions } from './storylineGraph';
import type { Fade } from './clipFilters';

export const BATCHED_ROUTE_MAX_ITEMS = 96;
export const ONE_GRAPH_PER_BATCH = 'Internal error: a batch must be one filter graph.';

const EPS = 1e-9;
const GRID = 0.0000001;

type Entry = { kind: 'clip'; at: number; end: number; clip: RenderClip } | { kind: 'gap'; at: number; end: number };

const rateOf = (clip: RenderClip) => (typeof clip.look.speed === 'number' ? clip.look.speed / 100 : 1);
const isFreeze = (clip: RenderClip) => typeof clip.look.freezeSec === 'number';

function shiftFades(fades: readonly Fade[], by: number, length: number): Fade[] {
  return fades.flatMap((fade) => {
    const st = fade.st - by;
    const end = st + fade.d;
    if (end <= 0 || st >= length) return [];
    return st >= 0 ? [{ ...fade, st }] : [{ ...fade, st: 0, d: end }];
  });
}

/** The part of a clip between two timeline times (inside it), with its source range and fades. */
export function clipWindow(clip: RenderClip, from: number, to: number): RenderClip {
  const a = Math.max(from, clip.timelineIn);
  const b = Math.min(to, clip.timelineOut);
  const offset = a - clip.timelineIn;
  const length = b - a;
  const part: RenderClip = {
    ...clip,
    timelineIn: a,
    timelineOut: b,
    fades: shiftFades(clip.fades, offset, length),
    soundFades: shiftFades(clip.soundFades, offset, length),
  };
  if (isFreeze(clip)) part.look = { ...clip.look, freezeSec: length };
  else {
    part.sourceIn = clip.sourceIn + offset * rateOf(clip);
    part.sourceOut = clip.sourceIn + (b - clip.timelineIn) * rateOf(clip);
  }
  if (b < clip.timelineOut - EPS) delete part.transitionOut;
  return part;
}

function splitEntry(entry: Entry, t: number): [Entry, Entry] {
  if (entry.kind === 'gap') return [{ kind: 'gap', at: entry.at, end: t }, { kind: 'gap', at: t, end: entry.end }];
  return [
    { kind: 'clip', at: entry.at, end: t, clip: clipWindow(entry.clip, entry.at, t) },
    { kind: 'clip', at: t, end: entry.end, clip: clipWindow(entry.clip, t, entry.end) },
  ];
}

/** The batches of a timeline; with a frame rate every batch ends on a frame. */
export function planBatches(clips: readonly RenderClip[], gaps: readonly RenderGap[], maxItems: number, fps?: number): Entry[][] {
  const entries: Entry[] = [
    ...gaps.filter((gap) => gap.timelineOut - gap.timelineIn > 0).map((gap): Entry => ({ kind: 'gap', at: gap.timelineIn, end: gap.timelineOut })),
    ...clips.map((clip): Entry => ({ kind: 'clip', at: clip.timelineIn, end: clip.timelineOut, clip })),
  ].sort((a, b) => a.at - b.at || (a.kind === b.kind ? 0 : a.kind === 'gap' ? -1 : 1));
  const f = fps !== undefined && fps > 0 ? Math.round(fps * 1000) / 1000 : undefined;
  const batches: Entry[][] = [];
  let i = 0;
  while (i < entries.length) {
    let batch = entries.slice(i, i + maxItems);
    if (f !== undefined && i + batch.length < entries.length) {
      let taken = batch.length;
      while (taken > 0) {
        const last = entries[i + taken - 1];
        const cut = Math.floor(last.end * f + GRID) / f;
        if (cut >= last.end - EPS) break;
        if (cut > last.at + EPS) {
          entries.splice(i + taken - 1, 1, ...splitEntry(last, cut));
          break;
        }
        taken -= 1;
      }
      batch = entries.slice(i, i + Math.max(1, taken));
    }
    batches.push(batch);
    i += batch.length;
  }
  return batches;
}

const overlaps = (t: FittedTransition, start: number, end: number) => t.start < end && t.end > start;

function shifted<T extends { timelineIn: number; timelineOut: number }>(item: T, by: number): T {
  return { ...item, timelineIn: item.timelineIn - by, timelineOut: item.timelineOut - by };
}

function shiftedTransition(t: FittedTransition, by: number): FittedTransition {
  return { ...t, start: t.start - by, end: t.end - by };
}

/** The copies of both sides of every transition overlapping a slice, each limited to its span. */
function transitionCopies(clips: readonly RenderClip[], start: number, end: number, fps: number): RenderClip[] {
  const copies: RenderClip[] = [];
  for (const outgoing of clips) {
    const t = outgoing.transitionOut;
    if (!t || !overlaps(t, start, end)) continue;
    const incoming = clips.find((clip) => clip.clipId === t.toClipId && Math.abs(clip.timelineIn - outgoing.timelineOut) < 0.001);
    if (!incoming) continue;
    const cut = outgoing.timelineOut;
    const from = clipWindow(outgoing, Math.floor(t.start * fps + GRID) / fps - 1 / fps, cut);
    from.transitionOut = shiftedTransition(t, start);
    const to = clipWindow(incoming, cut, t.end + 1 / fps);
    delete to.transitionOut;
    copies.push(shifted(from, start), shifted(to, start));
  }
  return copies;
}

export interface BatchOptions {
  maxItems: number;
  /** The export's frame rate; transitions without one force 30. */
  fps?: number;
  /** Threads of each batch (the processor budget of the export). */
  threads?: number;
  /** The export's sound shape, which the batches' PCM keeps. */
  sampleRate?: number;
  channels?: 1 | 2;
  bitDepth?: 16 | 24;
}

export interface BatchPlan {
  batches: RenderCommand[];
  join: RenderCommand;
}

const JOIN_REENCODES = ['-ar', '-ac', '-af', '-b:a', '-sample_fmt', '-bits_per_raw_sample', '-vol', '-cutoff'];

/** The commands of a batched render: one per slice, then the join into `options.outputPath`. */
export function batchedCommands(
  input: { clips: readonly RenderClip[]; gaps: readonly RenderGap[]; sources: readonly ProjectSource[] },
  options: RenderOptions,
  batching: BatchOptions,
): BatchPlan {
  const fps = batching.fps ?? 30;
  const f = Math.round(fps * 1000) / 1000;
  const slices = planBatches(input.clips, input.gaps, batching.maxItems, f);
  const prefix = options.tempPrefix ?? '';
  const named = (name: string) => `${options.tempDir}/${prefix ? `${prefix}_` : ''}${name}`;
  const exportOptions = options.encoderOptions;
  // PCM sound has no place in MP4 on ffmpeg 5.1, so MP4 batches are written as MOV.
  const container = pieceContainer(exportOptions.container, 'video');
  const extension = container === 'mp4' ? 'mov' : container;
  const batchSound: EncoderOptions = {
    ...exportOptions,
    audioCodec: 'pcm',
    audioBitDepth: batching.bitDepth ?? 16,
    audioSampleRate: batching.sampleRate,
    audioChannels: batching.channels,
    container: extension,
  };
  const paths: string[] = [];
  const batches = slices.map((slice, index) => {
    const start = slice[0].at;
    const end = slice[slice.length - 1].end;
    const frames = Math.max(1, Math.round(end * f) - Math.round(start * f));
    const clips = slice.flatMap((entry) => (entry.kind === 'clip' ? [shifted(entry.clip, start)] : []));
    const gaps = slice.flatMap((entry) => (entry.kind === 'gap' ? [{ timelineIn: entry.at - start, timelineOut: entry.end - start }] : []));
    const path = named(`batch_${String(index).padStart(4, '0')}.${extension}`);
    paths.push(path);
    const command = storylineCommand(
      { clips, gaps, sources: input.sources, transitionCopies: transitionCopies(input.clips, start, end, f) },
      {
        ...options,
        encoderOptions: batchSound,
        video: options.video ? { ...options.video, fps: f } : undefined,
        outputPath: path,
        tempPrefix: `${prefix}_batch${index}`,
        faststart: false,
        threads: batching.threads,
        filterThreads: batching.threads,
        threadBudgeted: true,
        decoderThreads: 1,
        layers: undefined,
        batch: {
          index,
          frames,
          fps: f,
          sampleRate: batching.sampleRate,
          channelLayout: batching.channels === 1 ? 'mono' : batching.channels === 2 ? 'stereo' : undefined,
        },
      },
    );
    if (command.args.filter((arg) => arg === '-filter_complex' || arg === '-/filter_complex').length !== 1) {
      throw new Error(ONE_GRAPH_PER_BATCH);
    }
    return command;
  });
  const list = concatList(named('concat.txt'), paths);
  const exportSound = audioArguments(exportOptions);
  const copySound =
    exportOptions.audioCodec === 'pcm' &&
    (exportOptions.audioBitDepth ?? 16) === batchSound.audioBitDepth &&
    !exportSound.some((arg) => JOIN_REENCODES.includes(arg));
  const join: RenderCommand = {
    args: [
      '-hide_banner', '-y', '-f', 'concat', '-safe', '0', '-i', list.path,
      '-c:v', 'copy', ...(copySound ? ['-c:a', 'copy'] : exportSound),
      ...containerArguments(exportOptions.container, options.faststart ?? false),
      '-progress', 'pipe:1', '-nostats', options.outputPath,
    ],
    files: [list],
  };
  return { batches, join };
}

