// Geometry of the zoom framing window, in percent of the frame: its half size at an amount, where
// its centre may go, and the centre that keeps its relative place when the amount changes.

export interface ZoomValue {
  amount: number;
  x: number;
  y: number;
}

/** Half the window's width and height at an amount (the whole frame at 100 %). */
export const windowHalf = (amount: number) => 5000 / Math.max(100, amount);

export const clampCentre = (value: number, half: number) => Math.min(100 - half, Math.max(half, value));

const relative = (value: number, half: number) => (100 - 2 * half < 1e-6 ? 0.5 : (value - half) / (100 - 2 * half));

/** The framing at a new amount with the window kept at the same relative place. */
export function atAmount(zoom: ZoomValue, amount: number): ZoomValue {
  const before = windowHalf(zoom.amount);
  const after = windowHalf(amount);
  const place = (v: number) => Math.round((after + relative(v, before) * (100 - 2 * after)) * 10) / 10;
  return { amount, x: place(zoom.x), y: place(zoom.y) };
}

/** A centre moved by a nudge or a drag, held inside the frame. */
export function movedCentre(zoom: ZoomValue, x: number, y: number): ZoomValue {
  const half = windowHalf(zoom.amount);
  const round = (v: number) => Math.round(v * 10) / 10;
  return { amount: zoom.amount, x: round(clampCentre(x, half)), y: round(clampCentre(y, half)) };
}
