import { describe, expect, it } from 'vitest';
import { zoomLength } from './effectMoves';
import {
  followsZoomLengthRule,
  normalizeBlur,
  normalizeZoom,
  zoomAnchor,
  zoomMoves,
  keyframeEffectAt,
} from './effectMoves';
import { keyframeExpression } from './keyframes';
import { filterTestSource } from './__fixtures__/ffmpeg';
import {
  fitEdgeTransitions,
  fitPartnerTransitions,
  normalizeEdgeTransitions,
  normalizeTransition,
  type TransitionPiece,
} from './transitions';

const dissolve = (partnerClipId: string, duration = 2) =>
  normalizeTransition({ kind: 'dissolve', duration, partnerClipId });

describe('stored transitions', () => {
  it('keeps only what differs from the defaults', () => {
    expect(
      normalizeTransition({
        kind: 'push',
        direction: 'left',
        ease: 'easeInOut',
        partnerClipId: 'c2',
      }),
    ).toEqual({ kind: 'push', duration: 2, partnerClipId: 'c2' });
    expect(
      normalizeTransition({
        kind: 'zoom',
        duration: 99,
        direction: 'out',
        ease: 'linear',
        audioCrossfade: true,
        partnerClipId: 'c2',
      }),
    ).toEqual({
      kind: 'zoom',
      duration: 30,
      direction: 'out',
      ease: 'linear',
      audioCrossfade: true,
      partnerClipId: 'c2',
    });
    expect(normalizeTransition({ kind: 'dissolve', direction: 'up', partnerClipId: 'c2' })).toEqual(
      {
        kind: 'dissolve',
        duration: 2,
        partnerClipId: 'c2',
      },
    );
    expect(normalizeTransition({ kind: 'dissolve' })).toBeUndefined();
    expect(normalizeTransition({ kind: 'spin', partnerClipId: 'c2' })).toBeUndefined();
  });

  it('gives edge transitions the default ease of their side', () => {
    expect(
      normalizeEdgeTransitions({
        in: { kind: 'whip', ease: 'easeOut' },
        out: { kind: 'whip', ease: 'easeOut' },
      }),
    ).toEqual({
      in: { kind: 'whip', duration: 0.4 },
      out: { kind: 'whip', duration: 0.4, ease: 'easeOut' },
    });
    expect(normalizeEdgeTransitions({ in: { kind: 'blur' } }, true)).toBeUndefined();
  });
});

describe('fitting partner transitions', () => {
  const pieces = (ownerFadeIn = 0): TransitionPiece[] => [
    {
      clipId: 'a',
      timelineIn: 0,
      timelineOut: 1,
      fadeInSec: ownerFadeIn,
      transition: dissolve('b'),
    },
    { clipId: 'b', timelineIn: 1, timelineOut: 6 },
  ];

  it.each([
    [0, 2],
    [0.5, 1],
  ])('fits a 2 s dissolve from a 1 s clip with a %f s fade in to %f s', (fadeIn, duration) => {
    const [fitted] = fitPartnerTransitions(pieces(fadeIn));
    expect(fitted).toMatchObject({ fromClipId: 'a', toClipId: 'b', duration });
    expect(fitted.start).toBeCloseTo(1 - duration / 2, 9);
    expect(fitted.end).toBeCloseTo(1 + duration / 2, 9);
  });

  it.each([
    [
      'its partner is not next',
      [
        { clipId: 'a', timelineIn: 0, timelineOut: 2, transition: dissolve('c') },
        { clipId: 'b', timelineIn: 2, timelineOut: 4 },
      ],
    ],
    [
      'the clips do not meet',
      [
        { clipId: 'a', timelineIn: 0, timelineOut: 2, transition: dissolve('b') },
        { clipId: 'b', timelineIn: 2.5, timelineOut: 4 },
      ],
    ],
    [
      'the partner fades in',
      [
        { clipId: 'a', timelineIn: 0, timelineOut: 2, transition: dissolve('b') },
        { clipId: 'b', timelineIn: 2, timelineOut: 4, fadeInSec: 0.5 },
      ],
    ],
  ] as [string, TransitionPiece[]][])('drops a transition when %s', (_name, list) => {
    expect(fitPartnerTransitions(list)).toEqual([]);
  });

  it('scales down two transitions that a short clip receives and starts', () => {
    const fitted = fitPartnerTransitions([
      { clipId: 'a', timelineIn: 0, timelineOut: 5, transition: dissolve('b', 3) },
      { clipId: 'b', timelineIn: 5, timelineOut: 7, transition: dissolve('c', 3) },
      { clipId: 'c', timelineIn: 7, timelineOut: 12 },
    ]);
    expect(fitted.map((t) => t.duration)).toEqual([2, 2]);
  });
});

