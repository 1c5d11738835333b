// The camera layout record that the core writes beside the camera file of a screen-and-camera take
// ("<camera file without its extension>.layout.json"): where the camera card sat on the recorded
// display. The editor reads it when both files are imported together and places the camera clip
// over the screen clip from it; a record outside its bounds is ignored whole, so that a damaged
// or hand-edited file never places a clip off the picture.

import type { CameraShape } from './cameraCrop';

export interface CameraLayoutRecord {
  version: 1;
  display: { width: number; height: number };
  /** The card as fractions of the display. */
  card: { x: number; y: number; width: number; height: number };
  shape: CameraShape;
  cornerRadius: number;
  mirror: boolean;
}

const SHAPES: readonly CameraShape[] = ['rectangle', 'square', 'circle'];
// A card that ends on the display's edge may pass it by the rounding of its six decimals.
const EDGE_ROUNDING = 1.0001;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const numberIn = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;

/** "D:\Takes\Take 3 Camera.mp4" gives "D:\Takes\Take 3 Camera.layout.json". */
export function cameraLayoutPath(cameraFile: string): string {
  const slash = Math.max(cameraFile.lastIndexOf('/'), cameraFile.lastIndexOf('\\'));
  const dot = cameraFile.lastIndexOf('.');
  return `${dot > slash ? cameraFile.slice(0, dot) : cameraFile}.layout.json`;
}

/** The record when it is one the editor accepts, else null. */
export function readCameraLayout(text: string): CameraLayoutRecord | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(value) || value.version !== 1) return null;
  const { display, card } = value;
  if (!isObject(display) || !numberIn(display.width, 1, 32768) || !numberIn(display.height, 1, 32768)) return null;
  if (!isObject(card)) return null;
  const { x, y, width, height } = card;
  if (!numberIn(x, 0, 1) || !numberIn(y, 0, 1)) return null;
  if (!numberIn(width, 0, 1) || width === 0 || !numberIn(height, 0, 1) || height === 0) return null;
  if (x + width > EDGE_ROUNDING || y + height > EDGE_ROUNDING) return null;
  const cornerRadius = value.cornerRadius === undefined ? 0 : value.cornerRadius;
  if (!numberIn(cornerRadius, 0, 50)) return null;
  return {
    version: 1,
    display: { width: display.width, height: display.height },
    card: { x, y, width, height },
    shape: SHAPES.includes(value.shape as CameraShape) ? (value.shape as CameraShape) : 'rectangle',
    cornerRadius,
    mirror: value.mirror === true,
  };
}
