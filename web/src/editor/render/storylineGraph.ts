// The storyline as one ffmpeg filter graph: every source read as few times as possible (forward
// only, seeking only past 15 s), each clip trimmed from its read's branch, sped up, looked and faded,
// the gaps as black and silence, all joined in order, transitions blended over the joined picture,
// and the command line around it. A graph too long for a command line goes into a script file.

import { normalizeChromaKey, type ColorCorrection, type Crop, type Transform } from '../../project/model/clipLook';
import type { KeyframeTracks } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { isHdr } from '../../media/mediaSources';
import { SOUND_ON_FILE_TIMELINE } from '../../media/pcm';
import {
  BLACK_PICTURE,
  audioFormatFilter,
  blackVideoSource,
  clipAudioChain,
  clipVideoChain,
  edgeFades,
  fadeFilters,
  fitToFrameFilter,
  silenceSource,
  soundSpeedFilter,
  toBt709Filter,
  turnFilter,
  turnInputArgs,
  type AudioFormat,
  type ClipLookInput,
  type Frame,
  type GapVideo,
} from './clipFilters';
import { rateText, seconds } from './filterNumbers';
import { LAYOUT_AS_HEARD } from './heardStereo';
import { audioArguments, containerArguments, videoArguments, type EncoderOptions } from './encoderArgs';
import { isCutoutPath } from './cutoutPictures';
import { opacityFilter } from './expressions';
import type { RenderClip, RenderGap } from './resolveStoryline';
import { drawLayers, groupMoveFilter, type Layer } from './layerGraph';
import type { GroupExtent } from '../../project/model/groupLook';
import { transitionBlocks, type TransitionMaterial } from './transitionBlend';

export const EMPTY_TIMELINE = 'Cannot render an empty timeline.';
export const NO_SOURCES = 'Cannot render without sources.';
export const MISSING_SOURCE = (id: string) => `Clip references a source this project does not have: ${id}`;
export const MISSING_BRANCH = 'Internal error: missing branch label.';
export const stillInAudioGraph = (path: string) =>
  `Audio-only render cannot include the still image ${path}: stills carry no audio stream. Render the project as video instead.`;
export const HDR_NEEDS_TONE_MAP = 'HDR footage needs tone mapping to be exported.';

const SEEK_LEAD = 15;
/** How far before a cut a piece's picture is read, for the frame on screen there: longer than a frame of slow footage. */
const PICTURE_LEAD = 1;
const TOUCH = 0.000001;
const LONG_COMMAND = 16000;

export interface RenderOptions {
  kind: 'video' | 'audio';
  encoder: string;
  encoderOptions: EncoderOptions;
  audioFade: number;
  video?: Frame;
  faststart?: boolean;
  outputPath: string;
  tempDir: string;
  tempPrefix?: string;
  gapVideo?: GapVideo;
  toneMapHdr?: boolean;
  threads?: number;
  filterThreads?: number;
  threadBudgeted?: boolean;
  decoderThreads?: number;
  /** Pictures of the upper tracks, drawn over the storyline in order. */
  layers?: readonly Layer[];
  /** The styled groups, whose moves the storyline members take on. */
  groups?: readonly GroupExtent[];
  /** The picture's encoder arguments in place of the export's (a lossless intermediate). */
  videoArgs?: readonly string[];
  /** A slice of a batched render: cut to an exact frame and sample count. */
  batch?: BatchTail;
}

export interface BatchTail {
  index: number;
  frames: number;
  fps: number;
  sampleRate?: number;
  channelLayout?: 'mono' | 'stereo';
}

export const defaultEncoderOptions = (): EncoderOptions => ({ quality: 18, audioBitrate: '192k' });

/** A file the command reads, written before the run and removed after it. */
export interface ScratchFile {
  path: string;
  text: string;
}

export interface RenderCommand {
  args: string[];
  files: ScratchFile[];
}

// ---- items ----------------------------------------------------------------------------------

export interface ClipItem {
  kind: 'clip';
  at: number;
  clip: RenderClip;
  source: ProjectSource;
  localIn: number;
  localOut: number;
  duration: number;
  rate: number;
  freezeSec?: number;
  isImage: boolean;
  /** Read only to feed a transition that crosses into a slice of the timeline. */
  transitionOnly: boolean;
  soundOn: boolean;
  pictureOn: boolean;
  read?: Read;
  picture?: string;
  sound?: string;
}

