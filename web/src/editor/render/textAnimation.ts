// How a text clip's entrance, exit and loop animations look at one timeline time: a pure function of
// its animation flags, its fade window, its text and the time. The text pictures of an export are
// drawn from this state, frame by frame while it changes.

import { normalizeAnimationFlags, type AnimationFlags } from '../../project/model/animationFlags';
import { easeCubic, timelineLength, type Ease } from '../../project/model/clipLook';
import type { LiftedClip } from '../../project/model/clips';
import { keyframeValueAt, type KeyframeTracks } from '../../project/model/keyframes';
import { LOOK_VALUES } from '../../project/model/lookValues';
import type { TextStyle } from '../../project/model/textStyle';
import type { AnimationFade } from './expressions';

export type { Ease };

/** A clip's window in timeline seconds with its entrance and exit lengths. */
export interface FadeWindow extends AnimationFade {
  /** Where the idle loop's cycle starts; the window's start unless given. */
  loopStart?: number;
}

export interface Insets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface WordAnimation {
  /** Character positions [start, end) of the word. */
  start: number;
  end: number;
  opacity: number;
  offsetY: number;
}

/** The animation values a text is drawn with at one moment. */
export interface TextAnimationState {
  /** Offset of the whole text in percent of the frame. */
  translate: { x: number; y: number };
  scale: number;
  /** Opacity of the whole-text fade. */
  opacity: number;
  blurRadius: number;
  slideReveal: { x: number; y: number };
  wipeInsets: Insets;
  /** Characters drawn by a typewriter; undefined draws all. */
  visibleEnd?: number;
  wordAnimations: WordAnimation[];
}

/** The edge's curve; linear unless the fade names another. */
export const ease = (kind: Ease | undefined, p: number) => easeCubic(kind ?? 'linear', p);

/** The values of a text drawn as it stands: in place, whole and sharp. */
export const neutralTextState = (): TextAnimationState => ({
  translate: { x: 0, y: 0 },
  scale: 1,
  opacity: 1,
  blurRadius: 0,
  slideReveal: { x: 0, y: 0 },
  wipeInsets: { top: 0, right: 0, bottom: 0, left: 0 },
  wordAnimations: [],
});

const DIRECTION: Record<string, { x: number; y: number }> = {
  left: { x: -1, y: 0 },
  right: { x: 1, y: 0 },
  up: { x: 0, y: -1 },
  down: { x: 0, y: 1 },
};

const smooth = (u: number) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

/** The pop's size for its shape value: 0.8 grows to 1.06 and settles at 1. */
export const popScale = (x: number) => (x <= 0.65 ? 0.8 + 0.26 * smooth(x / 0.65) : 1.06 - 0.06 * smooth((x - 0.65) / 0.35));

/** Phase 0..1..0 of the 4-second idle loop. */
const loopPhase = (t: number, from: number) => (1 - Math.cos((2 * Math.PI * Math.max(0, t - from)) / 4)) / 2;

interface Edge {
  active: boolean;
  /** Raw progress 0..1 as the edge plays. */
  raw: number;
  eased: number;
}

function edges(window: FadeWindow, t: number): { inEdge: Edge; outEdge: Edge } {
  const edge = (length: number, raw: number, kind: Ease | undefined): Edge => {
    const p = Math.min(1, Math.max(0, raw));
    return { active: length > 0, raw: p, eased: length > 0 ? ease(kind, p) : 1 };
  };
  const inEdge = edge(window.fadeIn, window.fadeIn > 0 ? (t - window.start) / window.fadeIn : 1, window.inEase);
  const outEdge = edge(window.fadeOut, window.fadeOut > 0 ? (t - window.end + window.fadeOut) / window.fadeOut : 0, window.outEase);
  if (!outEdge.active) outEdge.eased = 0;
  return { inEdge, outEdge };
}

/** The word-like pieces of a text: whitespace runs split by the platform's word segmentation. */
export function textWords(content: string): { start: number; end: number }[] {
  const words: { start: number; end: number }[] = [];
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'word' });
  for (const run of content.matchAll(/\S+/g)) {
    const at = run.index;
    const pieces = [...segmenter.segment(run[0])].filter((segment) => segment.isWordLike);
    if (pieces.length === 0) words.push({ start: at, end: at + run[0].length });
    else for (const piece of pieces) words.push({ start: at + piece.index, end: at + piece.index + piece.segment.length });
  }
  return words;
}

