import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { timelineReport } from './timelineReport';

const clip = (id: string, extra: Record<string, unknown> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, hasAudio: true, frameRate: 25 } }] as ProjectSource[];
const history = { pos: 0, stackLength: 1 } as Parameters<typeof timelineReport>[2];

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
    const report = timelineReport({ clips, liftedClips: [], headGapSec: 0 }, sources, history, new Set(['c1']));
    expect((report.clips as Record<string, unknown>[]).map((c) => [c.id, c.transcribed, c.processing ?? null])).toEqual([
      ['c1', true, { audioEnhancement: { available: true, bypassed: true, strength: 30, denoisedAvailable: true }, backgroundRemoval: { available: true, bypassed: false, width: 320, height: 180 } }],
      ['c2', false, null],
    ]);
    expect((timelineReport({ clips, liftedClips: [], headGapSec: 0 }, sources, history).clips as Record<string, unknown>[])[0]).not.toHaveProperty('transcribed');
  });

  it('lists fades, dips and picture transitions, and leaves out the lists that are empty', () => {
    const clips = [clip('c1', { fadeInSec: 0.5, fadeOutSec: 1 }), clip('c2', { fadeInSec: 1, transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c3' } }), clip('c3')];
    const effect: LiftedClip = { ...clip('e1'), sourceId: 'effect', effect: 'zoomIn', connectStartSec: 1, videoTrack: 2, audioEnabled: false };
    const report = timelineReport({ clips, liftedClips: [effect], headGapSec: 0 }, sources, history);
    expect(report.transitions).toEqual([
      { kind: 'in', clipId: 'c1', durationSec: 0.5 },
      { kind: 'dip', clipId: 'c1', nextClipId: 'c2', durationSec: 2 },
    ]);
    expect(report.pictureTransitions).toMatchObject([{ kind: 'dissolve', clipId: 'c2', partnerClipId: 'c3' }]);
    expect(report).not.toHaveProperty('groups');
    expect(report).not.toHaveProperty('edgeTransitions');
    expect((report.clips as Record<string, unknown>[]).at(-1)).toMatchObject({ id: 'e1', effect: 'zoomIn', videoTrack: 2 });
  });
});
