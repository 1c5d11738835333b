// The entrance, exit and loop of a text or picture clip as the interface handles them: the choice of
// one part (kind, direction, unit, ease), its default length and ease, and the project operations
// that write a choice into the clip's flags and fade record. A text clip keeps its flags in `text`
// and its fade keys at the top level; a picture clip keeps them in `animation` and `fadeEffects`.

import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from './clips';
import type { Ease } from './clipLook';
import { normalizeAnimationFlags, normalizePictureAnimation, sameAnimationFlags, type AnimationFlags } from './animationFlags';
import { normalizeTextStyle } from './textStyle';
import { isFiniteNumber, isPlainObject, type JsonRecord } from './values';

export const ANIMATION_KINDS = ['fade', 'slide', 'slideReveal', 'wipe', 'pop', 'typewriter', 'stagger', 'blur', 'zoom'] as const;
export type AnimationKind = (typeof ANIMATION_KINDS)[number];
export type AnimationPart = 'in' | 'out';
export type Direction = 'up' | 'down' | 'left' | 'right';
export type AnimateBy = 'character' | 'word' | 'line';
export type Loop = 'breathe' | 'float';

export const DIRECTIONS: readonly Direction[] = ['up', 'down', 'left', 'right'];
export const PICTURE_KINDS: readonly AnimationKind[] = ANIMATION_KINDS.filter((k) => k !== 'typewriter' && k !== 'stagger');

export interface AnimationChoice {
  kind: AnimationKind;
  direction?: Direction;
  animateBy?: AnimateBy;
  ease?: Ease;
}

const OPPOSITE: Record<Direction, Direction> = { up: 'down', down: 'up', left: 'right', right: 'left' };
const suffix = (part: AnimationPart) => (part === 'in' ? 'In' : 'Out');
const isDirection = (v: unknown): v is Direction => DIRECTIONS.includes(v as Direction);

/** The flag key stem of each kind that has one; fade is the absence of every other key. */
const KIND_KEYS: Partial<Record<AnimationKind, string>> = {
  slide: 'slide',
  slideReveal: 'slideReveal',
  wipe: 'wipe',
  pop: 'pop',
  typewriter: 'typewriter',
  stagger: 'stagger',
  blur: 'blur',
  zoom: 'zoom',
};
const DIRECTED = new Set<AnimationKind>(['slide', 'slideReveal', 'wipe']);

/** The choice a part's stored flags describe; the first present kind wins. */
export function choiceFromFlags(flags: AnimationFlags, part: AnimationPart): AnimationChoice {
  const s = suffix(part);
  const unit = flags[`animateBy${s}`] as AnimateBy | undefined;
  for (const kind of ['slideReveal', 'slide', 'wipe'] as const) {
    const direction = flags[`${KIND_KEYS[kind]}${s}`];
    if (!isDirection(direction)) continue;
    const choice: AnimationChoice = { kind, direction };
    if (kind !== 'wipe' ? unit : unit === 'line') choice.animateBy = unit;
    return choice;
  }
  for (const kind of ['pop', 'typewriter', 'stagger', 'blur', 'zoom'] as const) {
    if (flags[`${kind}${s}`] !== true) continue;
    const choice: AnimationChoice = { kind };
    if (kind === 'pop' && unit) choice.animateBy = unit;
    if ((kind === 'typewriter' || kind === 'blur') && (unit === 'word' || unit === 'line')) choice.animateBy = unit;
    return choice;
  }
  return unit ? { kind: 'fade', animateBy: unit } : { kind: 'fade' };
}

/** A patch of every kind key of a part: the chosen one set, the others cleared (undefined). */
export function flagsFromChoice(part: AnimationPart, choice?: AnimationChoice): Record<string, unknown> {
  const s = suffix(part);
  const patch: Record<string, unknown> = { [`animateBy${s}`]: undefined };
  for (const stem of Object.values(KIND_KEYS)) patch[`${stem}${s}`] = undefined;
  if (!choice) return patch;
  const { kind, animateBy } = choice;
  const stem = KIND_KEYS[kind];
  if (stem) patch[`${stem}${s}`] = DIRECTED.has(kind) ? (isDirection(choice.direction) ? choice.direction : defaultInDirection(kind)) : true;
  if (kind === 'fade' || kind === 'slide' || kind === 'pop' || kind === 'slideReveal') patch[`animateBy${s}`] = animateBy;
  else if ((kind === 'typewriter' || kind === 'blur') && (animateBy === 'word' || animateBy === 'line')) patch[`animateBy${s}`] = animateBy;
  else if (kind === 'wipe' && animateBy === 'line') patch[`animateBy${s}`] = 'line';
  return patch;
}

