// The look of a still picture redrawn with an outline and a drop shadow, as a project source stores
// it under `stillLook`.

import { isFiniteNumber, isPlainObject } from './values';
import {
  normalizeLookOutline,
  normalizeLookShadow,
  type LookOutline,
  type LookShadow,
} from './graphicLook';

export interface StillLook {
  of: string;
  paddingScale: number;
  outline?: LookOutline;
  shadow?: LookShadow;
}

/** The still look, or undefined when it is invalid or has neither outline nor shadow. */
export function normalizeStillLook(value: unknown): StillLook | undefined {
  if (!isPlainObject(value) || typeof value.of !== 'string') return undefined;
  if (value.of.length < 1 || value.of.length > 200) return undefined;
  if (!isFiniteNumber(value.paddingScale) || value.paddingScale < 1 || value.paddingScale > 100) {
    return undefined;
  }
  const look: StillLook = { of: value.of, paddingScale: value.paddingScale };
  const outline = normalizeLookOutline(value.outline);
  if (outline) look.outline = outline;
  const shadow = normalizeLookShadow(value.shadow);
  if (shadow) look.shadow = shadow;
  return outline || shadow ? look : undefined;
}

export function sameStillLook(a: unknown, b: unknown): boolean {
  const x = normalizeStillLook(a);
  const y = normalizeStillLook(b);
  if (!x || !y) return x === y;
  return (
    x.outline?.color === y.outline?.color &&
    x.outline?.thickness === y.outline?.thickness &&
    x.shadow?.color === y.shadow?.color &&
    x.shadow?.intensity === y.shadow?.intensity
  );
}

/** A text equal for equal still looks (outline and shadow). */
export const stillLookKey = (look: Pick<StillLook, 'outline' | 'shadow'>): string =>
  [look.outline?.color ?? '', look.outline?.thickness ?? '', look.shadow?.color ?? '', look.shadow?.intensity ?? ''].join('|');
