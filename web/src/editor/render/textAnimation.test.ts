import { describe, expect, it } from 'vitest';
import { isStillText, popScale, textAnimationAt, type FadeWindow } from './textAnimation';

const window = (more: Partial<FadeWindow> = {}): FadeWindow => ({ start: 0, end: 10, fadeIn: 1, fadeOut: 1, ...more });
const at = (flags: Record<string, unknown>, t: number, content = 'Hello there', more: Partial<FadeWindow> = {}) =>
  textAnimationAt(flags, window(more), content, 100, t);

describe('text animation at a time', () => {
  it.each([
    ['a left slide-in halfway is 3 % to the right', { slideIn: 'left' }, 0.5, { x: 3, y: 0 }],
    ['a left slide-in at its end is in place', { slideIn: 'left' }, 1, { x: 0, y: 0 }],
    ['an up slide-out halfway has left 3 % upwards', { slideOut: 'up' }, 9.5, { x: 0, y: -3 }],
    ['a float loop two seconds in has risen 0.6 %', { loop: 'float' }, 2, { x: 0, y: -0.6 }],
  ])('%s', (_, flags, t, translate) => {
    const state = at(flags, t);
    expect(state.translate.x).toBeCloseTo(translate.x, 9);
    expect(state.translate.y).toBeCloseTo(translate.y, 9);
  });

  it.each([
    ['breathe at two seconds', { loop: 'breathe' }, 2, 1.025],
    ['breathe after a whole cycle', { loop: 'breathe' }, 4, 1],
    ['pop-in at 65 %', { popIn: true }, 0.65, 1.06],
    ['pop-in at its start', { popIn: true }, 0, 0.8],
    ['pop-in at its end', { popIn: true }, 1, 1],
    ['zoom-in at its start', { zoomIn: true }, 0, 0.92],
    ['zoom-out at its end', { zoomOut: true }, 10, 1.08],
  ])('scale: %s', (_, flags, t, scale) => {
    expect(at(flags, t).scale).toBeCloseTo(scale, 9);
  });

  it('pops through 0.8, 1.06 and 1', () => {
    expect([popScale(0), popScale(0.65), popScale(1)]).toEqual([0.8, 1.06, 1]);
  });

  it('a typewriter by word over two words shows the first word halfway', () => {
    const state = at({ typewriterIn: true, animateByIn: 'word' }, 0.5, 'Hello there');
    expect(state.visibleEnd).toBe(5);
    expect(state.opacity).toBe(1);
    expect(at({ typewriterIn: true }, 0.2, 'abcde').visibleEnd).toBe(1);
    expect(at({ typewriterIn: true }, 0, 'abcde').visibleEnd).toBe(0);
  });

  it('a stagger over three words moves the last word only from half the fade', () => {
    const early = at({ staggerIn: true }, 0.49, 'one two three');
    expect(early.wordAnimations.map((w) => w.start)).toEqual([0, 4, 8]);
    expect(early.wordAnimations[2]!.opacity).toBe(0);
    expect(early.wordAnimations[0]!.opacity).toBeGreaterThan(0.9);
    expect(at({ staggerIn: true }, 0.75, 'one two three').wordAnimations[2]!.opacity).toBeCloseTo(0.5, 9);
  });

  it('wipes clip the side the text comes from and the far side as it leaves', () => {
    expect(at({ wipeIn: 'left' }, 0.25).wipeInsets).toEqual({ top: 0, right: 0, bottom: 0, left: 0.75 });
    expect(at({ wipeOut: 'left' }, 9.25).wipeInsets).toEqual({ top: 0, right: 0.25, bottom: 0, left: 0 });
  });

  it('fades a plain text, but not an edge that shows the text itself', () => {
    expect(at({}, 0.25).opacity).toBeCloseTo(0.25, 9);
    expect(at({}, 9.75).opacity).toBeCloseTo(0.25, 9);
    expect(at({ wipeIn: 'left' }, 0.25).opacity).toBe(1);
    expect(at({ blurIn: true }, 0.5).blurRadius).toBeCloseTo(6, 9);
  });

  it('eases the edge progress', () => {
    expect(at({ slideIn: 'right' }, 0.5, 'x', { inEase: 'easeIn' }).translate.x).toBeCloseTo(-6 * (1 - 0.125), 9);
  });

  it.each([
    ['no flags, no fades', {}, window({ fadeIn: 0, fadeOut: 0 }), true],
    ['a plain fade (drawn by the encoder)', {}, window(), true],
    ['a slide without a fade length', { slideIn: 'left' }, window({ fadeIn: 0, fadeOut: 0 }), true],
    ['a slide with its fade', { slideIn: 'left' }, window(), false],
    ['a loop', { loop: 'float' }, window({ fadeIn: 0, fadeOut: 0 }), false],
  ])('still or sequence: %s', (_, flags, fade, still) => {
    expect(isStillText(flags, fade)).toBe(still);
  });
});