/** The unit a part really runs in. */
export function effectiveAnimateBy(flags: AnimationFlags, part: AnimationPart): AnimateBy | undefined {
  const choice = choiceFromFlags(flags, part);
  if (choice.kind === 'wipe') return choice.animateBy === 'line' ? 'line' : undefined;
  if (choice.kind === 'typewriter' || choice.kind === 'stagger' || choice.kind === 'zoom') return undefined;
  if (choice.kind === 'blur' && choice.animateBy === 'character') return undefined;
  return choice.animateBy;
}

const GRAPHEME_CACHE = 256;
const graphemeCounts = new Map<string, number>();

function graphemeCount(content: string): number {
  const known = graphemeCounts.get(content);
  if (known !== undefined) return known;
  const count = [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(content)].length;
  if (graphemeCounts.size >= GRAPHEME_CACHE) graphemeCounts.delete(graphemeCounts.keys().next().value!);
  graphemeCounts.set(content, count);
  return count;
}

/** 0.5 s, or for a typewriter 0.05 s per character within 0.5–2 s, on a 0.05 s step. */
export function defaultAnimationSeconds(kind: AnimationKind, content: string): number {
  if (kind !== 'typewriter') return 0.5;
  const seconds = Math.min(2, Math.max(0.5, graphemeCount(content) * 0.05));
  return Math.round(Math.round(seconds / 0.05) * 0.05 * 100) / 100;
}

export const recommendedEase = (kind: AnimationKind, part: AnimationPart): Ease =>
  kind === 'fade' || kind === 'typewriter' ? 'linear' : part === 'in' ? 'easeOut' : 'easeIn';

/** The choice played backwards: the opposite direction, easeIn and easeOut swapped. */
export function reverseChoice(choice: AnimationChoice): AnimationChoice {
  const out: AnimationChoice = { ...choice };
  if (choice.direction) out.direction = OPPOSITE[choice.direction];
  if (choice.ease === 'easeIn') out.ease = 'easeOut';
  else if (choice.ease === 'easeOut') out.ease = 'easeIn';
  return out;
}

export const defaultInDirection = (kind: AnimationKind): Direction | undefined =>
  kind === 'slide' || kind === 'slideReveal' ? 'up' : kind === 'wipe' ? 'right' : undefined;

export function defaultOutDirection(kind: AnimationKind, entrance?: AnimationChoice): Direction | undefined {
  if (entrance?.kind === kind && entrance.direction) return OPPOSITE[entrance.direction];
  const own = defaultInDirection(kind);
  return own ? OPPOSITE[own] : undefined;
}

// ---- the clip's record ----------------------------------------------------------------------

const MAX_FADE = 60;
const fadeSeconds = (v: unknown) => (isFiniteNumber(v) && v > 0 ? Math.round(Math.min(MAX_FADE, v) * 1000) / 1000 : undefined);

interface Stored {
  flags: AnimationFlags;
  fades: JsonRecord;
}

const isText = (clip: ProjectClip) => isTextClip(clip);

function storedOf(clip: ProjectClip): Stored {
  if (isText(clip)) return { flags: normalizeAnimationFlags(clip.text), fades: clip as JsonRecord };
  return { flags: normalizeAnimationFlags(clip.animation), fades: isPlainObject(clip.fadeEffects) ? clip.fadeEffects : {} };
}

const partSeconds = (fades: JsonRecord, part: AnimationPart) => fadeSeconds(fades[`fade${suffix(part)}Sec`]) ?? 0;
const partEase = (fades: JsonRecord, part: AnimationPart): Ease => (fades[`fade${suffix(part)}Ease`] as Ease | undefined) ?? 'linear';

/** The clip with its flags and the fade keys of both parts replaced. */
function writeStored(clip: ProjectClip, flags: AnimationFlags, fades: Record<string, unknown>): ProjectClip {
  const next: ProjectClip = { ...clip };
  const fadeRecord: JsonRecord = isText(clip) ? next : { ...(isPlainObject(clip.fadeEffects) ? clip.fadeEffects : {}) };
  for (const [key, value] of Object.entries(fades)) {
    if (value === undefined) delete fadeRecord[key];
    else fadeRecord[key] = value;
  }
  if (isText(clip)) {
    const text: JsonRecord = { ...(clip.text as JsonRecord) };
    for (const key of Object.keys(normalizeAnimationFlags(text))) delete text[key];
    next.text = normalizeTextStyle({ ...text, ...flags }) ?? clip.text;
    return next;
  }
  const animation = normalizePictureAnimation(flags);
  if (animation) next.animation = animation;
  else delete next.animation;
  if (fadeRecord.fadeInSec === undefined && fadeRecord.fadeOutSec === undefined) delete next.fadeEffects;
  else next.fadeEffects = fadeRecord;
  return next;
}

const applyPatch = (flags: AnimationFlags, patch: Record<string, unknown>): AnimationFlags => {
  const out: JsonRecord = { ...flags };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete out[key];
    else out[key] = value;
  }
  return normalizeAnimationFlags(out);
};

const easeKeyValue = (ease: Ease) => (ease === 'linear' ? undefined : ease);

