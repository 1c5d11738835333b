import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { colorCorrectionMatrix } from '../render/colorLook';
import type { ProjectSource } from '../../project/model/sources';
import { soundGains } from './audioGraph';
import { cropView, pieceLookAt, routingGains, type Tone } from './pieceLook';
import { storylineOf } from '../workspace/storyline';

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/footage/talk.mp4',
  proxyPath: '/footage/talk.mp4',
  info: { duration: 4, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 },
};
const none = { projectTranscript: null, cutIds: [], trimmedGapIds: [] };
const pieceOf = (extra: Record<string, unknown>) => storylineOf([clip('c1', 0, 4, extra)], [], 0, [source], none).segments[0]!;

describe('the look of the storyline piece at the playhead', () => {
  // Half opacity with a one-second picture fade at each end; the sound fades (a second in, eased
  // in by default, so a quarter at half-way) act on the clip's 150 %.
  const faded = pieceOf({ opacity: 50, fadeInSec: 1, fadeOutSec: 1, volume: 150, audioFadeInSec: 1 });
  it.each([
    [0, 0, 0],
    [0.5, 0.25, 37.5],
    [2, 0.5, 150],
    [3.75, 0.125, 150],
  ])('at %s s the picture is at %s and the sound at %s %%', (t, fade, percent) => {
    const look = pieceLookAt(faded, t);
    expect(look.fade).toBeCloseTo(fade, 6);
    expect(look.sound).toMatchObject({ muted: false, base: 150, percent: expect.closeTo(percent, 6) });
  });

  it('reads keyframed opacity, grade and volume at the source time, and the flips and mute', () => {
    const piece = pieceOf({
      color: { brightness: 20 },
      flipH: true,
      audioEnabled: false,
      keyframes: { opacity: [{ t: 0, v: 100 }, { t: 4, v: 0 }], volume: [{ t: 0, v: 100 }, { t: 4, v: 300 }], contrast: [{ t: 0, v: 0 }, { t: 4, v: 40 }] },
    });
    const look = pieceLookAt(piece, 2);
    expect(look.fade).toBeCloseTo(0.5, 6);
    expect(look.sound).toMatchObject({ muted: true, base: 200, percent: 200 });
    expect(look.colour).toEqual(colorCorrectionMatrix({ brightness: 20, contrast: 20 }));
    expect([look.flipH, look.flipV]).toEqual([true, false]);
    expect(pieceLookAt(pieceOf({}), 1).colour).toBeNull();
  });
});

describe('the gain stage of the preview sound', () => {
  it.each([
    ['a level above full', { muted: false, base: 150, percent: 150 }, 1.5, 1],
    ['half level faded to half keeps the base before the fade', { muted: false, base: 50, percent: 25 }, 0.5, 0.5],
    ['a muted clip', { muted: true, base: 150, percent: 150 }, 0, 0],
    ['a clip at 0 %', { muted: false, base: 0, percent: 0 }, 0, 0],
  ])('%s', (_, sound, clipGain, post) => {
    expect(soundGains(sound)).toEqual({ clip: clipGain, post });
  });
});

describe('the crop of the picture on the canvas', () => {
  const frame = { width: 1280, height: 720 };
  it.each([
    // the export flips first, so the left crop of a flipped clip takes the picture's right side
    ['a flipped clip cropped left 10 and right 20', { crop: { left: 10, right: 20 }, flipH: true }, { width: 320, height: 180 }, 'inset(0% 10% 0% 20%)', 'scale(1) translate(5%, 0%)'],
    // a letterboxed 4:3 picture cut to its middle half grows until it meets the frame's sides
    ['a letterboxed picture cut top and bottom', { crop: { top: 25, bottom: 25 } }, { width: 640, height: 480 }, 'inset(25% 12.5% 25% 12.5%)', 'scale(1.333333) translate(0%, 0%)'],
    ['a corner kept', { crop: { left: 50, top: 50 } }, { width: 320, height: 180 }, 'inset(50% 0% 0% 50%)', 'scale(2) translate(-25%, -25%)'],
  ])('%s', (_, extra, source, clipPath, transform) => {
    expect(cropView(clip('c1', 0, 4, extra), 1, source, frame)).toMatchObject({ clipPath, transform });
  });

  it('gives nothing without a crop', () => {
    expect(cropView(clip('c1', 0, 4, { flipH: true }), 1, { width: 320, height: 180 }, frame)).toBeNull();
  });
});

describe('the tone of the sound', () => {
  const tone = (extra: Partial<Tone>): Tone => ({ channels: 'both', pan: 0, lowCut: 0, bass: 0, mid: 0, treble: 0, ...extra });
  it.each([
    ['pan -50 keeps the left side whole and halves the right', tone({ pan: -50 }), [1, 0, 0, 0.5]],
    ['the left channel alone plays on both sides', tone({ channels: 'left' }), [1, 0, 1, 0]],
    ['the right channel alone, panned right', tone({ channels: 'right', pan: 50 }), [0, 0.5, 0, 1]],
  ])('%s', (_, value, gains) => {
    expect(routingGains(value)).toEqual(gains);
  });

  it('reads the settings and their keyframes at the source time, and the clip\'s own mute', () => {
    const piece = pieceOf({ audioSettings: { channels: 'left', pan: 20, lowCut: 80, muted: true }, keyframes: { bass: [{ t: 0, v: 0 }, { t: 4, v: 8 }] } });
    expect(pieceLookAt(piece, 1).sound).toMatchObject({ muted: true, tone: { channels: 'left', pan: 20, lowCut: 80, bass: 2, mid: 0, treble: 0 } });
  });
});
