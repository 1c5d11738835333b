// How the storyline piece at the playhead looks and sounds at one moment, from the same fades,
// keyframes and colour model the export's clip filters use: the picture's fade with its opacity
// (a fade to black, as the storyline has nothing behind it), the colour matrix, the flips, and the
// sound's base level with the level its fades bring it to.

import { COLOR_KEYS, normalizeColorCorrection, type ColorCorrection } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { dynamicsOf, dynamicsOn, type Dynamics } from '../../project/model/dynamics';
import { segmentRate, type TimelineSegment } from '../../project/model/timeline';
import { propertyValueAt } from '../clip_ops/appearance';
import { fadeGainAt, fillFactor, frameGeometry } from '../render/clipFilters';
import { colorCorrectionMatrix } from '../render/colorLook';
import { insetClipPath } from '../render/pictureAnimation';
import { segmentFades } from '../render/resolveStoryline';
import type { Insets } from '../render/textAnimation';

/** Channel choice, pan (percent) and equaliser (Hz for the low cut, dB for the rest) at one moment. */
export interface Tone {
  channels: 'both' | 'left' | 'right';
  pan: number;
  lowCut: number;
  bass: number;
  mid: number;
  treble: number;
}

export const TONE_BANDS = ['lowCut', 'bass', 'mid', 'treble'] as const;

export interface PieceSound {
  /** The clip that plays, for the inspector's level meter. */
  clipId?: string;
  muted: boolean;
  tone?: Tone;
  /** Compressor, noise gate and limiter with their values at the moment; absent while all are off. */
  dynamics?: Dynamics;
  /** The clip's own level in percent (0..400) at the source time, before its fades. */
  base: number;
  /** The level it plays at: the base times its sound fades. */
  percent: number;
}

export interface PieceLook {
  /** 0..1: the picture fade times the opacity. */
  fade: number;
  /** The 4 x 5 colour matrix, or null for a neutral grade. */
  colour: number[] | null;
  flipH: boolean;
  flipV: boolean;
  sound: PieceSound;
}

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, Number.isFinite(v) ? v : high));

/** A clip's own level in percent at source time s. */
export const levelAt = (clip: ProjectClip, s: number) => clamp(propertyValueAt(clip, 'volume', s), 0, 400);

/** A clip's tone at source time s, with its keyframed values. */
export function toneAt(clip: ProjectClip, s: number): Tone {
  const settings = (clip.audioSettings ?? {}) as Record<string, unknown>;
  const channels = settings.channels === 'left' || settings.channels === 'right' ? settings.channels : 'both';
  const value = (name: 'pan' | (typeof TONE_BANDS)[number]) => propertyValueAt(clip, name, s);
  return { channels, pan: clamp(value('pan'), -100, 100), lowCut: value('lowCut'), bass: value('bass'), mid: value('mid'), treble: value('treble') };
}

const DYNAMICS_VALUES = ['compressorThreshold', 'compressorRatio', 'compressorMakeup', 'noiseThreshold', 'limiterCeiling'] as const;

/** A clip's dynamics at source time s, with their keyframed values; undefined while all are off. */
export function dynamicsAt(clip: ProjectClip, s: number): Dynamics | undefined {
  const settings = (clip.audioSettings ?? {}) as Record<string, unknown>;
  const dynamics = dynamicsOf({ ...settings, ...Object.fromEntries(DYNAMICS_VALUES.map((name) => [name, propertyValueAt(clip, name, s)])) });
  return dynamicsOn(dynamics) ? dynamics : undefined;
}

/** Input channel to output channel gains [L→L, R→L, L→R, R→R], as the export's pan expression. */
export function routingGains(tone: Tone): [number, number, number, number] {
  const p = tone.pan / 100;
  const gL = 1 - Math.max(0, p);
  const gR = 1 + Math.min(0, p);
  if (tone.channels === 'left') return [gL, 0, gR, 0];
  if (tone.channels === 'right') return [0, gL, 0, gR];
  return [gL, 0, 0, gR];
}

/** Whether a clip's sound is switched off, by its track switch or its own mute. */
export const soundOff = (clip: ProjectClip) => clip.audioEnabled === false || (clip.audioSettings as Record<string, unknown> | undefined)?.muted === true;

