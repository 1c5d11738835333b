// The rectangle framing editor's geometry, in percent of the frame that shows the whole camera
// picture: the window of a stored framing (mirrored as the picture is), moving it, dragging an edge
// and scaling it about the opposite corner, each held inside the frame and never below 256 camera
// pixels a side, and the framing a window stands for.

import { cameraCropFractions, type CameraCrop } from '../../recording/cameraCrop';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Picture {
  width: number;
  height: number;
  mirrored: boolean;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The smallest window in percent: 256 camera pixels, or the whole side of a smaller picture. */
export const minimumBox = (picture: Picture) => ({
  width: Math.min(100, (256 / picture.width) * 100),
  height: Math.min(100, (256 / picture.height) * 100),
});

export function boxOfFraming(picture: Picture, crop: CameraCrop): Box {
  const f = cameraCropFractions(picture.width, picture.height, 16 / 9, crop, true);
  const left = f.left * 100;
  const width = f.width * 100;
  return { left: picture.mirrored ? 100 - left - width : left, top: f.top * 100, width, height: f.height * 100 };
}

export function movedBox(box: Box, dx: number, dy: number): Box {
  return { ...box, left: clamp(box.left + dx, 0, 100 - box.width), top: clamp(box.top + dy, 0, 100 - box.height) };
}

export type Edge = 'top' | 'bottom' | 'left' | 'right';

export function edgeDraggedBox(box: Box, edge: Edge, delta: number, picture: Picture): Box {
  const min = minimumBox(picture);
  const right = box.left + box.width;
  const bottom = box.top + box.height;
  switch (edge) {
    case 'right':
      return { ...box, width: clamp(box.width + delta, min.width, 100 - box.left) };
    case 'left': {
      const left = clamp(box.left + delta, 0, right - min.width);
      return { ...box, left, width: right - left };
    }
    case 'bottom':
      return { ...box, height: clamp(box.height + delta, min.height, 100 - box.top) };
    case 'top': {
      const top = clamp(box.top + delta, 0, bottom - min.height);
      return { ...box, top, height: bottom - top };
    }
  }
}

/**
 * The window scaled about the corner opposite (sx, sy) (each -1 or +1) after the pointer moved
 * (dx, dy) screen pixels, with the window w x h screen pixels: the factor
 * 1 + (dx sx w + dy sy h) / (w^2 + h^2), held so that the smallest size holds and the frame is not left.
 */
export function cornerScaledBox(box: Box, sx: -1 | 1, sy: -1 | 1, dx: number, dy: number, screen: { w: number; h: number }, picture: Picture): Box {
  const min = minimumBox(picture);
  const roomX = sx > 0 ? 100 - box.left : box.left + box.width;
  const roomY = sy > 0 ? 100 - box.top : box.top + box.height;
  const lowest = Math.max(min.width / box.width, min.height / box.height);
  const highest = Math.min(roomX / box.width, roomY / box.height);
  const raw = 1 + (dx * sx * screen.w + dy * sy * screen.h) / (screen.w ** 2 + screen.h ** 2);
  const f = clamp(raw, Math.min(lowest, highest), highest);
  const width = box.width * f;
  const height = box.height * f;
  return {
    left: sx > 0 ? box.left : box.left + box.width - width,
    top: sy > 0 ? box.top : box.top + box.height - height,
    width,
    height,
  };
}

const six = (v: number) => Math.round(v * 1e6) / 1e6;

/** The framing a window stands for: its centre (mirrored back) and size, the amount kept. */
export function framingOfBox(box: Box, crop: CameraCrop, picture: Picture): CameraCrop {
  const centre = box.left + box.width / 2;
  return {
    amount: crop.amount,
    x: picture.mirrored ? 100 - centre : centre,
    y: box.top + box.height / 2,
    width: six(box.width),
    height: six(box.height),
  };
}
