// An assistant's effect clips: adding one at a time on the timeline with its settings, and changing
// the settings of one that is there. Settings meant for another kind of effect are refused, so a
// blur sent to a zoom is never dropped in silence.

import { timelineLength, timelineToSource } from '../../project/model/clipLook';
import {
  DEFAULT_COLOR_GRADE,
  DEFAULT_SPOTLIGHT,
  EFFECT_SOURCE_ID,
  isEffectClip,
  newEffectClipLength,
  newOverlayTrack,
  normalizeColorGrade,
  normalizeLiftedClip,
  normalizeSpotlight,
  type EffectKind,
  type LiftedClip,
} from '../../project/model/clips';
import { DEFAULT_BLUR, DEFAULT_ZOOM, normalizeBlur, normalizeZoom } from '../../project/model/effectMoves';
import { liftedStart, newClipIds } from '../../project/model/tracks';
import { canonicalJson } from '../../project/model/values';
import { setClipProperties } from '../clip_ops/appearance';
import type { CommandContext, CommandOutcome } from '../clip_ops/timelineCommands';
import type { TimelineEdit } from './requestShapes';

type Settings = Record<string, number | string | boolean>;

const EFFECT_NAMES: Record<EffectKind, string> = {
  zoomIn: 'Zoom In',
  zoomOut: 'Zoom Out',
  blur: 'Blur',
  spotlight: 'Spotlight',
  colorGrade: 'Color Grading',
  keyframe: 'Keyframe',
};

/** Each settings group and the kinds it belongs to, in the order a mismatch is reported. */
const GROUPS = [
  ['zoom', ['zoomIn', 'zoomOut'], 'zoom settings apply to Zoom In and Zoom Out effects only.'],
  ['blur', ['blur'], 'blur settings apply to Blur effects only.'],
  ['spotlight', ['spotlight'], 'spotlight settings apply to Spotlight effects only.'],
  ['colorGrade', ['colorGrade'], 'colorGrade settings apply to Color Grading effects only.'],
] as const;

/** The sentence for the first settings group the kind does not take, or none. */
export function wrongKindRefusal(kind: string, edit: TimelineEdit): string | null {
  const wrong = GROUPS.find(([group, kinds]) => edit[group] !== undefined && !(kinds as readonly string[]).includes(kind));
  return wrong ? wrong[2] : null;
}

/** The blur numbers as the assistant names them, the blur record's field and the look setting. */
const BLUR_NUMBERS = [
  ['strength', 'strength', 'blur', 'blurStrength'],
  ['x', 'x', 'blurX', 'blurX'],
  ['y', 'y', 'blurY', 'blurY'],
  ['width', 'w', 'blurW', 'blurWidth'],
  ['height', 'h', 'blurH', 'blurHeight'],
] as const;

/** The blur's shape, mode and rounding: what is not a keyframable number. */
function blurForm(blur: Settings) {
  return {
    ...(blur.shape !== undefined ? { shape: blur.shape } : {}),
    ...(blur.mode !== undefined ? { mode: blur.mode === 'mosaic' ? 'mosaic' : undefined } : {}),
    ...(blur.rounding !== undefined ? { rounding: blur.rounding } : {}),
  };
}

/** The stored records of the settings given, laid over the clip's own (or the defaults). */
function records(edit: TimelineEdit, clip: Partial<LiftedClip>, withNumbers: boolean) {
  const zoom = edit.zoom as Settings | undefined;
  const blur = edit.blur as Settings | undefined;
  const spot = edit.spotlight as Settings | undefined;
  const grade = edit.colorGrade as Settings | undefined;
  const out: Record<string, unknown> = {};
  if (zoom) out.zoom = normalizeZoom({ ...DEFAULT_ZOOM, ...(normalizeZoom(clip.zoom) ?? {}), ...zoom });
  if (blur) {
    const numbers = withNumbers ? Object.fromEntries(BLUR_NUMBERS.filter(([ask]) => blur[ask] !== undefined).map(([ask, field]) => [field, blur[ask]])) : {};
    out.blur = normalizeBlur({ ...DEFAULT_BLUR, ...(normalizeBlur(clip.blur) ?? {}), ...numbers, ...blurForm(blur) });
  }
  if (spot) {
    const { width, height, ...rest } = spot;
    const sized = { ...rest, ...(spot.w === undefined && width !== undefined ? { w: width } : {}), ...(spot.h === undefined && height !== undefined ? { h: height } : {}) };
    out.spotlight = normalizeSpotlight({ ...DEFAULT_SPOTLIGHT, ...(normalizeSpotlight(clip.spotlight) ?? {}), ...sized });
  }
  if (grade) out.colorGrade = normalizeColorGrade({ ...DEFAULT_COLOR_GRADE, ...(normalizeColorGrade(clip.colorGrade) ?? {}), ...grade });
  return out;
}

