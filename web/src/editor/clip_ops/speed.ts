// Clip speed and freeze frames: writing the timing fields of one clip, changing its speed or its
// freeze length, putting a freeze frame of the picture at the playhead, and exact frame rates.

import {
  clipSpeedPercent,
  isFreezeFrame,
  keepsPitch,
  normalizeFreezeSec,
  normalizeSpeedPercent,
  sameTiming,
  timingFields,
  type TimingInput,
} from './clipFields';
import { DEFAULT_TRANSFORM, normalizeOpacity, normalizeTransform } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type ProjectClip } from '../../project/model/clips';
import { keyframeValueAt, normalizeKeyframes, transformAt } from '../../project/model/keyframes';
import { snapToFrame } from '../../project/model/timeline';
import { MISSING_CLIP, OUTSIDE_CLIP } from '../../project/model/tracks';
import { isFiniteNumber } from '../../project/model/values';
import { gapAfter } from './gaps';
import { clipIdMaker } from './ids';
import { EDGE_TOLERANCE, clipPiece } from './pieces';

export const ALREADY_FROZEN = 'That is already a freeze frame.';
export const FREEZE_HOLD_SEC = 2;
export const FALLBACK_FRAME_SEC = 1 / 30;

/** Whether a clip can show a speed strip: a media clip that is not a freeze frame. */
export const canShowSpeedBar = (clip: ProjectClip) => !isTextClip(clip) && !isEffectClip(clip) && !isFreezeFrame(clip);

/** Whether the clip's speed strip shows on the timeline: asked for, or unasked while it is sped. */
export const speedBarShown = (clip: ProjectClip) =>
  canShowSpeedBar(clip) && (clip.speedBar === true || (clip.speedBar === undefined && clipSpeedPercent(clip) !== 100));

/** The picture settings a freeze frame takes over from its clip as they are. */
const FREEZE_PICTURE_KEYS = [
  'fit',
  'blurBackground',
  'color',
  'colorGrade',
  'crop',
  'flipH',
  'flipV',
  'linkGroupId',
  'groupLook',
];

/** Writes normalised timing fields; the same list when the clip already plays that way. */
export function setClipSpeedFields(
  clips: readonly ProjectClip[],
  id: string,
  fields: TimingInput,
): readonly ProjectClip[] {
  const index = clips.findIndex((c) => c.id === id);
  if (index < 0) return clips;
  const clip = clips[index];
  const next = timingFields(fields);
  if (sameTiming(clip, next)) return clips;
  const copy: ProjectClip = { ...clip };
  delete copy.speed;
  delete copy.keepPitch;
  delete copy.freezeSec;
  const result = [...clips];
  result[index] = { ...copy, ...next };
  return result;
}

export function setClipSpeed(
  clips: readonly ProjectClip[],
  id: string,
  percent: number,
  keepPitch?: boolean,
): readonly ProjectClip[] {
  const clip = clips.find((c) => c.id === id);
  if (!clip || isFreezeFrame(clip)) return clips;
  return setClipSpeedFields(clips, id, {
    speed: normalizeSpeedPercent(percent),
    keepPitch: keepPitch ?? keepsPitch(clip),
  });
}

export function setFreezeLength(
  clips: readonly ProjectClip[],
  id: string,
  seconds: number,
): readonly ProjectClip[] {
  const clip = clips.find((c) => c.id === id);
  const freezeSec = normalizeFreezeSec(seconds);
  if (!clip || !isFreezeFrame(clip) || freezeSec === undefined) return clips;
  return setClipSpeedFields(clips, id, { freezeSec });
}

export interface FreezeOptions {
  frameRate?: number;
  holdSec?: number;
  reservedIds?: Iterable<string>;
}

/** The still clip of one source frame, with the clip's picture as it stands at that frame. */
function freezeClip(clip: ProjectClip, id: string, frame: number, end: number, hold: number) {
  const keyframes = normalizeKeyframes(clip.keyframes);
  const base = normalizeTransform(clip.transform) ?? DEFAULT_TRANSFORM;
  const freeze: ProjectClip = {
    id,
    sourceId: clip.sourceId,
    in: frame,
    out: end,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    windowFinal: true,
    audioEnabled: false,
  };
  if (clip.videoEnabled === false) freeze.videoEnabled = false;
  const transform = normalizeTransform(transformAt(keyframes, frame, base));
  if (transform) freeze.transform = transform;
  const opacity = normalizeOpacity(
    keyframeValueAt('opacity', keyframes?.opacity, frame, normalizeOpacity(clip.opacity) ?? 100),
  );
  if (opacity !== undefined) freeze.opacity = opacity;
  for (const key of FREEZE_PICTURE_KEYS) if (clip[key] !== undefined) freeze[key] = clip[key];
  freeze.freezeSec = hold;
  return freeze;
}

/** Holds the frame under the playhead: a freeze clip before the clip, or between its two halves. */
export function insertFreezeFrame(
  clips: readonly ProjectClip[],
  id: string,
  t: number,
  options: FreezeOptions = {},
): { clips: ProjectClip[]; freezeId: string | null; secondId?: string; reason?: string } {
  const refuse = (reason: string) => ({ clips: [...clips], freezeId: null, reason });
  const index = clips.findIndex((c) => c.id === id);
  if (index < 0) return refuse(MISSING_CLIP);
  const clip = clips[index];
  if (isFreezeFrame(clip)) return refuse(ALREADY_FROZEN);
  if (!Number.isFinite(t) || t < clip.in - EDGE_TOLERANCE || t >= clip.out)
    return refuse(OUTSIDE_CLIP);
  const rate = options.frameRate;
  const frameSec = isFiniteNumber(rate) && rate > 0 ? 1 / rate : FALLBACK_FRAME_SEC;
  let frame = Math.max(clip.in, snapToFrame(t, 1 / frameSec, 'down'));
  if (frame + frameSec > clip.out) frame = Math.max(clip.in, clip.out - frameSec);
  const hold = normalizeFreezeSec(options.holdSec) ?? FREEZE_HOLD_SEC;
  const make = clipIdMaker([...clips.map((c) => c.id), ...(options.reservedIds ?? [])]);
  const freeze = freezeClip(clip, make(), frame, Math.min(clip.out, frame + frameSec), hold);
  const result = [...clips];
  if (Math.abs(frame - clip.in) <= EDGE_TOLERANCE) {
    result.splice(index, 0, freeze);
    return { clips: result, freezeId: freeze.id };
  }
  const secondId = make();
  result.splice(
    index,
    1,
    clipPiece(clip, clip.in, frame, clip.id, 0),
    freeze,
    clipPiece(clip, frame, clip.out, secondId, gapAfter(clip)),
  );
  return { clips: result, freezeId: freeze.id, secondId };
}

/** A frame rate as an exact fraction: n·1000/1001 rates as such, others by least denominator. */
export function frameRateFraction(rate: number): { num: number; den: number } | undefined {
  if (!isFiniteNumber(rate) || rate <= 0) return undefined;
  const n = Math.round(rate * 1.001);
  if (Math.abs(n / 1.001 - rate) <= 0.005 && Math.abs(rate - Math.round(rate)) > 0.005)
    return { num: n * 1000, den: 1001 };
  for (let d = 1; d <= 1001; d += 1) {
    const num = Math.round(rate * d);
    if (Math.abs(num / d - rate) <= 0.000001 * rate) return { num, den: d };
  }
  return { num: Math.max(1, Math.round(rate * 1000)), den: 1000 };
}
