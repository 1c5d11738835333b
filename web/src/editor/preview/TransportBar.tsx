// The preview's transport bar: seek bar, time display, play/pause, frame export, the canvas zoom
// and fullscreen.

import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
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
  /** The canvas zoom, or null while the preview has nothing to zoom. */
  zoom: CanvasZoom | null;
}

export function TransportBar(props: TransportBarProps) {
  const { t } = useTranslation('editor');
  const { time, duration } = props;
  const shown = { time: formatClock(time), duration: formatClock(duration) };
  return (
    <div className="lq-transport" role="group" aria-label={t('preview.controls')}>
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
      {props.zoom && <ZoomButton zoom={props.zoom} />}
      <button type="button" className="lq-icon-button" onClick={props.onFullscreen}>
        {t('preview.fullscreen')}
      </button>
    </div>
  );
}
