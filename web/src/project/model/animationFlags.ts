// The entry, exit and loop flags of text clips and picture clips, normalised into their canonical
// key order. The duration and ease of an entrance or exit live in the clip's fade fields.

import { isPlainObject, type JsonRecord } from './values';

const DIRECTIONS = ['up', 'down', 'left', 'right'];
const UNITS = ['character', 'word', 'line'];
const LOOPS = ['breathe', 'float'];

type Rule = 'unit' | 'loop' | 'direction' | 'true';

const FLAG_KEYS: readonly (readonly [string, Rule])[] = [
  ['animateByIn', 'unit'],
  ['animateByOut', 'unit'],
  ['loop', 'loop'],
  ['slideIn', 'direction'],
  ['slideOut', 'direction'],
  ['slideRevealIn', 'direction'],
  ['slideRevealOut', 'direction'],
  ['popIn', 'true'],
  ['popOut', 'true'],
  ['zoomIn', 'true'],
  ['zoomOut', 'true'],
  ['blurIn', 'true'],
  ['blurOut', 'true'],
  ['typewriterIn', 'true'],
  ['typewriterOut', 'true'],
  ['staggerIn', 'true'],
  ['staggerOut', 'true'],
  ['wipeIn', 'direction'],
  ['wipeOut', 'direction'],
  ['outMatchesIn', 'true'],
];

export const ANIMATION_FLAG_KEYS: readonly string[] = FLAG_KEYS.map(([key]) => key);

const TEXT_ONLY = new Set([
  'animateByIn',
  'animateByOut',
  'typewriterIn',
  'typewriterOut',
  'staggerIn',
  'staggerOut',
]);

function valid(rule: Rule, value: unknown): boolean {
  switch (rule) {
    case 'unit':
      return UNITS.includes(value as string);
    case 'loop':
      return LOOPS.includes(value as string);
    case 'direction':
      return DIRECTIONS.includes(value as string);
    case 'true':
      return value === true;
  }
}

export type AnimationFlags = JsonRecord;

/** The valid flags of a record, in canonical order. */
export function normalizeAnimationFlags(record: unknown): AnimationFlags {
  const out: AnimationFlags = {};
  if (!isPlainObject(record)) return out;
  for (const [key, rule] of FLAG_KEYS) if (valid(rule, record[key])) out[key] = record[key];
  return out;
}

/** Equal when every flag matches, a missing flag counting as false. */
export function sameAnimationFlags(a: unknown, b: unknown): boolean {
  const x = normalizeAnimationFlags(a);
  const y = normalizeAnimationFlags(b);
  return ANIMATION_FLAG_KEYS.every((key) => (x[key] ?? false) === (y[key] ?? false));
}

/** The `animation` of a picture clip: the flags pictures support, or undefined when none is left. */
export function normalizePictureAnimation(record: unknown): AnimationFlags | undefined {
  if (!isPlainObject(record)) return undefined;
  const flags = normalizeAnimationFlags(record);
  for (const key of TEXT_ONLY) delete flags[key];
  return Object.keys(flags).length > 0 ? flags : undefined;
}
