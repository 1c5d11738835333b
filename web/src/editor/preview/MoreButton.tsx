// The transport's "More" button: its menu exports the frame, opens the project canvas settings and,
// when the bar is too narrow to show the zoom button, takes over its zoom steps.

import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { shortcutText } from '../../shell/shortcuts/shortcutMap';
import { useMenuPosition } from '../../ui/menu';
import { projectCanvasOpener } from '../kit/ProjectCanvasButton';
import { canZoomIn, canZoomOut } from '../workspace/canvasZoom';
import { useTransportMenu } from './transportMenu';
import type { CanvasZoom } from './useCanvasZoom';

const MENU_WIDTH = 220;
const MENU_HEIGHT = 90;
const MENU_GAP = 6;

export interface MoreButtonProps {
  onExportFrame(askFolder: boolean): void;
  exportFrameTitle: string;
  canExportFrame: boolean;
  /** The project canvas's shape and frame rate. */
  canvasLabel: string;
  /** The canvas zoom, or null while the preview has nothing to zoom. */
  zoom: CanvasZoom | null;
  /** Whether the bar's layout has folded the zoom button away. */
  zoomFolded: boolean;
}

export function MoreButton(props: MoreButtonProps) {
  const { t } = useTranslation('editor');
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  return (
    <>
      <button
        ref={button}
        type="button"
        className="lq-icon-button lq-transport-more"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        {t('preview.more')}
      </button>
      {open && (
        <MoreMenu
          {...props}
          anchor={button}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) button.current?.focus();
          }}
        />
      )}
    </>
  );
}

interface MoreMenuProps extends MoreButtonProps {
  anchor: React.RefObject<HTMLButtonElement | null>;
  onClose(refocus: boolean): void;
}

function MoreMenu({ onExportFrame, exportFrameTitle, canExportFrame, canvasLabel, zoom, zoomFolded, anchor, onClose }: MoreMenuProps) {
  const { t } = useTranslation('editor');
  const { menu, onKeyDown } = useTransportMenu(anchor, onClose);
  // Below the button, its right edge on the button's.
  useMenuPosition({
    menu,
    estimatedWidth: MENU_WIDTH,
    estimatedHeight: MENU_HEIGHT,
    observeSize: true,
    anchor: () => {
      const r = anchor.current?.getBoundingClientRect();
      return r ? { x: r.right - (menu.current?.offsetWidth || MENU_WIDTH), y: r.bottom + MENU_GAP } : null;
    },
  });
  const act = (run: () => void, refocus = true) => () => {
    onClose(refocus);
    run();
  };
  const openCanvas = projectCanvasOpener();
  const frameKeys = shortcutText('export-frame');
  const foldedZoom = zoom && zoomFolded ? zoom : null;
  return (
    <div
      ref={menu}
      role="menu"
      className="lq-menu lq-transport-more-menu"
      aria-label={t('preview.more')}
      onKeyDown={onKeyDown}
    >
      <button
        type="button"
        role="menuitem"
        className="lq-menu-item"
        disabled={!canExportFrame}
        title={exportFrameTitle}
        onClick={(event) => {
          const askFolder = event.shiftKey;
          act(() => onExportFrame(askFolder))();
        }}
      >
        <span className="lq-menu-label">{t('preview.exportFrame')}</span>
        {frameKeys && <span className="lq-menu-shortcut">{frameKeys}</span>}
      </button>
      {openCanvas && (
        // The settings popup takes the focus itself.
        <button type="button" role="menuitem" className="lq-menu-item" onClick={act(openCanvas, false)}>
          <span className="lq-menu-label">{t('preview.projectCanvas')}</span>
          <span className="lq-menu-shortcut">{canvasLabel}</span>
        </button>
      )}
      {foldedZoom && (
        <>
          <div className="lq-menu-separator" role="separator" />
          <button type="button" role="menuitem" className="lq-menu-item" disabled={!canZoomIn(foldedZoom.view)} onClick={act(() => foldedZoom.zoomIn())}>
            {t('preview.zoomIn')}
          </button>
          <button type="button" role="menuitem" className="lq-menu-item" disabled={!canZoomOut(foldedZoom.view)} onClick={act(() => foldedZoom.zoomOut())}>
            {t('preview.zoomOut')}
          </button>
          <button type="button" role="menuitem" className="lq-menu-item" disabled={foldedZoom.view === null} onClick={act(foldedZoom.resetZoom)}>
            {t('preview.zoomFit')}
          </button>
        </>
      )}
    </div>
  );
}
