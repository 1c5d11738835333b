// Pictures on the tracks drawn with the storyline picture: each is read once for its span, fitted
// onto a transparent frame, given its look, placed at its timeline time with its opacity and fades
// as alpha, and overlaid inside its window, lower tracks first. Pictures below the storyline show
// where the storyline is blacked out for them; its pieces are drawn again over them.

import { DEFAULT_TRANSFORM, normalizeAudioFade, normalizeChromaKey, playedFades, type ColorCorrection, type Crop, type Transform } from '../../project/model/clipLook';
import { DEFAULT_SPOTLIGHT, type ColorGrade, type Spotlight } from '../../project/model/clips';
import { DEFAULT_BLUR, moveFramingAt, zoomMoves, type Blur, type EffectPlacement, type Zoom } from '../../project/model/effectMoves';
import { playbackRate } from '../clip_ops/clipFields';
import { easeExpression, expressionNumber as n, keyframeExpression, keyframeValueAt, type KeyframeTracks } from '../../project/model/keyframes';
import { groupExtents, limitedFades, normalizeGroupLook, type GroupExtent, type GroupPiece } from '../../project/model/groupLook';
import type { ProjectSource } from '../../project/model/sources';
import { edgeTransitionsDisabled, fitEdgeTransitions, fitPartnerTransitions, normalizeEdgeTransitions, normalizeTransition, type FittedEdge, type FittedTransition, type TransitionDirection, type TransitionPiece } from '../../project/model/transitions';
import { colorCorrectionFilter, gradeCorrection } from './colorLook';
import { transitionBlocks } from './transitionBlend';
import { clipVideoChain, fadeFilters, fillFactor, fitToFrameFilter, frameGeometry, frameSize, staticTransformFilter, toBt709Filter, turnFilter, turnInputArgs, type ClipLookInput, type Fade, type Frame } from './clipFilters';
import { frameSpan, rateText, seconds } from './filterNumbers';
import { expressionFps, keyframedTransformFilter, opacityFilter } from './expressions';
import { edgeFramesEnable, fadesBesideAnimation, motionBlurFilters, motionMasks, motionMaskFilter, motionMoves, motionWindow, pictureMotion, pictureMotionExpressions, layoutBox, type PictureMotion } from './pictureAnimation';
import type { RenderClip, RenderLayer } from './storylineRecords';

export const layerSourceMissing = (sourceId: string) =>
  `A clip on a video track refers to a file that is not in the project (${sourceId}).`;
export const edgeNeedsSize = (clipId: string) => `Edge transition for clip ${clipId} needs known output dimensions.`;

interface LayerPlace {
  timelineIn: number;
  timelineOut: number;
  /** Lower tracks are drawn first; captions lie above every track. */
  track: number;
}

export interface LayerPicture extends LayerPlace {
  /** The file it reads; none for a picture the graph makes itself. */
  inputArgs?: string[];
  /** The chain from input `input` to `out`. */
  chain: (input: number, out: string) => string;
  /** The overlay's own options, in place of drawing its frames as they come (they span its window). */
  overlay?: string;
}

/** Filters on everything drawn below it (a colour grade, a blur), in place of a picture laid over it. */
export interface LayerStep extends LayerPlace {
  /** The chains from the picture so far, `below`, to `out`. */
  step: (below: string, out: string) => string;
}

export type Layer = LayerPicture | LayerStep;

/** A picture's first frame held for `frames` frames at the export's frame rate. */
export const heldPicture = (frames: number, fps: number | undefined) => [
  'trim=end_frame=1',
  'setpts=0',
  // Padded a frame beyond, for the resampling to fill the last one.
  `tpad=stop_mode=clone:stop_duration=${seconds((frames + 1) / expressionFps(fps))}`,
  'fps=30',
  fitToFrameFilter({ fps }),
  `trim=end_frame=${frames}`,
];

/** A lifted clip's fades in its own seconds (its picture's, and its sound's when mixed apart). */
export function layerFades(clip: Record<string, unknown>, length: number): Fade[] {
  const fades: Fade[] = [];
  const played = playedFades(clip);
  const fadeIn = Math.min(played.fadeInSec ?? 0, length);
  const fadeOut = Math.min(played.fadeOutSec ?? 0, length);
  if (fadeIn > 0) fades.push({ type: 'in', st: 0, d: fadeIn, ...(played.fadeInEase ? { ease: played.fadeInEase } : {}) });
  if (fadeOut > 0) fades.push({ type: 'out', st: length - fadeOut, d: fadeOut, ...(played.fadeOutEase ? { ease: played.fadeOutEase } : {}) });
  return fades;
}

/**
 * A lifted clip's sound fades in its own seconds: those set on its sound (which a clip on an audio
 * lane has alone), then its picture's, which fade the sound too, as a storyline clip's do.
 */
export function layerSoundFades(clip: Record<string, unknown>, length: number): Fade[] {
  const fadeIn = Math.min(normalizeAudioFade(clip.audioFadeInSec) ?? 0, length);
  const fadeOut = Math.min(normalizeAudioFade(clip.audioFadeOutSec) ?? 0, length);
  return [
    ...(fadeIn > 0 ? [{ type: 'in' as const, st: 0, d: fadeIn }] : []),
    ...(fadeOut > 0 ? [{ type: 'out' as const, st: length - fadeOut, d: fadeOut }] : []),
    ...layerFades(clip, length),
  ];
}

// ---- edge transitions -----------------------------------------------------------------------

// A wipe's exit runs the mirrored way of its entrance.
const MIRROR: Record<string, TransitionDirection> = { left: 'right', right: 'left', up: 'down', down: 'up' };
const between = (edge: FittedEdge) => `between(t,${seconds(edge.start)},${seconds(edge.end)})`;

