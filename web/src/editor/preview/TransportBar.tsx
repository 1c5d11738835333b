// The preview's transport bar: seek bar, time display, play/pause, frame export, the canvas zoom,
// fullscreen and the "More" menu. A narrow bar folds the zoom button away; its steps then sit in
// the "More" menu.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
import { MoreButton } from './MoreButton';
import { ZoomButton } from './ZoomButton';
import type { CanvasZoom } from './useCanvasZoom';

export interface TransportBarProps {
  time: number;
  duration: number;
  playing: boolean;
  onSeek(t: number): void;
  onTogglePlay(): void;
  onFullscreen(): void;
  onExportFrame(askFolder: boolean): void;
  exportFrameTitle: string;
  canExportFrame: boolean;
  /** The project canvas's shape and frame rate. */
  canvasLabel: string;
  /** The canvas zoom, or null while the preview has nothing to zoom. */
  zoom: CanvasZoom | null;
}

/** Below this width the bar cannot show every control beside a usable seek bar. */
const FOLD_WIDTH_PX = 360;

/** Whether the bar is too narrow for the zoom button, followed as the bar is resized. */
function useFolded(bar: React.RefObject<HTMLDivElement | null>): boolean {
  const [folded, setFolded] = useState(false);
  useEffect(() => {
    const element = bar.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => {
      const width = element.getBoundingClientRect().width;
      setFolded(width > 0 && width <= FOLD_WIDTH_PX);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [bar]);
  return folded;
}

export function TransportBar(props: TransportBarProps) {
  const { t } = useTranslation('editor');
  const { time, duration } = props;
  const shown = { time: formatClock(time), duration: formatClock(duration) };
  const bar = useRef<HTMLDivElement>(null);
  const folded = useFolded(bar);
  return (
    <div className="lq-transport" ref={bar} role="group" aria-label={t('preview.controls')}>
      <button type="button" className="lq-icon-button lq-transport-play" onClick={props.onTogglePlay}>
        {props.playing ? t('preview.pause') : t('preview.play')}
      </button>
      <input
        type="range"
        className="lq-transport-seek"
        min={0}
        max={duration}
        step={0.1}
        value={Math.min(time, duration)}
        disabled={duration <= 0}
        aria-label={t('preview.seek')}
        aria-valuetext={t('preview.seekValue', shown)}
        onChange={(event) => props.onSeek(Number(event.target.value))}
      />
      <span className="lq-transport-time">{t('preview.time', shown)}</span>
      <button
        type="button"
        className="lq-icon-button lq-transport-frame"
        disabled={!props.canExportFrame}
        title={props.exportFrameTitle}
        onClick={(event) => props.onExportFrame(event.shiftKey)}
      >
        {t('preview.exportFrame')}
      </button>
      {props.zoom && !folded && <ZoomButton zoom={props.zoom} />}
      <button type="button" className="lq-icon-button" onClick={props.onFullscreen}>
        {t('preview.fullscreen')}
      </button>
      <MoreButton onExportFrame={props.onExportFrame} exportFrameTitle={props.exportFrameTitle} canExportFrame={props.canExportFrame} canvasLabel={props.canvasLabel} zoom={props.zoom} zoomFolded={folded} />
    </div>
  );
}
