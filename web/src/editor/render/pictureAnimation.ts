// The entrance, exit and loop of a picture clip (a video or a still, on the storyline or a track):
// one description of its motion that the preview draws with CSS at a time and the export draws with
// encoder expressions evaluated per frame. Both read the same flags and the same window, and the
// numeric values and the expressions share their curves and constants, so the two agree frame for
// frame: a slide moves the picture by 6 % of the frame, a pop and a zoom scale it about its own
// centre, a wipe hides part of its fitted box from one side, a slide reveal moves the picture out of
// that box, which stays where the picture lies, and a blur softens it by up to 4 % of its shorter side.

import { normalizePictureAnimation, type AnimationFlags } from '../../project/model/animationFlags';
import type { Ease } from '../../project/model/clipLook';
import { expressionNumber as n } from '../../project/model/keyframes';
import type { Fade } from './clipFilters';
import { animationScaleExpression, positionOffsetExpressions, slideRevealOffsetExpressions, wipeInsetExpressions, type AnimationFade } from './expressions';
import { blurStrengthAt, textAnimationAt, type Insets } from './textAnimation';

/** A picture's animation flags over its window on the timeline (seconds there). */
export interface PictureMotion {
  flags: AnimationFlags;
  window: AnimationFade;
}

/** A box in fractions of the frame: the picture fitted (or filled) into it, before its pose. */
export interface FractionBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** What the motion does to the picture at one moment. */
export interface PictureMotionState {
  /** Offset in percent of the frame. */
  translate: { x: number; y: number };
  /** About the picture's own placed centre. */
  scale: number;
  /** Fractions of the picture's box hidden from each side. */
  wipe: Insets;
  /** The picture's shift out of its box, in units of the box. */
  reveal: { x: number; y: number };
  /** How far out of focus it is: 1 at its softest, 0 sharp. */
  blur: number;
}

const SIDES = ['top', 'right', 'bottom', 'left'] as const;

/** The blur's standard deviation at its softest, as a share of the picture's shorter side. */
const BLUR_SHARE = 0.04;

/** The blur's standard deviation in pixels, for a picture of that size on screen or in the export. */
const blurSigma = (strength: number, content: { width: number; height: number }) => strength * BLUR_SHARE * Math.min(content.width, content.height);

/** The window of a clip played from `start` to `end` with its fades (in the clip's own seconds). */
export function motionWindow(start: number, end: number, fades: readonly Fade[]): AnimationFade {
  const fadeIn = fades.find((fade) => fade.type === 'in');
  const fadeOut = fades.find((fade) => fade.type === 'out');
  const ease = (fade: Fade | undefined): Ease | undefined => fade?.ease;
  return {
    start,
    end,
    fadeIn: fadeIn?.d ?? 0,
    fadeOut: fadeOut?.d ?? 0,
    ...(ease(fadeIn) ? { inEase: ease(fadeIn) } : {}),
    ...(ease(fadeOut) ? { outEase: ease(fadeOut) } : {}),
  };
}

const hasKind = (flags: AnimationFlags, side: 'In' | 'Out') =>
  ['slide', 'slideReveal', 'wipe'].some((kind) => typeof flags[`${kind}${side}`] === 'string') || ['pop', 'zoom', 'blur'].some((kind) => flags[`${kind}${side}`] === true);

/**
 * The motion of a clip's stored `animation` over its window; undefined when nothing moves: no edge
 * with a length plays a kind that moves the picture, and no loop runs.
 */
export function pictureMotion(animation: unknown, window: AnimationFade): PictureMotion | undefined {
  const flags = normalizePictureAnimation(animation);
  if (!flags) return undefined;
  const moves = flags.loop !== undefined || (window.fadeIn > 0 && hasKind(flags, 'In')) || (window.fadeOut > 0 && hasKind(flags, 'Out'));
  return moves ? { flags, window } : undefined;
}

/**
 * The picture fades a clip draws beside its animation: a wipe or a slide reveal shows the picture by
 * itself, so that edge does not fade it as well (its sound still fades).
 */