/** How far into its window an edge is, eased: 0 at the window's start, 1 at its end. */
const edgeProgress = (edge: FittedEdge, time: string) => easeExpression(edge.ease, `(${time}-${seconds(edge.start)})/${seconds(edge.duration)}`);

/** How much of the picture an edge shows at `time`: rising over an entrance, falling over an exit. */
const shown = (edge: FittedEdge, time: string) => (edge.side === 'in' ? edgeProgress(edge, time) : `(1-${edgeProgress(edge, time)})`);

/** Where a wipe leaves the picture visible, with `r` the part shown (the exit wipes the mirrored way). */
function wipeMask(direction: TransitionDirection | undefined, r: string): string {
  switch (direction) {
    case 'right':
      return `lt(X,W*${r})`;
    case 'up':
      return `gte(Y,H*(1-${r}))`;
    case 'down':
      return `lt(Y,H*${r})`;
    default:
      return `gte(X,W*(1-${r}))`;
  }
}

/** The overlay offset of a push, in frame sizes times the part still to travel. */
function pushOffset(edge: FittedEdge, size: { W: number; H: number }): { dx: string; dy: string } {
  const left = `(1-${shown(edge, 't')})`;
  const gate = between(edge);
  // An entrance comes in from the side it moves away from; an exit leaves towards it.
  const sign = edge.side === 'in' ? 1 : -1;
  switch (edge.direction) {
    case 'right':
      return { dx: `${-sign * size.W}*${left}*${gate}`, dy: '0' };
    case 'up':
      return { dx: '0', dy: `${sign * size.H}*${left}*${gate}` };
    case 'down':
      return { dx: '0', dy: `${-sign * size.H}*${left}*${gate}` };
    default:
      return { dx: `${sign * size.W}*${left}*${gate}`, dy: '0' };
  }
}

/** The zoom's picture scale: 0.8 to 1 entering (1.2 to 1 for "out"), 1 to 1.2 leaving (1 to 0.8 for "out"). */
function zoomScale(edge: FittedEdge): string {
  const step = edge.direction === 'out' ? -0.2 : 0.2;
  const r = edgeProgress(edge, 't');
  return `(${edge.side === 'in' ? 1 - step : 1}+${step}*${r})`;
}

const alphaStep = (factor: string, window: string) =>
  `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)*(${factor})':enable='${window}'`;

/** The filters and overlay position that carry a picture's edge transitions, in timeline time. */
export function edgeTransitionSteps(clipId: string, edges: readonly FittedEdge[], target: Frame): { filters: string[]; position?: string } {
  const filters: string[] = [];
  const zooms: string[] = [];
  const dx: string[] = [];
  const dy: string[] = [];
  const size = frameSize(target);
  for (const edge of edges) {
    const window = between(edge);
    if ((edge.kind === 'push' || edge.kind === 'zoom') && !size) throw new Error(edgeNeedsSize(clipId));
    if (edge.kind === 'wipe') {
      const direction = edge.side === 'in' ? edge.direction : MIRROR[edge.direction ?? 'left'];
      filters.push(alphaStep(wipeMask(direction, shown(edge, 'T')), window));
    } else if (edge.kind === 'push') {
      const offset = pushOffset(edge, size!);
      dx.push(offset.dx);
      dy.push(offset.dy);
    } else {
      // Dissolves, and the kinds that blend as one on a single picture, fade the picture's alpha.
      filters.push(fadeFilters([{ type: edge.side, st: edge.start, d: edge.duration, ease: edge.ease }], 'video', true));
      if (edge.kind === 'zoom') {
        const scale = zoomScale(edge);
        zooms.push(`scale=w='max(2,trunc(iw*${scale}/2)*2)':h='max(2,trunc(ih*${scale}/2)*2)':eval=frame,format=yuva420p`);
      }
    }
  }
  // Frames change size from the zoom on, which the filters before it could not take.
  filters.push(...zooms);
  const moves = edges.some((edge) => edge.kind === 'push' || edge.kind === 'zoom');
  if (!moves) return { filters };
  const { W, H } = size!;
  const sum = (terms: string[]) => (terms.length > 0 ? terms.join('+') : '0');
  return { filters, position: `x='(${W}-overlay_w)/2+(${sum(dx)})':y='(${H}-overlay_h)/2+(${sum(dy)})'` };
}

/** A lifted picture's edge transitions, fitted to its length and fades (the preview draws the same). */
export function liftedEdges(layer: RenderLayer, fades: readonly Fade[]): FittedEdge[] {
  const clip = layer.clip;
  const edges = normalizeEdgeTransitions(clip.edgeTransitions, edgeTransitionsDisabled(clip));
  if (!edges) return [];
  return fitEdgeTransitions(
    {
      clipId: clip.id,
      start: layer.timelineIn,
      end: layer.timelineOut,
      pictureOn: clip.videoEnabled !== false,
      excluded: clip.groupLook !== undefined,
      fadeInSec: fades.find((fade) => fade.type === 'in')?.d ?? 0,
      fadeOutSec: fades.find((fade) => fade.type === 'out')?.d ?? 0,
      edgeTransitions: edges,
    },
    [],
  );
}

/** One picture read from its file for its place on the timeline. */
interface PlacedPicture {
  /** The clip's look fields (speed, freeze, transform, grade, opacity and their keys). */
  look: Record<string, unknown>;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
  track: number;
  /** Alpha fades, in timeline seconds. */
  fades: Fade[];
  edges?: FittedEdge[];
  /** What the look of the group it belongs to does to it, laid over its own on the whole frame. */
  group?: string[];
  key: string;
  clipId: string;
  /** When it shows, in place of its whole span. */
  enable?: string;
  /** Its entrance, exit and loop, in timeline seconds. */
  motion?: PictureMotion;
}

const isIdentity = (t: Transform) => t.x === 0 && t.y === 0 && t.scale === 100 && t.rotation === 0;

