import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clip, lifted } from './__fixtures__/timelineClips';
import {
  audioOffsetOf,
  audioTrackOf,
  detachClipAudio,
  estimateSoundLag,
  freeAudioStart,
  keepDetachedAudio,
  linkFlags,
  nearFreeAudioStart,
  normaliseAudioTracks,
  pinAndShiftIds,
  placeAudioPart,
  placeForSync,
  resolveAudioOverlaps,
  setClipLane,
  setDetachedAudio,
  sourcesWithPictureAndSound,
  startShift,
  syncRoles,
  syncSampleRate,
} from './detachedAudio';

const detached = (id: string, length: number, extra: Partial<ProjectClip> = {}) =>
  clip(id, 0, length, { linked: false, ...extra });

describe('detaching and restoring sound', () => {
  it('detaches once and restores a lane at offset 0 on the storyline lane', () => {
    const clips = [clip('c1', 0, 4), detached('c2', 4, { audioOffsetSec: 3, audioTrack: 2 })];
    const once = detachClipAudio(clips, 'c1');
    expect(once[0]).toEqual({ ...clips[0], linked: false });
    expect(detachClipAudio(once, 'c1')).toEqual(once);
    expect(detachClipAudio(clips, 'c2')).toEqual(clips);
    const cut = setClipLane(clips, 'c2', 'audio', false);
    expect(cut[1]).toEqual({ ...detached('c2', 4), audioEnabled: false });
    expect(setClipLane(cut, 'c2', 'audio', true)[1]).toEqual(detached('c2', 4));
    expect(setClipLane(clips, 'c1', 'video', false)[0]).toMatchObject({
      linked: false,
      videoEnabled: false,
    });
  });

  it.each([
    ['a tiny offset is no key', 0.00005, undefined, {}],
    ['offsets are bounded to a day', 100000, undefined, { audioOffsetSec: 86400 }],
    ['a track is truncated', 2, 1.7, { audioOffsetSec: 2, audioTrack: 1 }],
    ['track 0 is no key', -2, -0.4, { audioOffsetSec: -2 }],
  ])('setDetachedAudio: %s', (_name, offset, track, fields) => {
    const clips = [detached('c1', 4, { audioOffsetSec: 1, audioTrack: 3 })];
    const moved = setDetachedAudio(clips, 'c1', offset, track)[0];
    const expected = { ...detached('c1', 4), ...(track === undefined ? { audioTrack: 3 } : {}) };
    expect(moved).toEqual({ ...expected, ...fields });
  });

  it('leaves linked or silent clips and a non-finite offset alone', () => {
    const clips = [clip('c1', 0, 4), detached('c2', 4, { audioEnabled: false })];
    expect(setDetachedAudio(clips, 'c1', 2)).toEqual(clips);
    expect(setDetachedAudio(clips, 'c2', 2)).toEqual(clips);
    expect(setDetachedAudio([detached('c3', 1)], 'c3', Number.NaN)).toEqual([detached('c3', 1)]);
  });

  it('reads offsets and tracks only of detached sound that is on', () => {
    expect(audioOffsetOf(clip('c1', 0, 1, { audioOffsetSec: 2 }))).toBe(0);
    expect(audioTrackOf(detached('c1', 1, { audioTrack: -2.8 }))).toBe(-2);
    expect(audioTrackOf(detached('c1', 1, { audioTrack: 2, audioEnabled: false }))).toBe(0);
    const stale = [clip('c1', 0, 1, { audioTrack: 2 }), detached('c2', 1, { audioTrack: 1 })];
    expect(normaliseAudioTracks(stale).map((c) => c.audioTrack)).toEqual([undefined, 1]);
    const clean = [detached('c2', 1, { audioTrack: 1 })];
    expect(normaliseAudioTracks(clean)).toBe(clean);
  });
});

