import { describe, expect, it } from 'vitest';
import { apply, boundsOf, contentBox, corners, deltaInside, hitItem, itemCorners, itemMatrix, movePose, overlayItems, placedBox, scalePose, type CanvasLayer, type OverlayItem, type Pose } from './overlayModel';

const frame = { width: 640, height: 360 };
// A 4:3 picture contained in the 16:9 frame: 480 x 360, 80 px from each side.
const content = contentBox(frame, { width: 320, height: 240 }, false);
const home: Pose = { x: 0, y: 0, scale: 100 };
const half: Pose = { x: 0, y: 0, scale: 50 };

describe('placing a picture', () => {
  it('contains or covers the frame', () => {
    expect(content).toEqual({ x: 80, y: 0, width: 480, height: 360 });
    expect(contentBox(frame, { width: 320, height: 240 }, true)).toEqual({ x: 0, y: -60, width: 640, height: 480 });
  });

  it('scales about the frame centre and shifts by percent of the frame', () => {
    expect(placedBox(frame, content, { x: 10, y: -10, scale: 50 })).toEqual({ x: 264, y: 54, width: 240, height: 180 });
  });
});

describe('moving', () => {
  it.each([
    ['a free move goes where the pointer went', half, 30, 20, true, { x: 4.69, y: 5.56, scale: 50 }, { x: [], y: [] }],
    ['a left edge within 8 px of the frame edge snaps onto it', half, -194, 0, false, { x: -31.25, y: 0, scale: 50 }, { x: [0], y: [180] }],
    ['holding a modifier moves freely past the edge', half, -194, 0, true, { x: -30.31, y: 0, scale: 50 }, { x: [], y: [] }],
    ['the centre snaps onto the frame centre', half, 5, 0, false, { x: 0, y: 0, scale: 50 }, { x: [320], y: [180] }],
  ] as const)('%s', (_, start, dx, dy, free, pose, guides) => {
    const result = movePose(frame, content, start, dx, dy, free);
    expect(result.pose).toEqual(pose);
    expect(result.guides).toEqual(guides);
  });

  it('keeps the pose within its limits', () => {
    expect(movePose(frame, content, home, 100_000, -100_000, true).pose).toEqual({ x: 200, y: -200, scale: 100 });
  });
});

describe('scaling', () => {
  it('keeps the opposite corner in place', () => {
    const start = placedBox(frame, content, half);
    const [topLeft, , bottomRight] = corners(start);
    const pose = scalePose(frame, content, half, 2, { x: bottomRight.x + 240, y: bottomRight.y + 180 }, false);
    expect(pose.scale).toBe(100);
    const after = placedBox(frame, content, pose);
    expect(after.x).toBeCloseTo(topLeft.x, 1);
    expect(after.y).toBeCloseTo(topLeft.y, 1);
    expect(after.width).toBeCloseTo(480, 6);
  });

  it('from the centre keeps the centre in place', () => {
    const pose = scalePose(frame, content, { x: 10, y: 5, scale: 50 }, 0, { x: 0, y: 0 }, true);
    const before = placedBox(frame, content, { x: 10, y: 5, scale: 50 });
    const after = placedBox(frame, content, pose);
    expect(after.x + after.width / 2).toBeCloseTo(before.x + before.width / 2, 1);
    expect(after.y + after.height / 2).toBeCloseTo(before.y + before.height / 2, 1);
  });

  it('a pointer past the anchor raises the factor to its least and the scale to 1 %', () => {
    const pose = scalePose(frame, content, half, 2, { x: 0, y: 0 }, false);
    expect(pose.scale).toBe(1);
  });
});