/** The filters of a picture's motion: the wipe and reveal mask on the fitted picture, and the placing's moves. */
function motionSteps(picture: PlacedPicture, start: number, info: ProjectSource['info'], target: Frame, rate: number) {
  const motion = picture.motion;
  const size = frameSize(target);
  if (!motion || !size) return {};
  // The reads run at the export's rate in source time: frame n is shown n / (fps × rate) seconds in.
  const framesPerSecond = expressionFps(target.fps) * rate;
  const clip = picture.look;
  const masking = motionMasks(motion)
    ? motionMaskFilter(motion, `(${seconds(start)}+N/${n(framesPerSecond)})`, layoutBox(info, size, clip.fit === 'fill'), fillFactor({ fit: clip.fit === 'fill' ? 'fill' : 'fit' }, frameGeometry(info.width, info.height, target)), edgeFramesEnable(motion, start, framesPerSecond))
    : '';
  // Blurred on the fitted picture, before a fill enlarges it: the enlarging widens the blur with it.
  const fitted = layoutBox(info, size, false);
  const reading = { start, end: picture.timelineOut, framesPerSecond, readFps: expressionFps(target.fps) };
  const blur = motionBlurFilters(motion, reading, { width: fitted.w * size.W, height: fitted.h * size.H }, size, `mb${picture.key}`);
  const mask = [blur, masking].filter(Boolean).join(',');
  if (!motionMoves(motion)) return { mask };
  const { offset, scale } = pictureMotionExpressions(motion, `(${seconds(start)}+(in-1)/${n(framesPerSecond)})`);
  // A picture placed as it stands needs the placing only while an edge moves it.
  const placed = (clip.transform !== undefined && !isIdentity(clip.transform as Transform)) || clip.keyframes !== undefined || clip.fit === 'fill';
  const enable = placed || motion.flags.loop !== undefined ? undefined : edgeFramesEnable(motion, start, framesPerSecond);
  return { mask, moves: { offset, scale, ...(enable ? { enable } : {}) } };
}

function placedPicture(picture: PlacedPicture, byId: ReadonlyMap<string, ProjectSource>, target: Frame): LayerPicture {
  const clip = picture.look;
  const source = byId.get(picture.sourceId);
  if (!source) throw new Error(layerSourceMissing(picture.sourceId));
  const info = source.info;
  const image = info.isImage === true;
  const held = image || typeof clip.freezeSec === 'number';
  const rate = held ? 1 : playbackRate({ ...clip, in: picture.sourceIn, out: picture.sourceOut });
  // Stamped on the export's own frames: a moving picture is read from the moment its first one shows.
  const frames = frameSpan(picture.timelineIn, picture.timelineOut, expressionFps(target.fps));
  const readIn = held ? picture.sourceIn : picture.sourceIn + (frames.time - picture.timelineIn) * rate;
  const inputArgs = image
    ? ['-i', source.sourcePath]
    : [...turnInputArgs(info), '-ss', seconds(readIn), '-t', seconds(held ? 1 : picture.sourceOut - readIn), '-i', source.sourcePath];
  const look: ClipLookInput = { sourceWidth: info.width, sourceHeight: info.height };
  if (clip.transform) look.transform = clip.transform as Transform;
  if (clip.keyframes) look.keyframes = clip.keyframes as KeyframeTracks;
  if (clip.fit === 'fill' || clip.fit === 'fit') look.fit = clip.fit;
  if (clip.color) look.color = clip.color as ColorCorrection;
  if (clip.crop) look.crop = clip.crop as Crop;
  if (clip.flipH === true) look.flipH = true;
  if (clip.flipV === true) look.flipV = true;
  if (typeof clip.opacity === 'number') look.opacity = clip.opacity;
  const [first, zero, ...hold] = heldPicture(Math.max(1, frames.count), target.fps);
  const motion = motionSteps(picture, frames.time, info, target, rate);
  const read = [turnFilter(info), toBt709Filter(info), ...(held ? [first, zero] : [])].filter(Boolean);
  const placing = [
    'format=yuva420p',
    fitToFrameFilter(target, !held, { transparent: true, sampleAspectRatio: info.sampleAspectRatio }),
    ...(held ? hold : []),
    motion.mask,
  ].filter(Boolean);
  // The key works on the picture as read, as the preview keys its source before laying it out; its
  // matte keeps the alpha of the bars and the wipe that the placing adds after it.
  const key = normalizeChromaKey(clip.chromaKey);
  const chromaKey = key?.enabled ? key : undefined;
  const head = chromaKey ? read : [...read, ...placing];
  const timing = held || Math.abs(rate - 1) <= 1e-9 ? `setpts=PTS-STARTPTS+${frames.start}` : `setpts=(PTS-STARTPTS)/${rate}+${frames.start}`;
  const edges = edgeTransitionSteps(picture.clipId, picture.edges ?? [], target);
  const tail = ['format=yuva420p', held ? '' : `trim=end_frame=${frames.count}`, timing, opacityFilter(look, seconds(picture.sourceIn - picture.timelineIn * rate), true, rate), fadeFilters(picture.fades, 'video', true), ...(picture.group ?? []), ...edges.filters]
    .filter(Boolean)
    .join(',');
  // Its frames are its window, so it needs no enable of its own (one written in seconds to six
  // places would hide it on a frame at two thirds of a second, 0.666667 being after it); a piece
  // lying between two frames is shown on none.
  const enable = picture.enable ?? (frames.count === 0 ? '0' : undefined);
  const overlay = ['eof_action=pass', edges.position, enable && `enable='${enable}'`].filter(Boolean).join(':');
  return {
    inputArgs,
    chain: (input, out) =>
      clipVideoChain({
        target,
        out,
        key: picture.key,
        head: `[${input}:${info.videoStreamIndex ?? 'V:0'}]${head.map((filter) => `${filter},`).join('')}`,
        look,
        ...(chromaKey ? { chromaKey, inputFit: placing.join(',') } : {}),
        transparent: true,
        tail,
        sourceStart: readIn,
        rate,
        ...(motion.moves ? { motion: motion.moves } : {}),
      }),
    timelineIn: picture.timelineIn,
    timelineOut: picture.timelineOut,
    track: picture.track,
    overlay,
  };
}