export interface GapItem {
  kind: 'gap';
  at: number;
  duration: number;
}

export type Item = ClipItem | GapItem;

interface Read {
  source: ProjectSource;
  seek: number;
  lastEnd: number;
  items: ClipItem[];
  input: number;
  blackInput?: number;
  fitPerItem?: boolean;
}

const keyOf = (item: ClipItem) => {
  const key = item.pictureOn ? normalizeChromaKey(item.clip.look.chromaKey) : undefined;
  return key?.enabled ? key : undefined;
};

function clipItem(clip: RenderClip, sources: Map<string, ProjectSource>, transitionOnly = false): ClipItem | undefined {
  const source = sources.get(clip.sourceId);
  if (!source) throw new Error(MISSING_SOURCE(clip.sourceId));
  const info = source.info;
  const isImage = info.isImage === true;
  const localIn = Math.max(0, clip.sourceIn);
  const localOut = isImage || !(info.duration > 0) ? clip.sourceOut : Math.min(clip.sourceOut, info.duration);
  if (!(localOut > localIn)) return undefined;
  const look = clip.look;
  const freezeSec = typeof look.freezeSec === 'number' ? look.freezeSec : undefined;
  const rate = freezeSec !== undefined ? 1 : (typeof look.speed === 'number' ? look.speed : 100) / 100;
  const duration = freezeSec ?? (localOut - localIn) / rate;
  return {
    kind: 'clip',
    at: Number.isFinite(clip.timelineIn) ? clip.timelineIn : 0,
    clip,
    source,
    localIn,
    localOut,
    duration,
    rate,
    freezeSec,
    isImage,
    transitionOnly,
    soundOn: !transitionOnly && info.hasAudio === true && !isImage && freezeSec === undefined && look.audioEnabled !== false,
    pictureOn: look.videoEnabled !== false,
  };
}

export function orderedItems(
  clips: readonly RenderClip[],
  gaps: readonly RenderGap[],
  sources: Map<string, ProjectSource>,
  copies: readonly RenderClip[],
): Item[] {
  const items: Item[] = [];
  for (const gap of gaps) {
    const duration = gap.timelineOut - gap.timelineIn;
    if (Number.isFinite(gap.timelineIn) && Number.isFinite(gap.timelineOut) && duration > 0) {
      items.push({ kind: 'gap', at: gap.timelineIn, duration });
    }
  }
  for (const clip of clips) {
    const item = clipItem(clip, sources);
    if (item) items.push(item);
  }
  for (const clip of copies) {
    const item = clipItem(clip, sources, true);
    if (item) items.push(item);
  }
  // Stable: a gap before a clip at the same start.
  return items.sort((a, b) => a.at - b.at || (a.kind === b.kind ? 0 : a.kind === 'gap' ? -1 : 1));
}

/** Assigns every clip to a read of its source, adding reads only where reading on cannot serve it. */
function planReads(items: readonly Item[], seekable: (source: ProjectSource) => boolean): Read[] {
  const reads: Read[] = [];
  for (const item of items) {
    if (item.kind !== 'clip') continue;
    const canSeek = seekable(item.source);
    const usable = reads.filter(
      (read) =>
        read.source === item.source &&
        !(read.lastEnd > item.localIn + TOUCH) &&
        !(canSeek && read.items.length > 0 && read.lastEnd < item.localIn - SEEK_LEAD),
    );
    let read = usable.filter((r) => r.items.length > 0).sort((a, b) => b.lastEnd - a.lastEnd)[0];
    if (!read) {
      read = { source: item.source, seek: 0, lastEnd: 0, items: [], input: -1 };
      reads.push(read);
    }
    if (read.items.length === 0) read.seek = canSeek && item.localIn > SEEK_LEAD ? item.localIn : 0;
    read.lastEnd = item.localOut;
    read.items.push(item);
    item.read = read;
  }
  return reads;
}

// ---- sound shape ----------------------------------------------------------------------------

const shapesSound = (item: ClipItem) => {
  const settings = (item.clip.look.audioSettings ?? {}) as Record<string, unknown>;
  const keys = (item.clip.look.keyframes ?? {}) as KeyframeTracks;
  const tone = ['pan', 'bass', 'mid', 'treble', 'lowCut'];
  return (
    settings.channels === 'left' ||
    settings.channels === 'right' ||
    tone.some((name) => (typeof settings[name] === 'number' && settings[name] !== 0) || (keys[name]?.length ?? 0) > 0)
  );
};