describe('lanes and starts', () => {
  it('reads each lane of a clip as on unless turned off', () => {
    expect(linkFlags(clip('c1', 0, 4))).toEqual({ linked: true, audioOn: true, videoOn: true });
    expect(linkFlags(detached('c1', 4, { audioEnabled: false }))).toEqual({
      linked: false,
      audioOn: false,
      videoOn: true,
    });
  });

  it('lists the sources that hold both picture and sound', () => {
    const source = (id: string, hasVideo: boolean, hasAudio: boolean) =>
      ({ id, info: { hasVideo, hasAudio } }) as unknown as ProjectSource;
    const sources = [source('a', true, true), source('b', true, false), source('c', false, true)];
    expect(sourcesWithPictureAndSound(sources)).toEqual(new Set(['a']));
  });

  it('measures how far a storyline edit moved a clip’s start', () => {
    const before = [clip('c1', 0, 4), clip('c2', 0, 3)];
    const after = [clip('c2', 0, 3), clip('c1', 0, 4)];
    expect(startShift(before, 0, after, 1, 'c1')).toBe(4);
    expect(startShift(before, 0, after, 1, 'c2')).toBe(-3);
    expect(startShift(before, 0, after.slice(1), 0, 'c2')).toBe(0);
  });
});

describe('keeping detached sound in time', () => {
  const before = [clip('c1', 0, 2), detached('c2', 3, { audioOffsetSec: 1 })];
  const after = [before[1], before[0]];
  it('pins moved sound in time and shifts selected sound by the given amount', () => {
    // c2 moved from start 2 to 0: pinned, its sound keeps starting at 3.
    expect(keepDetachedAudio(before, 0, after, 0, ['c2'])[0].audioOffsetSec).toBe(3);
    const shifted = keepDetachedAudio(before, 0, before, 0, [], { ids: ['c2'], bySec: 0.5 });
    expect(shifted[1].audioOffsetSec).toBe(1.5);
    expect(keepDetachedAudio(before, 0, after, 0, [])).toEqual(after);
  });

  it('pins moved clips unless their link group moves along or their sound was selected', () => {
    const clips = [
      clip('a', 0, 1, { linkGroupId: 'g1' }),
      clip('b', 0, 1, { linkGroupId: 'g1' }),
      clip('c', 0, 1),
      detached('d', 1),
      clip('e', 0, 1),
    ];
    expect(pinAndShiftIds(clips, ['a', 'b', 'c'], ['c', 'd', 'e'])).toEqual({
      pinIds: [],
      shiftIds: ['d'],
    });
    expect(pinAndShiftIds(clips, ['a', 'c'], []).pinIds).toEqual(['a', 'c']);
  });
});

describe('room on a track', () => {
  const occupied = [
    { start: 2, end: 4 },
    { start: 4, end: 5 },
    { start: Number.NaN, end: 9 },
    { start: 8, end: 8 },
  ];
  it.each([
    ['a free start stays', 6, 1, 6],
    ['before 0 counts as 0', -3, 1, 0],
    ['inside: the nearest edge', 4.2, 1, 5],
    ['touching intervals merge', 3.9, 1, 5],
    ['ends on the next interval', 2.5, 1.5, 0.5],
  ])('freeAudioStart: %s', (_name, start, length, expected) => {
    expect(freeAudioStart(start, length, occupied)).toBe(expected);
  });

  it('finds no room nearby a whole length or more away', () => {
    expect(nearFreeAudioStart(4.5, 1, occupied)).toBe(5);
    expect(nearFreeAudioStart(3, 1, occupied)).toBeUndefined();
  });

  it.each([
    ['snaps its start to a target', 6.1, 1, [6], 6, true],
    ['snaps its end to a target', 5.9, 1, [7], 6, true],
    ['never snaps into an obstacle', 0.9, 1, [1.1], 0.9, false],
    ['falls back to free room, marked as moved', 4.5, 1, [], 5, true],
    ['a zero length keeps its start', 3, 0, [], 3, false],
  ])('placeAudioPart %s', (_name, start, duration, targets, expectedStart, snapped) => {
    const placed = placeAudioPart({
      start,
      duration,
      tolerance: 0.25,
      obstacles: [{ start: 2, end: 5 }],
      targets,
    });
    expect(placed).toEqual({ start: expectedStart, snapped });
  });
});

