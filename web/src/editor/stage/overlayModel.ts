// The geometry of canvas editing: where a picture, a text or a group lies in the preview frame, and
// how a drag moves it or scales it from a corner or an edge, snapping onto the frame's edges and
// centre lines and onto the other items. Frame pixels throughout; a picture's or group's pose is its
// transform's percent values, a text's its centre in percent of the frame and its font size.

import { TEXT_LIMITS } from '../../project/model/textStyle';

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Pose {
  x: number;
  y: number;
  scale: number;
}

export interface Frame {
  width: number;
  height: number;
}

export interface Guides {
  x: number[];
  y: number[];
}

export const SNAP_PX = 8;
export const DRAG_START_PX = 3;
export const MIN_FACTOR = 0.01;
const POSE_LIMIT = 200;
const SCALE_MIN = 1;
const SCALE_MAX = 1000;

const round2 = (n: number) => Math.round(n * 100) / 100;
const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

const round1 = (n: number) => Math.round(n * 10) / 10;

/** A pose within its item's limits: a text's centre stays on the frame and its font size readable. */
export function limitPose(kind: OverlayItem['kind'], pose: Pose): Pose {
  if (kind === 'text') {
    return {
      x: round2(clamp(pose.x, TEXT_LIMITS.x.min, TEXT_LIMITS.x.max)),
      y: round2(clamp(pose.y, TEXT_LIMITS.y.min, TEXT_LIMITS.y.max)),
      scale: round1(clamp(pose.scale, TEXT_LIMITS.fontSize.min, TEXT_LIMITS.fontSize.max)),
    };
  }
  return {
    x: round2(clamp(pose.x, -POSE_LIMIT, POSE_LIMIT)),
    y: round2(clamp(pose.y, -POSE_LIMIT, POSE_LIMIT)),
    scale: round2(clamp(pose.scale, SCALE_MIN, SCALE_MAX)),
  };
}

/** The picture's untransformed box: contained and centred, or covering the frame for "fill". */
export function contentBox(frame: Frame, picture: { width: number; height: number }, fill: boolean): Box {
  if (!(picture.width > 0 && picture.height > 0)) return { x: 0, y: 0, width: frame.width, height: frame.height };
  const pick = fill ? Math.max : Math.min;
  const scale = pick(frame.width / picture.width, frame.height / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  return { x: (frame.width - width) / 2, y: (frame.height - height) / 2, width, height };
}

/** The CSS transform that shows a pose on a layer that fills the frame. */
export const poseTransform = (pose: Pose) =>
  `translate(${round2(pose.x)}%, ${round2(pose.y)}%) scale(${pose.scale / 100})`;

const inside = (box: Box, point: { x: number; y: number }) =>
  point.x >= box.x && point.x <= box.x + box.width && point.y >= box.y && point.y <= box.y + box.height;
export const hits = inside;

export type Corner = 0 | 1 | 2 | 3;

/** The corners of a box: top-left, top-right, bottom-right, bottom-left. */
export function corners(box: Box): Array<{ x: number; y: number }> {
  return [
    { x: box.x, y: box.y },
    { x: box.x + box.width, y: box.y },
    { x: box.x + box.width, y: box.y + box.height },
    { x: box.x, y: box.y + box.height },
  ];
}

// ---- items on the canvas ---------------------------------------------------------------------

export interface LayerTransform {
  x: number;
  y: number;
  scale: number;
  rotation: number;
}

/** A 2-D affine map [a, b, c, d, e, f]: (x, y) → (a x + c y + e, b x + d y + f). */
export type Matrix = readonly [number, number, number, number, number, number];

export const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

/** `first`, then `second`. */
export function compose(first: Matrix, second: Matrix): Matrix {
  const [a, b, c, d, e, f] = first;
  const [A, B, C, D, E, F] = second;
  return [A * a + C * b, B * a + D * b, A * c + C * d, B * c + D * d, A * e + C * f + E, B * e + D * f + F];
}

export const apply = (m: Matrix, p: { x: number; y: number }) => ({ x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] });

export function invert(m: Matrix): Matrix {
  const [a, b, c, d, e, f] = m;
  const det = a * d - b * c;
  if (Math.abs(det) < 1e-12) return IDENTITY;
  return [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det];
}