describe('canvas items of grouped clips', () => {
  const frame = { width: 400, height: 200 };
  const plain = { x: 0, y: 0, scale: 100, rotation: 0 };
  const half = { x: 100, y: 50, width: 200, height: 100 };
  const layer = (id: string, groupId: string | null, own: Partial<typeof plain> = {}): CanvasLayer => ({ id, groupId, content: half, own: { ...plain, ...own }, sourceTime: 1 });
  const groupMoves: Record<string, typeof plain> = { g1: { x: 10, y: 0, scale: 100, rotation: 0 }, g2: plain };
  const look = (id: string) => groupMoves[id]!;
  const layers = [layer('a', 'g1', { x: -25 }), layer('b', null), layer('c', 'g1', { x: 25 }), layer('d', 'g2')];

  it.each([
    { open: null, ids: ['b', 'g1', 'g2'], kinds: ['picture', 'group', 'group'] },
    { open: 'g1', ids: ['a', 'b', 'c', 'g2'], kinds: ['picture', 'picture', 'picture', 'group'] },
  ])('with $open open the items read $ids', ({ open, ids, kinds }) => {
    const items = overlayItems(frame, layers, look, open);
    expect(items.map((i) => i.id)).toEqual(ids);
    expect(items.map((i) => i.kind)).toEqual(kinds);
  });

  it('a closed group spans its members as they stand and carries the group look as its own', () => {
    const group = overlayItems(frame, layers, look, null).find((i) => i.id === 'g1')!;
    // a is shifted 100 px left, c 100 px right: together they cover 0..400 across.
    expect(group.content).toEqual({ x: 0, y: 50, width: 400, height: 100 });
    expect(group.own).toEqual(groupMoves.g1);
    expect(group.outer).toBeNull();
    expect(boundsOf(itemCorners(frame, group))).toEqual({ x: 40, y: 50, width: 400, height: 100 });
  });

  it('the open group is each member’s outer transform', () => {
    const c = overlayItems(frame, layers, look, 'g1').find((i) => i.id === 'c')!;
    expect(c.outer).toEqual(groupMoves.g1);
    // Own shift 100 px, then the group's 40 px.
    expect(boundsOf(itemCorners(frame, c))).toEqual({ x: 240, y: 50, width: 200, height: 100 });
  });

  it.each([
    { name: 'a shift', outer: { x: 10, y: -10, scale: 100, rotation: 0 }, point: { x: 200, y: 100 }, to: { x: 240, y: 80 } },
    { name: 'a half size', outer: { x: 0, y: 0, scale: 50, rotation: 0 }, point: { x: 0, y: 0 }, to: { x: 100, y: 50 } },
    { name: 'a quarter turn', outer: { x: 0, y: 0, scale: 100, rotation: 90 }, point: { x: 300, y: 100 }, to: { x: 200, y: 200 } },
  ])('the outer matrix of $name puts the layer’s point where the group moves it', ({ outer, point, to }) => {
    const item: OverlayItem = { id: 'c', kind: 'picture', content: half, own: plain, outer, sourceTime: 0 };
    const moved = apply(itemMatrix(frame, item), point);
    expect(moved.x).toBeCloseTo(to.x, 6);
    expect(moved.y).toBeCloseTo(to.y, 6);
    // A pointer delta in the frame comes back into the group's own frame.
    const back = deltaInside(frame, item, to.x - apply(itemMatrix(frame, item), { x: 200, y: 100 }).x, to.y - apply(itemMatrix(frame, item), { x: 200, y: 100 }).y);
    expect(back.dx).toBeCloseTo(point.x - 200, 6);
    expect(back.dy).toBeCloseTo(point.y - 100, 6);
  });

  it('the hit test goes from the top down through each item’s matrix', () => {
    const items = overlayItems(frame, layers, look, null);
    // g2 (the topmost) covers the middle; the point right of it belongs to g1 (shifted to 40..440).
    expect(hitItem(frame, items, { x: 200, y: 100 })?.id).toBe('g2');
    expect(hitItem(frame, items, { x: 420, y: 100 })?.id).toBe('g1');
    expect(hitItem(frame, items, { x: 20, y: 100 })).toBeNull();
  });
});
