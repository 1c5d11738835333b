import { describe, expect, it } from 'vitest';
import {
  atempoChain,
  cutoutSourceId,
  cutoutWorkingSize,
  easeCubic,
  easeQuadratic,
  normalizeClipLook,
  playedFades,
  sameLookGroup,
  timelineLength,
  type Ease,
} from './clipLook';

// One table over the whole look reader: each row is a stored clip fragment and the fields it keeps.
describe('clip look fields', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['speed 100 is not stored', { speed: 100 }, {}],
    ['speed 10 reads as 25', { speed: 10 }, { speed: 25 }],
    [
      'speed rounds to one decimal, keepPitch false kept with it',
      { speed: 150.06, keepPitch: false },
      { speed: 150.1, keepPitch: false },
    ],
    ['keepPitch alone is dropped', { keepPitch: false }, {}],
    ['a freeze frame has no speed', { speed: 200, freezeSec: 0.01234 }, { freezeSec: 0.1 }],
    ['freeze is rounded to milliseconds and capped', { freezeSec: 1000.12345 }, { freezeSec: 600 }],
    ['default transform is not stored', { transform: { x: 0, y: 0, scale: 100, rotation: 0 } }, {}],
    [
      'transform clamps and rounds',
      { transform: { x: 300, y: -1.23456, scale: 0, rotation: 'a' } },
      { transform: { x: 200, y: -1.235, scale: 1, rotation: 0 } },
    ],
    [
      'fit only as fill, which drops the blurred background',
      { fit: 'fill', blurBackground: true },
      { fit: 'fill' },
    ],
    [
      'an unknown fit reads as fit inside',
      { fit: 'stretch', blurBackground: true },
      { blurBackground: true },
    ],
    [
      'crop keeps 5 % of the picture',
      { crop: { left: 60, right: 50 } },
      { crop: { left: 60, right: 35 } },
    ],
    [
      'zero crop sides are left out',
      { crop: { left: 0, top: 10.04, bottom: 100 } },
      { crop: { top: 10, bottom: 85 } },
    ],
    ['flips true only', { flipH: true, flipV: 'yes' }, { flipH: true }],
    [
      'colour keeps non-zero keys',
      { color: { brightness: 12.34, contrast: 0, tint: -500 } },
      { color: { brightness: 12.3, tint: -100 } },
    ],
    ['neutral colour is absent', { color: { brightness: 0 } }, {}],
    ['opacity and volume defaults absent', { opacity: 100, volume: 100 }, {}],
    ['volume clamps to 400', { volume: 900, opacity: -5 }, { volume: 400, opacity: 0 }],
    ['sound fades', { audioFadeInSec: 0.12345, audioFadeOutSec: -1 }, { audioFadeInSec: 0.123 }],
    [
      'eases only beside their fade and when not the default',
      {
        fadeInSec: 1,
        fadeInEase: 'linear',
        fadeInSoundEase: 'easeOut',
        fadeOutEase: 'easeIn',
        fadeOutSec: 0,
      },
      { fadeInSec: 1, fadeInSoundEase: 'easeOut' },
    ],
    ['an unknown ease is dropped', { fadeOutSec: 90, fadeOutEase: 'bounce' }, { fadeOutSec: 60 }],
    ['animation fades need a fade', { fadeEffects: { fadeInEase: 'easeIn' } }, {}],
    [
      'animation fades',
      { fadeEffects: { fadeOutSec: 0.5, fadeOutEase: 'easeIn' } },
      { fadeEffects: { fadeOutSec: 0.5, fadeOutEase: 'easeIn' } },
    ],
    [
      'sound settings keep what differs from the default',
      {
        audioSettings: {
          muted: true,
          compressorRatio: 4,
          pan: -150,
          lowCut: 80.06,
          channels: 'left',
          limiter: 1,
        },
      },
      { audioSettings: { muted: true, pan: -100, lowCut: 80.1, channels: 'left' } },
    ],
    [
      'default sound settings are absent',
      { audioSettings: { channels: 'mono', noiseThreshold: -45 } },
      {},
    ],
    [
      'processed sound at full strength has no strength',
      { audioEnhancement: { version: 1, path: '/a/clean.wav', strength: 100 } },
      { audioEnhancement: { version: 1, path: '/a/clean.wav' } },
    ],
    [
      'processed sound with a parent component is dropped',
      { audioEnhancement: { version: 1, path: '..\\x.wav' } },
      {},
    ],
    [
      'processed sound with a relative path is dropped',
      { audioEnhancement: { version: 1, path: 'x.wav' } },
      {},
    ],
    [
      'processed sound keeps strength, bypass and the denoised file',
      {
        audioEnhancement: {
          version: 1,
          path: 'C:\\p\\a.wav',
          strength: 40.4,
          bypassed: true,
          denoisedPath: '\\\\nas\\d.wav',
        },
      },
      {
        audioEnhancement: {
          version: 1,
          path: 'C:\\p\\a.wav',
          bypassed: true,
          strength: 40,
          denoisedPath: '\\\\nas\\d.wav',
        },
      },
    ],
    [
      'background removal needs a positive integer size',
      { backgroundRemoval: { version: 1, path: '/c/cutout-1.webm', width: 10.5, height: 4 } },
      {},
    ],
    [
      'background removal',
      {
        backgroundRemoval: {
          version: 1,
          path: '/c/cutout-1.webm',
          width: 640,
          height: 360,
          bypassed: false,
        },
      },
      { backgroundRemoval: { version: 1, path: '/c/cutout-1.webm', width: 640, height: 360 } },
    ],
    [
      'a disabled chroma key reads as a green key with the defaults',
      { chromaKey: { enabled: false } },
      {
        chromaKey: {
          enabled: false,
          target: 'green',
          color: '#00ff00',
          range: 12,
          softness: 8,
          spill: 0,
        },
      },
    ],
    ['a record without chroma key fields is no key', { chromaKey: { foo: 1 } }, {}],
    [
      'a blue key defaults to blue; chroma model keeps distinct samples',
      {
        chromaKey: {
          target: 'blue',
          edgeShift: -9,
          model: 'chroma',
          samples: ['#ABC', '#aabbcc', 'red', '#010203'],
        },
      },
      {
        chromaKey: {
          enabled: true,
          target: 'blue',
          color: '#0000ff',
          range: 12,
          softness: 8,
          spill: 0,
          edgeShift: -4,
          model: 'chroma',
          samples: ['#aabbcc', '#010203'],
        },
      },
    ],
    [
      'an unknown target reads green',
      { chromaKey: { target: 'red', color: '#F0F' } },
      {
        chromaKey: {
          enabled: true,
          target: 'green',
          color: '#ff00ff',
          range: 12,
          softness: 8,
          spill: 0,
        },
      },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeClipLook(stored)).toEqual(expected);
  });
});

