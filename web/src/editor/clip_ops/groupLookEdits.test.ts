import { describe, expect, it } from 'vitest';
import { clip } from './__fixtures__/timelineClips';
import { resetClipProperties, setClipProperties, setKeyframeEase, toggleKeyframes } from './appearance';
import { editGroupLookAsClip, setGroupLookValues } from './groupLookEdits';

describe('setGroupLookValues', () => {
  const clips = [clip('a', 0, 2, { linkGroupId: 'g' }), clip('b', 0, 2, { linkGroupId: 'g' }), clip('c', 0, 2)];

  it('writes the look on every member and leaves other clips', () => {
    const next = setGroupLookValues(clips, 'g', { opacity: 40, transform: { scale: 150 } });
    expect(next[0].groupLook).toMatchObject({ opacity: 40, transform: { scale: 150 } });
    expect(next[1].groupLook).toEqual(next[0].groupLook);
    expect(next[2]).toBe(clips[2]);
  });

  it('removes the record once it is back at its defaults, and changes nothing for a same value', () => {
    const dimmed = setGroupLookValues(clips, 'g', { opacity: 40 });
    expect(setGroupLookValues(dimmed, 'g', { opacity: 40 })).toBe(dimmed);
    expect(setGroupLookValues(dimmed, 'g', { opacity: 100 })[0].groupLook).toBeUndefined();
  });
});

describe('editGroupLookAsClip', () => {
  const look = { opacity: 80, fadeInSec: 1, speed: 150, keyframes: { scale: [{ t: 0, v: 100 }, { t: 2, v: 150 }] } };
  const clips = [clip('a', 0, 2, { linkGroupId: 'g', groupLook: look }), clip('b', 0, 2, { linkGroupId: 'g', groupLook: look }), clip('c', 0, 2, { opacity: 50 })];
  const slack = 1 / 30;

  it.each([
    ['a still setting takes its new value', (l: never) => setClipProperties(l, 'g', { opacity: 40 }, 1, slack), { opacity: 40 }],
    ['an animated setting gets a keyframe at the time from the group start', (l: never) => setClipProperties(l, 'g', { scale: 200 }, 1, slack), { keyframes: { scale: [{ t: 0, v: 100 }, { t: 1, v: 200 }, { t: 2, v: 150 }] } }],
    ['an animated setting without a time keeps its keyframes', (l: never) => setClipProperties(l, 'g', { scale: 200 }, null, slack), {}],
    ['a keyframe toggled on a still setting keys its value there', (l: never) => toggleKeyframes(l, 'g', ['opacity'], 0.5, slack), { keyframes: { scale: look.keyframes.scale, opacity: [{ t: 0.5, v: 80 }] } }],
    ['a keyframe toggled where one sits removes it', (l: never) => toggleKeyframes(l, 'g', ['scale'], 2, slack), { keyframes: { scale: [{ t: 0, v: 100 }] } }],
    ['an ease lands on the keyframe at the time', (l: never) => setKeyframeEase(l, 'g', ['scale'], 0, 'linear', slack), { keyframes: { scale: [{ t: 0, v: 100, ease: 'linear' }, { t: 2, v: 150 }] } }],
    ['a reset drops the keyframes and the value', (l: never) => resetClipProperties(l, 'g', ['scale', 'opacity']), { opacity: undefined, keyframes: undefined }],
  ])('%s, on every member alike, the fades and speed kept', (_, edit, change) => {
    const next = editGroupLookAsClip(clips, 'g', edit as never);
    const expected = Object.fromEntries(Object.entries({ ...look, ...change }).filter(([, v]) => v !== undefined));
    if (Object.keys(change).length === 0) expect(next).toBe(clips);
    expect(next[0].groupLook).toEqual(expected);
    expect(next[1].groupLook).toEqual(next[0].groupLook);
    expect(next[2]).toBe(clips[2]);
    expect(next[0].opacity).toBeUndefined();
  });
});
