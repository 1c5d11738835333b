// A colour-grade clip over the pictures below its track: a full-frame box whose backdrop goes
// through the grade's colour matrix, and over it the black vignette, drawn again only when the
// amount or the frame's size changes.

import { useEffect, useRef } from 'react';
import { safeIdPart } from './blurLook';
import { gradeMatrix, vignettePixels, type ColorGradePiece } from './gradeLook';

export interface ColorGradeLayerProps {
  piece: ColorGradePiece;
  /** The shown frame in CSS pixels. */
  frame: { width: number; height: number };
  /** The preview's own number, so that two previews never share a filter. */
  namespace: number;
  zIndex: number;
  move?: string;
}

function Vignette({ amount, frame, zIndex, move }: { amount: number; frame: { width: number; height: number }; zIndex: number; move?: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const width = Math.max(2, Math.round(frame.width));
  const height = Math.max(2, Math.round(frame.height));
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context) return;
    context.putImageData(new ImageData(vignettePixels(amount, width, height), width, height), 0, 0);
  }, [amount, width, height]);
  return <canvas ref={canvas} className="lq-preview-layer lq-preview-vignette" aria-hidden="true" width={width} height={height} style={{ zIndex, transform: move || undefined }} />;
}

export function ColorGradeLayer({ piece, frame, namespace, zIndex, move }: ColorGradeLayerProps) {
  const matrix = gradeMatrix(piece.colorGrade);
  const id = `lumenquill-grade-${namespace}-${safeIdPart(piece.clipId)}`;
  const filter = `url(#${id})`;
  return (
    <>
      {matrix && (
        <>
          <svg className="lq-preview-filters" aria-hidden="true" width="0" height="0">
            <filter id={id} x="-10%" y="-10%" width="120%" height="120%" colorInterpolationFilters="sRGB">
              <feColorMatrix type="matrix" values={matrix.join(' ')} />
            </filter>
          </svg>
          <div className="lq-preview-layer videoColorGradeLayer" aria-hidden="true" data-clip-id={piece.clipId} style={{ zIndex, transform: move || undefined, backdropFilter: filter, WebkitBackdropFilter: filter }} />
        </>
      )}
      {piece.colorGrade.vignette > 0 && <Vignette amount={piece.colorGrade.vignette} frame={frame} zIndex={zIndex} move={move} />}
    </>
  );
}
