import { describe, expect, it } from 'vitest';
import {
  newEffectClipLength,
  newOverlayTrack,
  normalizeClips,
  normalizeColorGrade,
  normalizeLiftedClips,
  normalizeSpotlight,
} from './clips';
import { zoomLength } from './effectMoves';

const bare = { transcript: null, mask: null, trimmedGaps: [] };

describe('storyline clips', () => {
  it.each<[string, unknown[], unknown[]]>([
    [
      'in -3 reads as 0',
      [{ id: 'a', sourceId: 's1', in: -3, out: 2 }],
      [{ id: 'a', sourceId: 's1', in: 0, out: 2, ...bare }],
    ],
    ['a clip without length and words is dropped', [{ id: 'a', in: 5, out: 5 }], []],
    [
      'a clip without an out takes the end of its last legacy word',
      [
        {
          id: 'a',
          sourceId: 's1',
          in: 1,
          transcript: { words: [{ text: 'hi', start: 1, end: 2.5 }] },
        },
      ],
      [
        {
          id: 'a',
          sourceId: 's1',
          in: 1,
          out: 2.5,
          transcript: {
            sourceId: 's1',
            duration: 1.5,
            words: [{ i: 0, text: 'hi', start: 1, end: 2.5 }],
            segments: [{ id: 's001', wordStart: 0, wordEnd: 1 }],
          },
          mask: null,
          trimmedGaps: [],
        },
      ],
    ],
    [
      'out is at most a day past in',
      [{ id: 'a', in: 10, out: 1e9 }],
      [{ id: 'a', sourceId: '', in: 10, out: 86410, ...bare }],
    ],
    [
      'ids by position and unique; non-objects skipped',
      ['x', { in: 0, out: 1 }, { id: 'c2', in: 0, out: 1 }],
      [
        { id: 'c2', sourceId: '', in: 0, out: 1, ...bare },
        { id: 'c2#2', sourceId: '', in: 0, out: 1, ...bare },
      ],
    ],
    [
      'unlinked sound keeps its offset and track; linked clips lose them',
      [
        { id: 'a', in: 0, out: 1, linked: false, audioOffsetSec: 0.5, audioTrack: -2.7 },
        { id: 'b', in: 0, out: 1, audioOffsetSec: 0.5, audioTrack: 2 },
        { id: 'c', in: 0, out: 1, linked: false, audioEnabled: false, audioOffsetSec: 0.5 },
      ],
      [
        {
          id: 'a',
          sourceId: '',
          in: 0,
          out: 1,
          ...bare,
          linked: false,
          audioOffsetSec: 0.5,
          audioTrack: -2,
        },
        { id: 'b', sourceId: '', in: 0, out: 1, ...bare },
        { id: 'c', sourceId: '', in: 0, out: 1, ...bare, linked: false, audioEnabled: false },
      ],
    ],
    [
      'a mask that does not fit the words and stray gaps are dropped',
      [
        {
          id: 'a',
          in: 0,
          out: 3,
          mask: '1',
          trimmedGaps: [-1, 0, 0, 5, 1.5],
          gapAfterSec: 9000,
          windowFinal: 'yes',
          speedBar: false,
        },
      ],
      [
        {
          id: 'a',
          sourceId: '',
          in: 0,
          out: 3,
          transcript: null,
          mask: null,
          trimmedGaps: [-1],
          gapAfterSec: 3600,
          speedBar: false,
        },
      ],
    ],
    [
      'how far a cut reached is kept only outside the clip window',
      [
        { id: 'a', in: 2, out: 3, cutAwayIn: 1.5, cutAwayOut: 4 },
        { id: 'b', in: 2, out: 3, cutAwayIn: 2.5, cutAwayOut: 3 },
        { id: 'c', in: 2, out: 3, cutAwayIn: -1, cutAwayOut: 'far' },
      ],
      [
        { id: 'a', sourceId: '', in: 2, out: 3, ...bare, cutAwayIn: 1.5, cutAwayOut: 4 },
        { id: 'b', sourceId: '', in: 2, out: 3, ...bare },
        { id: 'c', sourceId: '', in: 2, out: 3, ...bare },
      ],
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeClips(stored)).toEqual(expected);
  });
});