/** The channel layout the export's encoder is asked for, if any. */
export const channelsAsked = (options: EncoderOptions): AudioFormat['channelLayout'] =>
  options.audioChannels === 1 ? 'mono' : options.audioChannels === 2 ? 'stereo' : undefined;

/** One sound format for all pieces when they must be joined as one (else each keeps its own). */
export function commonSoundShape(items: readonly Item[]): AudioFormat | undefined {
  const clips = items.filter((item): item is ClipItem => item.kind === 'clip');
  const sounding = clips.filter((item) => item.soundOn);
  const mixed = items.some((item) => item.kind === 'gap' || item.isImage || !item.soundOn || shapesSound(item));
  if (!mixed && sounding.length < 2) return undefined;
  // Mono only when every sound is, and nothing pans or equalises: a stereo clip anywhere keeps its
  // two sides, as the preview plays them, and a mono one plays on both.
  const mono = sounding.length > 0 && sounding.every((item) => item.source.info.audioChannels === 1) && !clips.some(shapesSound);
  const sampleRate = sounding[0]?.source.info.audioSampleRate ?? 48000;
  return { sampleRate, channelLayout: mono ? 'mono' : 'stereo' };
}

// ---- the graph ------------------------------------------------------------------------------

export interface StorylineInput {
  clips: readonly RenderClip[];
  gaps: readonly RenderGap[];
  sources: readonly ProjectSource[];
  /**
   * A slice of the timeline takes the pictures of the transitions that overlap it from these
   * copies (limited to each transition's span) rather than from its own clips.
   */
  transitionCopies?: readonly RenderClip[];
}

interface Graph {
  inputs: string[][];
  chains: string[];
  finalVideo?: string;
}

/** The tone mapping of high-dynamic-range video to SDR BT.709, scaled to the target height when one is given. */
export function hdrChain(info: SourceInfo, target: Frame | undefined): string {
  const h = target?.height;
  const size = h ? `w='max(2,2*round(iw*sar*${h}/ih/2))':h=${h}:` : '';
  return [
    `setparams=color_trc=${info.colorTransfer}:color_primaries=${info.colorPrimaries ?? 'bt2020'}:colorspace=${info.colorSpace ?? 'bt2020nc'}:range=${info.colorRange ?? 'tv'}`,
    `zscale=${size}t=linear:npl=100`,
    ...(h ? ['setsar=1'] : []),
    'format=gbrpf32le',
    'zscale=p=bt709',
    'tonemap=tonemap=hable:desat=2',
    'zscale=t=bt709:m=bt709:r=tv',
    'format=yuv420p',
  ].join(',');
}

const lookOf = (item: ClipItem): ClipLookInput => {
  const look = item.clip.look;
  const info = item.source.info;
  const input: ClipLookInput = {
    sourceWidth: info.width,
    sourceHeight: info.height,
  };
  if (!item.pictureOn) {
    if (look.transform) input.transform = look.transform as Transform;
    if (look.keyframes) input.keyframes = look.keyframes as KeyframeTracks;
    return input;
  }
  if (look.transform) input.transform = look.transform as Transform;
  if (look.keyframes) input.keyframes = look.keyframes as KeyframeTracks;
  if (look.fit === 'fill' || look.fit === 'fit') input.fit = look.fit;
  if (look.blurBackground === true) input.blurBackground = true;
  if (look.color) input.color = look.color as ColorCorrection;
  if (look.crop) input.crop = look.crop as Crop;
  if (look.flipH === true) input.flipH = true;
  if (look.flipV === true) input.flipV = true;
  if (typeof look.opacity === 'number') input.opacity = look.opacity;
  return input;
};