/** The transitions between pieces of one track, by track (the preview blends the same). */
export function trackTransitions(layers: readonly RenderLayer[]): Map<number, FittedTransition[]> {
  const byTrack = new Map<number, FittedTransition[]>();
  for (const track of new Set(layers.map((layer) => layer.track))) {
    const pieces = layers
      .filter((layer) => layer.track === track)
      .map((layer): TransitionPiece => {
        const transition = normalizeTransition(layer.clip.transition);
        return {
          clipId: layer.clip.id,
          timelineIn: layer.timelineIn,
          timelineOut: layer.timelineOut,
          fadeInSec: playedFades(layer.clip).fadeInSec ?? 0,
          fadeOutSec: playedFades(layer.clip).fadeOutSec ?? 0,
          ...(transition ? { transition } : {}),
        };
      });
    const fitted = fitPartnerTransitions(pieces);
    if (fitted.length > 0) byTrack.set(track, fitted);
  }
  return byTrack;
}

/**
 * The pictures of the tracks above and below the storyline, ready to be read and drawn by its graph.
 * Pieces of one track that transition into each other are drawn plain outside their transitions'
 * spans and blended inside them, from a second copy of each picture.
 */
export function layerCompositing(layers: readonly RenderLayer[], sources: readonly ProjectSource[], target: Frame, groups: readonly GroupExtent[] = []): Layer[] {
  const byId = new Map(sources.map((source) => [source.id, source]));
  const transitions = trackTransitions(layers);
  const fitted = [...transitions.values()].flat();
  const tapOf = (clipId: string) => `[lifttap${layers.findIndex((layer) => layer.clip.id === clipId)}]`;
  const pictures = layers.map((layer, j): LayerPicture => {
    const clip = layer.clip;
    const group = groupMemberSteps(groups, clip.linkGroupId, frameSpan(layer.timelineIn, layer.timelineOut, expressionFps(target.fps)).time, target);
    const own = layerFades(clip, layer.timelineOut - layer.timelineIn);
    const fades = fadesBesideAnimation(clip.animation, own).map((fade) => ({ ...fade, st: fade.st + layer.timelineIn }));
    const motion = pictureMotion(clip.animation, motionWindow(layer.timelineIn, layer.timelineOut, own));
    const into = fitted.find((t) => t.toClipId === clip.id);
    const out = fitted.find((t) => t.fromClipId === clip.id);
    const picture = placedPicture(
      {
        look: clip,
        sourceId: clip.sourceId,
        sourceIn: clip.in,
        sourceOut: clip.out,
        timelineIn: layer.timelineIn,
        timelineOut: layer.timelineOut,
        track: layer.track,
        fades,
        edges: liftedEdges(layer, own),
        ...(motion ? { motion } : {}),
        ...(group.length > 0 ? { group } : {}),
        key: `l${j}`,
        clipId: clip.id,
        ...(into || out ? { enable: `gte(t,${seconds(into?.end ?? layer.timelineIn)})*lt(t,${seconds(out?.start ?? layer.timelineOut)})` } : {}),
      },
      byId,
      target,
    );
    if (!into && !out) return picture;
    return { ...picture, chain: (input, label) => `${picture.chain(input, `[lift${j}raw]`)};[lift${j}raw]split=2${label}${tapOf(clip.id)}` };
  });
  const blends = [...transitions].map(([track, list]): Layer => {
    const ids = [...new Set(list.flatMap((t) => [t.fromClipId, t.toClipId]))];
    const materials = ids.map((clipId) => {
      const transition = list.find((t) => t.fromClipId === clipId);
      return { clipId, label: tapOf(clipId), ...(transition ? { transition } : {}) };
    });
    const last = Math.max(...list.map((t) => t.end));
    const size = target.width && target.height ? { size: { width: target.width, height: target.height } } : {};
    return {
      step: (below, label) => transitionBlocks(materials, below, { fps: target.fps, prefix: `lifttr${String(track).replace('-', 'n')}_`, output: label, ...size }).chains.join(';'),
      // After every piece it blends, which start no later than its last cut.
      timelineIn: Math.max(...list.map((t) => (t.start + t.end) / 2)) + 1e-6,
      timelineOut: last,
      track,
    };
  });
  return [...pictures, ...blends];
}

/** Where a piece's motion moves or masks it: its whole span for a loop, else the edges within it. */
function motionSpans(clip: RenderClip): [number, number][] {
  const motion = clip.motion;
  if (!motion) return [];
  if (motion.flags.loop !== undefined) return [[clip.timelineIn, clip.timelineOut]];
  const { window } = motion;
  const edges: [number, number][] = [];
  if (window.fadeIn > 0) edges.push([window.start, window.start + window.fadeIn]);
  if (window.fadeOut > 0) edges.push([window.end - window.fadeOut, window.end]);
  return edges
    .map(([from, to]): [number, number] => [Math.max(from, clip.timelineIn), Math.min(to, clip.timelineOut)])
    .filter(([from, to]) => to > from);
}

/**
 * Where the storyline is drawn again over black: the spans of pictures below it and of its pieces'
 * edge transitions and animations, joined where they touch or overlap.
 */
