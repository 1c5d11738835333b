import { describe, expect, it } from 'vitest';
import { DEFAULT_CAPTION_SETTINGS, normalizeCaptionSettings } from '../../project/model/captionSettings';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { timelineReport } from './timelineReport';

const clip = (id: string, extra: Record<string, unknown> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, hasAudio: true, frameRate: 25 } }] as ProjectSource[];
const history = { pos: 0, stackLength: 1 } as Parameters<typeof timelineReport>[2];
const lifted = (id: string, start: number, extra: Record<string, unknown>): LiftedClip => ({ ...clip(id), connectStartSec: start, videoTrack: 1, ...extra });
type Entry = Record<string, unknown>;
const entriesOf = (clips: ProjectClip[], liftedClips: LiftedClip[] = [], headGapSec = 0) =>
  timelineReport({ clips, liftedClips, headGapSec }, sources, history).clips as Entry[];
/** What an entry says beyond its place, its source and its order. */
const lookKeys = (entry: Entry) => {
  const { id: _id, sourceId: _s, file: _f, start: _a, end: _b, sourceIn: _i, sourceOut: _o, sourceMetadata: _m, index: _n, videoTrack: _v, ...rest } = entry;
  return rest;
};

describe('the timeline as an assistant reads it', () => {
  it('lists groups of two or more clips with whether they stand together, and each clip’s group and separated sound', () => {
    const clips = [clip('c1', { linkGroupId: 'g1' }), clip('c2'), clip('c3', { linkGroupId: 'g1', linked: false, audioOffsetSec: 0.25, audioTrack: 1 }), clip('c4', { linkGroupId: 'g2' })];
    const report = timelineReport({ clips, liftedClips: [], headGapSec: 0 }, sources, history);
    expect(report.groups).toEqual([{ id: 'g1', clipIds: ['c1', 'c3'], clean: false }]);
    expect((report.clips as Record<string, unknown>[]).map((c) => [c.id, c.group ?? null, c.audioOffsetSec ?? null, c.audioTrack ?? null])).toEqual([
      ['c1', 'g1', null, null],
      ['c2', null, null, null],
      ['c3', 'g1', 0.25, 1],
      ['c4', 'g2', null, null],
    ]);
  });

  it('says which storyline clips have words, and what processed picture or sound a clip plays', () => {
    const enhanced = { version: 1, path: '/e/speech-1.wav', strength: 30, denoisedPath: '/e/speech-1.denoised.flac', bypassed: true };
    const cutout = { version: 1, path: '/c/cutout-1.webm', width: 320, height: 180 };
    const clips = [clip('c1', { audioEnhancement: enhanced, backgroundRemoval: cutout }), clip('c2')];
    const report = timelineReport({ clips, liftedClips: [], headGapSec: 0 }, sources, history, { transcribed: new Set(['c1']) });
    expect((report.clips as Record<string, unknown>[]).map((c) => [c.id, c.transcribed, c.processing ?? null])).toEqual([
      ['c1', true, { audioEnhancement: { available: true, bypassed: true, strength: 30, denoisedAvailable: true }, backgroundRemoval: { available: true, bypassed: false, width: 320, height: 180 } }],
      ['c2', false, null],
    ]);
    expect((timelineReport({ clips, liftedClips: [], headGapSec: 0 }, sources, history).clips as Record<string, unknown>[])[0]).not.toHaveProperty('transcribed');
  });

  it('lists fades and dips with the eases of their picture and sound, picture transitions, and leaves out the lists that are empty', () => {
    const clips = [
      clip('c1', { fadeInSec: 0.5, fadeInSoundEase: 'linear', fadeOutSec: 1, fadeOutEase: 'easeIn' }),
      clip('c2', { fadeInSec: 1, fadeInEase: 'easeInOut', transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c3' } }),
      clip('c3'),
    ];
    const effect: LiftedClip = { ...clip('e1'), sourceId: 'effect', effect: 'zoomIn', connectStartSec: 1, videoTrack: 2, audioEnabled: false, fadeOutSec: 0.5 };
    const report = timelineReport({ clips, liftedClips: [effect], headGapSec: 0 }, sources, history);
    expect(report.transitions).toEqual([
      { kind: 'in', clipId: 'c1', durationSec: 0.5, pictureEase: 'linear', soundEase: 'linear' },
      { kind: 'dip', clipId: 'c1', nextClipId: 'c2', durationSec: 2, pictureEases: { out: 'easeIn', in: 'easeInOut' }, soundEases: { out: 'easeOut', in: 'easeIn' } },
      { kind: 'out', clipId: 'e1', durationSec: 0.5, pictureEase: 'linear', soundEase: 'easeOut' },
    ]);
    expect(report.pictureTransitions).toMatchObject([{ kind: 'dissolve', clipId: 'c2', partnerClipId: 'c3' }]);
    expect(report).not.toHaveProperty('groups');
    expect(report).not.toHaveProperty('edgeTransitions');
    expect((report.clips as Record<string, unknown>[]).at(-1)).toMatchObject({ id: 'e1', effect: 'zoomIn', videoTrack: 2 });
  });

  it("reports a clip's look by the assistant's names, an animated setting at the clip's first frame and its keyframes in timeline time", () => {
    // c2 starts at 2 s, shows its file from 1 s at double speed: the file's 2 s is the timeline's 2.5 s.
    const look = {
      in: 1,
      out: 3,
      transform: { x: 10, y: -5, scale: 150, rotation: 0 },
      opacity: 30,
      speed: 200,
      keepPitch: false,
      keyframes: { opacity: [{ t: 1, v: 50 }, { t: 2, v: 100, ease: 'easeIn' }] },
    };
    const [, moved] = entriesOf([clip('c1'), clip('c2', look)]);
    expect(lookKeys(moved!)).toEqual({
      look: { positionX: 10, positionY: -5, scale: 150, opacity: 50 },
      speedPercent: 200,
      keepPitch: false,
      keyframes: { opacity: [{ at: 2, value: 50 }, { at: 2.5, value: 100, ease: 'easeIn' }] },
    });
  });

  it('reports the framing, flips, sound, colour key and freeze of a clip, and nothing for a clip at its defaults', () => {
    const chromaKey = { enabled: true, target: 'blue', color: '#0000ff', range: 12, softness: 8, spill: 0 };
    const clips = [
      clip('plain', { transform: { x: 0, y: 0, scale: 100, rotation: 0 }, opacity: 100, volume: 100, fit: 'fit', speed: 100 }),
      clip('filled', { fit: 'fill', blurBackground: true, flipH: true, flipV: true, audioSettings: { compressor: true, pan: -40 }, audioFadeInSec: 0.5, chromaKey }),
      clip('blurred', { blurBackground: true, volume: 150, color: { saturation: -20 }, crop: { left: 10 } }),
      clip('held', { out: 0.04, freezeSec: 2 }),
    ];
    expect(entriesOf(clips).map(lookKeys)).toEqual([
      {},
      { look: { pan: -40 }, fit: 'fill', flipH: true, flipV: true, audioSettings: { compressor: true, pan: -40 }, audioFadeInSec: 0.5, chromaKey },
      { look: { volume: 150, saturation: -20, cropLeft: 10 }, blurBackground: true },
      { freezeSec: 2 },
    ]);
  });

  it("reports a title's style and its typography by the assistant's names", () => {
    const text = normalizeTextStyle({ content: 'Hello', color: '#ff0000', fontSize: 140, x: 30, colorRanges: [] });
    const [, title] = entriesOf([clip('c1')], [lifted('t1', 0.5, { sourceId: 'text', text, opacity: 80 })]);
    expect(title).toMatchObject({ text: 'Hello', look: { positionX: 30, opacity: 80, textFontSize: 140 } });
    expect(title!.textStyle).toMatchObject({ color: '#ff0000', fontSize: 140, x: 30, y: 50 });
    expect(title!.textStyle).not.toHaveProperty('content');
    expect(title!.textStyle).not.toHaveProperty('colorRanges');
  });

  it.each([
    ['a blur with its own strength and shape', { effect: 'blur', blur: { strength: 80, shape: 'rect', x: 50, y: 50, w: 30, h: 40 } }, { look: { blurStrength: 80 }, blur: { strength: 80, shape: 'rect', x: 50, y: 50, width: 30, height: 40 } }],
    ['a blur at its defaults', { effect: 'blur', blur: { strength: 50, shape: 'frame', x: 50, y: 50, w: 30, h: 40 } }, {}],
    ['a colour grade off its defaults', { effect: 'colorGrade', colorGrade: { saturation: 150 } }, { colorGrade: { brightness: 0, contrast: 0, temperature: 0, tint: 0, saturation: 150, vignette: 0 } }],
    ['a colour grade at its defaults', { effect: 'colorGrade', colorGrade: { saturation: 100 } }, {}],
    ['a zoom at its defaults', { effect: 'zoomIn', zoom: { amount: 120, x: 50, y: 50, ease: 'easeInOut' } }, {}],
    ['a spotlight moved aside', { effect: 'spotlight', spotlight: { x: 20 } }, { spotlight: { strength: 65, shape: 'ellipse', x: 20, y: 50, w: 40, h: 40, feather: 20 } }],
  ])("reports %s by the effect's own settings only when they are not the defaults", (_name, settings, expected) => {
    const [, effect] = entriesOf([clip('c1')], [lifted('e1', 0, { sourceId: 'effect', audioEnabled: false, ...settings })]);
    expect(lookKeys(effect!)).toEqual({ hasAudio: false, effect: settings.effect, ...expected });
  });

  it("reports a group's shared look, its keyframes from where the group starts, its speed and fades", () => {
    const groupLook = { opacity: 50, keyframes: { x: [{ t: 0, v: 0 }, { t: 1, v: 20, ease: 'linear' }] }, fadeInSec: 0.25, speed: 150, keepPitch: false };
    const clips = [clip('c1', { linkGroupId: 'g1', groupLook }), clip('c2', { linkGroupId: 'g1', groupLook }), clip('c3', { linkGroupId: 'g2' }), clip('c4', { linkGroupId: 'g2' })];
    const report = timelineReport({ clips, liftedClips: [], headGapSec: 1 }, sources, history);
    expect(report.groups).toEqual([
      { id: 'g1', clipIds: ['c1', 'c2'], clean: true, look: { opacity: 50, keyframes: { positionX: [{ at: 1, value: 0 }, { at: 2, value: 20, ease: 'linear' }] }, speedPercent: 150, keepPitch: false, fadeInSec: 0.25 } },
      { id: 'g2', clipIds: ['c3', 'c4'], clean: true },
    ]);
  });

  it('reports the captions only when the project has caption settings', () => {
    const tip = { clips: [clip('c1')], liftedClips: [], headGapSec: 0 };
    const captions = normalizeCaptionSettings({ enabled: true, style: { fontSize: 60 }, imported: { name: 'talk.srt', cues: [{ start: 0, end: 1, text: 'Hi' }] } });
    const report = timelineReport(tip, sources, history, { captions });
    expect(report.captions).toEqual({ enabled: true, wholeEditFile: { name: 'talk.srt', cues: 1 }, videos: {}, style: captions.style });
    expect((report.captions as { style: { fontSize: number } }).style.fontSize).toBe(60);
    expect(timelineReport(tip, sources, history, { captions: DEFAULT_CAPTION_SETTINGS })).not.toHaveProperty('captions');
    expect(timelineReport(tip, sources, history)).not.toHaveProperty('captions');
  });

  it("lists a source's sound streams when it has any", () => {
    const streams = [{ index: 1, audioCodec: 'aac', audioChannels: 2 }, { index: 2, audioCodec: 'aac', audioChannels: 1 }];
    const two = [{ ...sources[0]!, info: { ...sources[0]!.info, audioStreams: streams } }, { ...sources[0]!, id: 's2', info: { ...sources[0]!.info, audioStreams: [] } }] as ProjectSource[];
    const report = timelineReport({ clips: [clip('c1'), clip('c2', { sourceId: 's2' })], liftedClips: [], headGapSec: 0 }, two, history);
    const [first, second] = report.clips as { sourceMetadata: Entry }[];
    expect(first!.sourceMetadata.audioStreams).toEqual(streams);
    expect(second!.sourceMetadata).not.toHaveProperty('audioStreams');
  });
});
