import { describe, expect, it } from 'vitest';
import {
  apply,
  boundsOf,
  contentBox,
  deltaInside,
  handleAt,
  handleCursor,
  hitItem,
  itemBox,
  itemCorners,
  itemHandles,
  itemMatrix,
  moveItem,
  overlayItems,
  scaleItem,
  stackTexts,
  withPose,
  type Box,
  type CanvasLayer,
  type OverlayItem,
  type Pose,
} from './overlayModel';

const frame = { width: 640, height: 360 };
// A 4:3 picture contained in the 16:9 frame: 480 x 360, 80 px from each side.
const content = contentBox(frame, { width: 320, height: 240 }, false);
const half: Pose = { x: 0, y: 0, scale: 50 };
const pictureAt = (pose: Pose, rotation = 0): OverlayItem => ({ id: 'p', kind: 'picture', content, own: { ...pose, rotation }, outer: null, sourceTime: 0 });
// A text block 200 x 50 px centred on the frame at font size 100.
const text = (pose: Pose = { x: 50, y: 50, scale: 100 }, motion = { x: 0, y: 0, scale: 1 }): OverlayItem =>
  withPose(frame, { id: 't', kind: 'text', content: { x: 220, y: 155, width: 200, height: 50 }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: null, text: { x: 50, y: 50, scale: 100 }, motion }, pose);

describe('placing a picture', () => {
  it('contains or covers the frame', () => {
    expect(content).toEqual({ x: 80, y: 0, width: 480, height: 360 });
    expect(contentBox(frame, { width: 320, height: 240 }, true)).toEqual({ x: 0, y: -60, width: 640, height: 480 });
  });

  it('scales about the frame centre and shifts by percent of the frame', () => {
    expect(itemBox(frame, pictureAt({ x: 10, y: -10, scale: 50 }))).toEqual({ x: 264, y: 54, width: 240, height: 180 });
  });

  it('a text block follows its centre and grows with its font size', () => {
    expect(itemBox(frame, text({ x: 25, y: 50, scale: 200 }))).toEqual({ x: -40, y: 130, width: 400, height: 100 });
    // Its animation scales it about its centre, then shifts it.
    expect(itemBox(frame, text(undefined, { x: 10, y: 0, scale: 0.5 }))).toEqual({ x: 334, y: 167.5, width: 100, height: 25 });
  });
});

describe('moving', () => {
  // A half-size picture spans 200..440 across and 90..270 down.
  const other: Box = { x: 500, y: 20, width: 100, height: 40 };
  it.each([
    ['a free move goes where the pointer went', pictureAt(half), 30, 20, [], true, { x: 4.69, y: 5.56, scale: 50 }, { x: [], y: [] }],
    ['a left edge within 8 px of the frame edge snaps onto it', pictureAt(half), -194, 0, [], false, { x: -31.25, y: 0, scale: 50 }, { x: [0], y: [180] }],
    ['holding a modifier moves freely past the edge', pictureAt(half), -194, 0, [], true, { x: -30.31, y: 0, scale: 50 }, { x: [], y: [] }],
    ['the centre snaps onto the frame centre', pictureAt(half), 5, 0, [], false, { x: 0, y: 0, scale: 50 }, { x: [320], y: [180] }],
    ['the right edge snaps onto another item’s left edge', pictureAt(half), 55, 100, [other], false, { x: 9.38, y: 27.78, scale: 50 }, { x: [500], y: [] }],
    ['the middle snaps onto another item’s middle', pictureAt(half), 226, -136, [other], false, { x: 35.94, y: -38.89, scale: 50 }, { x: [550], y: [40] }],
    ['a text is moved by its centre in percent of the frame', text(), 64, 0, [], true, { x: 60, y: 50, scale: 100 }, { x: [], y: [] }],
    ['a text’s centre stays on the frame', text(), 10_000, -10_000, [], true, { x: 100, y: 0, scale: 100 }, { x: [], y: [] }],
  ] as const)('%s', (_, item, dx, dy, others, free, pose, guides) => {
    const result = moveItem(frame, item, dx, dy, others, free);
    expect(result.pose).toEqual(pose);
    expect(result.guides).toEqual(guides);
  });

  it('keeps a picture’s pose within its limits', () => {
    expect(moveItem(frame, pictureAt({ x: 0, y: 0, scale: 100 }), 100_000, -100_000, [], true).pose).toEqual({ x: 200, y: -200, scale: 100 });
  });

  it('an edge of another item off the frame is no line to snap to', () => {
    const off: Box = { x: -50, y: 100, width: 40, height: 40 };
    // The picture's left edge at 200 comes to -46: 4 px from the other's left edge, which lies off the frame.
    expect(moveItem(frame, pictureAt(half), -246, 0, [off], false).guides.x).toEqual([]);
  });
});

