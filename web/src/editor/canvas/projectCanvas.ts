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
