// The geometry of canvas editing: where a picture lies in the preview frame for its transform, and
// how a drag moves or scales it, with snapping onto the frame's edges and centre lines. Frame
// pixels throughout; poses are the clip transform's percent values.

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

export function limitPose(pose: Pose): Pose {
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

/** The box of the content under a pose: scaled about the frame centre, then shifted. */
export function placedBox(frame: Frame, content: Box, pose: Pose): Box {
  const s = pose.scale / 100;
  const cx = frame.width / 2;
  const cy = frame.height / 2;
  return {
    x: cx + (content.x - cx) * s + (pose.x / 100) * frame.width,
    y: cy + (content.y - cy) * s + (pose.y / 100) * frame.height,
    width: content.width * s,
    height: content.height * s,
  };
}

/** The CSS transform that shows a pose on a layer that fills the frame. */
export const poseTransform = (pose: Pose) =>
  `translate(${round2(pose.x)}%, ${round2(pose.y)}%) scale(${pose.scale / 100})`;

const inside = (box: Box, point: { x: number; y: number }) =>
  point.x >= box.x && point.x <= box.x + box.width && point.y >= box.y && point.y <= box.y + box.height;
export const hits = inside;

/** The lines of one axis of a box: start, middle and end. */
const axis = (start: number, length: number) => [start, start + length / 2, start + length];

/** The delta of one axis snapped onto the frame's lines, with the guide it snapped to. */
function snapAxis(starts: number[], lines: number[], delta: number): { delta: number; guide: number | null } {
  let best: { distance: number; line: number; point: number } | null = null;
  for (const line of lines) {
    for (const point of starts) {
      const distance = Math.abs(line - (point + delta));
      if (distance <= SNAP_PX && (best === null || distance < best.distance)) best = { distance, line, point };
    }
  }
  return best ? { delta: best.line - best.point, guide: best.line } : { delta, guide: null };
}

export interface MoveResult {
  pose: Pose;
  guides: Guides;
}

/** A move drag by (dx, dy) pixels from the start pose; `free` turns snapping off. */
export function movePose(frame: Frame, content: Box, start: Pose, dx: number, dy: number, free: boolean): MoveResult {
  const box = placedBox(frame, content, start);
  const guides: Guides = { x: [], y: [] };
  if (!free) {
    const sx = snapAxis(axis(box.x, box.width), axis(0, frame.width), dx);
    const sy = snapAxis(axis(box.y, box.height), axis(0, frame.height), dy);
    dx = sx.delta;
    dy = sy.delta;
    if (sx.guide !== null) guides.x.push(sx.guide);
    if (sy.guide !== null) guides.y.push(sy.guide);
  }
  const pose = limitPose({ x: start.x + (dx / frame.width) * 100, y: start.y + (dy / frame.height) * 100, scale: start.scale });
  return { pose, guides: keptGuides(frame, content, pose, guides) };
}

/** Guides that still touch the box once the pose is rounded and limited. */
function keptGuides(frame: Frame, content: Box, pose: Pose, guides: Guides): Guides {
  const box = placedBox(frame, content, pose);
  const near = (lines: number[], values: number[]) => lines.filter((l) => values.some((v) => Math.abs(v - l) <= 0.5));
  return { x: near(guides.x, axis(box.x, box.width)), y: near(guides.y, axis(box.y, box.height)) };
}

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

/**
 * A scale drag of a corner handle to `pointer`: the opposite corner stays (the centre with
 * `fromCentre`); the factor is the pointer's projection on the handle's direction from the anchor.
 */
export function scalePose(
  frame: Frame,
  content: Box,
  start: Pose,
  corner: Corner,
  pointer: { x: number; y: number },
  fromCentre: boolean,
): Pose {
  const box = placedBox(frame, content, start);
  const handle = corners(box)[corner];
  const anchor = fromCentre ? { x: box.x + box.width / 2, y: box.y + box.height / 2 } : corners(box)[((corner + 2) % 4) as Corner];
  const hx = handle.x - anchor.x;
  const hy = handle.y - anchor.y;
  const length = hx * hx + hy * hy;
  const factor = length === 0 ? 1 : Math.max(MIN_FACTOR, ((pointer.x - anchor.x) * hx + (pointer.y - anchor.y) * hy) / length);
  const scale = clamp(start.scale * factor, SCALE_MIN, SCALE_MAX);
  const f = scale / start.scale;
  // The anchor stays put: the picture's centre moves towards it by the change of size.
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const moved = { x: anchor.x + (centre.x - anchor.x) * f, y: anchor.y + (centre.y - anchor.y) * f };
  const contentCentre = { x: content.x + content.width / 2, y: content.y + content.height / 2 };
  const cx = frame.width / 2;
  const cy = frame.height / 2;
  const s = scale / 100;
  return limitPose({
    x: ((moved.x - cx - (contentCentre.x - cx) * s) / frame.width) * 100,
    y: ((moved.y - cy - (contentCentre.y - cy) * s) / frame.height) * 100,
    scale,
  });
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
  kind: 'picture' | 'group';
  /** The untransformed box; for a group the bounds of its members as they stand. */
  content: Box;
  own: LayerTransform;
  /** The transform of the open group the clip belongs to. */
  outer: LayerTransform | null;
  /** The clip's source second at the playhead (pictures). */
  sourceTime: number | null;
}

/** One picture layer at the playhead as the canvas sees it, listed bottom to top. */
export interface CanvasLayer {
  id: string;
  groupId: string | null;
  content: Box;
  own: LayerTransform;
  sourceTime: number;
}

export const outerMatrix = (frame: Frame, item: OverlayItem) => (item.outer ? transformMatrix(frame, item.outer) : IDENTITY);

/** The item's layer matrix: its own transform inside the open group's. */
export const itemMatrix = (frame: Frame, item: OverlayItem) => compose(transformMatrix(frame, item.own), outerMatrix(frame, item));

export const itemCorners = (frame: Frame, item: OverlayItem) => corners(item.content).map((p) => apply(itemMatrix(frame, item), p));

export function boundsOf(points: readonly { x: number; y: number }[]): Box {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

/**
 * The canvas items, bottom to top: the members of a closed group collapse into one group item where
 * its topmost member stands; the members of the open group stay apart under the group's transform.
 */
export function overlayItems(frame: Frame, layers: readonly CanvasLayer[], groupTransform: (groupId: string) => LayerTransform, openGroupId: string | null): OverlayItem[] {
  const members = new Map<string, CanvasLayer[]>();
  for (const layer of layers) if (layer.groupId !== null) members.set(layer.groupId, [...(members.get(layer.groupId) ?? []), layer]);
  const items: OverlayItem[] = [];
  layers.forEach((layer, index) => {
    const group = layer.groupId;
    if (group === null) {
      items.push({ id: layer.id, kind: 'picture', content: layer.content, own: layer.own, outer: null, sourceTime: layer.sourceTime });
      return;
    }
    if (group === openGroupId) {
      items.push({ id: layer.id, kind: 'picture', content: layer.content, own: layer.own, outer: groupTransform(group), sourceTime: layer.sourceTime });
      return;
    }
    const all = members.get(group)!;
    if (all[all.length - 1] !== layers[index]) return;
    const placed = all.flatMap((m) => corners(m.content).map((p) => apply(transformMatrix(frame, m.own), p)));
    items.push({ id: group, kind: 'group', content: boundsOf(placed), own: groupTransform(group), outer: null, sourceTime: null });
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

/** A pointer delta in the frame taken into the open group's frame (its linear part only). */
export function deltaInside(frame: Frame, item: OverlayItem, dx: number, dy: number): { dx: number; dy: number } {
  const m = invert(outerMatrix(frame, item));
  return { dx: m[0] * dx + m[2] * dy, dy: m[1] * dx + m[3] * dy };
}

/** A point of the frame taken into the open group's frame. */
export const pointInside = (frame: Frame, item: OverlayItem, p: { x: number; y: number }) => apply(invert(outerMatrix(frame, item)), p);
