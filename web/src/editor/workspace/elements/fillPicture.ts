// Draws a fill (one colour or a gradient) onto a canvas: the one drawing behind a fill's picture
// file, its panel swatch thumbnails and the inspector's draft of a changed fill.

import { linearGradientLine, radialGradientCircle, type FillSpec } from '../../../project/model/fills';

export const FILL_NOT_DRAWN = 'Could not draw the fill.';

export function drawFill(context: CanvasRenderingContext2D, fill: FillSpec, width: number, height: number): void {
  if (fill.kind === 'color') {
    context.fillStyle = fill.color;
  } else {
    const g = fill.gradient;
    let paint: CanvasGradient;
    if (g.type === 'radial') {
      const { center, radius } = radialGradientCircle(width, height, g.centerX, g.centerY);
      paint = context.createRadialGradient(center.x, center.y, 0, center.x, center.y, radius);
    } else {
      const { start, end } = linearGradientLine(width, height, g.angle);
      paint = context.createLinearGradient(start.x, start.y, end.x, end.y);
    }
    for (const stop of g.stops) paint.addColorStop(Math.min(1, Math.max(0, stop.position / 100)), stop.color);
    context.fillStyle = paint;
  }
  context.fillRect(0, 0, width, height);
}

function fillCanvas(fill: FillSpec, width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(FILL_NOT_DRAWN);
  drawFill(context, fill, width, height);
  return canvas;
}

/** The fill as the bytes of a PNG file of that size. */
export async function fillPng(fill: FillSpec, width: number, height: number): Promise<Uint8Array> {
  const canvas = fillCanvas(fill, width, height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error(FILL_NOT_DRAWN);
  return new Uint8Array(await blob.arrayBuffer());
}

/** A small picture of the fill as a data address, or undefined when the page cannot draw it. */
export function fillThumbnail(fill: FillSpec, width = 160, height = 90): string | undefined {
  try {
    return fillCanvas(fill, width, height).toDataURL('image/png');
  } catch {
    return undefined;
  }
}