/** A clip's picture at source time s under a fade factor: opacity, grade and flips. */
export function pictureLookAt(clip: ProjectClip, s: number, fadeGain: number): Omit<PieceLook, 'sound'> {
  const opacity = clamp(propertyValueAt(clip, 'opacity', s), 0, 100);
  const grade: ColorCorrection = Object.fromEntries(COLOR_KEYS.map((key) => [key, propertyValueAt(clip, key, s)]));
  return {
    fade: fadeGain * (opacity / 100),
    colour: normalizeColorCorrection(grade) ? colorCorrectionMatrix(grade) : null,
    flipH: clip.flipH === true,
    flipV: clip.flipV === true,
  };
}

/** A sound at `gain` times its level (a group's volume and fades), after its own dynamics as the export mixes it. */
export const withGain = (sound: PieceSound, gain: number): PieceSound => (gain === 1 ? sound : { ...sound, percent: sound.percent * gain });

/** The look of `segment` at timeline time `t`, its sound at `gain` times its level. */
export function pieceLookAt(segment: TimelineSegment, t: number, gain = 1): PieceLook {
  const local = Math.max(0, t - segment.timelineIn);
  const s = segment.sourceIn + local * segmentRate(segment);
  const clip = segment.look as ProjectClip;
  const { fades, soundFades } = segmentFades(segment);
  const base = levelAt(clip, s);
  return {
    ...pictureLookAt(clip, s, fadeGainAt(fades, 'video', local)),
    sound: withGain({ clipId: segment.clipId, muted: soundOff(clip), tone: toneAt(clip, s), dynamics: dynamicsAt(clip, s), base, percent: base * fadeGainAt(soundFades, 'audio', local) }, gain),
  };
}

/** How the element of a cropped picture is clipped and enlarged, in the frame's box. */
export interface CropView {
  /** Fractions of the element hidden from each side. */
  insets: Insets;
  clipPath: string;
  /** Goes between the clip's own transform and its flips. */
  transform: string;
}

const pct = (v: number) => `${Math.round(v * 1e6) / 1e4}%`;

/** A clip's crop at source time s, in percent of the picture's sides, leaving at least 5 % of each. */
export function cropAt(clip: ProjectClip, s: number) {
  const left = clamp(propertyValueAt(clip, 'cropLeft', s), 0, 95);
  const top = clamp(propertyValueAt(clip, 'cropTop', s), 0, 95);
  return { left, top, right: clamp(propertyValueAt(clip, 'cropRight', s), 0, 95 - left), bottom: clamp(propertyValueAt(clip, 'cropBottom', s), 0, 95 - top) };
}

/**
 * The crop of a picture shown contained in a frame-sized element: the export crops the fitted
 * picture (after its flips), scales what is left back up to fit the frame (and enlarges it to fill
 * for a filling clip), so the element is clipped to that region in its own, unflipped, coordinates
 * and then moved and scaled to put it where the export puts it. Null without a crop.
 */
export function cropView(clip: ProjectClip, s: number, source: { width: number; height: number }, frame: { width: number; height: number }): CropView | null {
  const { left, top, right, bottom } = cropAt(clip, s);
  if (left + right + top + bottom <= 0) return null;
  const geometry = frameGeometry(source.width, source.height, frame);
  if (!geometry) return null;
  const cw = geometry.contained.width / geometry.width;
  const ch = geometry.contained.height / geometry.height;
  const [l, r] = clip.flipH === true ? [right, left] : [left, right];
  const [t, b] = clip.flipV === true ? [bottom, top] : [top, bottom];
  const barX = (1 - cw) / 2;
  const barY = (1 - ch) / 2;
  const insets = { top: barY + (ch * t) / 100, right: barX + (cw * r) / 100, bottom: barY + (ch * b) / 100, left: barX + (cw * l) / 100 };
  const rw = (cw * (100 - left - right)) / 100;
  const rh = (ch * (100 - top - bottom)) / 100;
  const cropped = frameGeometry(rw * geometry.width, rh * geometry.height, frame);
  const k = Math.min(1 / rw, 1 / rh) * fillFactor({ fit: clip.fit === 'fill' ? 'fill' : 'fit' }, cropped);
  const dx = ((left - right) / 200) * cw;
  const dy = ((top - bottom) / 200) * ch;
  return { insets, clipPath: insetClipPath(insets), transform: `scale(${Math.round(k * 1e6) / 1e6}) translate(${pct(-dx)}, ${pct(-dy)})` };
}
