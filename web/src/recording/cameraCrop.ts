// The camera's framing: the stored crop setting (a zoom and a centre, or for the rectangle shape a
// free rectangle) turned into a pixel rectangle of the camera picture for the camera take's crop
// filter, into fractions for the overlay and the preview canvas, into the largest zoom allowed, and
// back from a dragged or resized rectangle. Sizes stay even, and a side never drops below 256
// pixels unless the picture itself is smaller.

import type { CropRect } from './recordingArgs';

export interface CameraCrop {
  amount: number;
  x: number;
  y: number;
  width?: number;
  height?: number;
}

export type CameraShape = 'rectangle' | 'square' | 'circle';

export interface CameraCropRect extends CropRect {
  full: boolean;
}

/** Fractions of the picture. */
export interface Crop {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const DEFAULT_CAMERA_CROP: CameraCrop = { amount: 100, x: 50, y: 50 };
const MIN_SIDE = 256;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const oneDecimal = (v: number) => Math.round(v * 10) / 10;
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const evenFloor = (v: number) => Math.max(2, Math.floor(v / 2 + 0.00000001) * 2);

export function normaliseCameraCrop(value: unknown): CameraCrop {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const crop: CameraCrop = {
    amount: oneDecimal(clamp(finite(v.amount) ? v.amount : DEFAULT_CAMERA_CROP.amount, 100, 400)),
    x: oneDecimal(clamp(finite(v.x) ? v.x : DEFAULT_CAMERA_CROP.x, 0, 100)),
    y: oneDecimal(clamp(finite(v.y) ? v.y : DEFAULT_CAMERA_CROP.y, 0, 100)),
  };
  if (finite(v.width) && finite(v.height)) {
    crop.width = clamp(v.width, 0.1, 100);
    crop.height = clamp(v.height, 0.1, 100);
  }
  return crop;
}

export const cameraShapeAspect = (shape: CameraShape) => (shape === 'rectangle' ? 16 / 9 : 1);

/** The largest box of aspect t inside a picture of aspect a, as fractions of the picture. */
export function cropAspectBox(a: number, t: number): { width: number; height: number } {
  if (!(a > 0) || !(t > 0)) return { width: 1, height: 1 };
  return t >= a ? { width: 1, height: a / t } : { width: t / a, height: 1 };
}

/** The zoom at which the box's short side would shrink to 256 pixels, cut to one decimal. */
export function maxCameraZoom(width: number, height: number, t: number): number {
  const box = cropAspectBox(width / height, t);
  const s = Math.min(box.width * width, box.height * height);
  if (!Number.isFinite(s) || s <= 0) return 400;
  return clamp(Math.floor((s / MIN_SIDE) * 1000) / 10, 100, 400);
}

export function cameraCropRect(width: number, height: number, t: number, crop: CameraCrop, free = false): CameraCropRect {
  const box = cropAspectBox(width / height, t);
  const zoom = Math.min(crop.amount, maxCameraZoom(width, height, t)) / 100;
  const ew = evenFloor(width);
  const eh = evenFloor(height);
  const w = Math.min(
    ew,
    evenFloor(free && crop.width !== undefined ? Math.max(MIN_SIDE, (crop.width / 100) * width) : (box.width / zoom) * width),
  );
  const h = Math.min(
    eh,
    evenFloor(free && crop.height !== undefined ? Math.max(MIN_SIDE, (crop.height / 100) * height) : (box.height / zoom) * height),
  );
  const place = (p: number, size: number, length: number) =>
    clamp(Math.round(((p / 100) * length - size / 2) / 2) * 2, 0, Math.max(0, Math.floor((length - size) / 2) * 2));
  return { x: place(crop.x, w, width), y: place(crop.y, h, height), width: w, height: h, full: w >= ew && h >= eh };
}

export function cameraCropFractions(width: number, height: number, t: number, crop: CameraCrop, free = false): Crop {
  const rect = cameraCropRect(width, height, t, crop, free);
  return { left: rect.x / width, top: rect.y / height, width: rect.width / width, height: rect.height / height };
}

function gcd(a: number, b: number): number {
  return b === 0 ? a : gcd(b, a % b);
}

export function cropRatioText(width: number, height: number): string {
  const w = Math.round(width);
  const h = Math.round(height);
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return '';
  const d = gcd(w, h);
  return `${w / d}:${h / d}`;
}

export interface CropChange {
  x?: number;
  y?: number;
  width?: number;
  height?: number;
}

export function adjustCameraCrop(
  width: number,
  height: number,
  t: number,
  crop: CameraCrop,
  change: CropChange,
  options: { freeRectangle?: boolean; lockRatio?: boolean } = {},
): CameraCrop {
  if (!Number.isFinite(width) || !Number.isFinite(height) || !Number.isFinite(t) || width <= 0 || height <= 0) return crop;
  const free = options.freeRectangle ?? false;
  const ew = evenFloor(width);
  const eh = evenFloor(height);
  const mw = Math.min(MIN_SIDE, ew);
  const mh = Math.min(MIN_SIDE, eh);
  const current = cameraCropRect(width, height, t, crop, free);
  const given: CropChange = {};
  for (const key of ['x', 'y', 'width', 'height'] as const) {
    if (finite(change[key])) given[key] = change[key];
  }
  const keys = Object.keys(given) as (keyof CropChange)[];
  if (keys.every((key) => given[key] === current[key])) return crop;
  const sizeChanged = given.width !== undefined || given.height !== undefined;

  let w: number;
  let h: number;
  if (!free) {
    const s = clamp(given.width ?? given.height ?? Math.min(current.width, current.height), Math.min(mw, mh), Math.min(ew, eh));
    w = s;
    h = s;
  } else {
    w = given.width ?? current.width;
    h = given.height ?? current.height;
    if (options.lockRatio && sizeChanged) {
      const r = current.width / Math.max(2, current.height);
      if (given.width !== undefined) h = w / r;
      else w = h * r;
      const up = Math.max(1, mw / Math.max(1, w), mh / Math.max(1, h));
      w *= up;
      h *= up;
      const down = Math.min(1, ew / Math.max(1, w), eh / Math.max(1, h));
      w *= down;
      h *= down;
    }
    w = clamp(w, mw, ew);
    h = clamp(h, mh, eh);
  }
  const cw = Math.min(Math.max(2, Math.round((free ? clamp(w, mw, ew) : w) / 2) * 2), ew);
  const ch = Math.min(Math.max(2, Math.round((free ? clamp(h, mh, eh) : h) / 2) * 2), eh);
  const left = clamp(Math.max(0, Math.round((given.x ?? current.x) / 2) * 2), 0, Math.max(0, ew - cw));
  const top = clamp(Math.max(0, Math.round((given.y ?? current.y) / 2) * 2), 0, Math.max(0, eh - ch));
  const cx = ((left + cw / 2) / width) * 100;
  const cy = ((top + ch / 2) / height) * 100;
  if (free) return { ...crop, x: cx, y: cy, width: (cw / width) * 100, height: (ch / height) * 100 };
  if (!sizeChanged) return { ...crop, x: cx, y: cy };
  const amount = clamp((cropAspectBox(width / height, t).width * width) / cw * 100, 100, maxCameraZoom(width, height, t));
  return { ...crop, x: cx, y: cy, amount: oneDecimal(amount) };
}
