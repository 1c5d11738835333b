import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectSource } from '../../project/model/sources';
import { storylineOf } from './storyline';
import { transitionOverlayAt } from './transitionState';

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

  it('a wipe gives each clip its side of the edge, and kinds the preview cannot draw give nothing', () => {
    const wipe = joined({ kind: 'wipe', direction: 'right', ease: 'linear' });
    expect(seen(wipe, 3.5)).toMatchObject({ clip: 'c2', opacity: 1, path: 'inset(0 75% 0 0)' });
    expect(seen(wipe, 4.5)).toMatchObject({ clip: 'c1', opacity: 1, path: 'inset(0 0 0 75%)' });
    expect(seen(joined({ kind: 'push' }), 3.5)).toBeNull();
  });
});