export function fadesBesideAnimation(animation: unknown, fades: readonly Fade[]): Fade[] {
  const flags = normalizePictureAnimation(animation);
  if (!flags) return [...fades];
  const showsItself = (side: 'In' | 'Out') => typeof flags[`wipe${side}`] === 'string' || typeof flags[`slideReveal${side}`] === 'string';
  return fades.filter((fade) => !showsItself(fade.type === 'in' ? 'In' : 'Out'));
}

/** The motion's values at timeline time t. */
export function pictureMotionAt(motion: PictureMotion, t: number): PictureMotionState {
  const state = textAnimationAt(motion.flags, motion.window, '', 0, t);
  return { translate: state.translate, scale: state.scale, wipe: state.wipeInsets, reveal: state.slideReveal, blur: blurStrengthAt(motion.flags, motion.window, t) };
}

/** The same values as encoder expressions of the timeline time expression `t`. */
export function pictureMotionExpressions(motion: PictureMotion, t: string) {
  const { flags, window } = motion;
  return {
    offset: positionOffsetExpressions(flags, window, t),
    scale: animationScaleExpression(flags, window, t),
    wipe: wipeInsetExpressions(flags, window, t),
    reveal: slideRevealOffsetExpressions(flags, window, t),
  };
}

/** Whether the motion moves or scales the picture (rather than only masking it). */
export function motionMoves(motion: PictureMotion): boolean {
  const e = pictureMotionExpressions(motion, 't');
  return e.offset.x !== '0' || e.offset.y !== '0' || e.scale !== '1';
}

/** Whether the motion wipes the picture or reveals it from its box. */
export function motionMasks(motion: PictureMotion): boolean {
  const e = pictureMotionExpressions(motion, 't');
  return SIDES.some((side) => e.wipe[side] !== '0') || e.reveal.x !== '0' || e.reveal.y !== '0';
}

/** The box a picture is laid out in before its pose (fitted, or filling the frame), in fractions of the frame. */
export function layoutBox(info: { width?: number; height?: number }, frame: { W: number; H: number }, fill: boolean): FractionBox {
  const { width, height } = info;
  if (!(width && height && width > 0 && height > 0)) return { x: 0, y: 0, w: 1, h: 1 };
  const scale = (fill ? Math.max : Math.min)(frame.W / width, frame.H / height);
  const w = (width * scale) / frame.W;
  const h = (height * scale) / frame.H;
  return { x: (1 - w) / 2, y: (1 - h) / 2, w, h };
}

/** Fractions of the frame hidden from each side: the room outside the box, then the wipe's share of it. */
function boxInsets(box: FractionBox, wipe: Insets): Insets {
  const w = Math.min(1, box.w);
  const h = Math.min(1, box.h);
  return {
    top: Math.max(0, box.y) + wipe.top * h,
    right: Math.max(0, 1 - box.x - box.w) + wipe.right * w,
    bottom: Math.max(0, 1 - box.y - box.h) + wipe.bottom * h,
    left: Math.max(0, box.x) + wipe.left * w,
  };
}

const round4 = (v: number) => Math.round(v * 1e4) / 1e4;
const percent = (v: number) => `${round4(v * 100)}%`;

export interface MotionCss {
  /** Goes before the picture's own pose: it moves and scales the posed picture. */
  transform?: string;
  clipPath?: string;
  objectPosition?: string;
  /** Goes before the picture's own filters, as the export blurs the picture before its look. */
  filter?: string;
}

/**
 * The CSS of a frame-sized picture element at a moment of its motion. The element's own pose is
 * translate(pose) scale(...) about the frame's centre, so the animation's scale about the posed
 * centre needs the pose's offset scaled with it; the wipe and the reveal work in the element's own
 * coordinates, which the pose moves, as the export masks the fitted picture before placing it.
 */