/** Adds an effect clip at a time, above the media there, with the settings given; it becomes the selection. */
export function addEffectOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const kind = edit.kind as EffectKind;
  const wrong = wrongKindRefusal(kind, edit);
  if (wrong !== null) return { refused: { reason: wrong } };
  const { clips, lifted } = ctx.state;
  if (clips.length === 0 && lifted.length === 0) return { refused: { reason: 'Add media to the timeline first: effects apply to it.' } };
  const start = edit.at as number;
  const length = (edit.durationSec as number | undefined) ?? newEffectClipLength(kind, lifted, start);
  const taken = [...clips, ...lifted].map((c) => c.id);
  const [id] = newClipIds(taken, 1);
  const settings = records(edit, {}, true);
  // A length the assistant chose is kept: the zoom no longer follows its amount.
  if (edit.durationSec !== undefined && edit.zoom !== undefined) settings.zoom = normalizeZoom({ ...(settings.zoom as object | undefined ?? DEFAULT_ZOOM), autoDuration: false });
  const raw = { id, sourceId: EFFECT_SOURCE_ID, in: 0, out: length, connectStartSec: start, videoTrack: newOverlayTrack(lifted, start, start + length), effect: kind, ...settings };
  const clip = normalizeLiftedClip(raw, taken.length + 1, new Set(taken));
  if (!clip) return null;
  return { edit: { ...ctx.state, lifted: [...lifted, clip] }, notice: { reason: `Added ${EFFECT_NAMES[kind]}` }, selection: [{ clipId: clip.id, lane: null }] };
}

/** Changes the settings of an effect clip; blur numbers land as keyframes at `at` where they are animated. */
export function setEffectOutcome(edit: TimelineEdit, ctx: CommandContext, slack: number): CommandOutcome {
  const id = edit.clipId as string;
  const clip = ctx.state.lifted.find((c) => c.id === id);
  if (!clip || !isEffectClip(clip)) return { refused: { reason: `${id} is not an effect clip.` } };
  const wrong = wrongKindRefusal(String(clip.effect), edit);
  if (wrong !== null) return { refused: { reason: wrong } };
  const start = liftedStart(clip);
  const end = start + timelineLength(clip);
  const time = edit.at as number | undefined;
  const blur = edit.blur as Settings | undefined;
  const keyed = (name: string) => ((clip.keyframes as Record<string, unknown[]> | undefined)?.[name]?.length ?? 0) > 0;
  for (const [ask, , name, setting] of BLUR_NUMBERS) {
    if (blur?.[ask] === undefined) continue;
    if (time === undefined && keyed(name))
      return { refused: { reason: `${setting} is animated on ${id}. Pass at (a time over the clip) to set its keyframe there, or rewrite them with set_keyframes.` } };
    if (time !== undefined && (time < start - 1e-6 || time > end + 1e-6))
      return { refused: { reason: `at ${time}s is not over ${id}. Pick a time between its start and end from get_timeline.` } };
  }
  let next: LiftedClip = { ...clip, ...records(edit, clip, false) };
  for (const key of ['zoom', 'blur', 'spotlight', 'colorGrade']) if (next[key] === undefined) delete next[key];
  if (blur) {
    const patch = Object.fromEntries(BLUR_NUMBERS.filter(([ask]) => typeof blur[ask] === 'number').map(([ask, , name]) => [name, blur[ask] as number]));
    next = setClipProperties([next], id, patch, time === undefined ? null : timelineToSource(clip, start, time), slack)[0] as LiftedClip;
  }
  if (canonicalJson(next) === canonicalJson(clip)) return null;
  return { edit: { ...ctx.state, lifted: ctx.state.lifted.map((c) => (c.id === id ? next : c)) }, notice: { reason: `Changed ${EFFECT_NAMES[clip.effect as EffectKind]}` } };
}
