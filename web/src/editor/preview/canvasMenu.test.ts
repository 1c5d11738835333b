import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import { framingChoice, nextTrack, trackMoves } from './canvasMenu';

const lifted = (id: string, track: number, start: number, length: number, extra: Partial<LiftedClip> = {}) =>
  ({ id, sourceId: 'blue', in: 0, out: length, connectStartSec: start, videoTrack: track, transcript: null, mask: null, trimmedGaps: [], ...extra }) as unknown as LiftedClip;

describe('track moves of the canvas menu', () => {
  it.each([
    [1, true, 2],
    [1, false, -1],
    [-1, true, 1],
    [-2, true, -1],
  ])('from track %i %s the next track is %i, stepping over the main track', (track, forward, next) => {
    expect(nextTrack(track, forward)).toBe(next);
  });

  it.each([
    { name: 'a free track both ways', clip: lifted('a', 1, 0, 2), text: false, others: [], forward: { track: 2, blocked: null }, backward: { track: -1, blocked: null } },
    { name: 'a text on track 1 is not sent below the main track', clip: lifted('a', 1, 0, 2), text: true, others: [], forward: { track: 2, blocked: null }, backward: null },
    {
      name: 'a clip there at the same time blocks the move',
      clip: lifted('a', 1, 0, 2),
      text: false,
      others: [lifted('b', 2, 1.5, 2)],
      forward: { track: 2, blocked: 'overlap' },
      backward: { track: -1, blocked: null },
    },
    { name: 'a clip that only touches it does not', clip: lifted('a', 1, 0, 2), text: false, others: [lifted('b', 2, 2, 2)], forward: { track: 2, blocked: null }, backward: { track: -1, blocked: null } },
    { name: 'a clip with its picture off does not', clip: lifted('a', 1, 0, 2), text: false, others: [lifted('b', 2, 1, 2, { videoEnabled: false })], forward: { track: 2, blocked: null }, backward: { track: -1, blocked: null } },
    { name: 'a storyline clip moves neither way', clip: null, text: false, others: [], forward: { track: 1, blocked: 'mainTrack' }, backward: { track: -1, blocked: 'mainTrack' } },
  ])('$name', ({ clip, text, others, forward, backward }) => {
    expect(trackMoves(clip, text, clip ? [clip, ...others] : others)).toEqual({ forward, backward });
  });
});

describe('the framing entry', () => {
  const frame = { width: 1280, height: 720 };
  const square = { width: 720, height: 720 };
  const wide = { width: 1280, height: 720 };
  const still = { x: 0, y: 0, scale: 100, rotation: 0 };
  it.each([
    // Unturned, the fit's box already frames the picture: both framings sit at 100 %.
    { name: 'a fitted picture is offered the fill', fit: 'fit', pose: still, picture: square, offer: { fit: 'fill', scale: 100 } },
    { name: 'a moved "fit" picture is offered the fit back', fit: 'fit', pose: { ...still, x: 5 }, picture: square, offer: { fit: 'fit', scale: 100 } },
    { name: 'a filling picture at its fill scale is offered the fit', fit: 'fill', pose: still, picture: square, offer: { fit: 'fit', scale: 100 } },
    { name: 'a resized "fill" picture is offered the fill back', fit: 'fill', pose: { ...still, scale: 120 }, picture: square, offer: { fit: 'fill', scale: 100 } },
    // A wide picture turned upright fits at 720 / 1280 of its size and fills at 1280 / 720.
    { name: 'a turned picture within 0.05 of its fit scale counts as fitted', fit: 'fit', pose: { ...still, scale: 56.3, rotation: 90 }, picture: wide, offer: { fit: 'fill', scale: 177.778 } },
    { name: 'a picture of no known size has no scale', fit: 'fill', pose: { ...still, scale: 120 }, picture: null, offer: { fit: 'fit', scale: null } },
  ] as const)('$name', ({ fit, pose, picture, offer }) => {
    expect(framingChoice(fit, pose, picture, frame)).toEqual(offer);
  });
});