export function redrawWindows(layers: readonly { track: number; timelineIn: number; timelineOut: number }[], clips: readonly RenderClip[] = []): [number, number][] {
  const spans = [
    ...layers.filter((layer) => layer.track < 0).map((layer): [number, number] => [layer.timelineIn, layer.timelineOut]),
    ...clips.flatMap((clip) => (clip.edgeTransitions ?? []).map((edge): [number, number] => [edge.start, edge.end])),
    ...clips.flatMap(motionSpans),
  ].sort((a, b) => a[0] - b[0]);
  const joined: [number, number][] = [];
  for (const [from, to] of spans) {
    const last = joined[joined.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else joined.push([from, to]);
  }
  return joined;
}

const windowSum = (windows: readonly [number, number][]) =>
  windows.map(([from, to]) => `gte(t,${seconds(from)})*lt(t,${seconds(to)})`).join('+');

/**
 * The storyline pieces that play in the redraw windows, drawn again with see-through bars and their
 * edge transitions over the storyline blacked out there, so that the pictures below them show.
 */
export function storylineRedraws(clips: readonly RenderClip[], windows: readonly [number, number][], sources: readonly ProjectSource[], target: Frame, groups: readonly GroupExtent[] = []): Layer[] {
  if (windows.length === 0) return [];
  const byId = new Map(sources.map((source) => [source.id, source]));
  const below = windowSum(windows);
  const blackout: LayerStep = {
    step: (base, out) => `${base}drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='${below}'${out}`,
    timelineIn: windows[0][0],
    timelineOut: windows[windows.length - 1][1],
    // Under every track, the lowest included.
    track: -Infinity,
  };
  const redrawn = clips
    .filter((clip) => clip.look.videoEnabled !== false && windows.some(([from, to]) => clip.timelineIn < to && clip.timelineOut > from))
    .map((clip, j) => {
      const group = groupMemberSteps(groups, clip.look.linkGroupId, clip.timelineIn, target);
      return placedPicture(
        {
          look: clip.look,
          sourceId: clip.sourceId,
          sourceIn: clip.sourceIn,
          sourceOut: clip.sourceOut,
          timelineIn: clip.timelineIn,
          timelineOut: clip.timelineOut,
          track: 0,
          fades: clip.fades.map((fade) => ({ ...fade, st: fade.st + clip.timelineIn })),
          ...(clip.edgeTransitions ? { edges: clip.edgeTransitions } : {}),
          ...(clip.motion ? { motion: clip.motion } : {}),
          ...(group.length > 0 ? { group } : {}),
          key: `m${j}`,
          clipId: clip.clipId,
          enable: `gte(t,${seconds(clip.timelineIn)})*lt(t,${seconds(clip.timelineOut)})*(${below})`,
        },
        byId,
        target,
      );
    });
  return [blackout, ...redrawn];
}

// ---- group looks ----------------------------------------------------------------------------

/** What a group takes its span from: the storyline clips, the pictures read on the tracks, the texts drawn over them and the sounds played apart. */
export interface GroupMembers {
  clips: readonly Pick<RenderClip, 'clipId' | 'look' | 'timelineIn' | 'timelineOut'>[];
  layers: readonly RenderLayer[];
  texts: readonly RenderLayer[];
  sounds: readonly RenderLayer[];
}

/** Every grouped piece of a storyline and its tracks, with its group's stored look (if any). */
export function groupPieces(members: GroupMembers): GroupPiece[] {
  const member = (look: Record<string, unknown>) => {
    const id = look.linkGroupId;
    if (typeof id !== 'string' || id === '') return undefined;
    const groupLook = normalizeGroupLook(look.groupLook);
    return { linkGroupId: id, ...(groupLook ? { groupLook } : {}) };
  };
  const pieces: GroupPiece[] = [];
  for (const clip of members.clips) {
    const group = member(clip.look);
    if (group) pieces.push({ clipId: clip.clipId, ...group, timelineIn: clip.timelineIn, timelineOut: clip.timelineOut, storyline: true });
  }
  for (const layer of [...members.layers, ...members.texts, ...members.sounds]) {
    const group = member(layer.clip);
    if (group) pieces.push({ clipId: layer.clip.id, ...group, timelineIn: layer.timelineIn, timelineOut: layer.timelineOut, storyline: false });
  }
  return pieces;
}

/** The styled groups of a storyline and its tracks, spanning their members' pictures and sounds. */
export const renderGroups = (members: GroupMembers): GroupExtent[] => groupExtents(groupPieces(members));

/** The highest track of a group's pictures, the storyline's at least: a dip over the group lies just above it. */
export function groupTopTrack(group: GroupExtent, layers: readonly RenderLayer[]): number {
  return Math.max(0, ...layers.filter((layer) => layer.clip.linkGroupId === group.groupId).map((layer) => layer.track));
}

/**
 * A group's move over a member's full-frame picture whose first frame plays at timeline time `from`:
 * about the frame's centre, after the member's own move, its keys read on the group's clock.
 */
export function groupMoveFilter(group: GroupExtent | undefined, from: number, target: Frame, transparent: boolean): string {
  const size = frameSize(target);
  if (!group || !size) return '';
  const { transform, keyframes } = group.look;
  const base = { ...DEFAULT_TRANSFORM, ...transform };
  const moves: KeyframeTracks = {};
  for (const name of ['x', 'y', 'scale', 'rotation'] as const) {
    const keys = keyframes?.[name];
    if (keys && keys.length > 0) moves[name] = keys;
  }
  if (Object.keys(moves).length === 0) return staticTransformFilter(base, target, { transparent });
  return keyframedTransformFilter({ transform: base, keyframes: moves }, seconds(from - group.start), { width: size.W, height: size.H }, { transparent, fps: target.fps });
}

/**
 * What a group's look does to a member's full-frame picture (a read picture or a drawn text) whose
 * first frame plays at timeline time `from`, after its own look: a group on the upper tracks alone
 * fades and shows at its opacity through the member's alpha (one with storyline clips dips instead),
 * then the group's move.
 */
export function groupMemberSteps(groups: readonly GroupExtent[], groupId: unknown, from: number, target: Frame): string[] {
  const group = groups.find((g) => g.groupId === groupId);
  if (!group) return [];
  return [...(group.storyline.length === 0 ? upperGroupSteps(group) : []), groupMoveFilter(group, from, target, true)].filter(Boolean);
}

/** A group on the upper tracks fades and shows at its opacity through each member's alpha, in timeline time. */
function upperGroupSteps(group: GroupExtent): string[] {
  const { fadeIn, fadeOut } = limitedFades(group);
  const fades: Fade[] = [];
  if (fadeIn > 0) fades.push({ type: 'in', st: group.start, d: fadeIn, ease: 'linear' });
  if (fadeOut > 0) fades.push({ type: 'out', st: group.end - fadeOut, d: fadeOut, ease: 'linear' });
  const opacity = { opacity: group.look.opacity, keyframes: group.look.keyframes?.opacity ? { opacity: group.look.keyframes.opacity } : undefined };
  return [fadeFilters(fades, 'video', true), opacityFilter(opacity, seconds(-group.start), true)].filter(Boolean);
}

/**
 * The fades and opacity of groups that hold storyline clips, as black layers over everything up to
 * the group's highest track: one over each fade, one for the opacity (their covers multiply).
 */
export function groupFadeLayers(groups: readonly GroupExtent[], layers: readonly RenderLayer[], target: Frame): LayerPicture[] {
  const size = frameSize(target);
  if (!size) return [];
  const rate = rateText(target.fps !== undefined && target.fps > 0 ? target.fps : 30);
  // Black on the export's own frames over [from, to); its steps read the timeline's time.
  const black = (from: number, to: number, track: number, steps: string[]): LayerPicture => {
    const frames = frameSpan(from, to, Number(rate));
    const canvas = `color=c=black:s=${size.W}x${size.H}:r=${rate},format=yuva420p,trim=end_frame=${Math.max(1, frames.count)}`;
    return {
      chain: (_, out) => `${[canvas, `setpts=PTS-STARTPTS+${frames.start}`, ...steps].join(',')}${out}`,
      timelineIn: from,
      timelineOut: to,
      track,
      overlay: frames.count === 0 ? "eof_action=pass:enable='0'" : 'eof_action=pass',
    };
  };
  return groups.flatMap((group) => {
    if (group.storyline.length === 0) return [];
    const track = groupTopTrack(group, layers) + 0.5;
    const { fadeIn, fadeOut } = limitedFades(group);
    const look = group.look;
    const drawn: LayerPicture[] = [];
    if (fadeIn > 0) drawn.push(black(group.start, group.start + fadeIn, track, [`fade=t=out:st=${seconds(group.start)}:d=${seconds(fadeIn)}:alpha=1`]));
    if (fadeOut > 0) drawn.push(black(group.end - fadeOut, group.end, track, [`fade=t=in:st=${seconds(group.end - fadeOut)}:d=${seconds(fadeOut)}:alpha=1`]));
    const keys = look.keyframes?.opacity;
    if (keys && keys.length > 0) {
      const opacity = keyframeExpression('opacity', keys, `(T-${seconds(group.start)})`, look.opacity ?? 100);
      const cover = `if(eq(X,0),st(0,255*(1-clip(${opacity}/100,0,1))),ld(0))`;
      drawn.push(black(group.start, group.end, track, [`geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='${cover}'`]));
    } else if ((look.opacity ?? 100) < 100) {
      drawn.push(black(group.start, group.end, track, [`lutyuv=a='${Math.round((1 - (look.opacity ?? 100) / 100) * 255)}'`]));
    }
    return drawn;
  });
}

// ---- effect clips ---------------------------------------------------------------------------

const num = (v: number) => String(Math.round(v * 1e6) / 1e6);

/** The inside distance of a spotlight's shape at the pixel distances u, v from its centre. */
function insideDistance(spot: { shape: string; rounding?: number }, hw: string, hh: string, u: string, v: string): string {
  if (spot.shape === 'ellipse') return `(1-hypot(${u}/${hw},${v}/${hh}))*min(${hw},${hh})`;
  if (!spot.rounding) return `min(${hw}-${u},${hh}-${v})`;
  const r = `(min(${hw},${hh})*${num(spot.rounding / 100)})`;
  return `(${r}-hypot(max(${u}-${hw}+${r},0),max(${v}-${hh}+${r},0))-min(max(${u}-${hw}+${r},${v}-${hh}+${r}),0))`;
}

/** A spotlight's darkening (0 clear, 1 dark) at pixel X, Y of a W x H frame. */
export function spotlightMask(spot: Spotlight, W: number, H: number): string {
  const hw = num(Math.max(1, (W * spot.w) / 200));
  const hh = num(Math.max(1, (H * spot.h) / 200));
  const feather = num(Math.max(1, (Math.min(Number(hw), Number(hh)) * spot.feather) / 100));
  const d = insideDistance(spot, hw, hh, `abs(X+0.5-${num((W * spot.x) / 100)})`, `abs(Y+0.5-${num((H * spot.y) / 100)})`);
  return `${num(spot.strength / 100)}*clip(0.5-(${d})/${feather},0,1)`;
}

/** A vignette's darkening at pixel X, Y of a W x H frame. */
export const vignetteMask = (amount: number, W: number, H: number) =>
  `${num(amount / 100)}*pow(clip((hypot((X+0.5-${num(W / 2)})/${num(W / 2)},(Y+0.5-${num(H / 2)})/${num(H / 2)})/sqrt(2)-0.35)/0.65,0,1),2)`;

/** A black mask made once on its first frame and held over the window. */
function heldMask(mask: string, from: number, to: number, track: number, size: { W: number; H: number }, rate: string): LayerPicture {
  return {
    chain: (_, out) =>
      [
        `color=c=black@0:s=${size.W}x${size.H}:r=${rate}`,
        'format=yuva420p',
        'trim=end_frame=1',
        'setpts=0',
        `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*${mask}'`,
        `tpad=stop_mode=clone:stop_duration=${seconds(to)}`,
        `fps=${rate}`,
        `trim=duration=${seconds(to)}`,
      ].join(',') + out,
    timelineIn: from,
    timelineOut: to,
    track,
    overlay: `eof_action=pass:enable='gte(t,${seconds(from)})*lt(t,${seconds(to)})'`,
  };
}

/** A blur region's clip keys and where its source time stands: source in − timeline in + t. */
interface RegionTiming {
  keyframes?: KeyframeTracks;
  origin: number;
  from: number;
  to: number;
  rate: number;
}

const BLUR_TRACKS = { strength: 'blur', x: 'blurX', y: 'blurY', w: 'blurW', h: 'blurH' } as const;

/**
 * A blur or mosaic region over what lies below it. Keyframed strength, centre and size follow the
 * region's source time: the per-pixel steps read them from registers filled once per row (0 the
 * mosaic cell, 1..4 the half sizes and the centre), a keyframed blur strength changes the blur's
 * sigma frame by frame.
 */
function blurRegion(blur: Blur, window: string, size: { W: number; H: number }, key: string, timing: RegionTiming): LayerStep['step'] | undefined {
  const { W, H } = size;
  const keys = (name: keyof typeof BLUR_TRACKS) => timing.keyframes?.[BLUR_TRACKS[name]];
  const keyed = (name: keyof typeof BLUR_TRACKS) => (keys(name)?.length ?? 0) > 0;
  const at = (name: keyof typeof BLUR_TRACKS) =>
    keyed(name) ? `(${keyframeExpression(BLUR_TRACKS[name], keys(name), `(${num(timing.origin)}+T)`, blur[name])})` : undefined;
  const strengthAt = (t: number) => Math.min(100, Math.max(0, keyframeValueAt(BLUR_TRACKS.strength, keys('strength'), timing.origin + t, blur.strength)));
  const strength = Math.min(100, blur.strength);
  const moving = keyed('x') || keyed('y') || keyed('w') || keyed('h');
  const geometry = {
    hw: at('w') ? `${num(W / 200)}*${at('w')}` : num((W * blur.w) / 200),
    hh: at('h') ? `${num(H / 200)}*${at('h')}` : num((H * blur.h) / 200),
    cx: at('x') ? `${num(W / 100)}*${at('x')}` : num((W * blur.x) / 100),
    cy: at('y') ? `${num(H / 100)}*${at('y')}` : num((H * blur.y) / 100),
  };
  const rows = moving ? `if(eq(X,0),st(1,${geometry.hw});st(2,${geometry.hh});st(3,${geometry.cx});st(4,${geometry.cy}));` : '';
  const [hw, hh, cx, cy] = moving ? ['ld(1)', 'ld(2)', 'ld(3)', 'ld(4)'] : [geometry.hw, geometry.hh, geometry.cx, geometry.cy];
  const d = insideDistance(blur, hw, hh, `abs(X+0.5-${cx})`, `abs(Y+0.5-${cy})`);
  const short = Math.min(W, H);
  let effect: string;
  let edge: string;
  if (blur.mode === 'mosaic') {
    const s = at('strength');
    let cell: (plane: string) => string;
    if (s) {
      const c = `if(lte(${s},0),1,max(2,round(${short}*${s}/100*0.08)))`;
      cell = (plane) => `if(eq(X,0),st(0,${c}));${plane}(floor(X/ld(0))*ld(0)+floor(ld(0)/2),floor(Y/ld(0))*ld(0)+floor(ld(0)/2))`;
    } else {
      const c = strength === 0 ? 2 : Math.max(2, Math.round((strength / 100) * short * 0.08));
      cell = (plane) => `${plane}(floor(X/${c})*${c}+${Math.floor(c / 2)},floor(Y/${c})*${c}+${Math.floor(c / 2)})`;
    }
    effect = `format=gbrp,geq=r='${cell('r')}':g='${cell('g')}':b='${cell('b')}':enable='${window}'`;
    const feather = moving ? `max(1,min(${hw},${hh})*0.02)` : num(Math.max(1, Math.min(Number(hw), Number(hh)) * 0.02));
    edge = `0.5+${d}/${feather}`;
  } else {
    const sigmaOf = (value: number) => Math.round((value / 100) * 0.05 * short * 100) / 100;
    if (keyed('strength')) {
      // One sigma per frame of the region, sent only when it changes.
      const first = Math.ceil(timing.from * timing.rate - 1e-9);
      const last = Math.ceil(timing.to * timing.rate - 1e-9);
      const sigmas = Array.from({ length: Math.max(0, last - first) }, (_, k) => sigmaOf(strengthAt((first + k) / timing.rate)));
      if (!sigmas.some((sigma) => sigma > 0)) return undefined;
      const commands: string[] = [];
      sigmas.forEach((sigma, k) => {
        if (k > 0 && sigma !== sigmas[k - 1]) {
          const time = (Math.round(((first + k - 0.5) / timing.rate) * 1e4) / 1e4).toFixed(4);
          commands.push(`${time} gblur@${key} sigma ${sigma},gblur@${key} sigmaV ${sigma}`);
        }
      });
      const send = commands.length > 0 ? `sendcmd=c='${commands.join(';')}',` : '';
      effect = `${send}gblur@${key}=sigma=${sigmas[0]}:sigmaV=${sigmas[0]}:enable='${window}'`;
    } else {
      const sigma = sigmaOf(strength);
      if (!(sigma > 0)) return undefined;
      effect = `gblur=sigma=${sigma}:sigmaV=${sigma}:enable='${window}'`;
    }
    edge = `${d}+0.5`;
  }
  if (blur.shape === 'frame') return (below, out) => `${below}${effect}${out}`;
  // The whole picture is blurred and then cut to the region's shape, soft by a pixel or the feather.
  const region = `format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='${rows}255*clip(${edge},0,1)':enable='${window}'`;
  return (below, out) =>
    [`${below}split=2[${key}main][${key}tap]`, `[${key}tap]${effect},${region}[${key}fx]`, `[${key}main][${key}fx]overlay=eof_action=pass:enable='${window}'${out}`].join(';');
}

/**
 * Zoom and keyframe clips move what lies below their track: a zoom over its span, its last framing held
 * until the next zoom starts (zooms chain from it); a keyframe clip by its own keys within its span.
 */
export function effectMoveLayers(effects: readonly RenderLayer[], target: Frame, end: number): Layer[] {
  const size = frameSize(target);
  if (!size) return [];
  const canvas = { width: size.W, height: size.H };
  const placements: EffectPlacement[] = effects.flatMap((layer) => {
    const clip = layer.clip;
    if (clip.effect !== 'zoomIn' && clip.effect !== 'zoomOut' && clip.effect !== 'keyframe') return [];
    const placement: EffectPlacement = { clipId: clip.id, effect: clip.effect, start: layer.timelineIn, end: layer.timelineOut, track: layer.track, in: clip.in };
    if (clip.zoom) placement.zoom = clip.zoom as Zoom;
    if (clip.transform) placement.transform = clip.transform as Transform;
    if (clip.keyframes) placement.keyframes = clip.keyframes as KeyframeTracks;
    return [placement];
  });
  const window = (from: number, to: number) => `gte(t,${seconds(from)})*lt(t,${seconds(to)})`;
  const moves = zoomMoves(placements);
  const zooms = moves.map((move, k): Layer => {
    const until = moves[k + 1]?.start ?? end;
    const length = move.end - move.start;
    const held = until > move.end && Math.abs(moveFramingAt(move, length).scale - 100) > 1e-6;
    const filter = keyframedTransformFilter({ keyframes: move.keys }, seconds(-move.start), canvas, {
      fps: target.fps,
      enable: window(move.start, move.end),
      ...(held ? { hold: { sourceTime: length, enable: window(move.end, until) } } : {}),
    });
    return { step: (below, out) => `${below}${filter}${out}`, timelineIn: move.start, timelineOut: held ? until : move.end, track: move.track };
  });
  const keyed = placements.flatMap((placement): Layer[] => {
    if (placement.effect !== 'keyframe' || (!placement.transform && !placement.keyframes)) return [];
    const clip = { ...(placement.transform ? { transform: placement.transform } : {}), ...(placement.keyframes ? { keyframes: placement.keyframes } : {}) };
    const filter = keyframedTransformFilter(clip, seconds((placement.in ?? 0) - placement.start), canvas, { always: true, fps: target.fps, enable: window(placement.start, placement.end) });
    return [{ step: (below, out) => `${below}${filter}${out}`, timelineIn: placement.start, timelineOut: placement.end, track: placement.track }];
  });
  return [...zooms, ...keyed];
}

/** Spotlights, colour grades and blur regions, drawn over what lies below their track within their window. */
export function effectLayers(effects: readonly RenderLayer[], target: Frame): Layer[] {
  const size = frameSize(target);
  const rate = rateText(target.fps !== undefined && target.fps > 0 ? target.fps : 30);
  return effects.flatMap((layer, j): Layer[] => {
    const clip = layer.clip;
    const from = layer.timelineIn;
    const to = layer.timelineOut;
    const window = `gte(t,${seconds(from)})*lt(t,${seconds(to)})`;
    if (clip.effect === 'blur') {
      const timing = { keyframes: clip.keyframes as KeyframeTracks | undefined, origin: clip.in - from, from, to, rate: Number(rate) };
      const step = size && blurRegion((clip.blur as Blur | undefined) ?? DEFAULT_BLUR, window, size, `blurfx${j}`, timing);
      return step ? [{ step, timelineIn: from, timelineOut: to, track: layer.track }] : [];
    }
    if (clip.effect === 'spotlight') {
      const spot = (clip.spotlight as Spotlight | undefined) ?? DEFAULT_SPOTLIGHT;
      return size && spot.strength > 0 ? [heldMask(spotlightMask(spot, size.W, size.H), from, to, layer.track, size, rate)] : [];
    }
    if (clip.effect !== 'colorGrade' || !clip.colorGrade) return [];
    const grade = clip.colorGrade as ColorGrade;
    const colours = colorCorrectionFilter(gradeCorrection(grade), { alpha: false, enable: window });
    const drawn: Layer[] = colours ? [{ step: (below, out) => `${below}${colours}${out}`, timelineIn: from, timelineOut: to, track: layer.track }] : [];
    if (size && grade.vignette > 0) drawn.push(heldMask(vignetteMask(grade.vignette, size.W, size.H), from, to, layer.track, size, rate));
    return drawn;
  });
}

/** Draws the layers onto `base` in order, adding their inputs and chains; the result's label. */
export function drawLayers(inputs: string[][], chains: string[], base: string, layers: readonly Layer[]): string {
  let label = base;
  layers.forEach((layer, j) => {
    if ('step' in layer) {
      chains.push(layer.step(label, `[layer${j}]`));
      label = `[layer${j}]`;
      return;
    }
    const input = inputs.length;
    if (layer.inputArgs) inputs.push(layer.inputArgs);
    // A picture without options of its own has frames exactly over its window.
    const placement = layer.overlay ?? 'eof_action=pass';
    chains.push(layer.chain(input, `[l${j}]`), `${label}[l${j}]overlay=${placement}[layer${j}]`);
    label = `[layer${j}]`;
  });
  return label;
}
