import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { TimelineSegment } from '../../project/model/timeline';
import { groupClocks, groupDipsAt, groupGain, groupOpacity, groupTransformAt, groupTransformCss } from './groupBoxes';

const lifted = (id: string, start: number, extra: Record<string, unknown> = {}) =>
  ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1, ...extra }) as unknown as LiftedClip;

describe('group looks on the preview', () => {
  const look = { transform: { x: 10, y: 0, scale: 100, rotation: 0 }, opacity: 50, keyframes: { x: [{ t: 0, v: 0 }, { t: 2, v: 20 }] } };
  const clips = [lifted('a', 1, { linkGroupId: 'g1', groupLook: look }), lifted('b', 2, { linkGroupId: 'g1', groupLook: look }), lifted('c', 0, { linkGroupId: 'g2' })];
  const { clocks } = groupClocks([], clips, []);

  it('knows every group, with or without a look, from its first member’s start', () => {
    expect([...clocks.keys()].sort()).toEqual(['g1', 'g2']);
    expect(clocks.get('g1')).toMatchObject({ start: 1, end: 4 });
  });

  it.each([
    { t: 1, x: 0 },
    { t: 2, x: 10 },
    { t: 3.5, x: 20 },
  ])('reads the group’s keyframed move on its own clock: x $x at $t s', ({ t, x }) => {
    expect(groupTransformAt(clocks.get('g1')!, t).x).toBeCloseTo(x, 6);
  });

  it('fades by the group’s opacity; a group without a look keeps its members as they are', () => {
    expect(groupOpacity(clocks.get('g1')!, 2)).toBeCloseTo(0.5, 6);
    expect(groupOpacity(clocks.get('g2')!, 1)).toBe(1);
    expect(groupTransformCss(groupTransformAt(clocks.get('g2')!, 1))).toBe('');
  });
});

const segment = (clipId: string, timelineIn: number, timelineOut: number, look: Record<string, unknown>) =>
  ({ clipId, sourceId: 's1', sourceIn: 0, sourceOut: timelineOut - timelineIn, timelineIn, timelineOut, docIn: timelineIn, docOut: timelineOut, wordStart: 0, wordEnd: 0, look }) as unknown as TimelineSegment;

const sounding = { id: 's1', sourcePath: '/m/s1.mp4', proxyPath: '/m/s1.mp4', info: { duration: 10, hasAudio: true, hasVideo: true, width: 320, height: 180 } } as unknown as ProjectSource;

describe('a group that holds storyline clips on the preview', () => {
  // A storyline clip and a picture on track 2 grouped, fading in over a second at half opacity and
  // half volume; a picture on track 3 outside the group; a group of the tracks alone.
  const look = { fadeInSec: 1, opacity: 50, volume: 50 };
  const segments = [segment('c1', 0, 3, { linkGroupId: 'g1', groupLook: look }), segment('c2', 3, 5, {})];
  const tracks = [
    lifted('m1', 0, { out: 3, videoTrack: 2, linkGroupId: 'g1', groupLook: look }),
    lifted('n1', 0, { out: 3, videoTrack: 3 }),
    lifted('u1', 3, { videoTrack: 1, linkGroupId: 'g2', groupLook: { opacity: 50 } }),
    lifted('u2', 3, { videoTrack: 2, linkGroupId: 'g2', groupLook: { opacity: 50 } }),
  ];
  const { clocks, layers } = groupClocks(segments, tracks, [sounding]);

  it.each([
    { t: 0.5, dips: [{ groupId: 'g1', track: 2, opacity: 0.75 }] },
    { t: 2, dips: [{ groupId: 'g1', track: 2, opacity: 0.5 }] },
    // Past the group's end; the group of the tracks fades through its members instead.
    { t: 3.5, dips: [] },
  ])('lays a black dip as dark as the group is faded just over its top track at $t s', ({ t, dips }) => {
    expect(groupDipsAt(clocks, layers, t)).toEqual(dips);
  });

  it('lays no dip over a fully shown group', () => {
    const shown = groupClocks([segment('c1', 0, 3, { linkGroupId: 'g1', groupLook: { transform: { x: 10, y: 0, scale: 100, rotation: 0 } } })], [lifted('m1', 0, { videoTrack: 1, linkGroupId: 'g1', groupLook: { transform: { x: 10, y: 0, scale: 100, rotation: 0 } } })], []);
    expect(groupDipsAt(shown.clocks, shown.layers, 1)).toEqual([]);
  });

  it.each([
    { what: 'a storyline member half-way into the fade', look: { linkGroupId: 'g1' }, t: 0.5, gain: 0.5 * 0.25 },
    { what: 'a member past the fade', look: { linkGroupId: 'g1' }, t: 2, gain: 0.5 },
    { what: 'a clip outside any group', look: {}, t: 2, gain: 1 },
    { what: 'a member of a group with no sound change', look: { linkGroupId: 'g2' }, t: 3.5, gain: 1 },
  ])('plays $what at the group’s level ($gain)', ({ look, t, gain }) => {
    expect(groupGain(clocks, look, t)).toBeCloseTo(gain, 9);
  });

  it('spans a text member and lays the dip over its track, as the export does', () => {
    const title = lifted('t1', 1, { sourceId: 'text', in: 3600, out: 3604, videoTrack: 4, text: { content: 'Hi' }, linkGroupId: 'g1', groupLook: look });
    const withText = groupClocks(segments, [...tracks, title], [sounding]);
    expect(withText.clocks.get('g1')).toMatchObject({ start: 0, end: 5 });
    // Past the storyline clip and the picture the group still dips, over the text's track.
    expect(groupDipsAt(withText.clocks, withText.layers, 4)).toEqual([{ groupId: 'g1', track: 4, opacity: 0.5 }]);
  });

  it('spans the members’ pictures and sounds as the export does, not a clip with both off', () => {
    const members = [
      lifted('p1', 2, { videoTrack: 1, linkGroupId: 'g3', groupLook: { opacity: 50 } }),
      // Only its sound plays, a second before the picture.
      lifted('a1', 1, { videoEnabled: false, linkGroupId: 'g3', groupLook: { opacity: 50 } }),
      lifted('o1', 0, { out: 8, videoEnabled: false, audioEnabled: false, linkGroupId: 'g3', groupLook: { opacity: 50 } }),
    ];
    expect(groupClocks([], members, [sounding]).clocks.get('g3')).toMatchObject({ start: 1, end: 4 });
  });
});
