import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { fadeMarks, moveLoneFadesToEffects, setClipFades } from './fadeMarks';
import {
  canDip,
  changeJoinKind,
  dipAtTime,
  fadeMarkRoom,
  nearestCut,
  setFadeMarkDuration,
  setFadesForClips,
  setLoneFades,
  setMarkEase,
} from './fades';
import { dipMark } from './fadeMarks';
import {
  addEdgeTransition,
  addPictureTransition,
  canAddEdgeTransition,
  canPictureTransition,
  edgeRoom,
  listEdgeTransitions,
  listPictureTransitions,
  normaliseEdgeTransitions,
  normalisePictureTransitions,
  removeEdgeTransition,
  pictureTransitionRoom,
  removePictureTransition,
  transitionPartner,
  updateEdgeTransition,
  updatePictureTransition,
} from './transitions';
import { clip as sourceClip } from './__fixtures__/timelineClips';

const clip = (id: string, seconds: number, extra: Partial<ProjectClip> = {}): ProjectClip =>
  sourceClip(id, 0, seconds, extra);

const lifted = (id: string, start: number, seconds: number, track = 1): LiftedClip => ({
  ...clip(id, seconds),
  connectStartSec: start,
  videoTrack: track,
});

const dissolveTo = (partnerClipId: string, duration: number) => ({
  kind: 'dissolve',
  duration,
  partnerClipId,
});

describe('picture transitions', () => {
  it('puts a 2 s dissolve between two 1 s clips, one second from each', () => {
    const clips = [clip('c1', 1), clip('c2', 1)];
    expect(pictureTransitionRoom(clips, 'c1', 'c2')).toBe(2);
    const result = addPictureTransition(clips, 'c1', 'c2', 'dissolve');
    expect(result[0].transition).toEqual(dissolveTo('c2', 2));
    expect(listPictureTransitions(result, [{ id: 's1', info: { hasVideo: true } }])).toEqual([
      { key: 'picture:c1:c2', clipId: 'c1', ...dissolveTo('c2', 2) },
    ]);
  });

  it('leaves the outgoing clip less room when a dip half comes into it', () => {
    const clips = [
      clip('c0', 2, { fadeOutSec: 0.5 }),
      clip('c1', 1, { fadeInSec: 0.5 }),
      clip('c2', 1),
    ];
    expect(pictureTransitionRoom(clips, 'c1', 'c2')).toBe(1);
    expect(addPictureTransition(clips, 'c1', 'c2', 'wipe')[1].transition).toMatchObject({
      kind: 'wipe',
      duration: 1,
    });
  });

  it('scales two dissolves chained through one clip to share it', () => {
    const clips = [
      clip('c1', 4, { transition: dissolveTo('c2', 2) }),
      clip('c2', 1.5, { transition: dissolveTo('c3', 2) }),
      clip('c3', 4),
    ];
    const result = normalisePictureTransitions(clips);
    expect(
      result.map((c) => (c.transition as { duration?: number } | undefined)?.duration),
    ).toEqual([1.5, 1.5, undefined]);
  });

  it.each([
    ['a gap between the clips', [clip('c1', 2, { gapAfterSec: 1 }), clip('c2', 2)]],
    ['a link group', [clip('c1', 2, { linkGroupId: 'g1' }), clip('c2', 2)]],
    ['a clip without picture', [clip('c1', 2), clip('c2', 2, { videoEnabled: false })]],
    ['track clips that do not touch', [lifted('c1', 0, 2), lifted('c2', 2.5, 2)]],
    ['clips on different tracks', [lifted('c1', 0, 2), lifted('c2', 2, 2, 2)]],
  ])('refuses a transition across %s', (_, clips) => {
    expect(canPictureTransition(clips, 'c1', 'c2')).toBe(false);
    expect(addPictureTransition(clips, 'c1', 'c2', 'dissolve')).toBe(clips);
  });

  it('joins touching clips of one track in start order', () => {
    const clips = [lifted('c2', 2, 2), lifted('c1', 0, 2)];
    expect(canPictureTransition(clips, 'c1', 'c2')).toBe(true);
  });

  it('moves lone fades into the effect layer and clears the junction before a transition', () => {
    const clips = [clip('c1', 3, { fadeInSec: 1, fadeOutSec: 0.5 }), clip('c2', 3)];
    const result = addPictureTransition(clips, 'c1', 'c2', 'dissolve');
    expect(result[0]).not.toHaveProperty('fadeInSec');
    expect(result[0]).not.toHaveProperty('fadeOutSec');
    expect(result[0].fadeEffects).toEqual({ fadeInSec: 1, fadeOutSec: 0.5 });
    expect(result[0].transition).toEqual(dissolveTo('c2', 2));
  });

  it('drops a transition whose clips now fade at the cut', () => {
    const clips = [
      clip('c1', 3, { transition: dissolveTo('c2', 1), fadeOutSec: 1 }),
      clip('c2', 3),
    ];
    expect(normalisePictureTransitions(clips)[0]).not.toHaveProperty('transition');
  });
});