describe('handles', () => {
  const item = pictureAt(half);
  const handles = itemHandles(frame, item);

  it('are the corners, then the middles of the top, right, bottom and left edges, each against its opposite', () => {
    expect(handles.map((h) => [h.kind, h.point, h.anchor])).toEqual([
      ['corner', { x: 200, y: 90 }, { x: 440, y: 270 }],
      ['corner', { x: 440, y: 90 }, { x: 200, y: 270 }],
      ['corner', { x: 440, y: 270 }, { x: 200, y: 90 }],
      ['corner', { x: 200, y: 270 }, { x: 440, y: 90 }],
      ['edge-horizontal', { x: 320, y: 90 }, { x: 320, y: 270 }],
      ['edge-vertical', { x: 440, y: 180 }, { x: 200, y: 180 }],
      ['edge-horizontal', { x: 320, y: 270 }, { x: 320, y: 90 }],
      ['edge-vertical', { x: 200, y: 180 }, { x: 440, y: 180 }],
    ]);
    expect(handles.map((h) => h.cursor)).toEqual(['nwse-resize', 'nesw-resize', 'nwse-resize', 'nesw-resize', 'ns-resize', 'ew-resize', 'ns-resize', 'ew-resize']);
  });

  it.each([
    { to: { x: 10, y: 0 }, cursor: 'ew-resize' },
    { to: { x: -10, y: 0 }, cursor: 'ew-resize' },
    { to: { x: 10, y: 10 }, cursor: 'nwse-resize' },
    { to: { x: 0, y: -10 }, cursor: 'ns-resize' },
    { to: { x: -10, y: 10 }, cursor: 'nesw-resize' },
    // A turn of 30° rounds to the diagonal.
    { to: { x: Math.cos(Math.PI / 6), y: Math.sin(Math.PI / 6) }, cursor: 'nwse-resize' },
  ])('a handle towards $to takes $cursor', ({ to, cursor }) => {
    expect(handleCursor({ x: 0, y: 0 }, to)).toBe(cursor);
  });

  it.each([
    { name: 'a corner within its circle', point: { x: 208, y: 98 }, kind: 'corner', index: 0 },
    { name: 'the top edge along its bar', point: { x: 335, y: 98 }, kind: 'edge-horizontal', index: 4 },
    { name: 'the right edge along its bar', point: { x: 448, y: 195 }, kind: 'edge-vertical', index: 5 },
    { name: 'nothing past the top edge’s bar', point: { x: 340, y: 90 }, kind: null, index: -1 },
    { name: 'nothing inside the picture', point: { x: 300, y: 150 }, kind: null, index: -1 },
  ])('a press on $name', ({ point, kind, index }) => {
    const hit = handleAt(handles, 0, point);
    expect(hit?.kind ?? null).toBe(kind);
    expect(hit ? handles.indexOf(hit) : -1).toBe(index);
  });

  it('turn with the item', () => {
    const turned = itemHandles(frame, pictureAt(half, 90));
    // The top edge now stands on the right: its middle pulls across, with the across cursor.
    expect(turned[4]!.point.x).toBeCloseTo(410, 6);
    expect(turned[4]!.point.y).toBeCloseTo(180, 6);
    expect(turned[4]!.cursor).toBe('ew-resize');
    expect(handleAt(turned, 90, { x: 410, y: 195 })).toBe(turned[4]);
  });
});