describe('the fades a clip plays', () => {
  // A dip's halves live in the clip's own fields; a lone fade the user set may be kept apart.
  it.each([
    ['own fields only', { fadeInSec: 1 }, { fadeInSec: 1 }],
    ['a kept fade-in beside the half of a dip out', { fadeOutSec: 0.5, fadeEffects: { fadeInSec: 1, fadeInEase: 'easeOut' } }, { fadeInSec: 1, fadeInEase: 'easeOut', fadeOutSec: 0.5 }],
    ['the half of a dip before a kept fade on the same edge', { fadeInSec: 0.25, fadeEffects: { fadeInSec: 1, fadeInEase: 'easeOut' } }, { fadeInSec: 0.25 }],
    ['a kept record without a fade', { fadeEffects: { fadeInEase: 'easeOut' } }, {}],
  ])('%s', (_, clip, played) => {
    expect(playedFades(clip)).toEqual(played);
  });
});

describe('timing', () => {
  it.each([
    [{ in: 0, out: 10 }, 10],
    [{ in: 0, out: 10, speed: 200 }, 5],
    [{ in: 2, out: 2, freezeSec: 2 }, 0],
    [{ in: 2, out: 2.04, freezeSec: 3 }, 3],
    [{ in: 5, out: 1 }, 0],
  ])('%j lasts %d s on the timeline', (clip, length) => {
    expect(timelineLength(clip)).toBeCloseTo(length, 9);
  });

  it.each([
    [5, ['atempo=2', 'atempo=2', 'atempo=1.25']],
    [8, ['atempo=2', 'atempo=2', 'atempo=2']],
    [3, ['atempo=2', 'atempo=1.5']],
    [0.25, ['atempo=0.5', 'atempo=0.5']],
    [0.3, ['atempo=0.5', 'atempo=0.6']],
    [0.2, ['atempo=0.5', 'atempo=0.5', 'atempo=0.8']],
    [1.5, ['atempo=1.5']],
    [1 / 3, ['atempo=0.5', 'atempo=0.666667']],
    [1, []],
    [1 + 1e-10, []],
    [0, []],
    [Number.NaN, []],
  ])('tempo chain for rate %d', (rate, chain) => {
    expect(atempoChain(rate)).toEqual(chain);
  });

  it.each<[Ease, number, number, number]>([
    ['linear', 0.25, 0.25, 0.25],
    ['easeIn', 0.5, 0.125, 0.25],
    ['easeOut', 0.5, 0.875, 0.75],
    ['easeInOut', 0.25, 0.0625, (1 - Math.cos(Math.PI / 4)) / 2],
    ['easeInOut', 2, 1, 1],
  ])('%s at %d is %d (picture) and %d (sound)', (ease, p, picture, sound) => {
    expect(easeCubic(ease, p)).toBeCloseTo(picture, 12);
    expect(easeQuadratic(ease, p)).toBeCloseTo(sound, 12);
  });
});

