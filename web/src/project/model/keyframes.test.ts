import { describe, expect, it } from 'vitest';
import { easeNames } from './clipLook';
import { ffmpegValues, filterSineSource, filterTestSource } from './__fixtures__/ffmpeg';
import {
  combineGroupTransform,
  groupExtents,
  groupGainAt,
  groupGainExpression,
  groupOpacityAt,
  normalizeGroupLook,
} from './groupLook';
import {
  deleteKeyframe,
  easeExpression,
  keyframeExpression,
  keyframeValueAt,
  moveKeyframes,
  normalizeKeyframes,
  setKeyframe,
  transformAt,
  type Keyframe,
} from './keyframes';

describe('stored keyframe tracks', () => {
  it('keeps the last of two keys at one time, sorted, clamped and rounded', () => {
    expect(
      normalizeKeyframes({
        x: [
          { t: 2, v: 5 },
          { t: 1, v: 1 },
          { t: 1, v: 300, ease: 'easeInOut' },
          { t: 'x', v: 1 },
        ],
        opacity: [{ t: 0.12345678, v: 50.12345, ease: 'linear' }],
        volume: [],
        bogus: [{ t: 0, v: 1 }],
      }),
    ).toEqual({
      x: [
        { t: 1, v: 200 },
        { t: 2, v: 5 },
      ],
      opacity: [{ t: 0.123457, v: 50.123 }],
    });
  });

  it('keeps only the tracks its owner may key', () => {
    const tracks = {
      x: [{ t: 0, v: 1 }],
      scale: [{ t: 0, v: 50 }],
      textFontSize: [{ t: 0, v: 40 }],
    };
    expect(Object.keys(normalizeKeyframes(tracks, 'text')!)).toEqual(['x', 'textFontSize']);
    expect(Object.keys(normalizeKeyframes(tracks, 'keyframeEffect')!)).toEqual(['x', 'scale']);
    expect(normalizeKeyframes(tracks, 'blurEffect')).toBeUndefined();
    expect(normalizeKeyframes({})).toBeUndefined();
  });

  it('reads only the first 2000 entries of a list', () => {
    const list = Array.from({ length: 2500 }, (_, t) => ({ t, v: 1 }));
    expect(normalizeKeyframes({ x: list })!.x).toHaveLength(2000);
  });
});

describe('evaluating a track', () => {
  it('moves scale geometrically: 141.421 half way from 100 to 200', () => {
    const keys: Keyframe[] = [
      { t: 0, v: 100, ease: 'linear' },
      { t: 2, v: 200 },
    ];
    expect(keyframeValueAt('scale', keys, 1, 100)).toBeCloseTo(141.421, 3);
    expect(transformAt({ scale: keys }, 1, { x: 0, y: 0, scale: 100, rotation: 0 }).scale).toBe(
      141.4214,
    );
  });

  it('holds the first and last values and falls back without keys', () => {
    const keys: Keyframe[] = [
      { t: 1, v: 10 },
      { t: 2, v: 20 },
    ];
    expect(keyframeValueAt('x', keys, 0, 0)).toBe(10);
    expect(keyframeValueAt('x', keys, 5, 0)).toBe(20);
    expect(keyframeValueAt('x', undefined, 5, 7)).toBe(7);
  });

  it('lets a position follow a zoom keyed at the same times with the same ease', () => {
    const scale: Keyframe[] = [
      { t: 0, v: 100 },
      { t: 2, v: 400 },
    ];
    const x: Keyframe[] = [
      { t: 0, v: 0 },
      { t: 2, v: 30 },
    ];
    const p = 0.5; // easeInOut at the middle
    const fraction = (100 * 4 ** p - 100) / 300;
    expect(keyframeValueAt('x', x, 1, 0, { scale })).toBeCloseTo(30 * fraction, 9);
    expect(keyframeValueAt('x', x, 1, 0)).toBeCloseTo(15, 9);
    const otherEase = [{ ...x[0], ease: 'linear' as const }, x[1]];
    expect(keyframeValueAt('x', otherEase, 1, 0, { scale })).toBeCloseTo(15, 9);
  });
});

