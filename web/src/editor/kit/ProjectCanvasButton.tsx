// The button above the preview that shows the project's canvas shape and frame rate, and its popup
// where the user picks the shape (or a custom ratio) and the frame rate.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { canvasShape, ratioText, STANDARD_CANVASES, type Canvas, type CanvasShape } from '../../shell/canvas/canvasRatio';
import { CustomCanvasRatio } from '../../shell/canvas/CustomCanvasRatio';
import { isMainFrameRate, MAIN_FRAME_RATES, MORE_FRAME_RATES } from '../../shell/canvas/frameRates';
import { useCloseOnAgentStart, useCloseOnEscape } from '../../ui/modal';
import { useWorkspace } from '../workspace/useWorkspace';
import { canvasPopupPlacement, rateText } from '../workspace/projectCanvas';

const SHAPES: CanvasShape[] = ['horizontal', 'vertical', 'square', 'custom'];

/** The canvas's shape and frame rate as the button reads them. */
export const projectCanvasLabel = (output: { width: number; height: number; fps: number }) => `${ratioText(output.width, output.height)} · ${rateText(output.fps)}fps`;

/** Opens the mounted button's popup, as a click on it does; elsewhere (the preview's menus) it is reached by this. */
let opener: (() => void) | null = null;
export const projectCanvasOpener = (): (() => void) | null => opener;

const ASSUMED_WIDTH_PX = 440;
const ASSUMED_HEIGHT_PX = 400;

export function ProjectCanvasButton() {
  const { t } = useTranslation('editor');
  const { output, changeProjectSettings, hasVideo } = useWorkspace();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!hasVideo) return;
    const open = () => setOpen(true);
    opener = open;
    return () => {
      if (opener === open) opener = null;
    };
  }, [hasVideo]);
  if (!hasVideo) return null;
  const shape = ratioText(output.width, output.height);
  const fps = rateText(output.fps);
  const title = t('projectSettingsMenu.buttonTitle', { shape, fps });
  return (
    <div className="lq-canvas-anchor">
      <button
        ref={button}
        type="button"
        className="lq-canvas-button"
        aria-label={title}
        title={title}
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        {projectCanvasLabel(output)}
      </button>
      {open && (
        <ProjectCanvasMenu
          canvas={{ width: output.width, height: output.height }}
          fps={output.fps}
          matchFootageFps={output.matchFootageFps === true}
          onChange={changeProjectSettings}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) button.current?.focus();
          }}
          anchor={button}
        />
      )}
    </div>
  );
}

interface MenuProps {
  canvas: Canvas;
  fps: number;
  matchFootageFps: boolean;
  onChange(change: { width?: number; height?: number; fps?: number }): void;
  onClose(refocus: boolean): void;
  anchor: React.RefObject<HTMLButtonElement | null>;
}

