import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { clip } from './__fixtures__/timelineClips';
import {
  propertyValueAt,
  removeKeyframesAt,
  resetClipAudio,
  resetClipProperties,
  resetClipProperty,
  setClipAudioSettings,
  setClipBackgroundRemoval,
  setClipFraming,
  setClipProperties,
  setClipSound,
  setKeyframeEase,
  toggleKeyframe,
  toggleKeyframes,
} from './appearance';

const SLACK = 1 / 30;
const media = (extra: Partial<ProjectClip> = {}) => [clip('c1', 0, 10, extra)];
const text = (extra: Partial<ProjectClip> = {}) => [
  clip('t1', 3600, 3605, { text: { content: 'Hi', x: 50, y: 50 }, ...extra }, 'text'),
];
const blurEffect = () => [clip('e1', 3600, 3605, { effect: 'blur' }, 'effect')];

describe('setClipProperties', () => {
  it.each([
    [
      'a static transform value',
      media(),
      { scale: 150 },
      null,
      { transform: { x: 0, y: 0, scale: 150, rotation: 0 } },
    ],
    ['opacity at its default is no key', media({ opacity: 40 }), { opacity: 100 }, null, {}],
    [
      'a look field into its record',
      media(),
      { brightness: 20 },
      null,
      { color: { brightness: 20 } },
    ],
    [
      'a blur setting of a blur effect',
      blurEffect(),
      { blurW: 60 },
      null,
      { blur: { strength: 50, shape: 'frame', x: 50, y: 50, w: 60, h: 40 } },
    ],
  ])('writes %s', (_name, clips, patch, t, fields) => {
    const [result] = setClipProperties(clips, clips[0].id, patch, t, SLACK);
    const { opacity: _opacity, ...unchanged } = clips[0];
    expect(result).toEqual({ ...unchanged, ...fields });
  });

  it('writes a text element position into its text style', () => {
    const [result] = setClipProperties(text(), 't1', { x: 20 }, null, SLACK);
    expect(result.text).toMatchObject({ x: 20, y: 50 });
    expect(result.transform).toBeUndefined();
  });

  it.each([
    ['text look fields on media', media(), { textFontSize: 40 }],
    ['media look fields on text', text(), { brightness: 10 }],
    ['blur settings on media', media(), { blur: 10 }],
    ['a value that is not finite', media(), { scale: Number.NaN }],
    ['an equal value', media({ opacity: 50 }), { opacity: 50 }],
  ])('leaves the list unchanged for %s', (_name, clips, patch) => {
    expect(setClipProperties(clips, clips[0].id, patch, 1, SLACK)).toBe(clips);
  });

  it('keys a keyed setting at the time and ignores it without one', () => {
    const keyed = media({
      keyframes: {
        opacity: [
          { t: 0, v: 0 },
          { t: 4, v: 100 },
        ],
      },
    });
    expect(setClipProperties(keyed, 'c1', { opacity: 30 }, null, SLACK)).toBe(keyed);
    const [result] = setClipProperties(keyed, 'c1', { opacity: 30 }, 4.01, SLACK);
    expect(result.keyframes).toEqual({
      opacity: [
        { t: 0, v: 0 },
        { t: 4, v: 30 },
      ],
    });
    expect(result.opacity).toBeUndefined();
  });

  it('writes position keyframes in pairs', () => {
    const keyed = media({
      transform: { x: 0, y: 12, scale: 100, rotation: 0 },
      keyframes: { x: [{ t: 0, v: 0 }] },
    });
    const [result] = setClipProperties(keyed, 'c1', { x: 30 }, 2, SLACK);
    expect(result.keyframes).toEqual({
      x: [
        { t: 0, v: 0 },
        { t: 2, v: 30 },
      ],
      y: [{ t: 2, v: 12 }],
    });
  });
});

describe('keyframe toggles', () => {
  it('adds a keyframe with the current value and leaves the value static when the only one goes', () => {
    const [keyed] = toggleKeyframe(media({ opacity: 40 }), 'c1', 'opacity', 2, SLACK);
    expect(keyed.keyframes).toEqual({ opacity: [{ t: 2, v: 40 }] });
    const [moved] = setClipProperties([keyed], 'c1', { opacity: 70 }, 2, SLACK);
    const [off] = toggleKeyframe([moved], 'c1', 'opacity', 2.01, SLACK);
    expect(off.keyframes).toBeUndefined();
    expect(off.opacity).toBe(70);
  });

  it('keys several settings together, and removes them together when any is keyed there', () => {
    const clips = media({ keyframes: { scale: [{ t: 1, v: 120 }] } });
    const [off] = toggleKeyframes(clips, 'c1', ['scale', 'rotation'], 1, SLACK);
    expect(off.keyframes).toBeUndefined();
    expect(off.transform).toEqual({ x: 0, y: 0, scale: 120, rotation: 0 });
    const [on] = toggleKeyframes(media(), 'c1', ['scale', 'rotation'], 1, SLACK);
    expect(on.keyframes).toEqual({ scale: [{ t: 1, v: 100 }], rotation: [{ t: 1, v: 0 }] });
  });

  it('removes every keyframe at a time, keeping the value of a setting whose only key it was', () => {
    const clips = media({
      keyframes: {
        scale: [{ t: 3, v: 150 }],
        rotation: [
          { t: 0, v: 10 },
          { t: 3, v: 20 },
        ],
      },
    });
    const [result] = removeKeyframesAt(clips, 'c1', 3, SLACK, ['scale', 'rotation']);
    expect(result.keyframes).toEqual({ rotation: [{ t: 0, v: 10 }] });
    expect(result.transform).toMatchObject({ scale: 150 });
    expect(propertyValueAt(result, 'rotation', 5)).toBe(10);
  });

  it('sets the ease of the keyframes at a time only', () => {
    const clips = media({
      keyframes: {
        opacity: [
          { t: 0, v: 0 },
          { t: 2, v: 50 },
        ],
      },
    });
    const [result] = setKeyframeEase(clips, 'c1', ['opacity', 'scale'], 2, 'easeIn', SLACK);
    expect(result.keyframes).toEqual({
      opacity: [
        { t: 0, v: 0 },
        { t: 2, v: 50, ease: 'easeIn' },
      ],
    });
    expect(setKeyframeEase(clips, 'c1', 'opacity', 1, 'easeIn', SLACK)).toBe(clips);
  });
});