describe('editing a picture transition', () => {
  it('clamps a new length to the room and keeps only non-default settings', () => {
    const clips = [clip('c1', 2, { transition: dissolveTo('c2', 1) }), clip('c2', 3)];
    const longer = updatePictureTransition(clips, 'c1', { duration: 9, ease: 'easeIn' });
    expect(longer[0].transition).toEqual({ ...dissolveTo('c2', 4), ease: 'easeIn' });
    expect(updatePictureTransition(longer, 'c1', { ease: 'easeIn' })).toBe(longer);
    const plain = updatePictureTransition(longer, 'c1', { ease: 'linear', duration: 0 });
    expect(plain[0].transition).toEqual(dissolveTo('c2', 0.001));
    expect(removePictureTransition(plain, 'c1')[0]).not.toHaveProperty('transition');
  });

  it('finds the partner on a track by start, touching or not', () => {
    const clips = [lifted('c3', 9, 1), lifted('c1', 0, 2), lifted('c2', 5, 1)];
    expect(transitionPartner(clips, 'c1')).toMatchObject({
      partner: { id: 'c2' },
      index: 1,
      row: 'video:1',
    });
    expect(transitionPartner(clips, 'c3')).toBeUndefined();
    expect(transitionPartner([clip('c1', 1, { gapAfterSec: 1 }), clip('c2', 1)], 'c1')).toBe(
      undefined,
    );
  });

  it('sets the ease of the dip half on the chosen edge', () => {
    const clips = [clip('c1', 2, { fadeOutSec: 0.5 }), clip('c2', 2, { fadeInSec: 0.5 })];
    const dip = dipMark('c1', 'c2', 1);
    const eased = setMarkEase(clips, dip, { edge: 'in', medium: 'sound', ease: 'linear' });
    expect(eased[1].fadeInSoundEase).toBe('linear');
    expect(eased[0]).toBe(clips[0]);
  });
});

