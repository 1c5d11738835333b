// Draws a still look: the picture centred in room enough for the widest outline and a shadow, an
// outline that follows its opaque shape (from the distance to the nearest opaque pixel) and the
// soft shadow stack under both. The result is the PNG a still-look source shows.

import { SHADOW_LAYERS } from '../../../project/model/graphicsCatalogue';
import type { LookOutline, LookShadow } from '../../../project/model/graphicLook';
import { pictureSize } from '../../../project/model/graphicSvg';
import { alphaDistanceField, outlineCoverage, stillLookPadding, stillOutlineRadius, stillShadowSize } from '../../../project/model/stillPictures';

export const STILL_NOT_DRAWN = 'Could not draw the still look.';

const canvasOf = (width: number, height: number) => {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error(STILL_NOT_DRAWN);
  return { canvas, context };
};

const channels = (color: string) => [1, 3, 5].map((i) => Number.parseInt(color.slice(i, i + 2), 16));

/**
 * The picture with its look, as a canvas of the padded size; without `withSpace` the picture keeps
 * its own size and what reaches past its edges is cut (a draft over a source that has no room yet).
 */
export function drawStillLook(image: CanvasImageSource, width: number, height: number, look: { outline?: LookOutline; shadow?: LookShadow }, withSpace = true): HTMLCanvasElement {
  const padding = withSpace ? stillLookPadding(width, height) : { paddingScale: 1, ...pictureSize(width, height) };
  const W = padding.width;
  const H = padding.height;
  const k = W / (width * padding.paddingScale);
  const picture = canvasOf(W, H);
  picture.context.drawImage(image, (W - width * k) / 2, (H - height * k) / 2, width * k, height * k);

  const shape = canvasOf(W, H);
  if (look.outline) {
    const pixels = picture.context.getImageData(0, 0, W, H);
    const field = alphaDistanceField(pixels.data.subarray(3), W, H, 4);
    const radius = stillOutlineRadius(width, height, look.outline.thickness) * k;
    const [r, g, b] = channels(look.outline.color);
    const ring = shape.context.createImageData(W, H);
    for (let i = 0; i < W * H; i += 1) {
      const cover = outlineCoverage(field[i]!, radius);
      if (cover <= 0) continue;
      ring.data.set([r!, g!, b!, Math.round(cover * 255)], i * 4);
    }
    shape.context.putImageData(ring, 0, 0);
  }
  shape.context.drawImage(picture.canvas, 0, 0);

  const out = canvasOf(W, H);
  if (look.shadow) {
    // The silhouette in the shadow colour, blurred and faded once per layer of the stack.
    const tint = canvasOf(W, H);
    tint.context.drawImage(shape.canvas, 0, 0);
    tint.context.globalCompositeOperation = 'source-in';
    tint.context.fillStyle = look.shadow.color;
    tint.context.fillRect(0, 0, W, H);
    const size = stillShadowSize(width, height) * k;
    for (const layer of SHADOW_LAYERS) {
      out.context.filter = `blur(${layer.blur * size}px)`;
      out.context.globalAlpha = Math.min(1, (layer.opacity * look.shadow.intensity) / 25);
      out.context.drawImage(tint.canvas, 0, 0);
    }
    out.context.filter = 'none';
    out.context.globalAlpha = 1;
  }
  out.context.drawImage(shape.canvas, 0, 0);
  return out.canvas;
}

export async function canvasPng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error(STILL_NOT_DRAWN);
  return new Uint8Array(await blob.arrayBuffer());
}
