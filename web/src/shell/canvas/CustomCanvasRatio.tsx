// The custom ratio editor: width and height fields (each above 0, at most 100). While both hold
// valid values the canvas of that ratio is sent whenever it differs from the current canvas;
// leaving a field forgets its typed text. A resolution in pixels can be entered instead.

import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { canvasFromRatio, ratioText, reducedRatio, validRatioPart, type Canvas } from './canvasRatio';

export interface CustomCanvasRatioProps {
  canvas: Canvas;
  onChange(canvas: Canvas): void;
  widthLabel: string;
  heightLabel: string;
  note: string;
}

const validPixels = (text: string) => /^\d+$/.test(text.trim()) && Number(text) >= 2 && Number(text) <= 16384;

/** Works out the ratio from a resolution in pixels. */
function ResolutionHelper({ onUse }: { onUse(width: number, height: number): void }) {
  const { t } = useTranslation('settings');
  const [open, setOpen] = useState(false);
  const [width, setWidth] = useState('');
  const [height, setHeight] = useState('');
  const link = useRef<HTMLButtonElement>(null);
  const valid = validPixels(width) && validPixels(height);
  const use = () => {
    if (!valid) return;
    onUse(Number(width), Number(height));
    setOpen(false);
    requestAnimationFrame(() => link.current?.focus());
  };
  const onEnter = (event: KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      use();
    }
  };
  return (
    <>
      <button ref={link} type="button" className="lq-link" aria-expanded={open} onClick={() => setOpen(!open)}>
        {t('projects.resolutionLink')}
      </button>
      {open && (
        <div role="group" aria-label={t('projects.resolutionGroup')} className="lq-canvas-resolution">
          <span>{t('projects.resolution')}</span>
          <input
            type="number"
            aria-label={t('projects.resolutionWidth')}
            placeholder="1080"
            value={width}
            onChange={(event) => setWidth(event.target.value)}
            onKeyDown={onEnter}
          />
          <span aria-hidden="true">×</span>
          <input
            type="number"
            aria-label={t('projects.resolutionHeight')}
            placeholder="1350"
            value={height}
            onChange={(event) => setHeight(event.target.value)}
            onKeyDown={onEnter}
          />
          <button type="button" disabled={!valid} onClick={use}>
            {t('projects.use')}
          </button>
          <p className="lq-hint" aria-live="polite">
            {valid
              ? t('projects.resolutionIs', { width, height, ratio: ratioText(Number(width), Number(height)) })
              : t('projects.resolutionIncomplete')}
          </p>
        </div>
      )}
    </>
  );
}

const sameCanvas = (a: Canvas, b: Canvas) => a.width === b.width && a.height === b.height;

export function CustomCanvasRatio({ canvas, onChange, widthLabel, heightLabel, note }: CustomCanvasRatioProps) {
  // The ratio last typed or worked out stands for the canvas while the canvas is the one it gave:
  // the canvas is rounded to even pixels, and its own reduced ratio (2.39 : 5 gives 1080 × 2260,
  // that is 54 : 113) would otherwise take the place of the number typed in the other field.
  const [applied, setApplied] = useState<[number, number] | null>(null);
  const ratio = applied !== null && sameCanvas(canvasFromRatio(...applied), canvas) ? applied : reducedRatio(canvas.width, canvas.height);
  const [current = 16, currentH = 9] = ratio ?? [];
  const [typed, setTyped] = useState<{ width?: string; height?: string }>({});

  const apply = (w: number, h: number) => {
    setApplied([w, h]);
    const wanted = canvasFromRatio(w, h);
    if (!sameCanvas(wanted, canvas)) onChange(wanted);
  };
  const change = (field: 'width' | 'height', text: string) => {
    const next = { ...typed, [field]: text };
    setTyped(next);
    const w = next.width === undefined ? current : Number(next.width);
    const h = next.height === undefined ? currentH : Number(next.height);
    if (next.width?.trim() === '' || next.height?.trim() === '' || !validRatioPart(w) || !validRatioPart(h)) return;
    apply(w, h);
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
      <ResolutionHelper
        onUse={(width, height) => {
          setTyped({});
          const [w, h] = reducedRatio(width, height) ?? [width, height];
          apply(w, h);
        }}
      />
    </div>
  );
}