describe('scaling', () => {
  const item = pictureAt(half);
  const handles = itemHandles(frame, item);

  it('a corner keeps the opposite corner in place', () => {
    const { pose } = scaleItem(frame, item, handles[2]!, { x: 680, y: 450 }, false, [], true);
    expect(pose.scale).toBe(100);
    const after = itemBox(frame, pictureAt(pose));
    expect(after.x).toBeCloseTo(200, 1);
    expect(after.y).toBeCloseTo(90, 1);
    expect(after.width).toBeCloseTo(480, 6);
  });

  it.each([
    // Dragging the right edge 60 px out grows the picture by a quarter about the left edge's middle.
    { name: 'the right edge about the left edge', handle: 5, pointer: { x: 500, y: 230 }, scale: 62.5, keep: { x: 200, y: 180 } },
    // Dragging the top edge 45 px down shrinks it by a quarter about the bottom edge's middle.
    { name: 'the top edge about the bottom edge', handle: 4, pointer: { x: 100, y: 135 }, scale: 37.5, keep: { x: 320, y: 270 } },
  ])('an edge scales the whole picture: $name', ({ handle, pointer, scale, keep }) => {
    const { pose } = scaleItem(frame, item, handles[handle]!, pointer, false, [], true);
    expect(pose.scale).toBe(scale);
    const [back] = itemHandles(frame, pictureAt(pose)).filter((h) => h.kind === handles[handle]!.kind && Math.abs(h.point.x - keep.x) + Math.abs(h.point.y - keep.y) < 0.5);
    expect(back).toBeDefined();
  });

  it('from the centre keeps the centre in place', () => {
    const start = pictureAt({ x: 10, y: 5, scale: 50 });
    const { pose } = scaleItem(frame, start, itemHandles(frame, start)[0]!, { x: 0, y: 0 }, true, [], true);
    const before = itemBox(frame, start);
    const after = itemBox(frame, pictureAt(pose));
    expect(after.x + after.width / 2).toBeCloseTo(before.x + before.width / 2, 1);
    expect(after.y + after.height / 2).toBeCloseTo(before.y + before.height / 2, 1);
  });

  it('a pointer past the anchor raises the factor to its least and the scale to 1 %', () => {
    expect(scaleItem(frame, item, handles[2]!, { x: 0, y: 0 }, false, [], true).pose.scale).toBe(1);
  });

  it.each([
    // The right edge at 440 pulled to 634 lands on the frame's right edge at 640 (factor 1.025 of 240 px).
    { name: 'the right edge onto the frame’s edge', handle: 5, pointer: { x: 634, y: 180 }, others: [] as Box[], scale: 91.67, guides: { x: [640], y: [] } },
    // Free of snapping it stays where the pointer put it.
    { name: 'nothing when snapping is off', handle: 5, pointer: { x: 634, y: 180 }, others: [] as Box[], free: true, scale: 90.42, guides: { x: [], y: [] } },
    // The bottom-right corner near another item's left edge and top edge lands on the nearer fit.
    { name: 'a corner onto another item', handle: 2, pointer: { x: 497, y: 313 }, others: [{ x: 500, y: 320, width: 50, height: 20 }], scale: 62.5, guides: { x: [500], y: [] } },
  ])('snaps $name', ({ handle, pointer, others, free, scale, guides }) => {
    const result = scaleItem(frame, item, handles[handle]!, pointer, false, others, free ?? false);
    expect(result.pose.scale).toBe(scale);
    expect(result.guides).toEqual(guides);
  });

  it.each([
    { name: 'grows from its corner', pointer: { x: 520, y: 230 }, fontSize: 150 },
    { name: 'never above 600', pointer: { x: 10_000, y: 10_000 }, fontSize: 600 },
    { name: 'never below 8', pointer: { x: 221, y: 156 }, fontSize: 8 },
  ])('a text’s font size $name', ({ pointer, fontSize }) => {
    const item = text();
    const { pose } = scaleItem(frame, item, itemHandles(frame, item)[2]!, pointer, false, [], true);
    expect(pose.scale).toBe(fontSize);
  });

  it('a text keeps its opposite corner, its centre moving with the size', () => {
    const item = text();
    const { pose } = scaleItem(frame, item, itemHandles(frame, item)[2]!, { x: 520, y: 230 }, false, [], true);
    // 1.5 times 200 x 50 from the top-left corner at (220, 155): the centre at (370, 192.5).
    expect(pose).toEqual({ x: 57.81, y: 53.47, scale: 150 });
  });
});

describe('texts among the pictures', () => {
  const at = (id: string, track: number) => ({ id, track });
  it('stand above the pictures of their track and below those above it', () => {
    const pictures = [at('below', -1), at('main', 0), at('one', 1), at('three', 3)];
    const texts = [at('t4', 4), at('t2', 2), at('t1', 1)];
    expect(stackTexts(pictures, texts).map((i) => i.id)).toEqual(['below', 'main', 'one', 't1', 't2', 'three', 't4']);
  });
});

