// The transport's canvas zoom button: it names the zoom as a share of fit, and its menu steps in and
// out through the presets, goes back to fit or jumps to a few common zooms.

import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { canZoomIn, canZoomOut, MENU_PRESETS, zoomPercent } from '../workspace/canvasZoom';
import { useTransportMenu } from './transportMenu';
import type { CanvasZoom } from './useCanvasZoom';

export function ZoomButton({ zoom }: { zoom: CanvasZoom }) {
  const { t } = useTranslation('editor');
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  const percent = t('preview.zoomPercent', { value: zoomPercent(zoom.view) });
  const label = zoom.view ? t('preview.zoomLabel', { label: percent }) : t('preview.zoomLabelFit');
  return (
    <span className="lq-transport-zoom">
      <button
        ref={button}
        type="button"
        className="lq-icon-button lq-transport-zoom-button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        {zoom.view ? percent : t('preview.zoomFit')}
      </button>
      {open && (
        <ZoomMenu
          zoom={zoom}
          anchor={button}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) button.current?.focus();
          }}
        />
      )}
    </span>
  );
}

interface ZoomMenuProps {
  zoom: CanvasZoom;
  anchor: React.RefObject<HTMLButtonElement | null>;
  onClose(refocus: boolean): void;
}

function ZoomMenu({ zoom, anchor, onClose }: ZoomMenuProps) {
  const { t } = useTranslation('editor');
  const { menu, onKeyDown } = useTransportMenu(anchor, onClose);
  const act = (run: () => void) => () => {
    run();
    onClose(true);
  };
  return (
    <div
      ref={menu}
      role="menu"
      className="lq-menu lq-transport-zoom-menu"
      aria-label={t('preview.zoomMenu')}
      onKeyDown={onKeyDown}
    >
      <button type="button" role="menuitem" className="lq-menu-item" disabled={!canZoomIn(zoom.view)} onClick={act(() => zoom.zoomIn())}>
        {t('preview.zoomIn')}
      </button>
      <button type="button" role="menuitem" className="lq-menu-item" disabled={!canZoomOut(zoom.view)} onClick={act(() => zoom.zoomOut())}>
        {t('preview.zoomOut')}
      </button>
      <button type="button" role="menuitem" className="lq-menu-item" onClick={act(zoom.resetZoom)}>
        {t('preview.zoomFit')}
      </button>
      {MENU_PRESETS.map((preset) => (
        <button
          key={preset}
          type="button"
          role="menuitem"
          className="lq-menu-item"
          onClick={act(() => zoom.zoomTo(preset))}
        >
          {t('preview.zoomPercent', { value: Math.round(preset * 100) })}
        </button>
      ))}
      <p className="lq-menu-hint">{t('preview.zoomHint')}</p>
    </div>
  );
}