/** End positions of the typewriter's units. */
function typewriterUnits(content: string, unit: unknown): number[] {
  if (unit === 'word') return textWords(content).map((word) => word.end);
  if (unit === 'line') {
    const ends: number[] = [];
    for (let i = 0; i < content.length; i += 1) if (content[i] === '\n') ends.push(i + 1);
    if (!content.endsWith('\n')) ends.push(content.length);
    return ends;
  }
  const ends: number[] = [];
  for (const grapheme of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(content)) {
    ends.push(grapheme.index + grapheme.segment.length);
  }
  return ends;
}

/** How far an entrance or exit blur takes the clip out of focus at `t`: 1 at its softest, 0 sharp. */
export function blurStrengthAt(flags: AnimationFlags, window: FadeWindow, t: number): number {
  const { inEdge, outEdge } = edges(window, t);
  let blur = 0;
  if (flags.blurIn === true && inEdge.active) blur = Math.max(blur, 1 - inEdge.eased);
  if (flags.blurOut === true && outEdge.active) blur = Math.max(blur, outEdge.eased);
  return blur;
}

/** The text's animation values at timeline time `t`. */
export function textAnimationAt(flags: AnimationFlags, window: FadeWindow, content: string, fontSize: number, t: number): TextAnimationState {
  const { inEdge, outEdge } = edges(window, t);
  const eIn = inEdge.eased;
  const eOut = outEdge.eased;
  const state = neutralTextState();

  const phase = flags.loop ? loopPhase(t, window.loopStart ?? window.start) : 0;
  if (flags.loop === 'breathe') state.scale *= 1 + 0.025 * phase;
  if (flags.loop === 'float') state.translate.y -= 0.6 * phase;

  const slideIn = DIRECTION[flags.slideIn as string];
  const slideOut = DIRECTION[flags.slideOut as string];
  if (slideIn && inEdge.active) {
    state.translate.x += slideIn.x * 6 * (eIn - 1);
    state.translate.y += slideIn.y * 6 * (eIn - 1);
  }
  if (slideOut && outEdge.active) {
    state.translate.x += slideOut.x * 6 * eOut;
    state.translate.y += slideOut.y * 6 * eOut;
  }

  const reveal = (direction: unknown, amount: number, incoming: boolean) => {
    if (typeof direction !== 'string' || !(direction in DIRECTION)) return;
    const sign = direction === 'up' || direction === 'left' ? (incoming ? 1 : -1) : incoming ? -1 : 1;
    if (direction === 'up' || direction === 'down') state.slideReveal.y += sign * amount;
    else state.slideReveal.x += sign * amount;
  };
  if (inEdge.active) reveal(flags.slideRevealIn, 1 - eIn, true);
  if (outEdge.active) reveal(flags.slideRevealOut, eOut, false);

  state.blurRadius = fontSize * 0.12 * blurStrengthAt(flags, window, t);

  if (flags.popIn === true && inEdge.active) state.scale *= popScale(eIn);
  if (flags.popOut === true && outEdge.active) state.scale *= popScale(1 - eOut);
  if (flags.zoomIn === true && inEdge.active) state.scale *= 0.92 + 0.08 * eIn;
  if (flags.zoomOut === true && outEdge.active) state.scale *= 1 + 0.08 * eOut;

  const wipe = (direction: unknown, amount: number, incoming: boolean) => {
    const side: Record<string, keyof Insets> = incoming
      ? { left: 'left', right: 'right', up: 'top', down: 'bottom' }
      : { left: 'right', right: 'left', up: 'bottom', down: 'top' };
    const key = side[direction as string];
    if (key) state.wipeInsets[key] = Math.max(state.wipeInsets[key], amount);
  };
  if (inEdge.active) wipe(flags.wipeIn, 1 - eIn, true);
  if (outEdge.active) wipe(flags.wipeOut, eOut, false);

  if ((flags.staggerIn === true && inEdge.active) || (flags.staggerOut === true && outEdge.active)) {
    const words = textWords(content);
    const n = words.length;
    state.wordAnimations = words.map((word, i) => {
      const delay = n > 1 ? (i * 0.5) / (n - 1) : 0;
      const span = n > 1 ? 0.5 : 1;
      let opacity = 1;
      let offsetY = 0;
      if (flags.staggerIn === true && inEdge.active) {
        const m = ease(window.inEase, (inEdge.raw - delay) / span);
        opacity *= m;
        offsetY += (1 - m) * 0.35 * fontSize;
      }
      if (flags.staggerOut === true && outEdge.active) {
        const m = ease(window.outEase, (outEdge.raw - delay) / span);
        opacity *= 1 - m;
        offsetY -= m * 0.35 * fontSize;
      }
      return { ...word, opacity, offsetY };
    });
  }

  const typeIn = flags.typewriterIn === true && inEdge.active;
  const typeOut = flags.typewriterOut === true && outEdge.active;
  if (typeIn || typeOut) {
    let end = content.length;
    const cut = (unit: unknown, count: (units: number) => number) => {
      const units = typewriterUnits(content, unit);
      const c = count(units.length);
      const at = c <= 0 ? 0 : c >= units.length ? content.length : units[c - 1]!;
      end = Math.min(end, at);
    };
    if (typeIn) cut(flags.animateByIn, (count) => Math.floor(eIn * count + 1e-9));
    if (typeOut) cut(flags.animateByOut, (count) => Math.ceil((1 - eOut) * count - 1e-9));
    state.visibleEnd = end;
  }

  // Typewriters, wipes, staggers and reveals show the text themselves: that edge does not fade.
  const showsItself = (side: 'In' | 'Out') =>
    flags[`typewriter${side}`] === true || flags[`stagger${side}`] === true || flags[`wipe${side}`] !== undefined || flags[`slideReveal${side}`] !== undefined;
  if (inEdge.active && !showsItself('In')) state.opacity *= eIn;
  if (outEdge.active && !showsItself('Out')) state.opacity *= 1 - eOut;
  return state;
}

