// The camera card that floats over the screen, as the recorder bar drives it: the whole state of
// the card in one update (sent whenever it changes, and once more with show false when the bar's
// camera view goes), and the two things the card tells the bar: its settings button was pressed,
// and a resize ended at a new size.

import { listen, type UnlistenFn } from '../core/event';
import { invoke } from '../core/invoke';

export type OverlayShape = 'rectangle' | 'square' | 'circle';

/** The visible part of the camera picture, as fractions (0 to 1) of its width and height. */
export interface OverlayCrop {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The argument of "update_camera_overlay"; the core keeps only the newest one. */
export interface OverlayUpdate {
  show: boolean;
  /** Logical pixels. */
  width: number;
  height: number;
  /** Percent of the shorter side, used within 0 to 50; 8 when left out. */
  cornerRadius?: number;
  /** The display-list handle of the card's display; none follows the recorder bar's display. */
  hmonitor?: string | null;
  /** True dark, false light, null follows the desktop. */
  dark?: boolean | null;
  /** Whether screen recordings see the card (true when left out). */
  captured?: boolean;
  mirror?: boolean;
  shape?: OverlayShape;
  crop?: OverlayCrop | null;
  /** Show the latest camera picture; otherwise the note. */
  live?: boolean;
  note?: string | null;
}

export const updateCameraOverlay = (update: OverlayUpdate) => invoke<null>('update_camera_overlay', { update });

/** The card's settings button was pressed. */
export const onCameraOverlaySettings = (handler: () => void): Promise<UnlistenFn> =>
  listen<null>('camera-overlay-settings', () => handler());

/**
 * A resize of the card ended: its new size in percent of the base width (256 logical pixels for a
 * rectangle, 168 for a square or circle), within 50 to 1000; null when the size was not a number.
 */
export const onCameraOverlaySizeChanged = (handler: (size: number | null) => void): Promise<UnlistenFn> =>
  listen<number | null>('camera-overlay-size-changed', (event) => handler(event.payload));