function buildGraph(input: StorylineInput, options: RenderOptions): Graph {
  if (input.sources.length === 0) throw new Error(NO_SOURCES);
  const sources = new Map(input.sources.map((source) => [source.id, source]));
  const items = orderedItems(input.clips, input.gaps, sources, input.transitionCopies ?? []);
  if (!items.some((item) => item.kind === 'gap' || !item.transitionOnly)) throw new Error(EMPTY_TIMELINE);
  const video = options.kind === 'video';
  const target = options.video;
  if (!video) {
    const still = items.find((item): item is ClipItem => item.kind === 'clip' && item.isImage);
    if (still) throw new Error(stillInAudioGraph(still.source.sourcePath));
  }
  const seekable = (source: ProjectSource) =>
    source.info.isImage !== true && (!video || source.info.hasVideo);
  const reads = planReads(items, seekable);
  const shape = commonSoundShape(items.filter((item) => item.kind === 'gap' || !item.transitionOnly));
  const graph: Graph = { inputs: [], chains: [] };
  const firstPicture = input.sources.find((source) => source.info.hasVideo && source.info.width);
  const blackSize = {
    w: Math.max(2, target?.width ?? firstPicture?.info.width ?? 1280),
    h: Math.max(2, target?.height ?? firstPicture?.info.height ?? 720),
    fps: target?.fps ?? firstPicture?.info.frameRate ?? 30,
  };
  for (const read of reads) {
    const info = read.source.info;
    read.input = graph.inputs.length;
    if (read.seek > 0) graph.inputs.push([...turnInputArgs(info), '-ss', seconds(read.seek), '-i', read.source.sourcePath]);
    else if (info.isImage) {
      const animated = /\.webp$/i.test(read.source.sourcePath) && info.duration > 0;
      graph.inputs.push([...(animated ? ['-f', 'webp_anim'] : []), '-i', read.source.sourcePath]);
    } else graph.inputs.push([...turnInputArgs(info), '-i', read.source.sourcePath]);
    if (video && !info.hasVideo) {
      read.blackInput = graph.inputs.length;
      const d = info.duration > 0 ? info.duration : 5;
      graph.inputs.push(['-f', 'lavfi', '-i', `color=c=black:s=${blackSize.w}x${blackSize.h}:r=${rateText(blackSize.fps)}:d=${seconds(d)}`]);
    }
  }
  for (const read of reads) branches(read, graph, options, shape);
  const joined: string[] = [];
  const soundLabels: string[] = [];
  const materials: TransitionMaterial[] = [];
  items.forEach((item, i) => {
    const v = `[v${i}]`;
    const a = `[a${i}]`;
    if (item.kind === 'clip' && item.transitionOnly) {
      if (!video) return;
      graph.chains.push(
        pictureChain(item, `[v${i}raw]`, `${i}`, options),
        `[v${i}raw]null[v${i}tap]`,
        `[v${i}tap]null[v${i}livesrc]`,
        `[v${i}livesrc]setpts=PTS-STARTPTS+${seconds(item.at)}/TB[v${i}live]`,
      );
      materials.push({ clipId: item.clip.clipId, label: `[v${i}live]`, transition: item.clip.transitionOut });
      return;
    }
    if (item.kind === 'gap') {
      if (video) graph.chains.push(`${blackVideoSource(item.duration, options.gapVideo, target)}${v}`);
      graph.chains.push(`${silenceSource(item.duration, options.audioFade, shape)}${a}`);
    } else {
      const inTransition = video && !input.transitionCopies && transitionPart(item, input.clips);
      if (video) graph.chains.push(pictureChain(item, inTransition ? `[v${i}raw]` : v, `${i}`, options));
      if (inTransition) {
        graph.chains.push(
          `[v${i}raw]split=2${v}[v${i}tap]`,
          `[v${i}tap]null[v${i}livesrc]`,
          `[v${i}livesrc]setpts=PTS-STARTPTS+${seconds(item.at)}/TB[v${i}live]`,
        );
        materials.push({ clipId: item.clip.clipId, label: `[v${i}live]`, transition: item.clip.transitionOut });
      }
      graph.chains.push(soundChain(item, a, options, shape));
    }
    joined.push(`${v}${a}`);
    soundLabels.push(a);
  });
  const n = soundLabels.length;
  // Two channels asked of a mono or unshaped join: spread here, as the encoder's own upmix puts mono 3 dB down.
  const spread = channelsAsked(options.encoderOptions) === 'stereo' && shape?.channelLayout !== 'stereo';
  const sound = spread ? '[joineda]' : '[outa]';
  if (video) {
    const rate = target?.fps;
    if (rate !== undefined && rate > 0) {
      graph.chains.push(`${joined.join('')}concat=n=${n}:v=1:a=1[concatv]${sound}`, `[concatv]fps=${rateText(rate)}[outv]`);
    } else graph.chains.push(`${joined.join('')}concat=n=${n}:v=1:a=1[outv]${sound}`);
    const blended = transitionBlocks(materials, '[outv]', {
      fps: rate,
      prefix: 'tr',
      ...(target?.width && target.height ? { size: { width: target.width, height: target.height } } : {}),
    });
    graph.chains.push(...blended.chains);
    graph.finalVideo = drawLayers(graph.inputs, graph.chains, blended.label, options.layers ?? []);
  } else {
    graph.chains.push(`${soundLabels.join('')}concat=n=${n}:v=0:a=1${sound}`);
  }
  if (spread) graph.chains.push(`${sound}${LAYOUT_AS_HEARD}[outa]`);
  return graph;
}

