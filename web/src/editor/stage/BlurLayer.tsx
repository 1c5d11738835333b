// A blur clip over the pictures below its track. The pictures under the layer are drawn into a
// canvas as the screen stacks them and the region is painted from that, blurred or pixelated:
// the page engine's compositor without a graphics card ignores backdrop filters that move pixels,
// and a painted region also shows in a saved frame. The region's box follows the frame moves above
// the track through an invisible full-frame holder that carries them.

import { useEffect, useRef } from 'react';
import { blurLayerBox, blurStateAt, mosaicPixels, type BlurLayerBox, type BlurPiece } from './blurLook';
import { drawShown, viewportMatrix, type Drawable } from '../playback/frameCapture';

export interface BlurLayerProps {
  piece: BlurPiece;
  /** Editor seconds. */
  time: number;
  /** The shown frame in CSS pixels. */
  frame: { width: number; height: number };
  zIndex: number;
  move?: string;
}

const zIndexOf = (element: Element) => Number.parseInt(getComputedStyle(element).zIndex, 10) || 0;

/** The viewport's child that holds `element`. */
function topOf(element: Element, viewport: Element): Element | null {
  let node: Element | null = element;
  while (node && node.parentElement !== viewport) node = node.parentElement;
  return node;
}

/** Draws what the screen shows under `layer` (a child of the viewport) on black. */
function drawBelow(context: CanvasRenderingContext2D, layer: HTMLElement, viewport: HTMLElement, ratio: number) {
  context.fillStyle = '#000';
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  const mine = zIndexOf(layer);
  for (const element of viewport.querySelectorAll<Drawable>('video, img, canvas')) {
    const top = topOf(element, viewport);
    if (!top || top === layer) continue;
    const z = zIndexOf(top);
    const before = (top.compareDocumentPosition(layer) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    if (z < mine || (z === mine && before)) drawShown(context, element, viewport, ratio);
  }
}

/** The region's outline in frame pixels (CSS), for clipping. */
function regionPath(box: BlurLayerBox, width: number, height: number): Path2D {
  const path = new Path2D();
  const x = (box.left / 100) * width;
  const y = (box.top / 100) * height;
  const w = (box.width / 100) * width;
  const h = (box.height / 100) * height;
  if (box.borderRadius === '50%') path.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, 2 * Math.PI);
  else if (box.borderRadius) path.roundRect(x, y, w, h, Number.parseFloat(box.borderRadius));
  else path.rect(x, y, w, h);
  return path;
}

function paint(canvas: HTMLCanvasElement, holder: HTMLElement, scratch: HTMLCanvasElement, box: BlurLayerBox, mosaic: boolean, frame: { width: number; height: number }) {
  const viewport = canvas.parentElement;
  if (!viewport) return;
  const ratio = Math.min(window.devicePixelRatio || 1, 2);
  const width = Math.max(2, Math.round(frame.width * ratio));
  const height = Math.max(2, Math.round(frame.height * ratio));
  for (const target of [canvas, scratch]) {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  }
  const below = scratch.getContext('2d', { willReadFrequently: mosaic });
  const context = canvas.getContext('2d');
  if (!below || !context) return;
  below.save();
  drawBelow(below, canvas, viewport, ratio);
  below.restore();
  if (mosaic) below.putImageData(new ImageData(mosaicPixels(below.getImageData(0, 0, width, height).data, width, height, box.cell * ratio), width, height), 0, 0);
  context.save();
  context.clearRect(0, 0, width, height);
  // The region in the frame, moved by the frame moves above its track.
  context.scale(ratio, ratio);
  context.transform(...viewportMatrix(holder, viewport));
  context.clip(regionPath(box, frame.width, frame.height));
  context.setTransform(1, 0, 0, 1, 0, 0);
  if (!mosaic) context.filter = `blur(${box.radius * ratio}px)`;
  context.drawImage(scratch, 0, 0);
  context.restore();
}

export function BlurLayer({ piece, time, frame, zIndex, move }: BlurLayerProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  const state = blurStateAt(piece, time);
  const box = state && frame.width > 0 && frame.height > 0 ? blurLayerBox(state, frame.width, frame.height) : null;
  const latest = useRef({ box, frame, mosaic: piece.blur.mode === 'mosaic' });
  latest.current = { box, frame, mosaic: piece.blur.mode === 'mosaic' };
  const shown = box !== null;
  // The pictures below move on their own (playback, seeks that land later): the region is painted
  // on every animation frame while it shows.
  useEffect(() => {
    if (!shown) return;
    const scratch = document.createElement('canvas');
    let frameId = 0;
    const loop = () => {
      const { box: now, frame: size, mosaic } = latest.current;
      if (canvas.current && holder.current && now) {
        try {
          paint(canvas.current, holder.current, scratch, now, mosaic, size);
        } catch (error) {
          console.debug('[preview] blur paint failed', error);
        }
      }
      frameId = requestAnimationFrame(loop);
    };
    frameId = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(frameId);
  }, [shown]);
  if (!box) return null;
  return (
    <>
      <div ref={holder} className="lq-preview-layer videoBlurHolder" aria-hidden="true" style={{ transform: move || undefined }} />
      <canvas ref={canvas} className="lq-preview-layer videoBlurLayer" aria-hidden="true" data-clip-id={piece.clipId} style={{ zIndex }} />
    </>
  );
}