describe('lifted clips', () => {
  const storyline = normalizeClips([{ id: 'c1', sourceId: 's1', in: 0, out: 5 }]);

  it('puts track 0 on track 1, drops ids shared with the storyline and gives media sound a track', () => {
    const lifted = normalizeLiftedClips(
      [
        { id: 'c1', sourceId: 's1', in: 0, out: 1 },
        {
          id: 'l1',
          sourceId: 's1',
          in: 0,
          out: 1,
          videoTrack: 0,
          connectStartSec: -4,
          gapAfterSec: 2,
          audioOffsetSec: 1,
        },
        {
          id: 'l2',
          sourceId: 's1',
          in: 0,
          out: 1,
          videoTrack: -1.9,
          audioTrack: 3,
          connectStartSec: 2,
        },
        { id: 'l3', sourceId: 's1', in: 0, out: 1, audioEnabled: false, audioTrack: 3 },
      ],
      storyline,
    );
    expect(
      lifted.map((c) => [c.id, c.videoTrack, c.audioTrack, c.connectStartSec, c.gapAfterSec]),
    ).toEqual([
      ['l1', 1, 1, 0, undefined],
      ['l2', -1, 3, 2, undefined],
      ['l3', 1, undefined, 0, undefined],
    ]);
  });

  it('turns a clip with a valid text record into a text clip in the text window', () => {
    const [text] = normalizeLiftedClips(
      [
        {
          id: 't1',
          sourceId: 's1',
          in: 2,
          out: 5,
          text: { content: 'Hi' },
          volume: 50,
          speed: 200,
          effect: 'blur',
          fadeInSec: 0.5,
          keyframes: {
            x: [{ t: 0, v: 1 }],
            scale: [{ t: 0, v: 2 }],
            textFontSize: [{ t: 0, v: 90 }],
          },
          transcript: { words: [{ text: 'x', start: 2, end: 3 }] },
        },
      ],
      storyline,
    );
    expect(text).toMatchObject({
      sourceId: 'text',
      in: 3600,
      out: 3603,
      transcript: null,
      mask: null,
      audioEnabled: false,
      fadeInSec: 0.5,
    });
    expect(text.text).toMatchObject({ content: 'Hi', fontFamily: 'inter' });
    expect(Object.keys(text.keyframes as object)).toEqual(['x', 'textFontSize']);
    for (const gone of ['volume', 'speed', 'effect', 'audioTrack'])
      expect(text).not.toHaveProperty(gone);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>, string[]]>([
    [
      'spotlight',
      { spotlight: { strength: 80 }, opacity: 50 },
      { spotlight: { strength: 80, shape: 'ellipse', x: 50, y: 50, w: 40, h: 40, feather: 20 } },
      ['opacity', 'keyframes'],
    ],
    [
      'colorGrade',
      { colorGrade: { saturation: 250 }, fadeInSec: 1 },
      {
        colorGrade: {
          brightness: 0,
          contrast: 0,
          temperature: 0,
          tint: 0,
          saturation: 200,
          vignette: 0,
        },
      },
      ['fadeInSec'],
    ],
    [
      'keyframe',
      {
        transform: { scale: 150 },
        keyframes: { scale: [{ t: 0, v: 120 }], opacity: [{ t: 0, v: 5 }] },
      },
      {
        transform: { x: 0, y: 0, scale: 150, rotation: 0 },
        keyframes: { scale: [{ t: 0, v: 120 }] },
      },
      [],
    ],
    [
      'blur',
      { blur: { strength: 70 }, keyframes: { blurX: [{ t: 1, v: 20 }], x: [{ t: 1, v: 20 }] } },
      { blur: { strength: 70 }, keyframes: { blurX: [{ t: 1, v: 20 }] } },
      [],
    ],
    [
      'zoomIn',
      { zoom: { amount: 150 }, transform: { scale: 150 }, animation: { popIn: true } },
      { zoom: { amount: 150 } },
      ['transform', 'animation'],
    ],
  ])('an %s effect clip keeps only its own records', (effect, fields, kept, dropped) => {
    const [clip] = normalizeLiftedClips(
      [{ id: 'e1', sourceId: 's9', in: 0, out: 3, effect, ...fields }],
      storyline,
    );
    expect(clip).toMatchObject({ sourceId: 'effect', effect, audioEnabled: false, ...kept });
    for (const key of dropped) expect(clip).not.toHaveProperty(key);
  });

  it('leaves default effect records out', () => {
    expect(normalizeSpotlight({ strength: 65, shape: 'ellipse' })).toBeUndefined();
    expect(normalizeSpotlight({ shape: 'rect', rounding: 0 })).toEqual({
      strength: 65,
      shape: 'rect',
      x: 50,
      y: 50,
      w: 40,
      h: 40,
      feather: 20,
    });
    expect(normalizeColorGrade({ saturation: 100 })).toBeUndefined();
  });
});

describe('new text and effect clips', () => {
  const lifted = (clips: unknown[]) => normalizeLiftedClips(clips, []);

  it.each<
    [string, Parameters<typeof newEffectClipLength>[0], unknown[], number | undefined, number]
  >([
    ['a zoom in from 100 to 140', 'zoomIn', [], undefined, 1.822],
    ['a zoom out from 120 to 100', 'zoomOut', [], undefined, 1.581],
    [
      'a zoom in after a zoom to 200',
      'zoomIn',
      [{ id: 'z', effect: 'zoomIn', in: 0, out: 2, connectStartSec: 1, zoom: { amount: 200 } }],
      5,
      zoomLength(200, 140),
    ],
    [
      'a zoom in before any zoom',
      'zoomIn',
      [{ id: 'z', effect: 'zoomIn', in: 0, out: 2, connectStartSec: 9, zoom: { amount: 200 } }],
      5,
      1.822,
    ],
    ['a keyframe clip over nothing', 'keyframe', [], 4, 10],
    [
      'a keyframe clip ends with the clip under it',
      'keyframe',
      [{ id: 'm', sourceId: 's1', in: 0, out: 6, connectStartSec: 2 }],
      4,
      4,
    ],
    [
      'a keyframe clip lasts at least 1 s',
      'keyframe',
      [{ id: 'm', sourceId: 's1', in: 0, out: 6, connectStartSec: 2 }],
      7.9,
      1,
    ],
    ['other effects last 3 s', 'spotlight', [], 1, 3],
  ])('%s', (_name, effect, clips, start, length) => {
    expect(newEffectClipLength(effect, lifted(clips), start)).toBeCloseTo(length, 9);
  });

  it('goes above media tracks and past overlapping text or effects', () => {
    const clips = lifted([
      { id: 'm', sourceId: 's1', in: 0, out: 10, videoTrack: 2 },
      { id: 't', in: 0, out: 4, text: { content: 'A' }, videoTrack: 3, connectStartSec: 0 },
      { id: 'e', effect: 'blur', in: 0, out: 4, videoTrack: 4, connectStartSec: 1 },
    ]);
    expect(newOverlayTrack(clips, 2, 3)).toBe(5);
    expect(newOverlayTrack(clips, 6, 8)).toBe(3);
    expect(newOverlayTrack([], 0, 1)).toBe(1);
  });
});