describe('resolveAudioOverlaps', () => {
  // c1 is 4 s long at 0; c2 (a 4 s clip at 4) has its sound on track 1 at offset -2.
  const base = (c2Length: number, offset: number) => [
    detached('c1', 4, { audioTrack: 1 }),
    detached('c2', c2Length, { audioOffsetSec: offset, audioTrack: 1 }),
  ];
  it('moves the later part to room nearby on its track', () => {
    const [, c2] = resolveAudioOverlaps(base(4, -2));
    expect([audioTrackOf(c2), audioOffsetOf(c2)]).toEqual([1, 0]);
  });

  it('moves the later part to the next track out when the room is too far', () => {
    const clips = [...base(4, -2), detached('c3', 4, { audioOffsetSec: -3, audioTrack: 1 })];
    const [, c2] = resolveAudioOverlaps(clips);
    expect([audioTrackOf(c2), audioOffsetOf(c2)]).toEqual([2, -2]);
    const below = clips.map((c) => ({ ...c, audioTrack: -1 }));
    expect(audioTrackOf(resolveAudioOverlaps(below)[1])).toBe(-2);
  });

  it('moves sound that starts before the timeline to a free start after 0', () => {
    const clips = [detached('c1', 2, { audioOffsetSec: -1, audioTrack: 1 })];
    expect(resolveAudioOverlaps(clips, 0.5)[0].audioOffsetSec).toBe(-0.5);
  });

  it('ignores sound drawn inside its picture and returns the same list when nothing moves', () => {
    const clips = [clip('c1', 0, 4, {}, 'av'), detached('c2', 4, { audioOffsetSec: -3 })];
    expect(resolveAudioOverlaps(clips, 0, new Set(['av']))).toBe(clips);
    expect(audioOffsetOf(resolveAudioOverlaps(clips)[1])).toBe(0);
  });
});

describe('estimateSoundLag', () => {
  const rate = 4000;
  // Clicks at irregular times over 20 s, with a little steady noise under them.
  const clicks = (shiftSec: number) => {
    const samples = new Float32Array(20 * rate);
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 2 - 1;
    for (let i = 0; i < samples.length; i += 1) samples[i] = 0.01 * random();
    for (let t = 0.3, k = 0; t < 19; t += 0.35 + ((k * 37) % 11) * 0.07, k += 1) {
      const at = Math.round((t + shiftSec) * rate);
      for (let j = 0; j < 40 && at + j < samples.length; j += 1)
        samples[at + j] += Math.exp(-j / 8) * (j % 2 ? -0.8 : 0.8);
    }
    return samples;
  };

  it('finds a 0.37 s shift in a click train', () => {
    const result = estimateSoundLag(clicks(0), clicks(0.37), rate);
    if (!('lagSec' in result)) throw new Error(`no lag: ${JSON.stringify(result)}`);
    expect(result.lagSec).toBeCloseTo(0.37, 3);
    expect(result.confidence).toBeGreaterThan(8);
    expect(result.overlapSec).toBeCloseTo(19.63, 1);
  });

  it.each([
    ['too-short', new Float32Array(rate / 2), clicks(0)],
    ['silent', new Float32Array(4 * rate), clicks(0)],
  ])('%s', (reason, fixed, moving) => {
    expect(estimateSoundLag(fixed, moving, rate)).toEqual({ reason });
  });

  it('reports no match between unrelated sounds', () => {
    let seed = 3;
    const noise = Float32Array.from({ length: 10 * rate }, () => {
      seed = (seed * 48271) % 2147483647;
      return seed / 2147483647 - 0.5;
    });
    const result = estimateSoundLag(clicks(0), noise, rate);
    expect(result).toMatchObject({ reason: 'no-match' });
  });

  it.each([
    [60, 4000],
    [4000, 2000],
    [100000, 1000],
  ])('reads a %i s source at %i samples a second', (duration, expected) => {
    expect(syncSampleRate(duration)).toBe(expected);
  });
});