function transitionPart(item: ClipItem, clips: readonly RenderClip[]): boolean {
  if (item.clip.transitionOut) return true;
  return clips.some((clip) => clip.transitionOut?.toClipId === item.clip.clipId);
}

/** One label per clip of a read: the branch itself for a single clip, else a split of it. */
function fanOut(graph: Graph, read: Read, label: string, kind: 'v' | 'a'): string[] {
  const k = read.items.length;
  if (k === 1) return [label];
  const outs = read.items.map((_, j) => `[r${read.input}${kind}${j}]`);
  graph.chains.push(`${label}${kind === 'v' ? 'split' : 'asplit'}=${k}${outs.join('')}`);
  return outs;
}

/** The input branches of one read: its picture and sound split into one label per clip. */
function branches(read: Read, graph: Graph, options: RenderOptions, shape: AudioFormat | undefined): void {
  const n = read.input;
  const info = read.source.info;
  if (options.kind === 'video') {
    let label: string;
    let lead: string[] = [];
    if (read.blackInput !== undefined) label = `[${read.blackInput}:v]`;
    else {
      label = `[${n}:${info.videoStreamIndex ?? 'V:0'}]`;
      const turn = turnFilter(info);
      if (turn) lead.push(turn);
      const matrix = toBt709Filter(info);
      if (matrix) lead.push(matrix);
      if (isCutoutPath(read.source.sourcePath) && info.hasAlpha) lead.push('premultiply=inplace=1');
      if (isHdr(info)) {
        if (!options.toneMapHdr) throw new Error(HDR_NEEDS_TONE_MAP);
        lead.push(hdrChain(info, options.video));
      }
      // A keyed clip is fitted after its key, so its read stays unfitted and each clip fits itself.
      read.fitPerItem = read.items.some((item) => keyOf(item) !== undefined);
      const fit = fitToFrameFilter(options.video, false, { sampleAspectRatio: info.sampleAspectRatio });
      if (fit && !read.fitPerItem) lead.push(fit);
      if (info.isImage) {
        const hold = Math.max(info.duration > 0 ? info.duration : 5, ...read.items.map((item) => item.localOut));
        lead = ['trim=end_frame=1,setpts=0', ...lead, `tpad=stop_mode=clone:stop_duration=${seconds(hold)},fps=30,trim=duration=${seconds(hold)}`];
      }
    }
    if (lead.length > 0) {
      graph.chains.push(`${label}${lead.join(',')}[vsrc${n}]`);
      label = `[vsrc${n}]`;
    }
    fanOut(graph, read, label, 'v').forEach((out, j) => (read.items[j].picture = out));
  }
  if (!read.items.some((item) => item.soundOn)) return;
  const steps = [SOUND_ON_FILE_TIMELINE, shape ? audioFormatFilter(shape, info.audioChannels) : ''].filter(Boolean).join(',');
  graph.chains.push(`[${n}:${info.audioStreamIndex ?? 'a:0'}]${steps}[asrc${n}]`);
  fanOut(graph, read, `[asrc${n}]`, 'a').forEach((out, j) => (read.items[j].sound = out));
  for (const item of read.items) {
    if (!item.soundOn && item.sound) graph.chains.push(`${item.sound}anullsink`);
  }
}

function speedStep(item: ClipItem): string {
  if (item.freezeSec !== undefined) {
    const rate = item.source.info.frameRate ?? 30;
    return `trim=end_frame=1,setpts=0,tpad=stop_mode=clone:stop_duration=${seconds(item.freezeSec)},fps=${rateText(rate)},trim=duration=${seconds(item.freezeSec)}`;
  }
  return Math.abs(item.rate - 1) > 1e-9 ? `setpts=PTS/${item.rate}` : '';
}

