import { describe, expect, it } from 'vitest';
import type { LiftedClip } from './clips';
import { makeTextClip } from './textClips';
import { choiceFromFlags, defaultAnimationSeconds, flagsFromChoice, reverseChoice, setTextAnimation, setTextLoop } from './textAnimationModel';
import type { TextStyle } from './textStyle';
import { normalizeTracks } from './tracks';

const textClip = (content = 'Hello World') => makeTextClip([], [], 0, { content }).lifted;
const text = (lifted: readonly LiftedClip[]) => lifted[0]!.text as TextStyle;

describe('default lengths', () => {
  it.each([
    ['abc', 0.5],
    ['x'.repeat(30), 1.5],
    ['x'.repeat(100), 2],
    ['👍🏽'.repeat(12), 0.6],
  ])('a typewriter over %j lasts %s s', (content, seconds) => {
    expect(defaultAnimationSeconds('typewriter', content)).toBe(seconds);
  });
  it('every other kind lasts 0.5 s', () => {
    expect(defaultAnimationSeconds('slide', 'x'.repeat(100))).toBe(0.5);
  });
});

describe('choices and flags', () => {
  it.each([
    [{ kind: 'slide', direction: 'left', animateBy: 'word' }, 'in'],
    [{ kind: 'wipe', direction: 'up', animateBy: 'line' }, 'out'],
    [{ kind: 'typewriter', animateBy: 'word' }, 'in'],
    [{ kind: 'pop' }, 'out'],
    [{ kind: 'fade', animateBy: 'character' }, 'in'],
  ] as const)('%j round-trips through the flags of %s', (choice, part) => {
    const flags = Object.fromEntries(Object.entries(flagsFromChoice(part, choice)).filter(([, v]) => v !== undefined));
    expect(choiceFromFlags(flags, part)).toEqual(choice);
  });

  it('drops a unit a wipe cannot run in', () => {
    const flags = flagsFromChoice('in', { kind: 'wipe', direction: 'left', animateBy: 'word' });
    expect(flags.wipeIn).toBe('left');
    expect(flags.animateByIn).toBeUndefined();
  });

  it('reverses direction and swaps easeIn and easeOut', () => {
    expect(reverseChoice({ kind: 'slide', direction: 'down', ease: 'easeIn' })).toEqual({ kind: 'slide', direction: 'up', ease: 'easeOut' });
  });
});

describe('setting a part', () => {
  it('brings a mirrored exit with a new entrance', () => {
    const lifted = setTextAnimation(textClip(), 'c1', 'in', 0.8, { kind: 'slide', direction: 'up' });
    const clip = lifted[0]!;
    expect(text(lifted)).toMatchObject({ slideIn: 'up', slideOut: 'down', outMatchesIn: true });
    expect([clip.fadeInSec, clip.fadeInEase, clip.fadeOutSec, clip.fadeOutEase]).toEqual([0.8, 'easeOut', 0.8, 'easeIn']);
  });

  it('choosing an exit ends the mirror; removing the entrance then keeps that exit', () => {
    let lifted = setTextAnimation(textClip(), 'c1', 'in', 0.5, { kind: 'pop' });
    lifted = setTextAnimation(lifted, 'c1', 'out', 1, { kind: 'zoom' });
    expect(text(lifted).outMatchesIn).toBeUndefined();
    lifted = setTextAnimation(lifted, 'c1', 'in', 0);
    expect(text(lifted)).toMatchObject({ zoomOut: true });
    expect(text(lifted).popIn).toBeUndefined();
    expect([lifted[0]!.fadeInSec, lifted[0]!.fadeOutSec]).toEqual([undefined, 1]);
  });

  it('removing a mirrored entrance clears its exit too', () => {
    let lifted = setTextAnimation(textClip(), 'c1', 'in', 0.5, { kind: 'blur' });
    lifted = setTextAnimation(lifted, 'c1', 'in', 0);
    expect(lifted[0]!.fadeOutSec).toBeUndefined();
    expect(text(lifted).blurOut).toBeUndefined();
    expect(text(lifted).outMatchesIn).toBeUndefined();
  });

  it('keeps the ease while the kind stays, takes the recommended one when it changes', () => {
    let lifted = setTextAnimation(textClip(), 'c1', 'out', 0.5, { kind: 'slide', direction: 'down', ease: 'easeInOut' });
    lifted = setTextAnimation(lifted, 'c1', 'out', 0.7, { kind: 'slide', direction: 'left' });
    expect(lifted[0]!.fadeOutEase).toBe('easeInOut');
    lifted = setTextAnimation(lifted, 'c1', 'out', 0.7, { kind: 'typewriter' });
    expect(lifted[0]!.fadeOutEase).toBeUndefined();
  });

  it.each([
    ['not finite', (l: LiftedClip[]) => setTextAnimation(l, 'c1', 'in', Number.NaN, { kind: 'pop' })],
    ['a missing clip', (l: LiftedClip[]) => setTextAnimation(l, 'c9', 'in', 1, { kind: 'pop' })],
    ['an unknown loop', (l: LiftedClip[]) => setTextLoop(l, 'c1', 'spin' as 'float')],
    ['removing what is not there', (l: LiftedClip[]) => setTextAnimation(l, 'c1', 'out', 0)],
  ])('leaves the list unchanged for %s', (_, edit) => {
    const lifted = textClip();
    expect(edit(lifted)).toBe(lifted);
  });
});

describe('a mirrored exit through the tracks normalising', () => {
  it('stays the entrance played backwards, as the exit strip names it', () => {
    const lifted = setTextAnimation(textClip(), 'c1', 'in', 0.8, { kind: 'slide', direction: 'up' });
    // A stored exit that had drifted from its entrance (the direction copied, the ease not swapped).
    const drifted = { ...lifted[0]!, fadeOutEase: 'easeOut', text: { ...text(lifted), slideOut: 'up' } } as LiftedClip;
    const [normalised] = normalizeTracks({ clips: [], headGapSec: 0, lifted: [drifted] }).lifted;
    expect(normalised!.text).toMatchObject({ slideIn: 'up', slideOut: 'down', outMatchesIn: true });
    expect([normalised!.fadeOutSec, normalised!.fadeOutEase]).toEqual([0.8, 'easeIn']);
  });
});