describe('syncing two clips', () => {
  const state = {
    clips: [clip('c1', 10, 20), detached('c2', 10, { audioTrack: 1 })],
    headGap: 0,
    lifted: [lifted('l1', 5, 10, 1)],
  };
  const video = (clipId: string) => ({ clipId, lane: 'video' as const });
  const audio = (clipId: string) => ({ clipId, lane: 'audio' as const });

  it.each([
    ['the second moves when it can', video('c1'), video('l1'), 'l1'],
    ['else the first', video('l1'), video('c1'), 'l1'],
    ['detached sound on its audio lane moves', video('c1'), audio('c2'), 'c2'],
  ])('%s', (_name, a, b, movingId) => {
    const roles = syncRoles(state, a, b);
    if ('reason' in roles) throw new Error(roles.reason);
    expect(roles.moving.clip.id).toBe(movingId);
  });

  it.each([
    [video('c1'), video('c2'), 'neitherCanMove'],
    [video('c1'), video('zz'), 'clipsMissing'],
  ])('refuses %j with %j', (a, b, code) => {
    expect(syncRoles(state, a, b)).toMatchObject({ reasonCode: code });
  });

  it('moves detached sound by the lag, to a free track when its own is taken', () => {
    // c1's source 10..20 plays at 0..10; c2 starts at 10 with source in 0. Its sound goes to
    // 0 - 10 + 0 - lag: a lag of -1 s puts it at -9, before the timeline.
    expect(placeForSync(state, video('c1'), audio('c2'), -1)).toMatchObject({
      reasonCode: 'audioBeforeTimeline',
    });
    const placed = placeForSync(state, video('c1'), audio('c2'), -12);
    if ('reason' in placed) throw new Error(placed.reason);
    expect(placed.shiftSec).toBe(-8);
    expect(audioOffsetOf(placed.clips[1])).toBe(-8);
    // c3's sound fills 20..50 of track 1, so c2's sound at 25 goes to track 2.
    const crowded = { ...state, clips: [...state.clips, detached('c3', 30, { audioTrack: 1 })] };
    const moved = placeForSync(crowded, video('c1'), audio('c2'), -35);
    if ('reason' in moved) throw new Error(moved.reason);
    expect([audioTrackOf(moved.clips[1]), audioOffsetOf(moved.clips[1])]).toEqual([2, 15]);
    expect(placeForSync(state, video('c1'), audio('c2'), -1e7)).toMatchObject({
      reasonCode: 'clipsTooFarApart',
    });
  });

  it('moves a lifted clip, trimming what would lie before the timeline', () => {
    // l1 (source 0..10) starts at 0 - 10 + 0 - lag.
    const placed = placeForSync(state, video('c1'), video('l1'), -7);
    if ('reason' in placed) throw new Error(placed.reason);
    expect(placed.trimmedSec).toBe(3);
    expect(placed.lifted?.[0]).toMatchObject({ id: 'l1', in: 3, connectStartSec: 0 });
    expect(placeForSync(state, video('c1'), video('l1'), 0)).toMatchObject({
      reasonCode: 'clipBeforeTimeline',
    });
    expect(placeForSync(state, video('c1'), video('l1'), -15)).toMatchObject({ shiftSec: 0 });
    expect(placeForSync(state, video('c1'), video('c1'), 1)).toMatchObject({
      reasonCode: 'clipCannotMove',
    });
  });
});
