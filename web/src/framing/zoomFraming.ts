// Geometry of the zoom framing window, in percent of the frame: its half size at an amount, where
// its centre may go, and the centre that keeps its relative place when the amount changes. A window
// of another shape than the frame (a square on a wide picture) is the frame scaled by `WindowScale`
// at amount 100; by default the window has the frame's own shape.

export interface ZoomValue {
  amount: number;
  x: number;
  y: number;
}

/** The window's width and height at amount 100, as fractions of the frame's. */
export interface WindowScale {
  x: number;
  y: number;
}

export const FRAME_SHAPE: WindowScale = { x: 1, y: 1 };

/** Half the window's width and height at an amount (the whole frame at 100 %). */
export const windowHalf = (amount: number) => 5000 / Math.max(100, amount);

/** Half the window's width and its height, in percent of the frame. */
export const windowHalves = (amount: number, scale: WindowScale = FRAME_SHAPE) => ({
  x: windowHalf(amount) * scale.x,
  y: windowHalf(amount) * scale.y,
});

export const clampCentre = (value: number, half: number) => Math.min(100 - half, Math.max(half, value));

const relative = (value: number, half: number) => (100 - 2 * half < 1e-6 ? 0.5 : (value - half) / (100 - 2 * half));

/** The framing at a new amount with the window kept at the same relative place. */
export function atAmount(zoom: ZoomValue, amount: number, scale: WindowScale = FRAME_SHAPE): ZoomValue {
  const before = windowHalves(zoom.amount, scale);
  const after = windowHalves(amount, scale);
  const place = (v: number, b: number, a: number) => Math.round((a + relative(v, b) * (100 - 2 * a)) * 10) / 10;
  return { amount, x: place(zoom.x, before.x, after.x), y: place(zoom.y, before.y, after.y) };
}

/** A centre moved by a nudge or a drag, held inside the frame. */
export function movedCentre(zoom: ZoomValue, x: number, y: number, scale: WindowScale = FRAME_SHAPE): ZoomValue {
  const half = windowHalves(zoom.amount, scale);
  const round = (v: number) => Math.round(v * 10) / 10;
  return { amount: zoom.amount, x: round(clampCentre(x, half.x)), y: round(clampCentre(y, half.y)) };
}

/** A resize handle's direction from the window's centre: -1, 0 or 1 on each axis. */
export interface HandleDirection {
  dx: -1 | 0 | 1;
  dy: -1 | 0 | 1;
}

export const HANDLES: readonly (HandleDirection & { name: string })[] = [
  { name: 'topLeft', dx: -1, dy: -1 },
  { name: 'topRight', dx: 1, dy: -1 },
  { name: 'bottomRight', dx: 1, dy: 1 },
  { name: 'bottomLeft', dx: -1, dy: 1 },
  { name: 'top', dx: 0, dy: -1 },
  { name: 'right', dx: 1, dy: 0 },
  { name: 'bottom', dx: 0, dy: 1 },
  { name: 'left', dx: -1, dy: 0 },
];

export interface ResizeStart {
  direction: HandleDirection;
  /** The edge or corner that stays put, in percent of the frame. */
  anchorX: number;
  anchorY: number;
  /** The window's width at the press, in percent of its size at amount 100. */
  size: number;
  scale: WindowScale;
}

export function startResize(zoom: ZoomValue, direction: HandleDirection, scale: WindowScale = FRAME_SHAPE): ResizeStart {
  const half = windowHalves(zoom.amount, scale);
  return {
    direction,
    anchorX: zoom.x - direction.dx * half.x,
    anchorY: zoom.y - direction.dy * half.y,
    size: 10000 / Math.max(100, zoom.amount),
    scale,
  };
}

const roomOf = (anchor: number, direction: number) =>
  direction > 0 ? 100 - anchor : direction < 0 ? anchor : 2 * Math.min(anchor, 100 - anchor);

/**
 * The framing after the pointer travelled (tx, ty) percent of the frame from the press: the travel
 * along the handle's axes grows or shrinks the window, held between the largest amount and the room
 * the anchor leaves, and the window stays against its anchor.
 */
export function resizedFraming(start: ResizeStart, tx: number, ty: number, maxAmount: number): ZoomValue {
  const { dx, dy } = start.direction;
  const { scale } = start;
  // Travel and room in percent of the window's size at amount 100 on each axis.
  const pulls = [...(dx !== 0 ? [(dx * tx) / scale.x] : []), ...(dy !== 0 ? [(dy * ty) / scale.y] : [])];
  const pull = pulls.reduce((sum, v) => sum + v, 0) / Math.max(1, pulls.length);
  const room = Math.min(100, roomOf(start.anchorX, dx) / scale.x, roomOf(start.anchorY, dy) / scale.y);
  const size = Math.min(room, Math.max(10000 / maxAmount, start.size + pull));
  const amount = Math.min(maxAmount, Math.max(100, Math.ceil((10000 / size) * 10) / 10));
  const half = windowHalves(amount, scale);
  const round = (v: number) => Math.round(v * 10) / 10;
  return {
    amount,
    x: round(clampCentre(start.anchorX + dx * half.x, half.x)),
    y: round(clampCentre(start.anchorY + dy * half.y, half.y)),
  };
}

/** How long a held direction button waits before its next nudge: slow at first, then faster. */
export const nudgeRepeatDelay = (heldMs: number) => (heldMs < 350 ? 350 : Math.max(40, 140 - (heldMs - 350) / 8));
