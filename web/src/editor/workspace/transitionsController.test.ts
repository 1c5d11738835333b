import { beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { loneMark } from '../clip_ops/fadeMarks';
import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import type { LiftedClip } from '../../project/model/clips';
import { setTextAnimation } from '../../project/model/textAnimationModel';
import { makeTextClip } from '../../project/model/textClips';
import { addAtTime, changeKind, joinKinds, markLists, markNoticeText, maxDuration, remove, setDuration, type ClipLists, type MarkChange } from './transitionsController';

let say: (change: MarkChange | undefined) => string;
beforeAll(async () => {
  const texts = await englishTexts('editor', editor);
  say = (change) => markNoticeText(change!.notice, (key, values) => texts.t(key, values));
});

const sources = [{ id: 's1', info: { hasVideo: true } }];
const lists = (storyline: ClipLists['storyline']): ClipLists => ({ storyline, lifted: [] });

describe('changeKind', () => {
  it('turns a 1.5 s fade-in into a push no longer than the room its edge has', () => {
    const state = lists([clip('a', 0, 2.3, { fadeInSec: 1.5, fadeOutSec: 1.5 })]);
    const change = changeKind(state, loneMark('in', 'a', 1.5), 'push');
    expect(change?.select).toBe('picture:in:a');
    expect(say(change)).toBe('Changed to push');
    expect(change!.lists.storyline[0].edgeTransitions).toEqual({ in: { kind: 'push', duration: 0.8 } });
    expect(change!.lists.storyline[0].fadeInSec).toBeUndefined();
  });

  it('keeps the fade when its edge has no room for a picture', () => {
    const state = lists([clip('a', 0, 1, { fadeInSec: 0.5, fadeOutSec: 1 })]);
    expect(changeKind(state, loneMark('in', 'a', 0.5), 'dissolve')).toBeUndefined();
  });

  it('turns a dip into a dissolve of the same length, and offers only a dip where a picture cannot go', () => {
    const state = lists([clip('a', 0, 4, { fadeOutSec: 0.5 }), clip('b', 4, 8, { fadeInSec: 0.5 })]);
    const dip = markLists(state, sources).storyline[0];
    expect(dip.kind).toBe('dip');
    const change = changeKind(state, dip, 'dissolve');
    expect(markLists(change!.lists, sources).pictureStoryline).toEqual([expect.objectContaining({ kind: 'dissolve', duration: 1 })]);
    expect(joinKinds(state, dip, [])).toEqual(['dip']);
  });
});

describe('maxDuration and remove', () => {
  it('gives a lone fade the clip length less the other edge, and removes it by name', () => {
    const state = lists([clip('a', 0, 3, { fadeInSec: 1, fadeOutSec: 0.5 })]);
    const fadeIn = loneMark('in', 'a', 1);
    expect(maxDuration(state, fadeIn)).toBeCloseTo(2.5, 9);
    const removed = remove(state, fadeIn);
    expect(say(removed)).toBe('Removed fade in');
    expect(markLists(removed!.lists, sources).storyline.map((m) => m.key)).toEqual(['out:a']);
  });
});

describe('lone fades kept apart in "fadeEffects"', () => {
  it('are marks of their own, changed and removed where the clip keeps them', () => {
    const state = lists([clip('a', 0, 3, { fadeEffects: { fadeInSec: 1 } }), clip('b', 3, 6)]);
    const [fadeIn] = markLists(state, sources).storyline;
    expect(fadeIn).toEqual({ kind: 'in', clipId: 'a', key: 'in:a', duration: 1, kept: 'effects' });
    const longer = setDuration(state, fadeIn!, 1.5)!;
    expect([longer.storyline[0].fadeEffects, longer.storyline[0].fadeInSec]).toEqual([{ fadeInSec: 1.5 }, undefined]);
    expect(markLists(longer, sources).storyline.map((m) => [m.key, m.duration])).toEqual([['in:a', 1.5]]);
    const removed = remove(state, fadeIn!)!;
    expect(removed.lists.storyline[0].fadeEffects).toBeUndefined();
    expect(markLists(removed.lists, sources).storyline).toEqual([]);
  });

  it('give way to a dip on the same edge', () => {
    const state = lists([clip('a', 0, 3, { fadeOutSec: 0.5 }), clip('b', 3, 6, { fadeInSec: 0.5, fadeEffects: { fadeInSec: 1, fadeOutSec: 0.25 } })]);
    expect(markLists(state, sources).storyline.map((m) => [m.key, m.duration])).toEqual([
      ['dip:a:b', 1],
      ['out:b', 0.25],
    ]);
  });
});

describe('removing a text\'s entrance or exit', () => {
  // A text sliding in, its exit either mirroring that or a zoom of its own.
  const mirrored = () => setTextAnimation(makeTextClip([], [], 0, { content: 'Hi' }).lifted, 'c1', 'in', 0.5, { kind: 'slide', direction: 'up' });
  const ownExit = () => setTextAnimation(mirrored(), 'c1', 'out', 1, { kind: 'zoom' });
  const textLists = (lifted: LiftedClip[]): ClipLists => ({ storyline: [], lifted });

  it.each([
    ['the entrance, keeping an exit of its own', ownExit, 'in', 'Removed entrance animation', { zoomOut: true }, ['out:c1']],
    ['the exit of its own, keeping the entrance', ownExit, 'out', 'Removed exit animation', { slideIn: 'up' }, ['in:c1']],
    ['an exit mirrored from the entrance, ending the mirror', mirrored, 'out', 'Removed exit animation', { slideIn: 'up' }, ['in:c1']],
    ['the entrance a mirrored exit plays backwards, taking the exit with it', mirrored, 'in', 'Removed entrance animation', {}, []],
  ] as const)('%s', (_, make, part, notice, flagsLeft, marksLeft) => {
    const state = textLists(make());
    const mark = markLists(state, sources).lifted.find((m) => m.key === `${part}:c1`)!;
    const change = remove(state, mark);
    expect(say(change)).toBe(notice);
    expect(change!.select).toBeNull();
    const [clip] = change!.lists.lifted;
    expect(normalizeAnimationFlags(clip!.text)).toEqual(flagsLeft);
    expect(markLists(change!.lists, sources).lifted.map((m) => m.key)).toEqual(marksLeft);
    expect(part === 'in' ? clip!.fadeInSec : clip!.fadeOutSec).toBeUndefined();
  });
});

describe('addAtTime', () => {
  const cards = (gap: number) => [
    { clipId: 'a', start: 0, end: 4 },
    { clipId: 'b', start: 4 + gap, end: 8 + gap },
  ];

  it('adds a 2 s dip at touching cards, and nothing where they are 2 ms apart', () => {
    const state = lists([clip('a', 0, 4), clip('b', 0, 4)]);
    const added = addAtTime(state, cards(0), 3.5, sources);
    expect(say(added)).toBe('Added fade');
    expect(markLists(added!.lists, sources).storyline).toEqual([expect.objectContaining({ kind: 'dip', duration: 2 })]);
    expect(addAtTime(state, cards(0.002), 4, sources)).toBeUndefined();
  });
});