/** A layer transform on the frame: rotation and scale about the frame's centre, then the shift in percent of the frame. */
export function transformMatrix(frame: Frame, t: LayerTransform): Matrix {
  const r = (t.rotation * Math.PI) / 180;
  const s = t.scale / 100;
  const cos = Math.cos(r) * s;
  const sin = Math.sin(r) * s;
  const cx = frame.width / 2;
  const cy = frame.height / 2;
  return [cos, sin, -sin, cos, cx - cos * cx + sin * cy + (t.x / 100) * frame.width, cy - sin * cx - cos * cy + (t.y / 100) * frame.height];
}

export interface OverlayItem {
  /** The clip's id, or the group's for a closed group. */
  id: string;
  kind: 'picture' | 'group' | 'text';
  /** The untransformed box; for a group the bounds of its members as they stand, for a text its block. */
  content: Box;
  /** The picture's or group's transform; the identity for a text. */
  own: LayerTransform;
  /** The transform of the open group the clip belongs to. */
  outer: LayerTransform | null;
  /** The frame moves of the effects above the item's track, in the order they act; none when nothing moves it. */
  moves?: readonly LayerTransform[];
  /**
   * A closed group's members on their own, each under the frame moves that act on it and not on the
   * group's topmost member, which the group's transform is drawn inside.
   */
  members?: readonly OverlayItem[];
  /** The clip's source second at the playhead (pictures). */
  sourceTime: number | null;
  /** A text's pose as stored: its centre in percent of the frame and its font size. */
  text?: Pose;
  /** A text's animation at the playhead: its shift in percent of the frame and its scale. */
  motion?: { x: number; y: number; scale: number };
}

/** What a drag shows before it is committed: the item's pose in place of its own. */
export interface CanvasPreview {
  id: string;
  kind: OverlayItem['kind'];
  pose: Pose;
}

/** One picture or text layer at the playhead as the canvas sees it, listed bottom to top. */
export interface CanvasLayer {
  id: string;
  groupId: string | null;
  /** The clip's video track, which orders texts among the pictures. */
  track: number;
  content: Box;
  own: LayerTransform;
  /** The frame moves of the effects above its track, in the order they act. */
  moves?: readonly LayerTransform[];
  sourceTime: number | null;
  /** A text's stored pose and its animation at the playhead. */
  text?: Pose;
  motion?: { x: number; y: number; scale: number };
}

/** Layer transforms acting one after another, as one matrix. */
export const movesMatrix = (frame: Frame, moves: readonly LayerTransform[]) => moves.reduce((m, t) => compose(m, transformMatrix(frame, t)), IDENTITY);

/** What is drawn around the item's own transform: the open group's move, then the frame moves above its track. */
export const outerMatrix = (frame: Frame, item: OverlayItem) => movesMatrix(frame, [...(item.outer ? [item.outer] : []), ...(item.moves ?? [])]);

/** A text's animation: a scale about its block's centre, then its shift. */
function motionMatrix(frame: Frame, item: OverlayItem): Matrix {
  const m = item.motion ?? { x: 0, y: 0, scale: 1 };
  const cx = item.content.x + item.content.width / 2;
  const cy = item.content.y + item.content.height / 2;
  return [m.scale, 0, 0, m.scale, cx - m.scale * cx + (m.x / 100) * frame.width, cy - m.scale * cy + (m.y / 100) * frame.height];
}

/** The item's layer matrix: its own transform (a text's animation) inside the open group's and the frame moves'. */
export const itemMatrix = (frame: Frame, item: OverlayItem) =>
  compose(item.kind === 'text' ? motionMatrix(frame, item) : transformMatrix(frame, item.own), outerMatrix(frame, item));

export const itemCorners = (frame: Frame, item: OverlayItem) => corners(item.content).map((p) => apply(itemMatrix(frame, item), p));