describe('fitting edge transitions', () => {
  const clip = {
    clipId: 'a',
    start: 0,
    end: 4,
    pictureOn: true,
    excluded: false,
    fadeInSec: 0,
    fadeOutSec: 0,
  };

  it('skips a start push when the clip already fades in', () => {
    const edgeTransitions = normalizeEdgeTransitions({ in: { kind: 'push' } });
    expect(fitEdgeTransitions({ ...clip, fadeInSec: 0.5, edgeTransitions }, [])).toEqual([]);
    expect(fitEdgeTransitions({ ...clip, edgeTransitions }, [])).toEqual([
      {
        side: 'in',
        kind: 'push',
        direction: 'left',
        ease: 'easeOut',
        start: 0,
        end: 2,
        duration: 2,
        soundFadeSec: 0,
      },
    ]);
  });

  it('shrinks both edges together to fit the clip and gives their sound fades', () => {
    const edgeTransitions = normalizeEdgeTransitions({
      in: { kind: 'wipe', duration: 3, audioCrossfade: true },
      out: { kind: 'dissolve', duration: 3 },
    });
    const fitted = fitEdgeTransitions({ ...clip, edgeTransitions }, []);
    expect(fitted.map((e) => [e.side, e.start, e.end, e.soundFadeSec])).toEqual([
      ['in', 0, 2, 2],
      ['out', 2, 4, 0],
    ]);
  });
});