describe('edge transitions', () => {
  it('offers an edge transition only on a clip whose picture shows', () => {
    const clips = [clip('c1', 4), clip('c2', 4, { videoEnabled: false })];
    expect(canAddEdgeTransition(clips, 'c1')).toBe(true);
    expect(canAddEdgeTransition(clips, 'c2')).toBe(false);
    expect(canAddEdgeTransition(clips, 'missing')).toBe(false);
  });

  it('removes one edge and leaves the list alone when that edge has none', () => {
    const clips = addEdgeTransition([clip('c1', 4)], 'c1', 'in', 'push', 'up');
    expect(removeEdgeTransition(clips, 'c1', 'out')).toBe(clips);
    expect(removeEdgeTransition(clips, 'missing', 'in')).toBe(clips);
    expect(removeEdgeTransition(clips, 'c1', 'in')[0]).not.toHaveProperty('edgeTransitions');
  });

  it('shares a 2 s clip between 2 s and 1 s edge transitions as 1333 and 667 ms', () => {
    const clips = [
      clip('c1', 2, {
        edgeTransitions: {
          in: { kind: 'dissolve', duration: 2 },
          out: { kind: 'dissolve', duration: 1 },
        },
      }),
    ];
    expect(normaliseEdgeTransitions(clips)[0].edgeTransitions).toEqual({
      in: { kind: 'dissolve', duration: 1.333 },
      out: { kind: 'dissolve', duration: 0.667 },
    });
  });

  it('lets a fade and an edge transition take each other’s place', () => {
    const withEdge = addEdgeTransition(
      [clip('c1', 4, { fadeInSec: 1, fadeInEase: 'easeIn' })],
      'c1',
      'in',
      'push',
      'up',
    );
    expect(withEdge[0]).not.toHaveProperty('fadeInSec');
    expect(withEdge[0]).not.toHaveProperty('fadeInEase');
    expect(withEdge[0].edgeTransitions).toEqual({
      in: { kind: 'push', duration: 2, direction: 'up' },
    });
    const faded = setClipFades(withEdge, [{ clipId: 'c1', fadeIn: 0.5 }]);
    expect(faded[0].fadeInSec).toBe(0.5);
    expect(faded[0]).not.toHaveProperty('edgeTransitions');
  });

  it('takes the edge from a picture transition and keeps within the room', () => {
    const clips = [clip('c1', 3, { transition: dissolveTo('c2', 2) }), clip('c2', 3)];
    expect(edgeRoom(clips, 'c1', 'out')).toBe(0);
    const result = addEdgeTransition(clips, 'c1', 'out', 'zoom');
    expect(result[0]).not.toHaveProperty('transition');
    expect(result[0].edgeTransitions).toEqual({ out: { kind: 'zoom', duration: 2 } });
    const longer = updateEdgeTransition(result, 'c1', 'out', { duration: 10 });
    expect(longer[0].edgeTransitions).toEqual({ out: { kind: 'zoom', duration: 3 } });
    expect(listEdgeTransitions(longer)).toEqual([
      { key: 'picture:out:c1', clipId: 'c1', edge: 'out', kind: 'zoom', duration: 3 },
    ]);
  });
});

describe('fades and dips', () => {
  it('reads a fade-out followed by a fade-in as one dip', () => {
    const clips = [
      clip('c1', 2, { fadeOutSec: 0.5 }),
      clip('c2', 2, { fadeInSec: 0.25, fadeOutSec: 1 }),
    ];
    expect(fadeMarks(clips, true)).toEqual([
      dipMark('c1', 'c2', 0.75),
      { kind: 'out', clipId: 'c2', key: 'out:c2', duration: 1 },
    ]);
    expect(fadeMarks(clips, false).map((m) => m.key)).toEqual(['out:c1', 'in:c2', 'out:c2']);
    const moved = moveLoneFadesToEffects(clips);
    expect(moved[1]).toMatchObject({ fadeInSec: 0.25, fadeEffects: { fadeOutSec: 1 } });
    expect(moved[1]).not.toHaveProperty('fadeOutSec');
  });

  it('lists the fades of the tracks in layer, start and id order, clips without fades between', () => {
    const clips = [
      { ...lifted('b', 0, 2, 2), fadeInSec: 0.5 },
      lifted('plain', 6, 2),
      { ...lifted('a2', 2, 2), fadeInSec: 0.3, fadeOutSec: 0.2 },
      { ...lifted('a3', 4.5, 1), fadeInSec: 0.1 },
      lifted('between', 4, 0.5, 3),
      { ...lifted('a1', 0, 2), fadeOutSec: 0.4 },
    ];
    expect(fadeMarks(clips, 'tracks').map((m) => [m.key, m.duration])).toEqual([
      ['dip:a1:a2', 0.7],
      ['out:a2', 0.2],
      ['in:a3', 0.1],
      ['in:b', 0.5],
    ]);
    expect(fadeMarks([lifted('x', 0, 2), clip('y', 3)], 'tracks')).toEqual([]);
  });

  it('gives each clip half of a dip within the room of both', () => {
    const clips = [clip('c1', 1), clip('c2', 3)];
    const dip = dipMark('c1', 'c2', 0);
    expect(fadeMarkRoom(clips, dip)).toBe(2);
    const result = setFadeMarkDuration(clips, dip, 5);
    expect([result[0].fadeOutSec, result[1].fadeInSec]).toEqual([1, 1]);
    expect(canDip(clips, 'c1', 'c2')).toBe(true);
    expect(canDip([clip('c1', 1, { gapAfterSec: 1 }), clip('c2', 1)], 'c1', 'c2')).toBe(false);
  });

  it('turns a dip into a transition and back', () => {
    const dipped = [clip('c1', 3, { fadeOutSec: 0.5 }), clip('c2', 3, { fadeInSec: 0.5 })];
    const wiped = changeJoinKind(dipped, 'c1', 'c2', 'dip', 'wipe', 1.2);
    expect(wiped[0]).not.toHaveProperty('fadeOutSec');
    expect(wiped[1]).not.toHaveProperty('fadeInSec');
    expect(wiped[0].transition).toEqual({ kind: 'wipe', duration: 1.2, partnerClipId: 'c2' });
    const zoomed = changeJoinKind(wiped, 'c1', 'c2', 'wipe', 'zoom', 9);
    expect(zoomed[0].transition).toEqual({ kind: 'zoom', duration: 1.2, partnerClipId: 'c2' });
    const back = changeJoinKind(zoomed, 'c1', 'c2', 'zoom', 'dip', 1);
    expect(back[0]).not.toHaveProperty('transition');
    expect([back[0].fadeOutSec, back[1].fadeInSec]).toEqual([0.5, 0.5]);
  });

  it('keeps lone fades within the clip in the effect layer', () => {
    const clips = [clip('c1', 2, { fadeOutSec: 0.5 })];
    const result = setLoneFades(clips, 'c1', { fadeIn: 5 });
    expect(result[0]).not.toHaveProperty('fadeOutSec');
    expect(result[0].fadeEffects).toEqual({ fadeInSec: 2, fadeOutSec: 0.5 });
    expect(setLoneFades(clips, 'c1', { fadeIn: Number.NaN })).toBe(clips);
  });
});