describe('resetting settings', () => {
  it('returns values to their defaults and drops their keyframes', () => {
    const clips = media({
      transform: { x: 5, y: 0, scale: 140, rotation: 0 },
      color: { brightness: 30 },
      keyframes: { scale: [{ t: 0, v: 140 }], opacity: [{ t: 0, v: 10 }] },
    });
    const [result] = resetClipProperties(clips, 'c1', ['scale', 'brightness']);
    expect(result.transform).toEqual({ x: 5, y: 0, scale: 100, rotation: 0 });
    expect(result.color).toBeUndefined();
    expect(result.keyframes).toEqual({ opacity: [{ t: 0, v: 10 }] });
    expect(resetClipProperty(media(), 'c1', 'scale')).toEqual(media());
  });
});

describe('framing, sound and background removal', () => {
  it('sets fit and blurred background only on media clips that change', () => {
    const clips = [...media(), ...text()];
    const result = setClipFraming(clips, ['c1', 't1'], { fit: 'fill', blurBackground: true });
    expect(result[0]).toMatchObject({ fit: 'fill', blurBackground: true });
    expect(result[1]).toBe(clips[1]);
    expect(setClipFraming(result, ['c1'], { blurBackground: false })[0]).toMatchObject({
      fit: 'fill',
    });
    expect(setClipFraming(media(), ['c1'], { fit: 'fit' })).toEqual(media());
  });

  it.each([
    ['a static value, with a switch in the same step', media(), { bass: 2.34, limiter: true }, { audioSettings: { bass: 2.3, limiter: true } }],
    ['a keyframe at the playhead once animated', media({ keyframes: { bass: [{ t: 2, v: 3 }, { t: 8, v: -3 }] } }), { bass: 6 }, { keyframes: { bass: [{ t: 2, v: 3 }, { t: 5, v: 6 }, { t: 8, v: -3 }] } }],
    ['switching the compressor off, keeping its values', media({ audioSettings: { compressor: true, compressorThreshold: -30 } }), { compressor: false }, { audioSettings: { compressorThreshold: -30 } }],
    ['fades and a channel', media(), { fadeOut: 0.5, channels: 'left' }, { audioFadeOutSec: 0.5, audioSettings: { channels: 'left' } }],
  ] as const)('writes sound settings: %s', (_, clips, patch, expected) => {
    const [set] = setClipSound([...clips], ['c1'], patch, () => ({ atSource: 5, slack: SLACK }));
    expect(Object.fromEntries(Object.keys(expected).map((key) => [key, set[key]]))).toEqual(expected);
  });

  it('overlays sound settings and resets the whole bundle', () => {
    const clips = media({
      audioSettings: { pan: 20 },
      volume: 80,
      keyframes: { volume: [{ t: 0, v: 80 }], bass: [{ t: 0, v: 3 }], scale: [{ t: 0, v: 110 }] },
    });
    const [set] = setClipAudioSettings(clips, ['c1'], { bass: 4, fadeIn: 1.23456 });
    expect(set.audioSettings).toEqual({ pan: 20, bass: 4 });
    expect(set.audioFadeInSec).toBe(1.235);
    const [reset] = resetClipAudio([set], ['c1']);
    expect([reset.audioSettings, reset.volume, reset.audioFadeInSec]).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
    expect(reset.keyframes).toEqual({ scale: [{ t: 0, v: 110 }] });
  });

  it('turns the chroma key off when background removal comes on', () => {
    const removal = { version: 1, path: '/tmp/cut.webm', width: 640, height: 360 };
    const keyed = media({ chromaKey: { enabled: true, target: 'green' } });
    const [on] = setClipBackgroundRemoval(keyed, ['c1'], removal);
    expect(on.backgroundRemoval).toEqual(removal);
    expect(on.chromaKey).toMatchObject({ enabled: false });
    const [bypassed] = setClipBackgroundRemoval(keyed, ['c1'], { ...removal, bypassed: true });
    expect(bypassed.chromaKey).toMatchObject({ enabled: true });
    expect(setClipBackgroundRemoval([on], ['c1'], null)[0].backgroundRemoval).toBeUndefined();
  });
});
