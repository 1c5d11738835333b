import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { separateSounds } from '../render/resolveStoryline';
import { colorCorrectionMatrix } from '../render/colorLook';
import { liftedPictureAt, soundPiecesAt, trackTransitionSpans, trackTransitionsAt } from './trackLook';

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

describe('the sound of a clip on an audio lane', () => {
  // Sound only, 1..5 on the timeline, with the fades the audio inspector sets on its sound.
  const level = (extra: Partial<LiftedClip>, t: number) => heardAt([lifted('music', 'a', 1, { videoTrack: 0, ...extra })], [], t)[0]?.[2];

  it.each([
    ['a fade-out', { audioFadeOutSec: 2 }, [2, 100], [4, 'between'], [4.95, 'quiet']],
    ['a fade-in', { audioFadeInSec: 2 }, [4, 100], [2, 'between'], [1.05, 'quiet']],
  ] as const)('follows %s set on its sound', (_name, fade, [fullAt, full], [midAt], [quietAt]) => {
    expect(level(fade, fullAt)).toBe(full);
    expect(level(fade, midAt)).toBeGreaterThan(5);
    expect(level(fade, midAt)).toBeLessThan(95);
    expect(level(fade, quietAt)).toBeLessThan(5);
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

describe('a transition between two pictures of one track', () => {
  // Two 4 s pictures back to back on track 1 (0..4 and 4..8), joined by a 2 s transition over the cut.
  const byId = new Map(sources.map((s) => [s.id, s]));
  const pair = (kind: string, direction?: string, extra: Partial<LiftedClip> = {}) => [
    lifted('a', 'v', 0, { transition: { kind, duration: 2, ease: 'linear', partnerClipId: 'b', ...(direction ? { direction } : {}) }, ...extra }),
    lifted('b', 'v', 4),
  ];
  const at = (clips: LiftedClip[], t: number) => {
    const [found, ...more] = trackTransitionsAt(trackTransitionSpans(clips, byId), t);
    if (!found) return null;
    expect(more).toEqual([]);
    const { overlay } = found;
    const held = overlay[overlay.shown];
    return { track: found.track, held: held.segment.clipId, at: Math.round(held.sourceTime * 1000) / 1000, opacity: overlay.opacity, clip: overlay.clip, live: overlay.liveClip, moves: [overlay.heldTransform, overlay.liveTransform] };
  };

  it.each<[string, LiftedClip[], number, ReturnType<typeof at>]>([
    ['made ready half a second ahead, unseen', pair('dissolve'), 2.7, { track: 1, held: 'b', at: 2, opacity: 0, clip: '', live: '', moves: ['', ''] }],
    ['a dissolve a quarter in: the incoming first frame at a quarter', pair('dissolve'), 3.5, { track: 1, held: 'b', at: 2, opacity: 0.25, clip: '', live: '', moves: ['', ''] }],
    ['past the cut: the outgoing last frame fades', pair('dissolve'), 4.5, { track: 1, held: 'a', at: 5.967, opacity: 0.25, clip: '', live: '', moves: ['', ''] }],
    // Each side of a wipe keeps to its own part, so a picture that leaves the frame partly empty shows what is below there.
    ['a wipe to the right a quarter in', pair('wipe', 'right'), 3.5, { track: 1, held: 'b', at: 2, opacity: 1, clip: 'inset(0 75% 0 0)', live: 'inset(0 0 0 25%)', moves: ['', ''] }],
    ['a push to the left three quarters in', pair('push'), 4.5, { track: 1, held: 'a', at: 5.967, opacity: 1, clip: '', live: '', moves: ['translateX(-75%)', 'translateX(25%)'] }],
    ['after the transition', pair('push'), 5, null],
    ['a partner on another track is no transition', [pair('dissolve')[0]!, lifted('b', 'v', 4, { videoTrack: 2 })], 3.5, null],
  ])('%s', (_name, clips, t, expected) => {
    expect(at(clips, t)).toEqual(expected);
  });
});