export function boundsOf(points: readonly { x: number; y: number }[]): Box {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

/** A layer as an item on its own, under the open group's transform when it is in that group, and under the frame moves `moves`. */
function layerItem(layer: CanvasLayer, outer: LayerTransform | null, moves: readonly LayerTransform[] | undefined): OverlayItem {
  const { id, content, own, sourceTime, text, motion } = layer;
  const placed = { id, content, own, outer, sourceTime, ...(moves?.length ? { moves } : {}) };
  return text ? { ...placed, kind: 'text', text, ...(motion ? { motion } : {}) } : { ...placed, kind: 'picture' };
}

/**
 * A closed group's box under its transform `own`, in the frame below the moves of its topmost member:
 * each member drawn under its own matrix, the group's transform and the moves below that member's,
 * taken back through the group's transform. A member under a zoom that the topmost one is not under
 * is spanned where the zoom draws it, and moves as the zoom scales the group's move.
 */
function groupContent(frame: Frame, members: readonly OverlayItem[], own: LayerTransform): Box {
  const back = invert(transformMatrix(frame, own));
  return boundsOf(members.flatMap((m) => itemCorners(frame, { ...m, outer: own }).map((p) => apply(back, p))));
}

/**
 * The canvas items, bottom to top: the members of a closed group (pictures and texts alike) collapse
 * into one group item where its topmost member stands, spanning each member where it is drawn; the
 * members of the open group stay apart under the group's transform.
 */
export function overlayItems(frame: Frame, layers: readonly CanvasLayer[], groupTransform: (groupId: string) => LayerTransform, openGroupId: string | null): OverlayItem[] {
  const members = new Map<string, CanvasLayer[]>();
  for (const layer of layers) if (layer.groupId !== null) members.set(layer.groupId, [...(members.get(layer.groupId) ?? []), layer]);
  const items: OverlayItem[] = [];
  layers.forEach((layer, index) => {
    const group = layer.groupId;
    if (group === null || group === openGroupId) {
      items.push(layerItem(layer, group === null ? null : groupTransform(group), layer.moves));
      return;
    }
    const all = members.get(group)!;
    if (all[all.length - 1] !== layers[index]) return;
    // The group moves as the frame moves above its topmost member move it, which act on every member;
    // a lower member is also under the moves between its track and the topmost one's.
    const shared = layer.moves?.length ?? 0;
    const apart = all.map((m) => layerItem(m, null, m.moves?.slice(0, (m.moves?.length ?? 0) - shared)));
    const own = groupTransform(group);
    items.push({ id: group, kind: 'group', content: groupContent(frame, apart, own), own, outer: null, sourceTime: null, members: apart, ...(shared ? { moves: layer.moves } : {}) });
  });
  return items;
}

/** The topmost item under the point: the point taken back through each item's matrix onto its content. */
export function hitItem(frame: Frame, items: readonly OverlayItem[], point: { x: number; y: number }): OverlayItem | null {
  for (let i = items.length - 1; i >= 0; i -= 1) {
    if (inside(items[i].content, apply(invert(itemMatrix(frame, items[i])), point))) return items[i];
  }
  return null;
}

/**
 * What takes a point of the frame inside the open group and the frame moves. A closed group is taken
 * through the moves of its member drawn nearest `near` as well, which carry that member's part of the
 * group's move, so that the point there goes with a drag.
 */
function insideMatrix(frame: Frame, item: OverlayItem, near?: { x: number; y: number }): Matrix {
  const away = (m: OverlayItem, p: { x: number; y: number }) => {
    const b = itemBox(frame, { ...m, outer: item.own, moves: [...(m.moves ?? []), ...(item.moves ?? [])] });
    return Math.hypot(Math.max(b.x - p.x, 0, p.x - b.x - b.width), Math.max(b.y - p.y, 0, p.y - b.y - b.height));
  };
  const member = near && item.members?.reduce((best, m) => (away(m, near) < away(best, near) ? m : best));
  return invert(movesMatrix(frame, [...(item.outer ? [item.outer] : []), ...(member?.moves ?? []), ...(item.moves ?? [])]));
}

/** A pointer delta in the frame taken inside the open group and the frame moves (their linear part only), as at the point `near`. */
export function deltaInside(frame: Frame, item: OverlayItem, dx: number, dy: number, near?: { x: number; y: number }): { dx: number; dy: number } {
  const m = insideMatrix(frame, item, near);
  return { dx: m[0] * dx + m[2] * dy, dy: m[1] * dx + m[3] * dy };
}

/** A point of the frame taken inside the open group and the frame moves. */
export const pointInside = (frame: Frame, item: OverlayItem, p: { x: number; y: number }) => apply(insideMatrix(frame, item, p), p);

// ---- gestures --------------------------------------------------------------------------------

export const poseOf = (item: OverlayItem): Pose => item.text ?? { x: item.own.x, y: item.own.y, scale: item.own.scale };

/** The item under another pose: a text's block follows its centre and grows with its font size; a closed group spans its members where the pose draws them. */
export function withPose(frame: Frame, item: OverlayItem, pose: Pose): OverlayItem {
  if (!item.text) {
    const own = { ...item.own, ...pose };
    return { ...item, own, ...(item.members ? { content: groupContent(frame, item.members, own) } : {}) };
  }
  const f = pose.scale / item.text.scale;
  const width = item.content.width * f;
  const height = item.content.height * f;
  const cx = (pose.x / 100) * frame.width;
  const cy = (pose.y / 100) * frame.height;
  return { ...item, text: pose, content: { x: cx - width / 2, y: cy - height / 2, width, height } };
}

/** The bounding box of the item's corners. */
export const itemBox = (frame: Frame, item: OverlayItem) => boundsOf(itemCorners(frame, item));

export interface Handle {
  kind: 'corner' | 'edge-horizontal' | 'edge-vertical';
  point: { x: number; y: number };
  /** The point that stays while the handle is dragged. */
  anchor: { x: number; y: number };
  cursor: string;
}

const RESIZE_CURSORS = ['ew-resize', 'nwse-resize', 'ns-resize', 'nesw-resize'];

/** The resize cursor along the direction from `from` to `to`. */
export function handleCursor(from: { x: number; y: number }, to: { x: number; y: number }): string {
  const angle = (Math.atan2(to.y - from.y, to.x - from.x) * 180) / Math.PI;
  return RESIZE_CURSORS[Math.round((((angle % 180) + 180) % 180) / 45) % 4]!;
}

/** The angle of the item's top edge in degrees, which its box and handles are turned by. */
export function itemAngle(frame: Frame, item: OverlayItem): number {
  const [a, b] = itemCorners(frame, item);
  return (Math.atan2(b!.y - a!.y, b!.x - a!.x) * 180) / Math.PI;
}

/** The four corners, then the middles of the top, right, bottom and left edges, each against its opposite. */
export function itemHandles(frame: Frame, item: OverlayItem): Handle[] {
  const c = itemCorners(frame, item);
  const mid = (p: { x: number; y: number }, q: { x: number; y: number }) => ({ x: (p.x + q.x) / 2, y: (p.y + q.y) / 2 });
  const edges = [mid(c[0]!, c[1]!), mid(c[1]!, c[2]!), mid(c[2]!, c[3]!), mid(c[3]!, c[0]!)];
  const handle = (kind: Handle['kind'], point: { x: number; y: number }, anchor: { x: number; y: number }): Handle => ({ kind, point, anchor, cursor: handleCursor(anchor, point) });
  return [
    ...c.map((point, i) => handle('corner', point, c[(i + 2) % 4]!)),
    ...edges.map((point, i) => handle(i % 2 === 0 ? 'edge-horizontal' : 'edge-vertical', point, edges[(i + 2) % 4]!)),
  ];
}

/** Half the reach of a handle: a 14 px corner circle, a 24 x 10 px edge bar, each with 5 px more. */
const CORNER_REACH = 7 + 5;
const EDGE_REACH = { along: 12 + 5, across: 5 + 5 };

/** The handle under the point, corners first; `angle` is the item's. */
export function handleAt(handles: readonly Handle[], angle: number, point: { x: number; y: number }): Handle | null {
  const r = (angle * Math.PI) / 180;
  for (const h of handles) {
    const dx = point.x - h.point.x;
    const dy = point.y - h.point.y;
    if (h.kind === 'corner') {
      if (Math.hypot(dx, dy) <= CORNER_REACH) return h;
      continue;
    }
    // Along the item's top edge and across it.
    const u = Math.abs(dx * Math.cos(r) + dy * Math.sin(r));
    const v = Math.abs(-dx * Math.sin(r) + dy * Math.cos(r));
    const [alongU, alongV] = h.kind === 'edge-horizontal' ? [EDGE_REACH.along, EDGE_REACH.across] : [EDGE_REACH.across, EDGE_REACH.along];
    if (u <= alongU && v <= alongV) return h;
  }
  return null;
}

/** A snapping line of one axis and which of the moving box's start, middle and end (0, 1, 2) it takes. */
interface SnapLine {
  line: number;
  points: readonly number[];
}

/** The lines of one axis: the frame's start, middle and end, and the other items' edges and middles on the frame. */
function snapLines(length: number, others: readonly { start: number; length: number }[]): SnapLine[] {
  const lines: SnapLine[] = [0, length / 2, length].map((line) => ({ line, points: [0, 1, 2] }));
  const onFrame = (v: number) => v >= 0 && v <= length;
  for (const other of others) {
    for (const line of [other.start, other.start + other.length]) if (onFrame(line)) lines.push({ line, points: [0, 2] });
    const middle = other.start + other.length / 2;
    if (onFrame(middle)) lines.push({ line: middle, points: [1] });
  }
  return lines;
}

/** The delta of one axis corrected onto the nearest line within reach, with that line. */
function snapDelta(moving: readonly number[], lines: readonly SnapLine[], delta: number): { delta: number; guide: number | null } {
  let best: { distance: number; line: number; point: number } | null = null;
  for (const { line, points } of lines) {
    for (const i of points) {
      const distance = Math.abs(line - (moving[i]! + delta));
      if (distance <= SNAP_PX && (best === null || distance < best.distance)) best = { distance, line, point: moving[i]! };
    }
  }
  return best ? { delta: best.line - best.point, guide: best.line } : { delta, guide: null };
}

const axisOf = (start: number, length: number) => [start, start + length / 2, start + length];
const axesOf = (frame: Frame, others: readonly Box[]) => ({
  x: snapLines(frame.width, others.map((b) => ({ start: b.x, length: b.width }))),
  y: snapLines(frame.height, others.map((b) => ({ start: b.y, length: b.height }))),
});

export interface GestureResult {
  pose: Pose;
  guides: Guides;
}

/** Guides that still touch the item's box under its final pose. */
function keptGuides(frame: Frame, item: OverlayItem, pose: Pose, guides: Guides): Guides {
  const box = itemBox(frame, withPose(frame, item, pose));
  const near = (lines: number[], values: number[]) => lines.filter((l, i) => lines.indexOf(l) === i && values.some((v) => Math.abs(v - l) <= 0.5));
  return { x: near(guides.x, axisOf(box.x, box.width)), y: near(guides.y, axisOf(box.y, box.height)) };
}

/**
 * A move drag by (dx, dy) frame pixels of an item standing at its start pose, snapped onto the frame
 * and the other items' boxes unless `free`; what is drawn at `grip`, where the drag began, follows it.
 */
export function moveItem(frame: Frame, item: OverlayItem, dx: number, dy: number, others: readonly Box[], free: boolean, grip?: { x: number; y: number }): GestureResult {
  const start = poseOf(item);
  const guides: Guides = { x: [], y: [] };
  if (!free) {
    const box = itemBox(frame, item);
    const axes = axesOf(frame, others);
    const sx = snapDelta(axisOf(box.x, box.width), axes.x, dx);
    const sy = snapDelta(axisOf(box.y, box.height), axes.y, dy);
    dx = sx.delta;
    dy = sy.delta;
    if (sx.guide !== null) guides.x.push(sx.guide);
    if (sy.guide !== null) guides.y.push(sy.guide);
  }
  const inner = deltaInside(frame, item, dx, dy, grip);
  const pose = limitPose(item.kind, { x: start.x + (inner.dx / frame.width) * 100, y: start.y + (inner.dy / frame.height) * 100, scale: start.scale });
  return { pose, guides: keptGuides(frame, item, pose, guides) };
}

/**
 * A scale drag of a handle to `pointer`: the handle's anchor stays (the item's centre with
 * `fromCentre`); the factor is the pointer's projection on the handle's direction from the anchor,
 * snapped unless `free` so that an edge or middle of the box lands on a line.
 */
export function scaleItem(frame: Frame, item: OverlayItem, handle: Handle, pointer: { x: number; y: number }, fromCentre: boolean, others: readonly Box[], free: boolean): GestureResult {
  const start = poseOf(item);
  const box = itemBox(frame, item);
  const centre = apply(itemMatrix(frame, item), { x: item.content.x + item.content.width / 2, y: item.content.y + item.content.height / 2 });
  const anchor = fromCentre ? centre : handle.anchor;
  const hx = handle.point.x - anchor.x;
  const hy = handle.point.y - anchor.y;
  const length = hx * hx + hy * hy;
  let factor = length === 0 ? 1 : Math.max(MIN_FACTOR, ((pointer.x - anchor.x) * hx + (pointer.y - anchor.y) * hy) / length);
  const guides: Guides = { x: [], y: [] };
  if (!free) {
    const axes = axesOf(frame, others);
    const reach = Math.max(Math.abs(anchor.x - box.x), Math.abs(anchor.x - box.x - box.width), Math.abs(anchor.y - box.y), Math.abs(anchor.y - box.y - box.height));
    const moving = { x: axisOf(box.x, box.width), y: axisOf(box.y, box.height) };
    const fixed = { x: anchor.x, y: anchor.y };
    let best: { cost: number; f: number } | null = null;
    for (const axis of ['x', 'y'] as const) {
      for (const { line, points } of axes[axis]) {
        for (const i of points) {
          const p = moving[axis][i]!;
          if (Math.abs(p - fixed[axis]) < 1e-9) continue;
          const f = (line - fixed[axis]) / (p - fixed[axis]);
          if (f < MIN_FACTOR) continue;
          const cost = Math.abs(f - factor) * reach;
          if (cost <= SNAP_PX && (best === null || cost < best.cost)) best = { cost, f };
        }
      }
    }
    if (best) {
      factor = best.f;
      for (const axis of ['x', 'y'] as const) {
        for (const { line, points } of axes[axis]) {
          for (const i of points) {
            const p = moving[axis][i]!;
            if (Math.abs(p - fixed[axis]) >= 1e-9 && Math.abs(fixed[axis] + factor * (p - fixed[axis]) - line) <= 1e-6) guides[axis].push(line);
          }
        }
      }
    }
  }
  const scale = limitPose(item.kind, { ...start, scale: start.scale * factor }).scale;
  const f = scale / start.scale;
  // The anchor, taken into the layer's own frame, is the point that stays.
  const a = pointInside(frame, item, anchor);
  let x: number;
  let y: number;
  if (item.text) {
    const shift = { x: ((item.motion?.x ?? 0) / 100) * frame.width, y: ((item.motion?.y ?? 0) / 100) * frame.height };
    const c = { x: (start.x / 100) * frame.width, y: (start.y / 100) * frame.height };
    const ax = a.x - shift.x;
    const ay = a.y - shift.y;
    x = ((ax + f * (c.x - ax)) / frame.width) * 100;
    y = ((ay + f * (c.y - ay)) / frame.height) * 100;
  } else {
    // The transform's shift t becomes f t + (1 - f)(a - frame centre).
    const t = { x: (start.x / 100) * frame.width, y: (start.y / 100) * frame.height };
    x = ((f * t.x + (1 - f) * (a.x - frame.width / 2)) / frame.width) * 100;
    y = ((f * t.y + (1 - f) * (a.y - frame.height / 2)) / frame.height) * 100;
  }
  const pose = limitPose(item.kind, { x, y, scale });
  return { pose, guides: keptGuides(frame, item, pose, guides) };
}

/** Texts placed among the pictures by track, each above the pictures of its own track and those below. */
export function stackTexts<T extends { track: number }>(pictures: readonly T[], texts: readonly T[]): T[] {
  const out: T[] = [];
  const rest = [...texts].sort((a, b) => a.track - b.track);
  for (const picture of pictures) {
    while (rest.length > 0 && rest[0]!.track < picture.track) out.push(rest.shift()!);
    out.push(picture);
  }
  return [...out, ...rest];
}