describe('canvas items of grouped clips', () => {
  const frame = { width: 400, height: 200 };
  const plain = { x: 0, y: 0, scale: 100, rotation: 0 };
  const halfBox = { x: 100, y: 50, width: 200, height: 100 };
  const layer = (id: string, groupId: string | null, own: Partial<typeof plain> = {}): CanvasLayer => ({ id, groupId, track: 1, content: halfBox, own: { ...plain, ...own }, sourceTime: 1 });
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
    const item: OverlayItem = { id: 'c', kind: 'picture', content: halfBox, own: plain, outer, sourceTime: 0 };
    const moved = apply(itemMatrix(frame, item), point);
    expect(moved.x).toBeCloseTo(to.x, 6);
    expect(moved.y).toBeCloseTo(to.y, 6);
    // A pointer delta in the frame comes back into the group's own frame.
    const back = deltaInside(frame, item, to.x - apply(itemMatrix(frame, item), { x: 200, y: 100 }).x, to.y - apply(itemMatrix(frame, item), { x: 200, y: 100 }).y);
    expect(back.dx).toBeCloseTo(point.x - 200, 6);
    expect(back.dy).toBeCloseTo(point.y - 100, 6);
  });

  describe('a text in a group', () => {
    // A 100 x 20 block centred on the frame, its animation shifting it 10 % of the frame right.
    const textLayer = (groupId: string | null): CanvasLayer => ({
      id: 't',
      groupId,
      track: 2,
      content: { x: 150, y: 90, width: 100, height: 20 },
      own: plain,
      sourceTime: null,
      text: { x: 50, y: 50, scale: 100 },
      motion: { x: 10, y: 0, scale: 1 },
    });
    const withText = [layer('a', 'g1', { x: -25 }), textLayer('g1')];

    it.each([
      { name: 'alone', group: null, open: null, kind: 'text', box: { x: 190, y: 90, width: 100, height: 20 } },
      // The open group's move (10 % of 400 px) comes on top of the text's own animation.
      { name: 'in the open group', group: 'g1', open: 'g1', kind: 'text', box: { x: 230, y: 90, width: 100, height: 20 } },
    ])('$name stands where its group moves it', ({ group, open, kind, box }) => {
      const item = overlayItems(frame, [textLayer(group)], look, open)[0]!;
      expect(item.kind).toBe(kind);
      expect(itemBox(frame, item)).toEqual(box);
      const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      expect(hitItem(frame, [item], centre)?.id).toBe('t');
      // Where the text would stand without the group's move is no longer it.
      if (open) expect(hitItem(frame, [item], { x: 200, y: 100 })).toBeNull();
    });

    it('a closed group spans its texts where their animation puts them, and is where its topmost member stands', () => {
      const items = overlayItems(frame, [...withText, layer('b', null)], look, null);
      expect(items.map((i) => i.id)).toEqual(['g1', 'b']);
      // The picture a covers 0..200 across; the text, shifted 40 px, 190..290.
      expect(items[0]!.content).toEqual({ x: 0, y: 50, width: 290, height: 100 });
      expect(boundsOf(itemCorners(frame, items[0]!))).toEqual({ x: 40, y: 50, width: 290, height: 100 });
      expect(hitItem(frame, items.slice(0, 1), { x: 320, y: 100 })?.id).toBe('g1');
    });
  });

  it('the hit test goes from the top down through each item’s matrix', () => {
    const items = overlayItems(frame, layers, look, null);
    // g2 (the topmost) covers the middle; the point right of it belongs to g1 (shifted to 40..440).
    expect(hitItem(frame, items, { x: 200, y: 100 })?.id).toBe('g2');
    expect(hitItem(frame, items, { x: 420, y: 100 })?.id).toBe('g1');
    expect(hitItem(frame, items, { x: 20, y: 100 })).toBeNull();
  });
});

