import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import { groupClocks, groupOpacity, groupTransformAt, groupTransformCss } from './groupBoxes';

const lifted = (id: string, start: number, extra: Record<string, unknown> = {}) =>
  ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1, ...extra }) as unknown as LiftedClip;

describe('group looks on the preview', () => {
  const look = { transform: { x: 10, y: 0, scale: 100, rotation: 0 }, opacity: 50, keyframes: { x: [{ t: 0, v: 0 }, { t: 2, v: 20 }] } };
  const clips = [lifted('a', 1, { linkGroupId: 'g1', groupLook: look }), lifted('b', 2, { linkGroupId: 'g1', groupLook: look }), lifted('c', 0, { linkGroupId: 'g2' })];
  const clocks = groupClocks([], [], clips);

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