/**
 * A piece's picture as frames at the export's rate from its cut over its sound's length. Its frames
 * keep their times from the cut, not from the first frame kept (counted from that, the picture of
 * footage whose frames come unevenly ran ahead of its sound by up to a frame at every cut), and the
 * last is held to the piece's end. No piece's picture outlasts its sound, whose length the join then
 * takes for the piece: a longer picture would delay every later sound; the join's rate fills the rest.
 */
function evenPicture(length: number, fps: number | undefined): string[] {
  if (fps === undefined || !(fps > 0)) return [];
  return [`fps=${rateText(fps)}:start_time=0`, `tpad=stop_mode=clone:stop_duration=${seconds(length)}`, `trim=end_frame=${Math.max(1, Math.floor(length * fps + 1e-6))}`, 'setpts=round(N/FRAME_RATE/TB)'];
}

function pictureChain(item: ClipItem, out: string, key: string, options: RenderOptions): string {
  if (!item.picture) throw new Error(MISSING_BRANCH);
  const read = item.read!;
  const start = item.localIn - read.seek;
  const end = item.localOut - read.seek;
  const even = evenPicture(item.duration, options.video?.fps);
  // The frame on screen at the cut began before it: read from a little earlier, and the rate step
  // keeps the frame nearest each of its ticks (a frozen frame is the first one read, so it reads none).
  const lead = even.length > 0 && item.freezeSec === undefined ? Math.min(start, PICTURE_LEAD) : 0;
  const head = [`trim=start=${seconds(start - lead)}:end=${seconds(end)}`, `setpts=PTS-${seconds(start)}/TB`, speedStep(item), ...even];
  if (!item.pictureOn) head.push(BLACK_PICTURE);
  const chromaKey = keyOf(item);
  const fit = read.fitPerItem ? fitToFrameFilter(options.video, false, { sampleAspectRatio: item.source.info.sampleAspectRatio }) : '';
  if (fit && !chromaKey) head.push(fit);
  const look = lookOf(item);
  const fades = item.pictureOn ? item.clip.fades : [];
  const group = options.groups?.find((g) => g.groupId === item.clip.look.linkGroupId);
  const move = item.pictureOn ? groupMoveFilter(group, item.clip.timelineIn, options.video ?? {}, false) : '';
  const tail = [opacityFilter(look, String(item.localIn), false, item.rate), fadeFilters(fades, 'video'), move].filter(Boolean).join(',');
  const timedTail = fades.length > 0 || (look.keyframes?.opacity?.length ?? 0) > 0;
  return clipVideoChain({
    target: options.video ?? {},
    out,
    key,
    head: `${item.picture}${head.filter(Boolean).join(',')},`,
    look,
    tail,
    sourceStart: item.localIn,
    rate: item.rate,
    timedTail,
    chromaKey,
    inputFit: chromaKey && fit ? fit : undefined,
  });
}

/**
 * A clip's sound after its trim: silence to the clip's length where the file's sound ends before its
 * picture (else a join of sound alone would start every later sound early, and the export's sound
 * would end before its picture), speed, tone, volume and fades, edge fades, picture fades.
 */
export function clipSoundSteps(item: ClipItem, audioFade: number, sampleRate: number | undefined): string {
  const look = item.clip.look;
  return [
    `apad=whole_dur=${seconds(item.localOut - item.localIn)}`,
    // Counted from the samples: a clip that starts past the sound's end pads from no sound at all,
    // and those frames come without times.
    'asetpts=N/SR/TB',
    soundSpeedFilter(item.rate, look.keepPitch !== false, sampleRate),
    clipAudioChain(
      {
        volume: typeof look.volume === 'number' ? look.volume : undefined,
        keyframes: look.keyframes as KeyframeTracks | undefined,
        audioSettings: look.audioSettings as Record<string, unknown> | undefined,
        sourceAudioChannels: item.source.info.audioChannels,
      },
      item.localIn,
      item.rate,
      item.clip.soundFades,
    ),
    edgeFades(item.duration, audioFade),
    item.clip.fades.map((fade) => `afade=t=${fade.type}:st=${seconds(fade.st)}:d=${seconds(fade.d)}`).join(','),
  ]
    .filter(Boolean)
    .join(',');
}