describe('keyframe editing', () => {
  const keys: Keyframe[] = [
    { t: 0, v: 0 },
    { t: 1, v: 10 },
    { t: 2, v: 20 },
  ];

  it('sets, inserts and deletes keys near a time', () => {
    expect(setKeyframe('x', keys, 1.01, 5, 0.05)[1]).toEqual({ t: 1, v: 5 });
    expect(setKeyframe('x', keys, 1.5, 5)).toHaveLength(4);
    expect(deleteKeyframe('x', keys, 0.98, 0.05).map((k) => k.t)).toEqual([0, 2]);
  });

  it('moves keys no closer than 0.0001 s to their unmoved neighbours', () => {
    expect(moveKeyframes('x', keys, [1], 5).map((k) => k.t)).toEqual([0, 1.9999, 2]);
    expect(moveKeyframes('x', keys, [1, 2], 5).map((k) => k.t)).toEqual([0, 6, 7]);
    expect(moveKeyframes('x', keys, [0], -3).map((k) => k.t)).toEqual([0, 1, 2]);
  });
});

describe('encoder expressions', { timeout: 120_000 }, () => {
  it('writes the worked forms exactly', () => {
    expect(
      keyframeExpression(
        'x',
        [
          { t: 0, v: -5, ease: 'linear' },
          { t: 2, v: 10 },
        ],
        't',
        0,
      ),
    ).toBe('if(lt(t,2),((-5)+15*clip((t-0)/2,0,1)),10)');
    expect(
      keyframeExpression(
        'scale',
        [
          { t: 1, v: 100, ease: 'linear' },
          { t: 3, v: 200 },
        ],
        'T',
        100,
      ),
    ).toBe('if(lt(T,3),(100*pow(2,clip((T-1)/2,0,1))),200)');
    expect(easeExpression('easeIn', 'p')).toBe('(clip(p,0,1)*clip(p,0,1)*clip(p,0,1))');
    const c = 'clip(t,0,1)';
    expect(easeExpression('easeOut', 't')).toBe(`(1-(1-${c})*(1-${c})*(1-${c}))`);
    expect(easeExpression('spring', 't')).toBe(c);
    expect(keyframeExpression('x', [], 't', 12.5)).toBe('12.5');
    expect(keyframeExpression('x', [{ t: 1, v: -3 }], 't', 0)).toBe('(-3)');
  });

  const scale: Keyframe[] = [
    { t: 0.2, v: 100 },
    { t: 1.4, v: 250 },
    { t: 2.5, v: 120, ease: 'easeOut' },
  ];
  const cases: [string, string, Keyframe[], { scale?: Keyframe[] }][] = [
    ...easeNames.map((ease): [string, string, Keyframe[], object] => [
      `rotation with ${ease}`,
      'rotation',
      [
        { t: 0.3, v: -90, ease },
        { t: 1.1, v: 45, ease },
        { t: 2.6, v: 10 },
      ],
      {},
    ]),
    ['scale', 'scale', scale, {}],
    [
      'position following the zoom',
      'x',
      [
        { t: 0.2, v: -20 },
        { t: 1.4, v: 40 },
        { t: 2.5, v: 0, ease: 'easeOut' },
      ],
      { scale },
    ],
    ['a single key', 'opacity', [{ t: 1, v: 40 }], {}],
    [
      'keys a microsecond apart',
      'volume',
      [
        { t: 1, v: 0 },
        { t: 1.000001, v: 400 },
      ],
      {},
    ],
  ];

  it.each(cases)(
    'ffmpeg reads %s as the model evaluates it',
    async (_name, name, keys, context) => {
      const expression = keyframeExpression(name, keys, 't', 0, context);
      const values = await ffmpegValues(expression, 3);
      values.forEach((value, i) => {
        expect(value).toBeCloseTo(keyframeValueAt(name, keys, i / 100, 0, context), 3);
      });
      const run = await filterTestSource(`rotate=a='(${expression})*PI/180'`);
      expect(run.code, run.stderr).toBe(0);
    },
  );
});

