import { describe, expect, it } from 'vitest';
import { normalizeLiftedClip, type LiftedClip } from './clips';
import { makeEffectClip, makeTextClip, normalizeTextClipSettings, TEXT_PRESETS } from './textClips';

const picture = (id: string, videoTrack: number): LiftedClip =>
  ({ id, sourceId: 's1', in: 0, out: 20, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0, videoTrack }) as LiftedClip;

describe('new text clips', () => {
  it('stack above the pictures and never overlap another text on a track', () => {
    let lifted = [picture('c1', 1), picture('c2', 2)];
    const tracks: number[] = [];
    for (const at of [0, 2, 6]) {
      const made = makeTextClip([], lifted, at);
      lifted = made.lifted;
      tracks.push(lifted.find((c) => c.id === made.newId)!.videoTrack);
    }
    expect(tracks).toEqual([3, 4, 3]);
  });

  it.each([
    [-2, 0],
    [Number.NaN, 0],
    [7.5, 7.5],
  ])('placed at %s starts at %s', (at, start) => {
    expect(makeTextClip([], [], at).lifted[0]!.connectStartSec).toBe(start);
  });

  it('takes the length, window start and fades a saved style carries', () => {
    const clip = makeTextClip([], [], 0, { content: 'Hi', clipSettings: { durationSec: 12, windowStartSec: 100, fadeInSec: 0.5, fadeInEase: 'easeOut' } }).lifted[0]!;
    expect([clip.in, clip.out, clip.fadeInSec, clip.fadeInEase]).toEqual([100, 112, 0.5, 'easeOut']);
  });

  it.each([
    [{ durationSec: 0 }, 'durationSec', 0.1],
    [{ durationSec: 'x' }, 'durationSec', 5],
    [{ windowStartSec: -4 }, 'windowStartSec', 0],
    [{ fadeInSec: 1, fadeInEase: 'linear' }, 'fadeInEase', undefined],
    [{ fadeInSec: 1, fadeInEase: 'easeOut' }, 'fadeInEase', 'easeOut'],
    [{ fadeInEase: 'easeOut' }, 'fadeInEase', undefined],
    [{ opacity: 250 }, 'opacity', 100],
  ])('reads clip settings %j: %s is %s', (clipSettings, key, value) => {
    expect((normalizeTextClipSettings({ clipSettings }) as unknown as Record<string, unknown>)[key]).toBe(value);
  });

  it('makes the Title preset in Montserrat at 120 with a fresh id', () => {
    const title = TEXT_PRESETS.find((p) => p.id === 'title')!;
    const made = makeTextClip([picture('c4', 1)], [], 0, title.style);
    expect(made.newId).toBe('c5');
    expect(made.lifted[0]!.text).toMatchObject({ content: 'Your title', fontFamily: 'montserrat', fontSize: 120 });
  });
});

describe('new effect clips', () => {
  it('go above the pictures and above an overlapping text, with each kind\'s own settings', () => {
    let lifted = [picture('c1', 1)];
    lifted = makeTextClip([], lifted, 0).lifted;
    const spot = makeEffectClip([], lifted, 1, 'spotlight');
    const clip = spot.lifted.find((c) => c.id === spot.newId)!;
    expect([clip.videoTrack, clip.connectStartSec, clip.out - clip.in]).toEqual([3, 1, 3]);
    expect(clip.spotlight).toMatchObject({ shape: 'rect', strength: 65 });
    const zoom = makeEffectClip([], [], -1, 'zoomIn').lifted[0]!;
    expect([zoom.connectStartSec, zoom.zoom]).toEqual([0, expect.objectContaining({ amount: 140, autoDuration: true })]);
  });
});

describe('a saved text clip read back', () => {
  it('keeps its keyframes on its window when the window is moved to the text window start', () => {
    const made = makeTextClip([], [], 0, { content: 'Hi', clipSettings: { windowStartSec: 100, durationSec: 4, keyframes: { x: [{ t: 101, v: 10 }, { t: 103, v: 90 }] } } }).lifted[0]!;
    const read = normalizeLiftedClip(JSON.parse(JSON.stringify(made)), 1, new Set())!;
    expect([read.in, read.out]).toEqual([3600, 3604]);
    expect((read.keyframes as { x: { t: number }[] }).x.map((k) => k.t)).toEqual([3601, 3603]);
  });
});
