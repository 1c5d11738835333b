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

export interface PictureSize {
  width: number;
  height: number;
}

/** The camera clip's placement over the screen clip, as percentages of the canvas (the clip transform's form). */
export interface CameraPlacement {
  x: number;
  y: number;
  scale: number;
  rotation: 0;
}

// A picture fitted whole into the canvas, centred.
function fitted(picture: PictureSize, canvas: PictureSize): { left: number; top: number; width: number; height: number } {
  const factor = Math.min(canvas.width / picture.width, canvas.height / picture.height);
  const width = picture.width * factor;
  const height = picture.height * factor;
  return { left: (canvas.width - width) / 2, top: (canvas.height - height) / 2, width, height };
}

const positive = (size: PictureSize) => Number.isFinite(size.width) && Number.isFinite(size.height) && size.width > 0 && size.height > 0;

/**
 * Where the camera clip goes so that the card's rectangle of the screen picture (fitted into the
 * canvas) shows the camera picture (fitted likewise): its centre on the card's centre and its
 * fitted width scaled to the card's. Null when a size is unknown.
 */
export function cameraPlacement(record: CameraLayoutRecord, canvas: PictureSize, screen: PictureSize, camera: PictureSize): CameraPlacement | null {
  if (!positive(canvas) || !positive(screen) || !positive(camera)) return null;
  const shown = fitted(screen, canvas);
  const cardWidth = record.card.width * shown.width;
  const cardHeight = record.card.height * shown.height;
  const centreX = shown.left + record.card.x * shown.width + cardWidth / 2;
  const centreY = shown.top + record.card.y * shown.height + cardHeight / 2;
  const round = (value: number) => Math.round(value * 1000) / 1000;
  return {
    x: round(((centreX - canvas.width / 2) / canvas.width) * 100),
    y: round(((centreY - canvas.height / 2) / canvas.height) * 100),
    scale: round((cardWidth / fitted(camera, canvas).width) * 100),
    rotation: 0,
  };
}

/** "…/Take 3 Camera.mkv" gives "…/Take 3.mkv", the screen file it was recorded with; null for a file not so named. */
export function screenFileOfCamera(cameraFile: string): string | null {
  const slash = Math.max(cameraFile.lastIndexOf('/'), cameraFile.lastIndexOf('\\'));
  const dot = cameraFile.lastIndexOf('.');
  if (dot <= slash) return null;
  const stem = cameraFile.slice(0, dot);
  if (!stem.endsWith(' Camera') || stem.length - ' Camera'.length <= slash + 1) return null;
  return `${stem.slice(0, -' Camera'.length)}${cameraFile.slice(dot)}`;
}
