// Encoder expressions for settings that change over time: the whole-clip entrance, exit and loop
// animations of texts and pictures, a clip's keyframed position, scale, rotation and opacity, and its
// keyframed volume. Each is ffmpeg expression text evaluated per frame (or per sample); the constants
// are the preview's, so that both show the same values frame for frame.

import { easeExpression, expressionNumber as n, keyframeExpression, type Keyframe, type KeyframeTracks } from '../../project/model/keyframes';
import type { Ease, Transform } from '../../project/model/clipLook';
import type { AnimationFlags } from '../../project/model/animationFlags';

export const BREATHE_AMPLITUDE = 0.025;
export const FLOAT_AMPLITUDE = 0.6;
export const LOOP_PERIOD = 4;
export const SLIDE_DISTANCE = 6;
export const POP_START = 0.8;
export const POP_OVERSHOOT = 1.06;
export const POP_KNEE = 0.65;
export const ZOOM_IN_START = 0.92;
export const ZOOM_OUT_END = 1.08;
export const TRANSFORM_PAD = 4;

/** A frame rate for expressions: a valid one rounded to 0.001, else 30. */
export const expressionFps = (fps: number | undefined) =>
  fps !== undefined && Number.isFinite(fps) && fps > 0 ? Math.round(fps * 1000) / 1000 : 30;

// ---- animation ------------------------------------------------------------------------------

export interface AnimationFade {
  start: number;
  end: number;
  fadeIn: number;
  fadeOut: number;
  inEase?: Ease;
  outEase?: Ease;
}

interface Edge {
  edge: 'in' | 'out';
  start: number;
  duration: number;
  ease: Ease;
}

export function fadeEdges(fade: AnimationFade | undefined): Edge[] {
  if (!fade) return [];
  const edges: Edge[] = [];
  if (fade.fadeIn > 0) edges.push({ edge: 'in', start: fade.start, duration: fade.fadeIn, ease: fade.inEase ?? 'linear' });
  if (fade.fadeOut > 0) {
    edges.push({ edge: 'out', start: fade.end - fade.fadeOut, duration: fade.fadeOut, ease: fade.outEase ?? 'linear' });
  }
  return edges;
}

const progress = (edge: Edge, t: string) => easeExpression(edge.ease, `((${t})-${n(edge.start)})/${n(edge.duration)}`);
const perUnit = (flags: AnimationFlags, edge: Edge) => typeof flags[edge.edge === 'in' ? 'animateByIn' : 'animateByOut'] === 'string';
const flagOf = (flags: AnimationFlags, base: string, edge: Edge) => flags[`${base}${edge.edge === 'in' ? 'In' : 'Out'}`];

const DIRECTIONS: Record<string, [number, number]> = { left: [-1, 0], right: [1, 0], up: [0, -1], down: [0, 1] };

export function loopMotionExpressions(flags: AnimationFlags, t: string, loopStart = 0) {
  const none = { scale: '1', x: '0', y: '0' };
  if (!Number.isFinite(loopStart) || (flags.loop !== 'breathe' && flags.loop !== 'float')) return none;
  const w = `((1-cos(2*PI*max(0,(${t})-${n(loopStart)})/${LOOP_PERIOD}))/2)`;
  if (flags.loop === 'breathe') return { ...none, scale: `(1+${BREATHE_AMPLITUDE}*${w})` };
  return { ...none, y: `(-${FLOAT_AMPLITUDE}*${w})` };
}

const joinTerms = (terms: string[]) => (terms.length === 0 ? '0' : terms.join('+'));

export function slideOffsetExpressions(flags: AnimationFlags, fade: AnimationFade | undefined, t: string) {
  const x: string[] = [];
  const y: string[] = [];
  for (const edge of fadeEdges(fade)) {
    const direction = DIRECTIONS[flagOf(flags, 'slide', edge) as string];
    if (!direction || perUnit(flags, edge)) continue;
    const p = progress(edge, t);
    const amount = edge.edge === 'in' ? `((${p})-1)` : `(${p})`;
    if (direction[0] !== 0) x.push(`${n(SLIDE_DISTANCE * direction[0])}*${amount}`);
    if (direction[1] !== 0) y.push(`${n(SLIDE_DISTANCE * direction[1])}*${amount}`);
  }
  return { x: joinTerms(x), y: joinTerms(y) };
}

const addTerms = (a: string, b: string) => (a === '0' ? b : b === '0' ? a : `(${a})+(${b})`);

export function positionOffsetExpressions(flags: AnimationFlags, fade: AnimationFade | undefined, t: string, loopStart = fade?.start ?? 0) {
  const slide = slideOffsetExpressions(flags, fade, t);
  const loop = loopMotionExpressions(flags, t, loopStart);
  return { x: addTerms(slide.x, loop.x), y: addTerms(slide.y, loop.y) };
}

