import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectSource } from '../../project/model/sources';
import { storylineOf } from '../workspace/storyline';
import type { FittedEdge } from '../../project/model/transitions';
import { edgeLookAt, transitionOverlayAt } from './transitionState';

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/footage/talk.mp4',
  proxyPath: '/footage/talk.mp4',
  info: { duration: 4, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 },
};
const none = { projectTranscript: null, cutIds: [], trimmedGapIds: [] };
/** Two four-second clips joined at 4 s by a two-second transition: 3 s to 5 s. */
const joined = (transition: Record<string, unknown>) =>
  storylineOf([clip('c1', 0, 4, { transition: { duration: 2, partnerClipId: 'c2', ...transition } }), clip('c2', 0, 4)], [], 0, [source], none).segments;

const seen = (segments: ReturnType<typeof joined>, t: number) => {
  const overlay = transitionOverlayAt(segments, t);
  if (!overlay) return null;
  const held = overlay[overlay.shown];
  return { clip: held.segment.clipId, at: held.sourceTime, opacity: overlay.opacity, path: overlay.clip };
};

describe('the transition over the storyline picture', () => {
  const dissolve = joined({ kind: 'dissolve' });
  it.each([
    [2.4, null],
    // made ready half a second early, but not seen yet
    [2.6, { clip: 'c2', at: 0, opacity: 0, path: '' }],
    // before the cut the incoming first frame at r, after it the outgoing last frame at 1 - r
    [3.5, { clip: 'c2', at: 0, opacity: 0.25, path: '' }],
    [4.5, { clip: 'c1', at: 3.96, opacity: 0.25, path: '' }],
    [5, null],
  ])('a dissolve at %s s', (t, expected) => {
    const got = seen(dissolve, t);
    expect(got && { ...got, at: Math.round(got.at * 1e6) / 1e6, opacity: Math.round(got.opacity * 1e6) / 1e6 }).toEqual(expected);
  });

  it('a wipe gives each clip its side of the edge', () => {
    const wipe = joined({ kind: 'wipe', direction: 'right', ease: 'linear' });
    expect(seen(wipe, 3.5)).toMatchObject({ clip: 'c2', opacity: 1, path: 'inset(0 75% 0 0)' });
    expect(seen(wipe, 4.5)).toMatchObject({ clip: 'c1', opacity: 1, path: 'inset(0 0 0 75%)' });
  });

  // Before the cut the storyline plays c1 (A) under the held c2 (B); after it c2 under the held c1.
  // A linear quarter in: A is a quarter of the way out, B three quarters from its place.
  it.each([
    ['push', 'left', 3.5, 1, 'translateX(-25%)', 'translateX(75%)'],
    ['push', 'left', 4.5, 1, 'translateX(25%)', 'translateX(-75%)'],
    ['push', 'right', 3.5, 1, 'translateX(25%)', 'translateX(-75%)'],
    ['push', 'up', 3.5, 1, 'translateY(-25%)', 'translateY(75%)'],
    ['push', 'down', 4.5, 1, 'translateY(-25%)', 'translateY(75%)'],
    ['zoom', 'in', 3.5, 0.25, 'scale(1.05)', 'scale(1.15)'],
    ['zoom', 'in', 4.5, 0.25, 'scale(1.05)', 'scale(1.15)'],
    ['zoom', 'out', 3.5, 0.25, 'scale(0.95)', 'scale(0.85)'],
  ])('a %s %s at %s s moves both pictures as the export does', (kind, direction, t, opacity, live, held) => {
    const overlay = transitionOverlayAt(joined({ kind, direction, ease: 'linear' }), t);
    expect(overlay).toMatchObject({ opacity, liveTransform: live, heldTransform: held, clip: '' });
  });

  // The motion kinds at a linear progress: the incoming side's mix weighs the pair, both sides move
  // and scale by their own motion, and a light leak's light lies on the pair.
  it.each<[string, string | undefined, number, { opacity: number; live: string; held: string; light: [number, number] | null }]>([
    // Half way: mixed evenly, grown by 0.6, the incoming picture 0.11 of the frame against the direction.
    ['whip', 'left', 4, { opacity: 0.5, live: 'translate(11%, 0%) scale(1.6)', held: 'translate(-11%, 0%) scale(1.6)', light: null }],
    ['whip', 'up', 4, { opacity: 0.5, live: 'translate(0%, 11%) scale(1.6)', held: 'translate(0%, -11%) scale(1.6)', light: null }],
    // A quarter in the incoming side has no share of the mix yet.
    ['whip', 'right', 3.5, { opacity: 0, live: 'translate(2.75%, 0%) scale(1.3)', held: 'translate(-8.25%, 0%) scale(1.3)', light: null }],
    ['blur', undefined, 4, { opacity: 0.5, live: 'scale(1.24)', held: 'scale(1.24)', light: null }],
    ['lightLeak', undefined, 3.5, { opacity: 0.25, live: '', held: '', light: [0.48, 0.3] }],
  ])('a %s %s at %s s moves, mixes and lights the pair by the motion model', (kind, direction, t, want) => {
    const overlay = transitionOverlayAt(joined({ kind, ...(direction ? { direction } : {}), ease: 'linear' }), t)!;
    const round = (v: number) => Math.round(v * 1e6) / 1e6;
    expect({
      opacity: round(overlay.opacity),
      live: overlay.liveTransform,
      held: overlay.heldTransform,
      light: overlay.light && [round(overlay.light.strength), round(overlay.light.x)],
    }).toEqual(want);
  });

  // Where the export adds the pair up, the live picture keeps only its own weight (the held one's
  // rest); a wipe and a push take each pixel from one side, and a pair being made ready is not seen.
  it.each<[string, number, { summed: boolean; opacity: number; liveOpacity: number }]>([
    ['dissolve', 3.5, { summed: true, opacity: 0.25, liveOpacity: 0.75 }],
    ['dissolve', 4.5, { summed: true, opacity: 0.25, liveOpacity: 0.75 }],
    ['zoom', 3.5, { summed: true, opacity: 0.25, liveOpacity: 0.75 }],
    ['lightLeak', 4, { summed: true, opacity: 0.5, liveOpacity: 0.5 }],
    ['whip', 3.5, { summed: true, opacity: 0, liveOpacity: 1 }],
    ['wipe', 3.5, { summed: false, opacity: 1, liveOpacity: 1 }],
    ['push', 4.5, { summed: false, opacity: 1, liveOpacity: 1 }],
    ['dissolve', 2.8, { summed: false, opacity: 0, liveOpacity: 1 }],
  ])('a %s at %s s weighs the live picture by the blend', (kind, t, want) => {
    const overlay = transitionOverlayAt(joined({ kind, ease: 'linear' }), t)!;
    const round = (v: number) => Math.round(v * 1e6) / 1e6;
    expect({ summed: overlay.summed, opacity: round(overlay.opacity), liveOpacity: round(overlay.liveOpacity) }).toEqual(want);
  });

  it('a pair made ready before a push starts moves nothing yet, and a dissolve moves nothing at all', () => {
    expect(transitionOverlayAt(joined({ kind: 'push', ease: 'linear' }), 2.8)).toMatchObject({ opacity: 0, liveTransform: '', heldTransform: '' });
    expect(transitionOverlayAt(joined({ kind: 'dissolve' }), 3.5)).toMatchObject({ liveTransform: '', heldTransform: '' });
  });
});

