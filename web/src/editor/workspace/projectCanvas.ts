// How a change from the project canvas popup lands in the document's output settings: turning
// footage matching on is only the footage's to do, and a chosen frame rate ends the matching.

import type { ExportSettings } from '../../project/model/output';

export type CanvasChange = Partial<Pick<ExportSettings, 'width' | 'height' | 'fps'>> & { matchFootageFps?: boolean };

/** The output after a change, or the same output when the change is refused or changes nothing. */
export function applyCanvasChange(output: ExportSettings, change: CanvasChange): ExportSettings {
  if (change.matchFootageFps === true && !output.matchFootageFps) return output;
  const next: ExportSettings = { ...output };
  if (change.width !== undefined) next.width = change.width;
  if (change.height !== undefined) next.height = change.height;
  if (change.fps !== undefined) {
    next.fps = change.fps;
    if (change.matchFootageFps !== true) delete next.matchFootageFps;
  }
  const same = next.width === output.width && next.height === output.height && next.fps === output.fps && next.matchFootageFps === output.matchFootageFps;
  return same ? output : next;
}

/** The button's label: the shape's ratio and the rate rounded to two decimals. */
export const rateText = (fps: number) => String(Math.round(fps * 100) / 100);

export interface PopupPlacementInput {
  button: { top: number; bottom: number; right: number };
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
}

const POPUP_GAP_PX = 6;
const POPUP_MARGIN_PX = 8;

/**
 * Where the popup's corner goes: its right edge under the button's, 6 px below the button when it
 * fits above the window's bottom margin, else 6 px above it, and kept inside the 8 px margins.
 */
export function canvasPopupPlacement({ button, width, height, viewportWidth, viewportHeight }: PopupPlacementInput) {
  const below = button.bottom + POPUP_GAP_PX;
  const top = below + height <= viewportHeight - POPUP_MARGIN_PX ? below : button.top - POPUP_GAP_PX - height;
  const clamp = (value: number, size: number, room: number) =>
    Math.max(POPUP_MARGIN_PX, Math.min(value, room - size - POPUP_MARGIN_PX));
  return { left: clamp(button.right - width, width, viewportWidth), top: clamp(top, height, viewportHeight) };
}