export function slideRevealOffsetExpressions(flags: AnimationFlags, fade: AnimationFade | undefined, t: string) {
  const x: string[] = [];
  const y: string[] = [];
  for (const edge of fadeEdges(fade)) {
    const direction = flagOf(flags, 'slideReveal', edge) as string;
    if (!DIRECTIONS[direction] || perUnit(flags, edge)) continue;
    const p = progress(edge, t);
    const value = edge.edge === 'in' ? `(1-(${p}))` : `(${p})`;
    const towardsStart = direction === 'up' || direction === 'left';
    const sign = (edge.edge === 'in') === towardsStart ? 1 : -1;
    (direction === 'up' || direction === 'down' ? y : x).push(sign > 0 ? value : `(-1)*${value}`);
  }
  return { x: joinTerms(x), y: joinTerms(y) };
}

type Side = 'top' | 'right' | 'bottom' | 'left';
const WIPE_SIDES: Record<string, [Side, Side]> = {
  left: ['left', 'right'],
  right: ['right', 'left'],
  up: ['top', 'bottom'],
  down: ['bottom', 'top'],
};

export function wipeInsetExpressions(flags: AnimationFlags, fade: AnimationFade | undefined, t: string): Record<Side, string> {
  const sides: Record<Side, string[]> = { top: [], right: [], bottom: [], left: [] };
  for (const edge of fadeEdges(fade)) {
    const pair = WIPE_SIDES[flagOf(flags, 'wipe', edge) as string];
    if (!pair || perUnit(flags, edge)) continue;
    const p = progress(edge, t);
    sides[pair[edge.edge === 'in' ? 0 : 1]].push(edge.edge === 'in' ? `(1-(${p}))` : `(${p})`);
  }
  const combine = (terms: string[]) => (terms.length === 0 ? '0' : terms.reduce((a, b) => `max(${a},${b})`));
  return { top: combine(sides.top), right: combine(sides.right), bottom: combine(sides.bottom), left: combine(sides.left) };
}

const multiply = (factors: string[]) => (factors.length === 0 ? '1' : factors.map((f) => `(${f})`).join('*'));

export function popScaleExpression(flags: AnimationFlags, fade: AnimationFade | undefined, t: string): string {
  const factors: string[] = [];
  for (const edge of fadeEdges(fade)) {
    if (flagOf(flags, 'pop', edge) !== true || perUnit(flags, edge)) continue;
    const c = progress(edge, t);
    const u = edge.edge === 'in' ? c : `(1-(${c}))`;
    const k = POP_KNEE;
    const rise = `${POP_START}+(${POP_OVERSHOOT}-${POP_START})*pow(${u}/${k},2)*(3-2*${u}/${k})`;
    const settle = `${POP_OVERSHOOT}-(${POP_OVERSHOOT}-1)*pow((${u}-${k})/(1-${k}),2)*(3-2*(${u}-${k})/(1-${k}))`;
    factors.push(`if(lte(${u},${k}),${rise},${settle})`);
  }
  return multiply(factors);
}

export function zoomScaleExpression(flags: AnimationFlags, fade: AnimationFade | undefined, t: string): string {
  const factors: string[] = [];
  for (const edge of fadeEdges(fade)) {
    if (flagOf(flags, 'zoom', edge) !== true) continue;
    const c = progress(edge, t);
    factors.push(edge.edge === 'in' ? `${ZOOM_IN_START}+(1-${ZOOM_IN_START})*(${c})` : `1+(${ZOOM_OUT_END}-1)*(${c})`);
  }
  return multiply(factors);
}

export function animationScaleExpression(flags: AnimationFlags, fade: AnimationFade | undefined, t: string, loopStart = fade?.start ?? 0): string {
  const parts = [popScaleExpression(flags, fade, t), zoomScaleExpression(flags, fade, t), loopMotionExpressions(flags, t, loopStart).scale];
  return multiply(parts.filter((p) => p !== '1'));
}

// ---- keyframed picture ----------------------------------------------------------------------

export interface KeyframedClip {
  transform?: Transform;
  keyframes?: KeyframeTracks;
  opacity?: number;
  volume?: number;
}

export interface TransformOptions {
  always?: boolean;
  transparent?: boolean;
  offset?: { x: string; y: string };
  scaleFactor?: number;
  scaleExpression?: string;
  rate?: number;
  enable?: string;
  hold?: { sourceTime: number; enable: string };
  fps?: number | false;
}

const hasKeys = (keys: readonly Keyframe[] | undefined) => keys !== undefined && keys.length > 0;

/**
 * The keyframed position, scale and rotation as one perspective warp over a frame padded by 4 pixels
 * on every side (so that corners moving inwards leave the pad colour, not smeared edges), cropped back.
 */