export function pictureMotionCss(state: PictureMotionState, pose: { x: number; y: number }, box: FractionBox, frame: { width: number; height: number }): MotionCss {
  const css: MotionCss = {};
  const s = state.scale;
  const x = state.translate.x + (1 - s) * pose.x;
  const y = state.translate.y + (1 - s) * pose.y;
  if (x !== 0 || y !== 0 || s !== 1) css.transform = `translate(${round4(x)}%, ${round4(y)}%) scale(${round4(s)})`;
  const sigma = round4(blurSigma(state.blur, { width: box.w * frame.width, height: box.h * frame.height }));
  if (sigma > 0) css.filter = `blur(${sigma}px)`;
  const revealed = state.reveal.x !== 0 || state.reveal.y !== 0;
  const wiped = SIDES.some((side) => state.wipe[side] !== 0);
  if (!revealed && !wiped) return css;
  const insets = boxInsets(box, state.wipe);
  if (insets.left + insets.right >= 1 || insets.top + insets.bottom >= 1) css.clipPath = 'inset(50%)';
  else css.clipPath = `inset(${SIDES.map((side) => percent(insets[side])).join(' ')})`;
  if (revealed) {
    const dx = round4(state.reveal.x * box.w * frame.width);
    const dy = round4(state.reveal.y * box.h * frame.height);
    css.objectPosition = `calc(50% + ${dx}px) calc(50% + ${dy}px)`;
  }
  return css;
}

/**
 * The encoder filter that wipes and reveals a frame-sized picture with alpha before it is placed:
 * a geq over the frames while an edge runs, with `time` the timeline time of frame N. `box` is the
 * picture's box as the preview lays it out; `enlarge` the factor by which the placing enlarges the
 * fitted picture (a filling clip), so the mask is drawn where that puts the preview's edges.
 */
export function motionMaskFilter(motion: PictureMotion, time: string, box: FractionBox, enlarge: number, enable: string): string {
  const e = pictureMotionExpressions(motion, time);
  const k = enlarge > 0 ? enlarge : 1;
  const w = Math.min(1, box.w);
  const h = Math.min(1, box.h);
  // An inset of the placed picture, as an inset of the picture before it is enlarged about the centre.
  const inset = (room: number, amount: string, size: number) => {
    const base = 0.5 - (0.5 - room) / k;
    return amount === '0' ? n(base) : `(${n(base)}+${n(size / k)}*(${amount}))`;
  };
  const edges = (wipe: Record<(typeof SIDES)[number], string>) => ({
    top: inset(Math.max(0, box.y), wipe.top, h),
    right: inset(Math.max(0, 1 - box.x - box.w), wipe.right, w),
    bottom: inset(Math.max(0, 1 - box.y - box.h), wipe.bottom, h),
    left: inset(Math.max(0, box.x), wipe.left, w),
  });
  const inside = (b: ReturnType<typeof edges>, X: string, Y: string) => `gte(${X},W*${b.left})*lt(${X},W*(1-${b.right}))*gte(${Y},H*${b.top})*lt(${Y},H*(1-${b.bottom}))`;
  const shifted = e.reveal.x !== '0' || e.reveal.y !== '0';
  const X = shifted ? `(X-W*${n(box.w / k)}*(${e.reveal.x}))` : 'X';
  const Y = shifted ? `(Y-H*${n(box.h / k)}*(${e.reveal.y}))` : 'Y';
  const mask = inside(edges(e.wipe), 'X', 'Y');
  // The picture moved out of its box leaves it empty, with nothing smeared in from the frame's edge.
  const source = shifted ? `*${inside(edges({ top: '0', right: '0', bottom: '0', left: '0' }), X, Y)}` : '';
  return `geq=lum='lum(${X},${Y})':cb='cb(${X},${Y})':cr='cr(${X},${Y})':a='alpha(${X},${Y})*${mask}${source}':enable='${enable}'`;
}

/** How a picture's frames are read for the export: from timeline time `start`, `framesPerSecond` of them to a timeline second, `readFps` to a second of the reading's own clock. */
export interface MotionReading {
  start: number;
  end: number;
  framesPerSecond: number;
  readFps: number;
}

const round2 = (v: number) => Math.round(v * 100) / 100;