describe('a clip’s own entrance and exit', () => {
  // An entrance over 0..2 s and an exit over 6..8 s, linear; a quarter of the way into each.
  const edge = (side: 'in' | 'out', kind: FittedEdge['kind'], direction?: FittedEdge['direction']): FittedEdge => ({
    side,
    kind,
    ...(direction ? { direction } : {}),
    ease: 'linear',
    start: side === 'in' ? 0 : 6,
    end: side === 'in' ? 2 : 8,
    duration: 2,
    soundFadeSec: 0,
  });
  it.each([
    // Shown a quarter coming in, three quarters going out.
    ['in', 'dissolve', undefined, { opacity: 0.25, clip: '', transform: '' }],
    ['out', 'dissolve', undefined, { opacity: 0.75, clip: '', transform: '' }],
    ['in', 'lightLeak', undefined, { opacity: 0.25, clip: '', transform: '' }],
    // A zoom grows from 0.8 (or shrinks from 1.2) to 1 coming in, and on from 1 going out.
    ['in', 'zoom', undefined, { opacity: 0.25, clip: '', transform: 'scale(0.85)' }],
    ['in', 'zoom', 'out', { opacity: 0.25, clip: '', transform: 'scale(1.15)' }],
    ['out', 'zoom', undefined, { opacity: 0.75, clip: '', transform: 'scale(1.05)' }],
    // A push comes in from the side it moves away from and leaves towards it.
    ['in', 'push', undefined, { opacity: 1, clip: '', transform: 'translateX(75%)' }],
    ['in', 'push', 'right', { opacity: 1, clip: '', transform: 'translateX(-75%)' }],
    ['out', 'push', 'right', { opacity: 1, clip: '', transform: 'translateX(25%)' }],
    ['out', 'push', 'up', { opacity: 1, clip: '', transform: 'translateY(-25%)' }],
    // A wipe shows its share from its side; an exit wipes the mirrored way.
    ['in', 'wipe', 'right', { opacity: 1, clip: 'inset(0 75% 0 0)', transform: '' }],
    ['in', 'wipe', undefined, { opacity: 1, clip: 'inset(0 0 0 75%)', transform: '' }],
    ['out', 'wipe', 'right', { opacity: 1, clip: 'inset(0 0 0 25%)', transform: '' }],
    ['out', 'wipe', 'down', { opacity: 1, clip: 'inset(25% 0 0 0)', transform: '' }],
  ] as const)('%s %s %s', (side, kind, direction, look) => {
    expect(edgeLookAt([edge(side, kind, direction)], side === 'in' ? 0.5 : 6.5)).toEqual(look);
  });

  it('is nothing outside its window', () => {
    const edges = [edge('in', 'dissolve'), edge('out', 'dissolve')];
    expect([edgeLookAt(edges, 2), edgeLookAt(edges, 4), edgeLookAt(edges, 8), edgeLookAt(undefined, 1)]).toEqual([null, null, null, null]);
  });
});
