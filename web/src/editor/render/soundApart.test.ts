import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectClip } from '../../project/model/clips';
import { normalizeDocument } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import type { JsonRecord } from '../../project/model/values';
import { storylineOf } from '../workspace/storyline';
import { playingSoundPath } from '../../project/model/clipLook';
import { resolveStoryline } from './resolveStoryline';
import { pictureClip, soundApart } from './soundApart';

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/footage/talk.mp4',
  proxyPath: '/footage/talk.mp4',
  info: { duration: 10, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 },
};
const sources = new Map([[source.id, source]]);

/** Source seconds 2..4 from timeline second 1 (for 2 s at normal speed), its sound fading in over half a second. */
const piece = (look: JsonRecord) => ({
  clipId: 'c1', sourceId: 's1', sourceIn: 2, sourceOut: 4, timelineIn: 1, timelineOut: 1 + 2 / ((look.speed as number | undefined) ?? 100) * 100, docIn: 1, look,
  soundFades: [{ type: 'in' as const, st: 0, d: 0.5 }],
});
const placed = (look: JsonRecord) => {
  const sound = soundApart(piece(look), sources);
  return sound && { in: sound.clip.in, timelineIn: sound.timelineIn, timelineOut: sound.timelineOut, at: sound.clip.connectStartSec, fadeAt: sound.soundFades?.[0]?.st };
};

describe('a storyline piece whose detached sound was moved', () => {
  it.each([
    ['moved a quarter second later', { linked: false, audioOffsetSec: 0.25 }, { in: 2, timelineIn: 1.25, timelineOut: 3.25, at: 1.25, fadeAt: 0 }],
    ['moved earlier', { linked: false, audioOffsetSec: -0.5 }, { in: 2, timelineIn: 0.5, timelineOut: 2.5, at: 0.5, fadeAt: 0 }],
    // Its first half second would play before 0: it is cut, so the rest keeps its place (and its fade its own).
    ['moved to before the timeline, at double speed', { linked: false, audioOffsetSec: -1.5, speed: 200 }, { in: 3, timelineIn: 0, timelineOut: 0.5, at: 0, fadeAt: -0.5 }],
  ])('plays %s as a sound of its own', (_name, look, expected) => {
    expect(placed(look)).toEqual(expected);
  });

  it.each([
    ['a linked clip, whatever offset it keeps', { audioOffsetSec: 0.25 }],
    ['an unlinked clip with its sound off', { linked: false, audioOffsetSec: 0.25, audioEnabled: false }],
    ['an unlinked clip at its picture', { linked: false }],
    ['sound moved wholly before the timeline', { linked: false, audioOffsetSec: -3 }],
  ])('plays nothing apart for %s', (_name, look) => {
    expect(placed(look)).toBeUndefined();
  });

  it('is silent under its picture and heard at its new place in the preview and in the export alike', () => {
    const clips: ProjectClip[] = [clip('c0', 0, 1), clip('c1', 2, 4, { linked: false, audioOffsetSec: 0.25 })];
    const preview = storylineOf(clips, [], 0, [source], { projectTranscript: null, cutIds: [], trimmedGapIds: [] });
    const exported = resolveStoryline(normalizeDocument({ sources: [source], clips }));
    const where = (sound: { clip: { id: string; in: number; connectStartSec: number }; timelineIn: number }) => [sound.clip.id, sound.clip.in, sound.clip.connectStartSec, sound.timelineIn];
    for (const played of [{ pictures: preview.segments, sounds: preview.sounds }, { pictures: exported.clips, sounds: exported.sounds }]) {
      expect(played.pictures.map((p) => p.look.audioEnabled)).toEqual([undefined, false]);
      expect(played.sounds.map(where)).toEqual([['c1', 2, 1.25, 1.25]]);
    }
  });
});

describe('a clip whose speech was enhanced', () => {
  const enhanced = { version: 1, path: '/data/projects/enhanced-audio/speech-1.wav' };
  const played = (audioEnhancement: JsonRecord) => {
    const clips: ProjectClip[] = [clip('c0', 0, 1), clip('c1', 2, 4, { audioEnhancement })];
    const preview = storylineOf(clips, [], 0, [source], { projectTranscript: null, cutIds: [], trimmedGapIds: [] });
    const exported = resolveStoryline(normalizeDocument({ sources: [source], clips }));
    return [{ pictures: preview.segments, sounds: preview.sounds }, { pictures: exported.clips, sounds: exported.sounds }].map(({ pictures, sounds }) => ({
      silent: pictures.map((p) => p.look.audioEnabled === false),
      sounds: sounds.map((sound) => [sound.clip.id, sound.clip.in, sound.timelineIn, playingSoundPath(sound.clip)]),
    }));
  };

  it('plays the enhanced file apart, in step with its silent picture, in the preview and in the export alike', () => {
    for (const heard of played(enhanced)) expect(heard).toEqual({ silent: [false, true], sounds: [['c1', 2, 1, enhanced.path]] });
  });

  it('plays its source with its picture once bypassed', () => {
    for (const heard of played({ ...enhanced, bypassed: true })) expect(heard).toEqual({ silent: [false, false], sounds: [] });
  });

  it('on a track, shows its picture silent while the enhanced file plays, and with its sound once bypassed', () => {
    const lifted = { ...clip('l1', 2, 4), connectStartSec: 0, videoTrack: 1 };
    expect(pictureClip({ ...lifted, audioEnhancement: enhanced }, sources).audioEnabled).toBe(false);
    expect(pictureClip({ ...lifted, audioEnhancement: { ...enhanced, bypassed: true } }, sources).audioEnabled).toBeUndefined();
  });
});
