// The numbers behind the inspector's fields: a typed value held in its range, a scrub turned into a
// value (5 px per step, starting after 3 px), and a typed hex colour in its stored form.

/** Horizontal travel in CSS pixels before a press on a label or field becomes a scrub. */
export const SCRUB_START_PX = 3;
const PX_PER_STEP = 5;

export const decimalsOf = (step: number): number => {
  const text = String(step);
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : text.length - dot - 1;
};

export const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** A value typed into a slider's readout: held in [min, max(max, value)]; null for no number. */
export function typedSliderValue(text: string, min: number, max: number, value: number): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const parsed = Number(trimmed);
  if (!Number.isFinite(parsed)) return null;
  return clamp(parsed, min, Math.max(max, value));
}

/** Whether a pointer that moved this far across has started a scrub. */
export const isScrub = (dx: number) => Math.abs(dx) >= SCRUB_START_PX;

/** The value a scrub of dx pixels from `start` gives, on the step's decimals and in range. */
export function scrubValue(start: number, dx: number, step: number, min: number, max: number): number {
  const d = 10 ** decimalsOf(step);
  return clamp(Math.round((start + (dx / PX_PER_STEP) * step) * d) / d, min, max);
}

/** A typed colour as "#rrggbb" (three digits doubled, lower case); null when it is not one. */
export function normalizeHex(text: string): string | null {
  const match = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!match) return null;
  const digits = match[1].length === 3 ? [...match[1]].map((c) => c + c).join('') : match[1];
  return `#${digits.toLowerCase()}`;
}

/** A value moved by whole steps, on the step's decimals and held in range. */
export function steppedValue(value: number, steps: number, step: number, min: number, max: number): number {
  const d = 10 ** decimalsOf(step);
  return clamp(Math.round((value + steps * step) * d) / d, min, max);
}

/** The next option of a list of `count` moved to by a key, wrapping around; null for another key. */
export function movedOption(key: string, active: number | null, count: number): number | null {
  if (count === 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key === 'ArrowDown') return active === null ? 0 : (active + 1) % count;
  if (key === 'ArrowUp') return active === null ? count - 1 : (active - 1 + count) % count;
  return null;
}