describe('setFadesForClips', () => {
  const storyline = [clip('c1', 2, { gapAfterSec: 1 }), clip('c2', 2), clip('c3', 2)];
  const tracks = [lifted('c4', 0, 3)];

  it.each([
    [
      'dip',
      ['c1'],
      1,
      'There is space between c1 and c2, so they do not meet at a cut. Close the gap first (close_gap), or give each a fade.',
    ],
    [
      'dip',
      ['c3'],
      1,
      'c3 is the last storyline clip, so there is no cut after it. Give it a fade out instead.',
    ],
    [
      'dip',
      ['c4'],
      1,
      'c4 is on a video track. A dip to black joins two storyline clips; give a video-track clip a fade in or fade out instead.',
    ],
    ['in', ['c9'], 1, 'No clip c9 on the timeline. Read the ids with get_timeline.'],
    ['in', ['c1'], -1, 'durationSec must be 0 or more seconds.'],
  ] as const)('refuses a %s on %j for %s s', (kind, ids, seconds, error) => {
    expect(setFadesForClips(storyline, tracks, kind, ids, seconds)).toEqual({ ok: false, error });
  });

  it('sets fades on both lists and reports their real lengths', () => {
    const outcome = setFadesForClips(storyline, tracks, 'dip', ['c2', 'c2'], 10, {
      picture: 'easeIn',
    });
    expect(outcome).toMatchObject({
      ok: true,
      results: [{ kind: 'dip', clipId: 'c2', nextClipId: 'c3', durationSec: 4 }],
    });
    const faded = setFadesForClips(storyline, tracks, 'out', ['c4', 'c1'], 0.5);
    expect(faded.ok && faded.liftedClips[0].fadeOutSec).toBe(0.5);
    expect(faded.ok && faded.clips[0].fadeOutSec).toBe(0.5);
    if (outcome.ok)
      expect(outcome.clips[1]).toMatchObject({ fadeOutSec: 2, fadeOutEase: 'easeIn' });
  });
});

describe('dips at a time', () => {
  const spans = [
    { clipId: 'c1', timelineStart: 0, duration: 4 },
    { clipId: 'c2', timelineStart: 4, duration: 4 },
    { clipId: 'c3', timelineStart: 9, duration: 4 },
  ];
  it.each([
    ['c2', 4.5, 1, 'dip:c1:c2'],
    ['c2', 7.2, 1, undefined],
    ['c2', 6, 5, undefined],
    ['c1', 3.9, 0.5, 'dip:c1:c2'],
  ])('on %s at %s within %s finds %s', (id, t, reach, key) => {
    expect(dipAtTime(spans, id, t, reach)?.key).toBe(key);
  });

  it('finds the nearest cut where two clips meet', () => {
    expect(nearestCut(spans, 8.9)?.key).toBe('dip:c1:c2');
  });
});
