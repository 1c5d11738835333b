// The custom ratio editor: width and height fields (each above 0, at most 100). While both hold
// valid values the canvas of that ratio is sent whenever it differs from the current canvas;
// leaving a field forgets its typed text.

import { useState } from 'react';
import { canvasFromRatio, reducedRatio, validRatioPart, type Canvas } from './canvasRatio';

export interface CustomCanvasRatioProps {
  canvas: Canvas;
  onChange(canvas: Canvas): void;
  widthLabel: string;
  heightLabel: string;
  note: string;
}

export function CustomCanvasRatio({ canvas, onChange, widthLabel, heightLabel, note }: CustomCanvasRatioProps) {
  const [current = 16, currentH = 9] = reducedRatio(canvas.width, canvas.height) ?? [];
  const [typed, setTyped] = useState<{ width?: string; height?: string }>({});

  const change = (field: 'width' | 'height', text: string) => {
    const next = { ...typed, [field]: text };
    setTyped(next);
    const w = next.width === undefined ? current : Number(next.width);
    const h = next.height === undefined ? currentH : Number(next.height);
    if (next.width?.trim() === '' || next.height?.trim() === '' || !validRatioPart(w) || !validRatioPart(h)) return;
    const wanted = canvasFromRatio(w, h);
    if (wanted.width !== canvas.width || wanted.height !== canvas.height) onChange(wanted);
  };
  const forget = (field: 'width' | 'height') => setTyped(({ [field]: _, ...rest }) => rest);

  return (
    <div className="lq-canvas-ratio">
      <div className="lq-canvas-ratio-fields">
        <input
          type="number"
          aria-label={widthLabel}
          min={0}
          max={100}
          step="any"
          value={typed.width ?? String(current)}
          onChange={(event) => change('width', event.target.value)}
          onBlur={() => forget('width')}
        />
        <span aria-hidden="true">:</span>
        <input
          type="number"
          aria-label={heightLabel}
          min={0}
          max={100}
          step="any"
          value={typed.height ?? String(currentH)}
          onChange={(event) => change('height', event.target.value)}
          onBlur={() => forget('height')}
        />
      </div>
      <p className="lq-hint">{note}</p>
    </div>
  );
}
