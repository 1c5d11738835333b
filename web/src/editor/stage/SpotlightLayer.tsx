// A spotlight clip's mask over the pictures below its track, drawn again only when its values or
// the frame's size change.

import { useEffect, useRef } from 'react';
import { spotlightPixels, type SpotlightPiece } from './effectLook';

// The mask is smooth: half the shown size is enough and keeps redraws cheap.
const MASK_SCALE = 0.5;

export function SpotlightLayer({ piece, frame, zIndex, move }: { piece: SpotlightPiece; frame: { width: number; height: number }; zIndex: number; move?: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const width = Math.max(2, Math.round(frame.width * MASK_SCALE));
  const height = Math.max(2, Math.round(frame.height * MASK_SCALE));
  const key = JSON.stringify(piece.spot);
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context) return;
    context.putImageData(new ImageData(spotlightPixels(piece.spot, width, height), width, height), 0, 0);
    // Keyed by the spot's text: an equal spot in a new object draws nothing again.
  }, [key, width, height]);
  return <canvas ref={canvas} className="lq-preview-layer lq-preview-spotlight" width={width} height={height} style={{ zIndex, transform: move || undefined }} data-clip-id={piece.clipId} />;
}
