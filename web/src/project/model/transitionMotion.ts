// How the pictures of a whip, blur or light-leak transition move, blur and light up at a progress:
// one definition written over a small arithmetic, so that the preview reads numbers from it and the
// export the same values as encoder expressions of the progress.

import { expressionNumber } from './keyframes';
import type { TransitionDirection, TransitionKind } from './transitions';

export type MotionKind = Extract<TransitionKind, 'whip' | 'blur' | 'lightLeak'>;

export interface Motion<T> {
  /** Scale of the side about the frame centre. */
  scale: T;
  /** Shift of the side in fractions of the frame's width and height. */
  x: T;
  y: T;
  /** Blur of the blended picture, in fractions of the frame's shorter side. */
  sigmaX: T;
  sigmaY: T;
  /** Share of the incoming side in the blend. */
  mix: T;
  /** Strength of the light spots (light leak) and their horizontal place. */
  light: T;
  lightX: T;
}

interface Arithmetic<T> {
  num(value: number): T;
  add(a: T, b: T): T;
  sub(a: T, b: T): T;
  mul(a: T, b: T): T;
  sinSquaredPi(a: T): T;
  clamp01(a: T): T;
}

const numbers: Arithmetic<number> = {
  num: (v) => v,
  add: (a, b) => a + b,
  sub: (a, b) => a - b,
  mul: (a, b) => a * b,
  sinSquaredPi: (a) => Math.sin(Math.PI * a) ** 2,
  clamp01: (a) => Math.min(1, Math.max(0, a)),
};

const expressions: Arithmetic<string> = {
  num: (v) => expressionNumber(v),
  add: (a, b) => `(${a}+${b})`,
  sub: (a, b) => `(${a}-${b})`,
  mul: (a, b) => `(${a}*${b})`,
  sinSquaredPi: (a) => `pow(sin(PI*${a}),2)`,
  clamp01: (a) => `clip(${a},0,1)`,
};

function motion<T>(m: Arithmetic<T>, kind: MotionKind, r: T, incoming: boolean, direction: TransitionDirection | undefined): Motion<T> {
  const zero = m.num(0);
  const f = m.sinSquaredPi(r);
  const smooth = (h: T) => m.mul(m.mul(h, h), m.sub(m.num(3), m.mul(m.num(2), h)));
  if (kind === 'lightLeak') {
    return { scale: m.num(1), x: zero, y: zero, sigmaX: zero, sigmaY: zero, mix: r, light: m.mul(m.num(0.96), f), lightX: m.add(m.num(0.1), m.mul(m.num(0.8), r)) };
  }
  if (kind === 'blur') {
    const blur = m.mul(m.num(0.025), f);
    const mix = smooth(m.clamp01(m.mul(m.sub(r, m.num(0.4)), m.num(5))));
    return { scale: m.add(m.num(1), m.mul(m.num(0.24), f)), x: zero, y: zero, sigmaX: blur, sigmaY: blur, mix, light: zero, lightX: zero };
  }
  const mix = smooth(m.clamp01(m.mul(m.sub(r, m.num(0.32)), m.num(1 / 0.36))));
  const sign = direction === 'right' || direction === 'down' ? 1 : -1;
  const shift = m.mul(m.mul(m.num(sign * 0.22), f), incoming ? m.sub(r, m.num(1)) : r);
  const across = direction === 'up' || direction === 'down';
  const along = m.mul(m.num(0.06), f);
  const aside = m.mul(m.num(0.001), f);
  return {
    scale: m.add(m.num(1), m.mul(m.num(0.6), f)),
    x: across ? zero : shift,
    y: across ? shift : zero,
    sigmaX: across ? aside : along,
    sigmaY: across ? along : aside,
    mix,
    light: zero,
    lightX: zero,
  };
}

/** The motion of one side at progress `r` (0..1), as numbers. */
export const transitionMotion = (kind: MotionKind, r: number, incoming: boolean, direction?: TransitionDirection) =>
  motion(numbers, kind, r, incoming, direction);

/** The same motion as encoder expressions of the progress expression `r`. */
export const transitionMotionExpression = (kind: MotionKind, r: string, incoming: boolean, direction?: TransitionDirection) =>
  motion(expressions, kind, `(${r})`, incoming, direction);

/** The light-leak spots: colour (r, g, b), radii and centre in fractions of the frame, and gain. */
export const LIGHT_SPOTS = [
  { colour: [1, 0.42, 0.08], rx: 0.95, ry: 0.85, offsetX: 0, y: 0.35, gain: 1 },
  { colour: [1, 0.88, 0.65], rx: 0.55, ry: 1.2, offsetX: -0.18, y: 0.65, gain: 0.85 },
] as const;