/** Whether the text looks the same all through its window (one picture serves it). */
export function isStillText(flags: AnimationFlags, window: FadeWindow): boolean {
  const animated = Object.keys(flags).some((key) => key !== 'outMatchesIn' && key !== 'animateByIn' && key !== 'animateByOut');
  if (flags.loop) return false;
  return !animated || (window.fadeIn <= 0 && window.fadeOut <= 0);
}

/** The timeline window of a text clip with its entrance and exit. */
export function textFadeWindow(clip: LiftedClip): FadeWindow {
  const start = clip.connectStartSec;
  const end = start + timelineLength(clip);
  const length = end - start;
  const number = (value: unknown) => (typeof value === 'number' && value > 0 ? Math.min(value, length) : 0);
  return {
    start,
    end,
    fadeIn: number(clip.fadeInSec),
    fadeOut: number(clip.fadeOutSec),
    ...(clip.fadeInEase ? { inEase: clip.fadeInEase as Ease } : {}),
    ...(clip.fadeOutEase ? { outEase: clip.fadeOutEase as Ease } : {}),
  };
}

// ---- keyframed texts -------------------------------------------------------------------------

/** The style field each keyframe track of a text clip sets. */
const TEXT_TRACK_FIELDS: Readonly<Record<string, string>> = {
  x: 'x',
  y: 'y',
  ...Object.fromEntries(Object.entries(LOOK_VALUES).flatMap(([name, spec]) => (spec.record === 'text' ? [[name, spec.key]] : []))),
};

const textTracks = (clip: LiftedClip) => (clip.keyframes ?? {}) as KeyframeTracks;

/** The clip's source second at timeline time `t`, where its keys lie. */
const textSourceAt = (clip: LiftedClip, t: number) => clip.in + (t - clip.connectStartSec);

/** Whether a text clip's keys change how it is drawn over its span. */
export const hasTextKeys = (clip: LiftedClip) => Object.entries(textTracks(clip)).some(([name, keys]) => (name in TEXT_TRACK_FIELDS || name === 'opacity') && keys.length > 0);

/** A text clip's style at timeline time `t`: its keyframed settings read there. */
export function textClipStyleAt(clip: LiftedClip, t: number): TextStyle {
  const style = clip.text as TextStyle;
  const tracks = textTracks(clip);
  const keyed = Object.entries(TEXT_TRACK_FIELDS).filter(([name]) => (tracks[name]?.length ?? 0) > 0);
  if (keyed.length === 0) return style;
  const at = textSourceAt(clip, t);
  const record = style as unknown as Record<string, unknown>;
  return { ...style, ...Object.fromEntries(keyed.map(([name, field]) => [field, keyframeValueAt(name, tracks[name], at, Number(record[field] ?? 0))])) } as TextStyle;
}

/** A text clip's animation values at timeline time `t`, its own (keyframed) opacity taken in. */
export function textClipStateAt(clip: LiftedClip, t: number): TextAnimationState {
  const style = textClipStyleAt(clip, t);
  const state = textAnimationAt(normalizeAnimationFlags(style), textFadeWindow(clip), style.content, style.fontSize, t);
  const opacity = keyframeValueAt('opacity', textTracks(clip).opacity, textSourceAt(clip, t), typeof clip.opacity === 'number' ? clip.opacity : 100);
  return opacity >= 100 ? state : { ...state, opacity: (state.opacity * Math.max(0, opacity)) / 100 };
}
