// The value rules every record normaliser of the project document shares: numbers are clamped and
// rounded, texts lose control characters and are cut, colours and paths are checked. One home for
// each rule, so every reader of a project file treats the same stored value the same way.

import { systemPathLimit } from '../../core/platform';

export type JsonRecord = Record<string, unknown>;

/** A plain JSON object (not null, not an array). */
export function isPlainObject(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** A finite number clamped into min..max; anything else takes the fallback. */
export function clampNumber(value: unknown, min: number, max: number, fallback: number): number {
  if (!isFiniteNumber(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

/** Rounds to a number of decimals, without the binary drift of value * 10^n (2.675 stays 2.68). */
export function roundTo(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  const rounded = Math.round(value * factor + Math.sign(value) * Number.EPSILON * factor) / factor;
  return Object.is(rounded, -0) ? 0 : rounded;
}

/** An integer within min..max (a stored fraction is not an integer), else undefined. */
export function integerIn(value: unknown, min: number, max: number): number | undefined {
  return Number.isInteger(value) && (value as number) >= min && (value as number) <= max
    ? (value as number)
    : undefined;
}

/** A finite number in (min, max] when exclusiveMin, else [min, max]; undefined otherwise. */
/**
 * The longest a source or a clip may be: a day. Stored times past it are damaged or hostile, and
 * the page sizes per-second state by them.
 */
export const LONGEST_MEDIA_SECONDS = 86_400;

export function numberIn(
  value: unknown,
  min: number,
  max: number,
  exclusiveMin = false,
): number | undefined {
  if (!isFiniteNumber(value)) return undefined;
  if (exclusiveMin ? value <= min : value < min) return undefined;
  return value <= max ? value : undefined;
}

// Code points 0 to 31 and 127.
const CONTROL = /[\u0000-\u001f\u007f]/g;
const HAS_CONTROL = /[\u0000-\u001f\u007f]/;

export function hasControlCharacter(text: string): boolean {
  return HAS_CONTROL.test(text);
}

// Half of a surrogate pair without its other half is no character, and the core's JSON reader
// refuses a file that holds one (the text would be written as a lone "\ud83c" escape).
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
const CONTROL_OR_LONE_SURROGATE = new RegExp(`${CONTROL.source}|${LONE_SURROGATE.source}`, 'g');

/** `end`, at most the text's length, one less where it would fall between the two halves of a surrogate pair. */
export function wholeCharacterEnd(text: string, end: number): number {
  if (end >= text.length) return text.length;
  const last = text.charCodeAt(end - 1);
  return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

/** `text` cut to at most `max` UTF-16 code units, never between the two halves of a surrogate pair. */
export const cutText = (text: string, max: number): string => text.slice(0, wholeCharacterEnd(text, max));

/** Control characters and lone surrogates removed, cut at `max` UTF-16 code units; a non-string reads as "". */
export function safeText(value: unknown, max: number): string {
  if (typeof value !== 'string') return '';
  return cutText(value.replace(CONTROL_OR_LONE_SURROGATE, ''), max);
}

/** Control characters turned into spaces and lone surrogates removed, trimmed and cut at `max`. */
export function spacedText(value: unknown, max: number): string {
  if (typeof value !== 'string') return '';
  return cutText(value.replace(LONE_SURROGATE, '').replace(CONTROL, ' ').trim(), max);
}

/** "#rrggbb" in lower case from "#rrggbb" or "#rgb" (either case); undefined for anything else. */
export function normalizeColor(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  if (/^#[0-9a-fA-F]{6}$/.test(value)) return value.toLowerCase();
  if (/^#[0-9a-fA-F]{3}$/.test(value)) {
    const [r, g, b] = value.slice(1).toLowerCase();
    return `#${r}${r}${g}${g}${b}${b}`;
  }
  return undefined;
}

/** What makes a path one the application will not open, or undefined for a usable path. */
export type PathProblem = 'empty' | 'tooLong' | 'lineBreak' | 'control' | 'parent' | 'device';

function hasParentComponent(path: string): boolean {
  return path.split(/[\\/]/).includes('..');
}

const utf8 = new TextEncoder();

/** Whether a path is longer than the system opens; outside the desktop shell no system limit applies. */
export function isTooLongForSystem(path: string): boolean {
  const limit = systemPathLimit();
  // A UTF-16 unit is at most 3 UTF-8 bytes, so most paths are settled without encoding them.
  if (limit === null || path.length * 3 <= limit) return false;
  return path.length > limit || utf8.encode(path).length > limit;
}

/**
 * Why a media path may not be used: empty, longer than the system opens, holding a control
 * character (a line break singled out, as it is the one a user can make by accident), holding a
 * ".." component, or a network or device path (two leading backslashes or "\??\" once forward
 * slashes are read as backslashes), since a project opened from elsewhere must not make the
 * application reach out to another machine or a raw device.
 */
export function pathProblem(value: string): PathProblem | undefined {
  if (value.length === 0) return 'empty';
  if (/[\r\n]/.test(value)) return 'lineBreak';
  if (hasControlCharacter(value)) return 'control';
  if (isTooLongForSystem(value)) return 'tooLong';
  const backslashed = value.replace(/\//g, '\\');
  if (backslashed.startsWith('\\\\') || backslashed.startsWith('\\??\\')) return 'device';
  return hasParentComponent(value) ? 'parent' : undefined;
}

/** A media path the document may hold and the application may open: a text with no `pathProblem`. */
export function isSafePath(value: unknown): value is string {
  return typeof value === 'string' && pathProblem(value) === undefined;
}

/**
 * An absolute local path for processed files (denoised sound, background removal): "/...", a drive
 * letter with a separator, or two backslashes; not blank, no control character, no ".." component.
 */
export function isAbsoluteProcessedPath(value: unknown): value is string {
  if (typeof value !== 'string' || value.trim() === '' || hasControlCharacter(value)) return false;
  if (!(value.startsWith('/') || /^[A-Za-z]:[\\/]/.test(value) || value.startsWith('\\\\'))) {
    return false;
  }
  return !hasParentComponent(value);
}

/** `id` itself when free, else "<id>#2", "<id>#3", ... (the first free one); records it as taken. */
export function uniqueId(id: string, taken: Set<string>): string {
  let result = id;
  for (let n = 2; taken.has(result); n += 1) result = `${id}#${n}`;
  taken.add(result);
  return result;
}

/** The 32-bit FNV-1a hash of a text over its UTF-16 code units, as 8 lower-case hex digits. */
export function fnv1a32(text: string, basis = 2166136261, prime = 16777619): string {
  let hash = basis >>> 0;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, prime) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

/**
 * `{ ...base, ...fields }` for copies made by the thousand (a card per clip, a word per word): the
 * engine reads copies made by a literal that spreads an object and then adds properties about
 * twenty times slower than the same copies made this way, though both share one shape, and every
 * pass over them pays it. Copied onto an empty object, the result reads at full speed.
 */
export function withFields<T extends object, F extends object>(base: T, fields: F): Omit<T, keyof F> & F {
  return Object.assign({}, base, fields);
}

/** How many of the first `count` positions pass `test`, which holds for a prefix of them (binary search). */
export function countWhile(count: number, test: (n: number) => boolean): number {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (test(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Whether two lists hold the same values in the same order. */
export function sameList(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, k) => Object.is(value, b[k]));
}

/**
 * `compute` keeping its last answer: called again with the same arguments (the same objects, not
 * equal copies) it gives that answer without computing. For derived views that several readers ask
 * of one unchanged edit; the answer is shared between them, so it must not be changed.
 */
export function keepingLast<A extends readonly unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let last: { args: A; answer: R } | undefined;
  return (...args: A): R => {
    const kept = last;
    if (kept && sameList(kept.args, args)) return kept.answer;
    const answer = compute(...args);
    last = { args, answer };
    return answer;
  };
}

/** Truncates toward zero a finite number; undefined otherwise. */
export function truncated(value: unknown): number | undefined {
  return isFiniteNumber(value) ? Math.trunc(value) + 0 : undefined;
}

/** Sets `key` only when the value is not undefined, keeping insertion order for the rest. */
export function put<T extends JsonRecord>(record: T, key: string, value: unknown): void {
  if (value !== undefined) (record as JsonRecord)[key] = value;
}

/** JSON with object keys in name order, so two records with the same fields give the same text. */
export function canonicalJson(value: unknown): string {
  return (
    JSON.stringify(value, (_key, v: unknown) =>
      isPlainObject(v)
        ? Object.fromEntries(
            Object.keys(v)
              .sort()
              .map((k) => [k, v[k]]),
          )
        : v,
    ) ?? 'undefined'
  );
}

/** What JSON leaves out: undefined, functions and symbols. */
const ABSENT: unique symbol = Symbol('absent');

/** A value as JSON writes it, short of its parts: numbers JSON cannot write are null. */
function jsonLeaf(value: unknown): unknown {
  if (value !== null && typeof value === 'object' && typeof (value as { toJSON?: unknown }).toJSON === 'function') {
    value = (value as { toJSON: () => unknown }).toJSON();
  }
  if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return ABSENT;
  if (typeof value === 'number' && !Number.isFinite(value)) return null;
  return value;
}

const plainPrototype = (value: object) => {
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
};

function sameLeaves(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) {
      const x = jsonLeaf(a[i]);
      const y = jsonLeaf(b[i]);
      if (!sameLeaves(x === ABSENT ? null : x, y === ABSENT ? null : y)) return false;
    }
    return true;
  }
  // Anything but a plain record (a map, a boxed value, a class) is compared as its text.
  if (!plainPrototype(a) || !plainPrototype(b)) return canonicalJson(a) === canonicalJson(b);
  const x = a as JsonRecord;
  const y = b as JsonRecord;
  let present = 0;
  for (const key of Object.keys(x)) {
    const value = jsonLeaf(x[key]);
    if (value === ABSENT) continue;
    present += 1;
    if (!Object.prototype.propertyIsEnumerable.call(y, key)) return false;
    const other = jsonLeaf(y[key]);
    if (other === ABSENT || !sameLeaves(value, other)) return false;
  }
  for (const key of Object.keys(y)) if (jsonLeaf(y[key]) !== ABSENT) present -= 1;
  return present === 0;
}

/**
 * Whether two values give the same `canonicalJson`, found without writing either: the parts both
 * share are not read, and the first difference ends the comparison. A long project compared as
 * text at every edit took longer than the edit.
 */
export function sameCanonicalJson(a: unknown, b: unknown): boolean {
  return sameLeaves(jsonLeaf(a), jsonLeaf(b));
}
