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