export function keyframedTransformFilter(
  clip: KeyframedClip,
  startExpression: string,
  canvas: { width: number; height: number },
  options: TransformOptions = {},
): string {
  const W = Math.round(canvas.width);
  const H = Math.round(canvas.height);
  if (!(W >= 2 && H >= 2)) return '';
  const keys = clip.keyframes ?? {};
  const keyed = hasKeys(keys.x) || hasKeys(keys.y) || hasKeys(keys.scale) || hasKeys(keys.rotation);
  if (!keyed && !options.always) return '';
  const fps = expressionFps(options.fps === false ? undefined : options.fps);
  const rate = options.rate ?? 1;
  const time = `(${startExpression}+(in-1)/${fps}*${n(rate)})`;
  const padColor = options.transparent ? '0x00000000' : 'black';
  const stages: string[] = [];
  if (options.fps !== false) stages.push(`fps=${fps}`);
  stages.push(`pad=${W + 2 * TRANSFORM_PAD}:${H + 2 * TRANSFORM_PAD}:${TRANSFORM_PAD}:${TRANSFORM_PAD}:color=${padColor}`);
  const warp = (at: string, evaluation: 'frame' | 'init', enable?: string) => {
    const base = clip.transform ?? { x: 0, y: 0, scale: 100, rotation: 0 };
    const scaleContext = { scale: keys.scale };
    let x = keyframeExpression('x', keys.x, at, base.x, scaleContext);
    let y = keyframeExpression('y', keys.y, at, base.y, scaleContext);
    if (options.offset) {
      x = `(${x})+(${options.offset.x})`;
      y = `(${y})+(${options.offset.y})`;
    }
    let s = `(${keyframeExpression('scale', keys.scale, at, base.scale)})/100`;
    if (options.scaleFactor !== undefined && options.scaleFactor !== 1) s = `${s}*${n(options.scaleFactor)}`;
    if (options.scaleExpression) s = `${s}*(${options.scaleExpression})`;
    const theta = `(${keyframeExpression('rotation', keys.rotation, at, base.rotation)})*PI/180`;
    const pw = W + 2 * TRANSFORM_PAD;
    const ph = H + 2 * TRANSFORM_PAD;
    const corners = [
      [-pw / 2, -ph / 2],
      [pw / 2, -ph / 2],
      [-pw / 2, ph / 2],
      [pw / 2, ph / 2],
    ];
    const coords = corners.flatMap(([u, v], i) => [
      `x${i}='${pw / 2}+${W}*(${x})/100+(${s})*(cos(${theta})*${n(u)}-sin(${theta})*${n(v)})'`,
      `y${i}='${ph / 2}+${H}*(${y})/100+(${s})*(sin(${theta})*${n(u)}+cos(${theta})*${n(v)})'`,
    ]);
    const enableText = enable ? `:enable='${enable}'` : '';
    return `perspective=${coords.join(':')}:sense=destination:interpolation=cubic:eval=${evaluation}${enableText}`;
  };
  stages.push(warp(time, 'frame', options.enable));
  if (options.hold) stages.push(warp(n(options.hold.sourceTime), 'init', options.hold.enable));
  stages.push(`crop=${W}:${H}:${TRANSFORM_PAD}:${TRANSFORM_PAD}`);
  return stages.join(',');
}

const six = (v: number) => String(Math.round(v * 1e6) / 1e6);

/** The opacity step: still opacity as a lookup table, keyframed opacity computed once per row. */
export function opacityFilter(clip: KeyframedClip, startExpression: string, hasAlpha: boolean, rate = 1): string {
  const keys = clip.keyframes?.opacity;
  if (!hasKeys(keys)) {
    const opacity = clip.opacity ?? 100;
    if (opacity >= 100) return '';
    const f = six(Math.max(0, opacity) / 100);
    return hasAlpha
      ? `lutyuv=a='val*${f}'`
      : `lutyuv=y='16+(val-16)*${f}':u='128+(val-128)*${f}':v='128+(val-128)*${f}'`;
  }
  const value = keyframeExpression('opacity', keys, `(${startExpression}+T*${n(rate)})`, clip.opacity ?? 100);
  const k = `if(eq(X,0),st(0,clip(${value}/100,0,1)),ld(0))`;
  return hasAlpha
    ? `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)*${k}'`
    : `geq=lum='16+(lum(X,Y)-16)*${k}':cb='128+(cb(X,Y)-128)*${k}':cr='128+(cr(X,Y)-128)*${k}'`;
}

/** Keyframed volume; a key above 100 % lets the factor reach 4, else it stays at or under 1. */
export function keyframedVolumeFilter(clip: KeyframedClip, startExpression: string, rate = 1): string {
  const keys = clip.keyframes?.volume;
  if (!hasKeys(keys)) return '';
  const ceiling = keys!.some((key) => key.v > 100) ? 4 : 1;
  const value = keyframeExpression('volume', keys, `(${startExpression}+t*${n(rate)})`, clip.volume ?? 100);
  return `volume=volume='clip(${value}/100,0,${ceiling})':eval=frame`;
}
