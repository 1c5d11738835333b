import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { easeMarkedKeys, keyframePress, laneOfSettings, marksAtTime, marksEase, moveMarkedKeys, removeMarkedKeys, type KeyframeMark } from './keyframeMarks';

const keyed = clip('c1', 2, 6, {
  opacity: 80,
  keyframes: {
    scale: [{ t: 3, v: 100 }, { t: 4, v: 150 }],
    volume: [{ t: 3, v: 50 }, { t: 5, v: 80 }],
    opacity: [{ t: 4, v: 20 }],
  },
});
const mark = (lane: KeyframeMark['lane'], t: number, clipId = 'c1'): KeyframeMark => ({ clipId, lane, t });
const times = (c: typeof keyed) => Object.fromEntries(Object.entries(c.keyframes as Record<string, { t: number }[]>).map(([name, keys]) => [name, keys.map((k) => k.t)]));

describe('moving marked keys', () => {
  it.each([
    ['a video mark moves every setting keyed at its second', [mark('video', 3)], 0.5, { scale: [3.5, 4], volume: [3.5, 5], opacity: [4] }, [3.5]],
    ['an audio mark moves the volume alone', [mark('audio', 3)], 0.5, { scale: [3, 4], volume: [3.5, 5], opacity: [4] }, [3.5]],
    ['keys stop short of the unmoved key beside them', [mark('video', 3)], 5, { scale: [3.9999, 4], volume: [3.9999, 5], opacity: [4] }, [3.9999]],
    ['keys stay inside the clip\'s source', [mark('audio', 5)], 3, { scale: [3, 4], volume: [3, 6], opacity: [4] }, [6]],
    ['marks of another clip move nothing', [mark('video', 3, 'c2')], 0.5, { scale: [3, 4], volume: [3, 5], opacity: [4] }, []],
  ] as const)('%s', (_name, marks, delta, expected, movedTo) => {
    const moved = moveMarkedKeys(keyed, marks, delta);
    expect(times(moved.clip)).toEqual(expected);
    expect(moved.marks.map((m) => m.t)).toEqual(movedTo);
  });

  it('keeps the clip itself when its key already sits at the end of the source', () => {
    const atEnd = clip('c1', 2, 6, { keyframes: { volume: [{ t: 3, v: 50 }, { t: 6, v: 80 }] } });
    expect(moveMarkedKeys(atEnd, [mark('audio', 6)], 1).clip).toBe(atEnd);
  });
});

describe('removing marked keys', () => {
  it('takes the lane\'s settings out at the second and keeps a last key\'s value as the setting\'s own', () => {
    const [byAudio] = removeMarkedKeys([keyed], 'c1', [mark('audio', 3)]);
    expect(times(byAudio)).toEqual({ scale: [3, 4], volume: [5], opacity: [4] });
    const [byVideo] = removeMarkedKeys([keyed], 'c1', [mark('video', 4)]);
    expect(times(byVideo)).toEqual({ scale: [3], volume: [3, 5] });
    expect(byVideo.opacity).toBe(20);
  });
});

describe('the ease of marked keys', () => {
  const eased = clip('c1', 2, 6, { keyframes: { scale: [{ t: 3, v: 100, ease: 'easeOut' }, { t: 5, v: 150 }], volume: [{ t: 5, v: 80 }] } });
  const clipOf = (id: string) => (id === 'c1' ? eased : undefined);
  it.each([
    ['a key with its own ease, its setting recommending another', [mark('video', 3)], { ease: 'easeOut', recommended: 'easeInOut' }],
    ['the keys of one second that differ in ease', [mark('video', 5)], null],
    ['the volume alone on the audio lane', [mark('audio', 5)], { ease: 'linear', recommended: 'linear' }],
    ['marks of a clip that is gone', [mark('video', 3, 'c2')], null],
    ['a mark with no key under it', [mark('video', 4)], null],
  ] as const)('%s', (_name, marks, expected) => {
    expect(marksEase(clipOf, marks)).toEqual(expected);
  });

  it('gives every marked key the ease and leaves the other keys and an unchanged clip alone', () => {
    const next = easeMarkedKeys(eased, [mark('video', 5)], 'easeIn');
    const tracks = next.keyframes as Record<string, { t: number; ease?: string }[]>;
    expect(tracks.scale!.map((k) => k.ease)).toEqual(['easeOut', 'easeIn']);
    expect(tracks.volume!.map((k) => k.ease)).toEqual(['easeIn']);
    expect(easeMarkedKeys(eased, [mark('video', 3)], 'easeOut')).toBe(eased);
    expect(easeMarkedKeys(eased, [mark('audio', 5)], 'linear')).toBe(eased);
  });
});

describe('keys at a jump', () => {
  const ranges = [
    { clipId: 'c1', start: 10, sourceIn: 2, rate: 2, audioOffset: 0, keyframeTimes: [3, 4], volumeKeyframeTimes: [3, 5] },
    { clipId: 'c2', start: 10.5, sourceIn: 0, rate: 1, audioOffset: 0, keyframeTimes: [0] },
  ];
  it.each([
    ['the keys of every clip at that second, a volume key on both lanes', new Set<string>(), 10.5, ['c1:video@3', 'c1:audio@3', 'c2:video@0']],
    ['only the named clips', new Set(['c2']), 10.5, ['c2:video@0']],
    ['nothing between keys', new Set<string>(), 10.7, []],
  ])('%s', (_name, clipIds, time, expected) => {
    expect(marksAtTime(ranges, clipIds, time).map((m) => `${m.clipId}:${m.lane}@${m.t}`)).toEqual(expected);
  });
});

describe('a press on a diamond', () => {
  const card = [1, 2, 3];
  const sel = (...ts: number[]) => ts.map((t) => mark('video', t));
  it.each([
    ['a plain press selects the key alone', sel(1), 'plain', 2, [2], [2], [2]],
    ['a plain press on one of several drags them all and narrows to it on a click', sel(1, 2), 'plain', 2, [1, 2], [1, 2], [2]],
    ['Ctrl takes a selected key out', sel(1, 2), 'toggle', 2, [1], null, [1]],
    ['Shift adds the run from the anchor', sel(1), 'range', 3, [1, 2, 3], null, [1, 2, 3]],
  ] as const)('%s', (_name, selected, mode, t, marks, dragged, clicked) => {
    const press = keyframePress(selected, selected[0] ?? null, mark('video', t), card, mode);
    expect(press.marks.map((m) => m.t)).toEqual(marks);
    expect(press.dragged?.map((m) => m.t) ?? null).toEqual(dragged);
    expect(press.clicked.map((m) => m.t)).toEqual(clicked);
  });

  it('adds only the pressed key on Shift when the anchor is on another card', () => {
    const press = keyframePress([mark('video', 1, 'c2')], mark('video', 1, 'c2'), mark('video', 3), card, 'range');
    expect(press.marks).toEqual([mark('video', 1, 'c2'), mark('video', 3)]);
    expect(press.anchor).toEqual(mark('video', 3));
  });
});

it('puts a control\'s keys on the audio lane only when every setting is the volume', () => {
  expect([laneOfSettings(['volume']), laneOfSettings(['volume', 'opacity']), laneOfSettings(['x', 'y'])]).toEqual(['audio', 'video', 'video']);
});
