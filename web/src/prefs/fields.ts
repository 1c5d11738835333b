// Field readers for the JSON preferences: a missing, mistyped or out-of-range field takes its
// default and the rest of the record is kept.

import { isPlainObject, type JsonRecord } from '../project/model/values';

/** The raw value as a record; anything else reads as an empty one, so every field defaults. */
export function asRecord(raw: unknown): JsonRecord {
  return isPlainObject(raw) ? raw : {};
}

/** A JSON object, or the whole default: for keys whose wrong kind of value reads as the default. */
export function requireRecord(raw: unknown): JsonRecord {
  if (!isPlainObject(raw)) throw new TypeError('not an object');
  return raw;
}

export const boolField = (value: unknown, fallback: boolean): boolean =>
  typeof value === 'boolean' ? value : fallback;

/** A finite number clamped into [min, max]. */
export function numberField(value: unknown, fallback: number, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

/** A whole number: rounded, then clamped into [min, max]. */
export const wholeField = (value: unknown, fallback: number, min: number, max: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? numberField(Math.round(value), fallback, min, max) : fallback;

/** One of `choices`; anything else is the fallback. */
export function choiceField<C extends string>(value: unknown, choices: readonly C[], fallback: C): C {
  return typeof value === 'string' && (choices as readonly string[]).includes(value) ? (value as C) : fallback;
}
