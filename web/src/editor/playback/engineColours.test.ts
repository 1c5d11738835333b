import { describe, expect, it } from 'vitest';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { limitedBt709, yellowDrawnOff } from './engineColours';

const video = (info: Partial<SourceInfo>): SourceInfo => ({ duration: 5, hasVideo: true, hasAudio: true, width: 1920, height: 1080, ...info });

describe('footage the engine reads as limited-range BT.709', () => {
  it.each([
    ['untagged HD', video({}), true],
    ['SD tagged BT.709', video({ width: 640, height: 360, colorSpace: 'bt709' }), true],
    ['a quarter-turned phone picture, 720 coded lines', video({ width: 720, height: 1280, rotation: 90 }), true],
    ['untagged SD', video({ width: 640, height: 360 }), false],
    ['HD tagged BT.601', video({ colorSpace: 'smpte170m' }), false],
    ['full-range BT.709', video({ colorSpace: 'bt709', colorRange: 'pc' }), false],
    ['HDR, which has a copy of its own', video({ colorTransfer: 'smpte2084', colorSpace: 'bt2020nc' }), false],
    ['a still picture', video({ isImage: true }), false],
    ['sound alone', { duration: 5, hasVideo: false, hasAudio: true }, false],
  ])('%s: %s', (_, info, expected) => expect(limitedBt709(info)).toBe(expected));
});

// Yellow as this engine drew it in each coding, measured on its software path.
describe('reading the drawn yellow', () => {
  it.each([
    ['limited-range BT.709, Cb weighed 2.0', [255, 255, 12], true],
    ['limited-range BT.709, 10-bit', [254, 255, 12], true],
    ['full-range BT.709', [255, 254, 0], false],
    ['limited-range BT.601', [255, 255, 2], false],
    ['a frame that never came (black)', [0, 0, 0], null],
    ['a frame drawn some other colour', [30, 60, 180], null],
  ] as const)('%s', (_, drawn, expected) => expect(yellowDrawnOff(drawn)).toBe(expected));
});