function ProjectCanvasMenu({ canvas, fps, matchFootageFps, onChange, onClose, anchor }: MenuProps) {
  const { t } = useTranslation(['editor', 'settings']);
  const current = canvasShape(canvas);
  const [customOpen, setCustomOpen] = useState(current === 'custom');
  const [customFps, setCustomFps] = useState<string | null>(null);
  const menu = useRef<HTMLDivElement>(null);
  useCloseOnEscape(() => onClose(true));
  useCloseOnAgentStart(() => onClose(false));

  useEffect(() => {
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.current?.contains(target)) onClose(false);
    };
    const resize = () => onClose(false);
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('resize', resize);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('resize', resize);
    };
  }, [anchor, onClose]);

  // Placed from an assumed size at once, then from its measured size whenever that changes.
  useLayoutEffect(() => {
    const element = menu.current;
    const button = anchor.current;
    if (!element || !button) return;
    const place = (width: number, height: number) => {
      const { left, top } = canvasPopupPlacement({
        button: button.getBoundingClientRect(),
        width,
        height,
        viewportWidth: window.innerWidth,
        viewportHeight: window.innerHeight,
      });
      element.style.left = `${left}px`;
      element.style.top = `${top}px`;
    };
    place(ASSUMED_WIDTH_PX, ASSUMED_HEIGHT_PX);
    const measured = () => {
      const box = element.getBoundingClientRect();
      place(box.width || ASSUMED_WIDTH_PX, box.height || ASSUMED_HEIGHT_PX);
    };
    measured();
    const root = document.documentElement;
    root.dataset.canvasMenuOpen = '';
    const focus =
      current === 'custom'
        ? element.querySelector<HTMLElement>('.lq-canvas-custom input')
        : element.querySelector<HTMLElement>('[aria-checked="true"]');
    focus?.focus();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measured);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      delete root.dataset.canvasMenuOpen;
    };
    // Placed once per opening; later size changes are followed by the observer.
  }, [anchor]);

  const choose = (shape: CanvasShape) => {
    if (shape === 'custom') {
      setCustomOpen(true);
      return;
    }
    setCustomOpen(false);
    const next = STANDARD_CANVASES[shape];
    if (next.width !== canvas.width || next.height !== canvas.height) onChange({ ...next });
  };
  const shown: CanvasShape = customOpen ? 'custom' : current;

  const onShapeKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const moves: Record<string, number> = { ArrowLeft: index - 1, ArrowRight: index + 1, Home: 0, End: SHAPES.length - 1 };
    const to = moves[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const next = SHAPES[(to + SHAPES.length) % SHAPES.length]!;
    choose(next);
    menu.current?.querySelectorAll<HTMLButtonElement>('.lq-canvas-shape')[SHAPES.indexOf(next)]?.focus();
  };

  const pickRate = (rate: number) => {
    setCustomFps(null);
    if (rate !== fps || matchFootageFps) onChange({ fps: rate });
  };
  const customValue = customFps === null ? NaN : Number(customFps);
  const customValid = Number.isFinite(customValue) && customValue >= 1 && customValue <= 480;

  return (
    <div ref={menu} className="lq-canvas-menu" role="dialog" aria-label={t('projectSettingsMenu.title')}>
      <h3>{t('projectSettingsMenu.aspect')}</h3>
      <div className="lq-segments" role="radiogroup" aria-label={t('projectSettingsMenu.aspect')}>
        {SHAPES.map((shape, index) => {
          const ratio = shape === 'custom' ? (current === 'custom' ? ratioText(canvas.width, canvas.height) : t('projectSettingsMenu.any')) : ratioText(STANDARD_CANVASES[shape].width, STANDARD_CANVASES[shape].height);
          return (
            <button
              key={shape}
              type="button"
              role="radio"
              className="lq-canvas-shape"
              aria-checked={shown === shape}
              tabIndex={shown === shape ? 0 : -1}
              onClick={() => choose(shape)}
              onKeyDown={(event) => onShapeKey(event, index)}
            >
              <span>{t(`projectSettingsMenu.shapes.${shape}`)}</span>
              <small>{ratio}</small>
            </button>
          );
        })}
      </div>
      {customOpen && (
        <div className="lq-canvas-custom">
          <CustomCanvasRatio
            canvas={canvas}
            onChange={(next) => onChange({ ...next })}
            widthLabel={t('projectSettingsMenu.ratioWidth')}
            heightLabel={t('projectSettingsMenu.ratioHeight')}
            note={t('projectSettingsMenu.ratioNote')}
          />
        </div>
      )}
      <hr />
      <h3>{t('projectSettingsMenu.frameRate')}</h3>
      <div className="lq-segments" role="group" aria-label={t('projectSettingsMenu.frameRate')}>
        {MAIN_FRAME_RATES.map((rate) => (
          <button key={rate} type="button" aria-pressed={customFps === null && fps === rate} onClick={() => pickRate(rate)}>
            {t('fpsPicker.fps', { fps: rate })}
          </button>
        ))}
        <button
          type="button"
          aria-pressed={customFps !== null || !isMainFrameRate(fps)}
          onClick={() => setCustomFps((text) => (text === null ? rateText(fps) : null))}
        >
          {t('fpsPicker.custom')}
        </button>
      </div>
      {customFps !== null && (
        <form
          className="lq-canvas-fps"
          onSubmit={(event) => {
            event.preventDefault();
            if (customValid) pickRate(customValue);
          }}
        >
          <input
            type="number"
            min={1}
            max={480}
            step="any"
            aria-label={t('projectSettingsMenu.customFps')}
            value={customFps}
            autoFocus
            onChange={(event) => setCustomFps(event.target.value)}
          />
          <button type="submit" disabled={!customValid}>
            {t('projectSettingsMenu.use')}
          </button>
          {MORE_FRAME_RATES.map(({ fps: rate, hint }) => (
            <button key={rate} type="button" title={t(`fpsPicker.${hint}`)} onClick={() => pickRate(rate)}>
              {t('fpsPicker.fps', { fps: rate })}
            </button>
          ))}
        </form>
      )}
    </div>
  );
}