describe('processed pictures', () => {
  it('names a processed picture by two hashes of its path', () => {
    // The hash of an empty text is each hash's offset basis.
    expect(cutoutSourceId('')).toBe('cutout-811c9dc55ad1e806');
    expect(cutoutSourceId('/a/b.webm')).toMatch(/^cutout-[0-9a-f]{16}$/);
    expect(cutoutSourceId('/a/b.webm')).not.toBe(cutoutSourceId('/a/c.webm'));
  });

  it.each([
    [3840, 2160, { width: 1920, height: 1080 }],
    [1280, 720, { width: 1280, height: 720 }],
    [1442, 1081, { width: 1440, height: 1080 }],
    [3, 3, { width: 4, height: 4 }],
  ])('works on %dx%d at %j', (w, h, size) => {
    expect(cutoutWorkingSize(w, h)).toEqual(size);
  });

  it('refuses a source without a size', () => {
    expect(() => cutoutWorkingSize(0, 720)).toThrow('Invalid source size 0x720');
  });
});

describe('look group equality', () => {
  it.each<
    [Parameters<typeof sameLookGroup>[0], Record<string, unknown>, Record<string, unknown>, boolean]
  >([
    ['speed', { speed: 100 }, {}, true],
    ['speed', { speed: 150, keepPitch: true }, { speed: 150 }, true],
    ['speed', { speed: 150 }, { speed: 150, keepPitch: false }, false],
    ['transform', { transform: { scale: 100 } }, {}, true],
    ['crop', { crop: { left: 0 }, flipH: false }, {}, true],
    ['crop', { flipV: true }, {}, false],
    ['color', { color: { tint: 1, brightness: 2 } }, { color: { brightness: 2, tint: 1 } }, true],
    ['fades', { fadeInSec: 1, fadeInEase: 'linear' }, { fadeInSec: 1 }, true],
    ['chromaKey', { chromaKey: { target: 'green' } }, { chromaKey: { color: '#00FF00' } }, true],
    ['volume', { volume: 100.04 }, {}, true],
    ['volume', { volume: 99 }, {}, false],
  ])('%s of %j and %j are the same: %s', (group, a, b, same) => {
    expect(sameLookGroup(group, a, b)).toBe(same);
  });
});