function soundChain(item: ClipItem, out: string, options: RenderOptions, format: AudioFormat | undefined): string {
  if (!item.soundOn || !item.sound) return `${silenceSource(item.duration, options.audioFade, format)}${out}`;
  const read = item.read!;
  const trim = `atrim=start=${seconds(item.localIn - read.seek)}:end=${seconds(item.localOut - read.seek)},asetpts=PTS-STARTPTS`;
  const rest = clipSoundSteps(item, options.audioFade, format?.sampleRate ?? item.source.info.audioSampleRate);
  return `${item.sound}${trim}${rest ? `,${rest}` : ''}${out}`;
}

/** The list file of ffmpeg's concat reader naming `paths` in order. */
export function concatList(path: string, paths: readonly string[]): ScratchFile {
  return { path, text: `${paths.map((file) => `file '${file.replace(/'/g, "'\\''")}'`).join('\n')}\n` };
}

// ---- the command line -----------------------------------------------------------------------

export const progressArgs = ['-progress', 'pipe:1', '-nostats'];

/** Inserts "-threads" before every input and before the output when the thread budget says so. */
export function threadBudgetArgs(args: readonly string[], options: RenderOptions): string[] {
  if (!options.threadBudgeted || options.threads === undefined) return [...args];
  const decoder = String(Math.max(1, Math.floor(options.decoderThreads ?? options.threads)));
  const out: string[] = [];
  args.forEach((arg, i) => {
    if (i === args.length - 1) out.push('-threads', String(Math.max(1, Math.floor(options.threads!))));
    if (arg === '-i') out.push('-threads', decoder);
    out.push(arg);
  });
  return out;
}

/** The command that renders the storyline into `options.outputPath`. */
export function storylineCommand(input: StorylineInput, options: RenderOptions): RenderCommand {
  const graph = buildGraph(input, options);
  const video = options.kind === 'video';
  const chains = [...graph.chains];
  const maps = ['-map', '[outa]'];
  let finalVideo = graph.finalVideo;
  const batch = options.batch;
  if (batch) {
    const length = seconds(batch.frames / batch.fps);
    if (video) {
      const clock = `[batch${batch.index}clk]`;
      chains.push(
        `${finalVideo}tpad=stop_mode=clone:stop_duration=${length},fps=${rateText(batch.fps)}:start_time=0,trim=end_frame=${batch.frames},setpts=round(N/FRAME_RATE/TB)${clock}`,
      );
      finalVideo = clock;
    }
    if (batch.sampleRate !== undefined) {
      const layout = batch.channelLayout ? `:channel_layouts=${batch.channelLayout}` : '';
      const samples = Math.round((batch.frames / batch.fps) * batch.sampleRate);
      chains.push(`[outa]aformat=sample_rates=${batch.sampleRate}${layout},apad=whole_dur=${length},atrim=end_sample=${samples},asetpts=PTS-STARTPTS[batch${batch.index}a]`);
      maps.splice(1, 1, `[batch${batch.index}a]`);
    }
  }
  if (video) {
    chains.push(`${finalVideo}setparams=color_primaries=bt709:color_trc=bt709[vsdr]`);
    maps.unshift('-map', '[vsdr]');
  }
  const threadArgs: string[] = [];
  if (options.filterThreads !== undefined && options.filterThreads > 0) {
    threadArgs.push('-filter_threads', String(options.filterThreads), '-filter_complex_threads', String(options.filterThreads));
  }
  if (options.threads !== undefined) threadArgs.push('-threads', String(options.threads));
  const text = chains.join(';');
  const head = ['-hide_banner', '-y', ...threadArgs, ...graph.inputs.flat()];
  const tail = [
    ...maps,
    ...(video ? (options.videoArgs ?? videoArguments(options.encoder, { ...options.encoderOptions, container: options.encoderOptions.container })) : []),
    ...audioArguments(options.encoderOptions),
    ...containerArguments(options.encoderOptions.container, options.faststart ?? false),
    ...progressArgs,
    options.outputPath,
  ];
  let args = [...head, '-filter_complex', text, ...tail];
  const files: ScratchFile[] = [];
  if (args.reduce((sum, arg) => sum + arg.length + 3, 0) > LONG_COMMAND) {
    const path = `${options.tempDir}/${options.tempPrefix ? `${options.tempPrefix}_` : ''}graph.txt`;
    files.push({ path, text });
    args = [...head, '-/filter_complex', path, ...tail];
  }
  return { args: threadBudgetArgs(args, options), files };
}