describe('zoom and blur records and moves', { timeout: 120_000 }, () => {
  it('follows the length rule: 1.822 s from 100 to 140, 1.581 s from 120 to 100', () => {
    expect(zoomLength(100, 140)).toBe(1.822);
    expect(zoomLength(120, 100)).toBe(1.581);
    expect(followsZoomLengthRule('zoomIn', normalizeZoom({ amount: 140 }), 1.822)).toBe(true);
    expect(followsZoomLengthRule('zoomIn', normalizeZoom({ amount: 140 }), 1)).toBe(true);
    expect(followsZoomLengthRule('zoomIn', normalizeZoom({ amount: 140 }), 3)).toBe(false);
    expect(
      followsZoomLengthRule('zoomIn', normalizeZoom({ amount: 140, autoDuration: true }), 3),
    ).toBe(true);
  });

  it('reads zoom and blur records and leaves their defaults out', () => {
    expect(normalizeZoom({ amount: 120, x: 50, y: 50, ease: 'easeInOut' })).toBeUndefined();
    expect(normalizeZoom({ amount: 500, x: 10.04, target: { amount: 200, x: 0, y: 99 } })).toEqual({
      amount: 400,
      x: 10,
      y: 50,
      ease: 'easeInOut',
      target: { amount: 200, x: 25, y: 75 },
    });
    expect(normalizeZoom({ target: { amount: 100 } })).toBeUndefined();
    expect(normalizeBlur({ strength: 50, shape: 'frame' })).toBeUndefined();
    expect(normalizeBlur({ shape: 'ellipse', w: 0, rounding: 3 })).toEqual({
      strength: 50,
      shape: 'ellipse',
      x: 50,
      y: 50,
      w: 1,
      h: 40,
      rounding: 3,
    });
  });

  it.each([
    [1, 0.2, 0.5],
    [2, 0.5, 0.5],
    [2, 0.1, 0],
    [2, 0.9, 1],
    [4, 0.75, 2.5 / 3],
  ])('anchors a zoom to %f at %f on %f', (a, p, anchor) => {
    expect(zoomAnchor(a, p)).toBeCloseTo(anchor, 9);
  });

  it('chains zooms: each starts from the framing the previous one left', () => {
    const moves = zoomMoves([
      {
        clipId: 'z2',
        effect: 'zoomOut',
        start: 4,
        end: 5,
        track: 2,
        zoom: normalizeZoom({ amount: 150 }),
      },
      {
        clipId: 'z1',
        effect: 'zoomIn',
        start: 1,
        end: 3,
        track: 2,
        zoom: normalizeZoom({ amount: 200, x: 100, y: 0 }),
      },
    ]);
    expect(moves.map((m) => m.clipId)).toEqual(['z1', 'z2']);
    expect(moves[0].keys.scale).toEqual([
      { t: 0, v: 100 },
      { t: 2, v: 200 },
    ]);
    expect(moves[0].keys.x[1].v).toBe(-50);
    expect(moves[0].keys.y[1].v).toBe(50);
    expect(moves[1].keys.scale[0].v).toBe(200);
    expect(moves[1].keys.x[0].v).toBe(-50);
    expect(moves[1].keys.scale[1].v).toBe(100);
  });

  it('starts a first zoom out with a target from above the target amount', () => {
    const [move] = zoomMoves([
      {
        clipId: 'z',
        effect: 'zoomOut',
        start: 0,
        end: 2,
        track: 2,
        zoom: normalizeZoom({ amount: 110, target: { amount: 150, x: 50, y: 50 }, ease: 'linear' }),
      },
    ]);
    expect(move.keys.scale).toEqual([
      { t: 0, v: 180, ease: 'linear' },
      { t: 2, v: 150 },
    ]);
  });

  it('gives ffmpeg zoom moves it runs over a test source', async () => {
    const moves = zoomMoves([
      {
        clipId: 'z1',
        effect: 'zoomIn',
        start: 0,
        end: 1.5,
        track: 2,
        zoom: normalizeZoom({ amount: 300, x: 20, y: 70, ease: 'easeIn' }),
      },
      {
        clipId: 'z2',
        effect: 'zoomOut',
        start: 1,
        end: 2.5,
        track: 2,
        zoom: normalizeZoom({ amount: 300, target: { amount: 140, x: 30, y: 40 } }),
      },
    ]);
    for (const move of moves) {
      const time = `(t-${move.start})`;
      const scale = keyframeExpression('scale', move.keys.scale, time, 100);
      const x = keyframeExpression('x', move.keys.x, time, 0, { scale: move.keys.scale });
      const y = keyframeExpression('y', move.keys.y, time, 0, { scale: move.keys.scale });
      const filter = `scale=w='trunc(64*(${scale})/200)*2':h='trunc(36*(${scale})/200)*2':eval=frame,crop=w=64:h=36:x='(in_w-64)/2-(${x})*in_w/100':y='(in_h-36)/2-(${y})*in_h/100'`;
      const run = await filterTestSource(filter);
      expect(run.code, run.stderr).toBe(0);
    }
  });

  it('applies a keyframe effect only while it lasts', () => {
    const effect = {
      clipId: 'k',
      effect: 'keyframe' as const,
      start: 2,
      end: 4,
      track: 3,
      in: 0,
      keyframes: {
        x: [
          { t: 0, v: 0, ease: 'linear' as const },
          { t: 2, v: 20 },
        ],
      },
    };
    expect(keyframeEffectAt(effect, 3)).toEqual({ x: 10, y: 0, scale: 100, rotation: 0 });
    expect(keyframeEffectAt(effect, 4)).toBeUndefined();
    expect(keyframeEffectAt({ ...effect, keyframes: undefined }, 3)).toBeUndefined();
  });
});