describe('group looks', { timeout: 120_000 }, () => {
  it('reads a group look within its limits and leaves an empty one out', () => {
    expect(
      normalizeGroupLook({
        volume: 150,
        opacity: 100,
        speed: 12.34567,
        keepPitch: false,
        fadeInSec: 1.23456,
        keyframes: { x: [{ t: 0, v: 1 }], blur: [{ t: 0, v: 1 }] },
      }),
    ).toEqual({
      volume: 150,
      keyframes: { x: [{ t: 0, v: 1 }] },
      fadeInSec: 1.235,
      speed: 25,
      keepPitch: false,
    });
    expect(normalizeGroupLook({ speed: 100, keepPitch: false })).toBeUndefined();
  });

  const pieces = [
    { clipId: 'a', linkGroupId: 'g', timelineIn: 1, timelineOut: 2, storyline: true },
    { clipId: 'b', linkGroupId: 'g', timelineIn: 2, timelineOut: 3.5, storyline: true },
    { clipId: 'c', linkGroupId: 'g', timelineIn: 0.5, timelineOut: 4, storyline: false },
    { clipId: 'd', linkGroupId: 'h', timelineIn: 0, timelineOut: 4, storyline: true },
  ];

  it('spans every piece of the group and merges its touching storyline stretches', () => {
    const look = normalizeGroupLook({ volume: 50 })!;
    const [group] = groupExtents(
      pieces.map((p) => ({ ...p, groupLook: p.linkGroupId === 'g' ? look : undefined })),
    );
    expect(group).toMatchObject({
      groupId: 'g',
      start: 0.5,
      end: 4,
      storyline: [{ start: 1, end: 3.5 }],
    });
  });

  it('fades the group’s opacity in linearly on top of its own opacity', () => {
    const look = normalizeGroupLook({ opacity: 50, fadeInSec: 1 })!;
    const [group] = groupExtents(
      pieces.map((p) => ({ ...p, groupLook: p.linkGroupId === 'g' ? look : undefined })),
    );
    expect(groupOpacityAt(group, 0.5)).toBeCloseTo(0.25, 9);
    expect(groupOpacityAt(group, 2)).toBeCloseTo(0.5, 9);
  });

  it.each([
    ['a static volume with fades', { volume: 50, fadeInSec: 0.8, fadeOutSec: 1 }],
    [
      'keyed volume',
      {
        fadeOutSec: 0.5,
        keyframes: {
          volume: [
            { t: 0.5, v: 20 },
            { t: 2.5, v: 90 },
          ],
        },
      },
    ],
    ['keyed volume above full level', { keyframes: { volume: [{ t: 0.5, v: 100 }, { t: 2.5, v: 300 }] } }],
  ])('gives ffmpeg a gain expression that matches %s', async (_name, stored) => {
    const look = normalizeGroupLook(stored)!;
    const other = normalizeGroupLook({ volume: 200 })!;
    const groups = groupExtents(
      pieces.map((p) => ({ ...p, groupLook: p.linkGroupId === 'g' ? look : other })),
    );
    const expression = groupGainExpression(groups)!;
    const values = await ffmpegValues(expression, 4);
    values.forEach((value, i) => {
      const t = i / 100;
      const expected = groups
        .map((g) => {
          const inside = g.storyline.some((s) => t >= s.start && t < s.end);
          return inside ? groupGainAt(g, t - g.start) : 1;
        })
        .reduce((a, b) => a * b, 1);
      expect(value).toBeCloseTo(expected, 4);
    });
    const run = await filterSineSource(`volume=volume='${expression}':eval=frame`, 4);
    expect(run.code, run.stderr).toBe(0);
  });

  it('combines a group transform with a member transform', () => {
    const { transform, clamped } = combineGroupTransform(
      { x: 10, y: 0, scale: 200, rotation: 90 },
      { x: 9, y: 0, scale: 50, rotation: 300 },
      16 / 9,
    );
    expect(transform.x).toBeCloseTo(10, 3);
    expect(transform.y).toBeCloseTo(2 * 9 * (16 / 9), 3);
    expect(transform.scale).toBe(100);
    expect(transform.rotation).toBe(30);
    expect(clamped).toBe(false);
    expect(
      combineGroupTransform(
        { x: 150, y: 0, scale: 100, rotation: 0 },
        { x: 100, y: 0, scale: 100, rotation: 0 },
      ).clamped,
    ).toBe(true);
  });
});
