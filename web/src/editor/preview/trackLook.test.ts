import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { separateSounds } from '../render/resolveStoryline';
import { colorCorrectionMatrix } from '../../project/model/clipLook';
import { liftedPictureAt, soundPiecesAt } from './trackLook';

const source = (id: string, info: Partial<ProjectSource['info']>): ProjectSource => ({
  id,
  sourcePath: `/m/${id}`,
  proxyPath: `/m/${id}`,
  info: { duration: 10, hasAudio: true, hasVideo: true, ...info },
});
const sources = [source('v', {}), source('a', { hasVideo: false }), source('mute', { hasAudio: false })];
/** Source seconds 2..6 at timeline second `start`. */
const lifted = (id: string, sourceId: string, start: number, extra: Partial<LiftedClip> = {}): LiftedClip => ({
  id,
  sourceId,
  in: 2,
  out: 6,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  connectStartSec: start,
  videoTrack: 1,
  ...extra,
});

const heardAt = (clips: LiftedClip[], pictured: string[], t: number) =>
  soundPiecesAt(separateSounds(clips, sources), new Set(pictured), t).map((p) => [p.clip.id, Math.round(p.sourceTime * 1e6) / 1e6, Math.round(p.sound.percent * 1e6) / 1e6]);

describe('the separate sound at the playhead', () => {
  const clips = [
    // sound only, at 200 % fading in over two seconds (eased in: a quarter at half-way)
    lifted('music', 'a', 1, { volume: 200, fadeInSec: 2 }),
    lifted('picture', 'v', 0),
    lifted('frozen', 'v', 0, { freezeSec: 1 }),
    lifted('off', 'a', 0, { audioEnabled: false }),
    lifted('silent', 'mute', 0),
  ];
  it.each([
    ['the sound-only clip half-way into its fade, the pictured one left to its layer', ['picture'], 2, [['music', 3, 50]]],
    ['a clip whose picture is not shown plays here', [], 2, [['picture', 4, 100], ['music', 3, 50]]],
    ['past its fade the clip plays at its level', ['picture'], 3.5, [['music', 4.5, 200]]],
    ['nothing before it starts or once it ended', [], 5.5, []],
  ])('%s', (_, pictured, t, expected) => {
    expect(heardAt(clips, pictured, t)).toEqual(expected);
  });
});

describe('the picture of a clip on another track', () => {
  it('takes its opacity, its fades in its own time, its grade and its flips', () => {
    const clip = lifted('logo', 'v', 1, { opacity: 50, fadeInSec: 2, fadeOutSec: 1, flipV: true, color: { contrast: 30 } });
    expect(liftedPictureAt(clip, 2)).toEqual({ fade: 0.25, colour: colorCorrectionMatrix({ contrast: 30 }), flipH: false, flipV: true });
    expect(liftedPictureAt(clip, 3.5).fade).toBe(0.5);
    expect(liftedPictureAt(clip, 4.5).fade).toBeCloseTo(0.25, 6);
  });
});