/** When the exit mirrors the entrance, the exit rewritten as the entrance played backwards. */
export function materializeMirroredExit<C extends ProjectClip>(clip: C): C {
  const { flags, fades } = storedOf(clip);
  if (flags.outMatchesIn !== true) return clip;
  const inSeconds = partSeconds(fades, 'in');
  if (inSeconds <= 0) {
    const rest = applyPatch(flags, { ...flagsFromChoice('out'), outMatchesIn: undefined });
    return writeStored(clip, rest, { fadeOutSec: undefined, fadeOutEase: undefined }) as C;
  }
  const entrance = { ...choiceFromFlags(flags, 'in'), ease: partEase(fades, 'in') };
  const exit = reverseChoice(entrance);
  const next = applyPatch(flags, flagsFromChoice('out', exit));
  const written = writeStored(clip, next, { fadeOutSec: inSeconds, fadeOutEase: easeKeyValue(exit.ease ?? 'linear') });
  const before = storedOf(clip);
  const after = storedOf(written);
  const unchanged =
    sameAnimationFlags(before.flags, after.flags) && partSeconds(before.fades, 'out') === inSeconds && partEase(before.fades, 'out') === (exit.ease ?? 'linear');
  return unchanged ? clip : (written as C);
}

function editClip(lifted: readonly LiftedClip[], clipId: string, edit: (clip: LiftedClip) => LiftedClip): LiftedClip[] {
  const index = lifted.findIndex((c) => c.id === clipId);
  if (index < 0 || isEffectClip(lifted[index]!)) return lifted as LiftedClip[];
  const clip = lifted[index]!;
  const next = edit(clip);
  const a = storedOf(clip);
  const b = storedOf(next);
  const same =
    sameAnimationFlags(a.flags, b.flags) &&
    (['in', 'out'] as const).every((part) => partSeconds(a.fades, part) === partSeconds(b.fades, part) && partEase(a.fades, part) === partEase(b.fades, part));
  if (same) return lifted as LiftedClip[];
  const out = [...lifted];
  out[index] = next;
  return out;
}

/** Sets or (with 0 seconds) removes one part's animation; the list is unchanged when nothing changes. */
export function setTextAnimation(lifted: readonly LiftedClip[], clipId: string, part: AnimationPart, seconds: number, choice?: AnimationChoice): LiftedClip[] {
  if (!Number.isFinite(seconds)) return lifted as LiftedClip[];
  return editClip(lifted, clipId, (clip) => {
    const { flags, fades } = storedOf(clip);
    const s = suffix(part);
    const hadIn = partSeconds(fades, 'in') > 0;
    const hadOut = partSeconds(fades, 'out') > 0;
    if (seconds <= 0) {
      const next = applyPatch(flags, flagsFromChoice(part));
      return materializeMirroredExit(writeStored(clip, next, { [`fade${s}Sec`]: undefined, [`fade${s}Ease`]: undefined }) as LiftedClip);
    }
    const wanted = choice ?? { kind: 'fade' as const };
    const current = choiceFromFlags(flags, part);
    const active = partSeconds(fades, part) > 0;
    const ease = wanted.ease ?? (active && current.kind === wanted.kind ? partEase(fades, part) : recommendedEase(wanted.kind, part));
    let next = applyPatch(flags, flagsFromChoice(part, wanted));
    if (part === 'out') next = applyPatch(next, { outMatchesIn: undefined });
    else if (!hadIn && !hadOut) next = applyPatch(next, { outMatchesIn: true });
    const written = writeStored(clip, next, { [`fade${s}Sec`]: fadeSeconds(seconds), [`fade${s}Ease`]: easeKeyValue(ease) }) as LiftedClip;
    return materializeMirroredExit(written);
  });
}

/** Sets or clears the loop; any other value leaves the list unchanged. */
export function setTextLoop(lifted: readonly LiftedClip[], clipId: string, loop: Loop | undefined): LiftedClip[] {
  if (loop !== undefined && loop !== 'breathe' && loop !== 'float') return lifted as LiftedClip[];
  return editClip(lifted, clipId, (clip) => {
    const { flags, fades } = storedOf(clip);
    return writeStored(clip, applyPatch(flags, { loop }), pickFades(fades)) as LiftedClip;
  });
}

export function setTextOutMatchesIn(lifted: readonly LiftedClip[], clipId: string, on: boolean): LiftedClip[] {
  return editClip(lifted, clipId, (clip) => {
    const { flags, fades } = storedOf(clip);
    return materializeMirroredExit(writeStored(clip, applyPatch(flags, { outMatchesIn: on ? true : undefined }), pickFades(fades)) as LiftedClip);
  });
}

const pickFades = (fades: JsonRecord) => ({ fadeInSec: fades.fadeInSec, fadeOutSec: fades.fadeOutSec, fadeInEase: fades.fadeInEase, fadeOutEase: fades.fadeOutEase });