describe('items under the frame moves of effects above their track', () => {
  const zoom = { x: 0, y: 0, scale: 120, rotation: 0 };
  const shift = { x: 10, y: 0, scale: 100, rotation: 0 };
  // At half size the picture stands at 200..440 x 90..270; a 120 % zoom about the centre draws it at 176..464 x 72..288.
  const zoomed: OverlayItem = { ...pictureAt(half), moves: [zoom] };

  it('are boxed and picked where they are drawn, and a drag follows the pointer', () => {
    const box = itemBox(frame, zoomed);
    expect(box.x).toBeCloseTo(176, 6);
    expect(box.y).toBeCloseTo(72, 6);
    expect(box.width).toBeCloseTo(288, 6);
    expect(box.height).toBeCloseTo(216, 6);
    // Inside the drawn picture but outside where it stands unmoved.
    expect(hitItem(frame, [zoomed], { x: 185, y: 80 })?.id).toBe('p');
    expect(hitItem(frame, [zoomed], { x: 170, y: 80 })).toBeNull();
    // 12 screen px under a 120 % zoom are 10 px of the picture's own frame.
    expect(moveItem(frame, zoomed, 12, 0, [], true).pose.x).toBeCloseTo((10 / 640) * 100, 2);
  });

  it('act in track order, the lowest track’s first', () => {
    // The corner zoomed to (176, 72), then shifted 64 px; the other order would put it at 252.8.
    const [corner] = itemCorners(frame, { ...pictureAt(half), moves: [zoom, shift] });
    expect(corner!.x).toBeCloseTo(240, 6);
    expect(corner!.y).toBeCloseTo(72, 6);
  });

  it('move a text and a closed group too', () => {
    const t = itemBox(frame, { ...text(), moves: [zoom] });
    // The 200 x 50 block at the centre, 120 % about it.
    expect(t.width).toBeCloseTo(240, 6);
    expect(t.x).toBeCloseTo(200, 6);
    const plain = { x: 0, y: 0, scale: 100, rotation: 0 };
    const member = (id: string, track: number, moves: OverlayItem['moves']): CanvasLayer => ({ id, groupId: 'g', track, content: { x: 200, y: 90, width: 240, height: 180 }, own: plain, sourceTime: 0, ...(moves ? { moves } : {}) });
    const [group] = overlayItems(frame, [member('a', 1, [shift, zoom]), member('b', 2, [zoom])], () => plain, null);
    expect(itemBox(frame, group!).x).toBeCloseTo(176, 6);
    // The shift below b acts on a alone: its right edge 440 px shifted 64 px, then zoomed.
    expect(itemBox(frame, group!).width).toBeCloseTo(540.8 - 176, 6);
  });

  it('box and pick a closed group where each member is drawn when a zoom stands between them, and follow a move of the group', () => {
    const plain = { x: 0, y: 0, scale: 100, rotation: 0 };
    const member = (id: string, track: number, content: Box, moves?: OverlayItem['moves']): CanvasLayer => ({ id, groupId: 'g', track, content, own: plain, sourceTime: 0, ...(moves ? { moves } : {}) });
    // Below the zoom 40..200 x 90..270, drawn at -16..176 x 72..288; above it 400..560 x 130..230.
    const layers = [member('low', 1, { x: 40, y: 90, width: 160, height: 180 }, [zoom]), member('top', 3, { x: 400, y: 130, width: 160, height: 100 })];
    const [group] = overlayItems(frame, layers, () => plain, null);
    const box = itemBox(frame, group!);
    for (const [side, value] of [['x', -16], ['y', 72], ['width', 576], ['height', 216]] as const) expect(box[side]).toBeCloseTo(value, 6);
    // Drawn zoomed, outside where the lower member stands unzoomed.
    expect(hitItem(frame, [group!], { x: 0, y: 80 })?.id).toBe('g');
    // Moved 64 px by its look, the zoom draws the lower member 76.8 px on; the upper one goes 64 px.
    const moved = itemBox(frame, withPose(frame, group!, { x: 10, y: 0, scale: 100 }));
    expect(moved.x).toBeCloseTo(60.8, 6);
    expect(moved.x + moved.width).toBeCloseTo(624, 6);
    // A drag follows the pointer on the member it grips: 12 px under the zoom are 10 px of the group's move.
    expect(moveItem(frame, group!, 12, 0, [], true, { x: 80, y: 180 }).pose.x).toBeCloseTo((10 / 640) * 100, 2);
    expect(moveItem(frame, group!, 12, 0, [], true, { x: 480, y: 180 }).pose.x).toBeCloseTo((12 / 640) * 100, 2);
    // Scaled from its top-right corner, the bottom-left one, on the zoomed member, stays.
    const handle = itemHandles(frame, group!)[1]!;
    const { pose } = scaleItem(frame, group!, handle, { x: handle.point.x + 60, y: handle.point.y - 30 }, false, [], true);
    expect(pose.scale).toBeGreaterThan(105);
    const scaled = itemBox(frame, withPose(frame, group!, pose));
    expect(scaled.x).toBeCloseTo(-16, 0);
    expect(scaled.y + scaled.height).toBeCloseTo(288, 0);
  });
});
