// The timeline's toolbar: the magnet and close gaps, undo and redo, split at the playhead, delete
// the selection, recording audio and adding a text at the playhead, and the jumps to the previous
// and next clip on the left; the
// caption lane's switch, zoom out, zoom in and fit on the right, titled with their first shortcut.
// Buttons drop focus after a pointer click.

import { useTranslation } from 'react-i18next';
import { bindingText } from '../../shell/shortcuts/binding';
import { shortcutKeys, useShortcutMap } from '../../shell/shortcuts/shortcutMap';
import { MagnetButton } from './MagnetButton';

export interface ToolbarProps {
  disabled: boolean;
  magnetOn: boolean;
  onMagnetPress(): void;
  onUndo(): void;
  canUndo: boolean;
  onRedo(): void;
  canRedo: boolean;
  /** The px/s of a zoom step, or null when that step is not offered. */
  zoomInTo: number | null;
  zoomOutTo: number | null;
  onZoomRequest(pxPerSec: number | null): void;
  canCloseGaps: boolean;
  onCloseGaps(): void;
  canSplit: boolean;
  onSplit(): void;
  canDelete: boolean;
  onDelete(): void;
  canPrevious: boolean;
  onPrevious(): void;
  canNext: boolean;
  onNext(): void;
  /** Whether the lane is shown; undefined when there are no captions to show on it. */
  captionLaneShown?: boolean;
  onToggleCaptionLane(): void;
  /** The record-audio button: whether it can record now, and why not. */
  recordAudio: { enabled: boolean; title: string };
  onRecordAudio(): void;
  /** Like recording, adding a text follows only its own flag, so it works on an empty timeline. */
  canAddText: boolean;
  onAddText(): void;
}

const dropFocus = (event: React.MouseEvent<HTMLButtonElement>) => {
  if (event.detail > 0) event.currentTarget.blur();
};

function withShortcut(label: string, id: string): string {
  const first = shortcutKeys(id)[0];
  return first ? `${label} (${bindingText(first)})` : label;
}

export function TimelineToolbar(props: ToolbarProps) {
  const { t } = useTranslation('editor');
  useShortcutMap();
  const button = (label: string, title: string, enabled: boolean, action: () => void, name = label) => (
    <button
      type="button"
      className="lq-icon-button timelineToolButton"
      title={title}
      aria-label={name}
      disabled={!enabled}
      onClick={(event) => {
        dropFocus(event);
        action();
      }}
    >
      {label}
    </button>
  );
  const on = !props.disabled;
  return (
    <div className="timelineToolbar" role="toolbar" aria-label={t('timeline.toolbar')}>
      <div className="timelineToolGroup">
        <MagnetButton on={props.magnetOn} onPress={props.onMagnetPress} />
        {button(t('timeline.closeGaps'), t(props.canCloseGaps ? 'timeline.closeGapsTitle' : 'timeline.closeGapsDisabled'), on && props.canCloseGaps, props.onCloseGaps)}
        <span className="timelineToolSeparator" role="separator" aria-orientation="vertical" />
        {button(t('timeline.undo'), t('timeline.undo'), on && props.canUndo, props.onUndo)}
        {button(t('timeline.redo'), t('timeline.redo'), on && props.canRedo, props.onRedo)}
        <span className="timelineToolSeparator" role="separator" aria-orientation="vertical" />
        {button(t('timeline.split'), t(props.canSplit ? 'timeline.splitTitle' : 'timeline.splitDisabled'), on && props.canSplit, props.onSplit, t('timeline.splitName'))}
        {button(t('timeline.delete'), t(props.canDelete ? 'timeline.deleteTitle' : 'timeline.deleteDisabled'), on && props.canDelete, props.onDelete)}
        <button
          type="button"
          className="lq-icon-button timelineToolButton"
          data-action="record-audio"
          data-voiceover-toggle=""
          title={props.recordAudio.title}
          aria-label={t('timeline.recordAudio')}
          disabled={!props.recordAudio.enabled}
          onClick={(event) => {
            dropFocus(event);
            props.onRecordAudio();
          }}
        >
          {/* A record dot: a text label would widen the toolbar past a narrow window. */}
          <span className="timelineRecordDot" aria-hidden="true" />
        </button>
        {button(t('timeline.text'), t(props.canAddText ? 'timeline.addTextTitle' : 'timeline.addTextDisabled'), props.canAddText, props.onAddText)}
        {button(t('timeline.previousClip'), t('timeline.previousClip'), on && props.canPrevious, props.onPrevious)}
        {button(t('timeline.nextClip'), t('timeline.nextClip'), on && props.canNext, props.onNext)}
      </div>
      <div className="timelineToolGroup">
        {props.captionLaneShown !== undefined && (
          <button
            type="button"
            className="lq-icon-button timelineToolButton"
            title={t(props.captionLaneShown ? 'timeline.captionLane.hide' : 'timeline.captionLane.show')}
            aria-label={t('timeline.captionLane.name')}
            aria-pressed={props.captionLaneShown}
            onClick={(event) => {
              dropFocus(event);
              props.onToggleCaptionLane();
            }}
          >
            {t('timeline.captionLane.name')}
          </button>
        )}
        {button(t('timeline.zoomOut'), withShortcut(t('timeline.zoomOut'), 'zoom-out'), on && props.zoomOutTo !== null, () =>
          props.onZoomRequest(props.zoomOutTo),
        )}
        {button(t('timeline.zoomIn'), withShortcut(t('timeline.zoomIn'), 'zoom-in'), on && props.zoomInTo !== null, () =>
          props.onZoomRequest(props.zoomInTo),
        )}
        {button(t('timeline.fit'), withShortcut(t('timeline.fit'), 'zoom-fit'), on, () => props.onZoomRequest(null))}
      </div>
    </div>
  );
}