/**
 * The encoder's Gaussian is recursive: with three passes it spreads an edge over 0.925 of the sigma it
 * is given (measured from 2 to 28 pixels, where a sharp edge falls from 84 % to 16 %), so it is given
 * that much more to match the page engine's blur.
 */
const RECURSIVE_SPREAD = 0.925;

/**
 * The encoder filters that blur a frame-sized picture with alpha as its entrance or exit does: each
 * frame gets the standard deviation of its timeline time (`content` is the fitted picture's size in
 * pixels), sent to the blur only when it changes, and the blur runs only on the frames it softens.
 * The picture is blurred premultiplied, on a transparent margin around the frame, as the page engine
 * blurs an element into the transparency around it. Empty when the motion never blurs.
 */
export function motionBlurFilters(motion: PictureMotion, reading: MotionReading, content: { width: number; height: number }, frame: { W: number; H: number }, name: string): string {
  const { flags, window } = motion;
  const { start, end, framesPerSecond, readFps } = reading;
  const frameAt = (t: number) => (t - start) * framesPerSecond;
  const last = Math.max(0, Math.ceil(frameAt(end)) - 1);
  const spans: [number, number][] = [];
  if (flags.blurIn === true && window.fadeIn > 0) spans.push([frameAt(window.start), frameAt(window.start + window.fadeIn)]);
  if (flags.blurOut === true && window.fadeOut > 0) spans.push([frameAt(window.end - window.fadeOut), frameAt(window.end)]);
  const sigmas = new Map<number, number>();
  for (const [from, to] of spans) {
    for (let k = Math.max(0, Math.floor(from)); k <= Math.min(last, Math.ceil(to)); k += 1) {
      const sigma = round2(blurSigma(blurStrengthAt(flags, window, start + k / framesPerSecond), content) / RECURSIVE_SPREAD);
      if (sigma > 0) sigmas.set(k, sigma);
    }
  }
  const frames = [...sigmas.keys()].sort((a, b) => a - b);
  if (frames.length === 0) return '';
  const runs: [number, number][] = [];
  for (const k of frames) {
    const run = runs[runs.length - 1];
    if (run && k === run[1] + 1) run[1] = k;
    else runs.push([k, k]);
  }
  const enable = runs.map(([a, b]) => `between(n,${a},${b})`).join('+');
  const commands: string[] = [];
  frames.forEach((k, i) => {
    const sigma = sigmas.get(k)!;
    if (i > 0 && sigma !== sigmas.get(frames[i - 1]!)) {
      const time = (Math.round(((k - 0.5) / readFps) * 1e4) / 1e4).toFixed(4);
      commands.push(`${time} gblur@${name} sigma ${sigma},gblur@${name} sigmaV ${sigma}`);
    }
  });
  const first = sigmas.get(frames[0]!)!;
  const margin = Math.ceil(3 * Math.max(...sigmas.values())) + 2;
  return [
    'format=yuva444p',
    `pad=${frame.W + 2 * margin}:${frame.H + 2 * margin}:${margin}:${margin}:color=black@0`,
    `premultiply=inplace=1:enable='${enable}'`,
    ...(commands.length > 0 ? [`sendcmd=c='${commands.join(';')}'`] : []),
    `gblur@${name}=sigma=${first}:sigmaV=${first}:steps=3:enable='${enable}'`,
    `unpremultiply=inplace=1:enable='${enable}'`,
    `crop=${frame.W}:${frame.H}:${margin}:${margin}`,
    'format=yuva420p',
  ].join(',');
}

/** Whether frame n of a clip read from `start` at `fps` frames a second lies inside an edge. */
export function edgeFramesEnable(motion: PictureMotion, start: number, framesPerSecond: number): string {
  const { window } = motion;
  const frame = (t: number) => Math.round((t - start) * framesPerSecond);
  const parts: string[] = [];
  if (window.fadeIn > 0) parts.push(`lte(n,${frame(window.start + window.fadeIn) + 1})`);
  if (window.fadeOut > 0) parts.push(`gte(n,${Math.max(0, frame(window.end - window.fadeOut) - 1)})`);
  return parts.length > 0 ? parts.join('+') : '0';
}
