// The timeline's toolbar: the magnet and close gaps, undo and redo, split at the playhead, delete
// the selection, recording audio and adding a text at the playhead, and the jumps to the previous
// and next clip on the left; the
// caption lane's switch, zoom out, zoom in and fit on the right, titled with their first shortcut.
// Buttons show icons; Split, Delete, Voiceover and Text add their words on a wide card. Buttons drop
// focus after a pointer click.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { bindingText } from '../../shell/shortcuts/binding';
import { shortcutKeys, useShortcutMap } from '../../shell/shortcuts/shortcutMap';
import { MagnetButton } from './MagnetButton';
import { useRememberedTranslation } from '../../i18n/rememberedTexts';
import type { ToolbarTitles } from './toolbarTitles';
import { SkipBackIcon, SkipForwardIcon, TrashIcon } from '../../ui/icons';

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
  /** The pointer or the focus on Delete: the cards it would delete show the threat meanwhile. */
  onDeleteHoverChange(hovered: boolean): void;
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
  /** The host's own titles of Split, Delete, close gaps and Text, which replace the defaults. */
  titles?: ToolbarTitles;
}

const dropFocus = (event: React.MouseEvent<HTMLButtonElement>) => {
  if (event.detail > 0) event.currentTarget.blur();
};

/** An icon, and a text label that only a wide timeline card shows. */
function ToolContent({ icon, label }: { icon: ReactNode; label?: string | undefined }) {
  return (
    <>
      <span className="timelineToolIcon" aria-hidden="true">
        {icon}
      </span>
      {label && <span className="timelineToolLabel">{label}</span>}
    </>
  );
}

function withShortcut(label: string, id: string): string {
  const first = shortcutKeys(id)[0];
  return first ? `${label} (${bindingText(first)})` : label;
}

/** A card at least this wide shows the words of Split, Delete, Voiceover and Text. */
export const LABELLED_WIDTH_PX = 820;

/** Whether the toolbar (as wide as its card) has room for words, followed as the card resizes. */
function useWide(): [React.RefObject<HTMLDivElement | null>, boolean] {
  const bar = useRef<HTMLDivElement>(null);
  const [wide, setWide] = useState(false);
  useEffect(() => {
    const element = bar.current;
    if (!element) return;
    const measure = () => setWide(element.getBoundingClientRect().width >= LABELLED_WIDTH_PX);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [bar, wide];
}

export function TimelineToolbar(props: ToolbarProps) {
  const { t } = useRememberedTranslation('editor');
  const [bar, wide] = useWide();
  useShortcutMap();
  const button = (b: { name: string; title: string; enabled: boolean; action: () => void; icon: ReactNode; label?: string; hover?: (on: boolean) => void }) => (
    <button
      type="button"
      className="lq-icon-button timelineToolButton"
      title={b.title}
      aria-label={b.name}
      disabled={!b.enabled}
      {...(b.hover
        ? { onPointerEnter: () => b.hover!(true), onPointerLeave: () => b.hover!(false), onFocus: () => b.hover!(true), onBlur: () => b.hover!(false) }
        : {})}
      onClick={(event) => {
        dropFocus(event);
        b.action();
      }}
    >
      <ToolContent icon={b.icon} label={b.label} />
    </button>
  );
  const on = !props.disabled;
  // A disabled button gets no pointer leave, so its threat ends when it is disabled.
  const deleteEnabled = on && props.canDelete;
  const { onDeleteHoverChange } = props;
  useEffect(() => {
    if (!deleteEnabled) onDeleteHoverChange(false);
  }, [deleteEnabled, onDeleteHoverChange]);
  return (
    <div ref={bar} className="timelineToolbar" role="toolbar" aria-label={t('timeline.toolbar')} data-wide={wide || undefined}>
      <div className="timelineToolGroup">
        <MagnetButton on={props.magnetOn} onPress={props.onMagnetPress} />
        {button({
          name: t('timeline.closeGaps'),
          title: props.titles?.closeGaps ?? t(props.canCloseGaps ? 'timeline.closeGapsTitle' : 'timeline.closeGapsDisabled'),
          enabled: on && props.canCloseGaps,
          action: props.onCloseGaps,
          icon: '⇥⇤',
        })}
        <span className="timelineToolSeparator" role="separator" aria-orientation="vertical" />
        {/* Undo and redo step through the project's history, which goes on past an empty timeline:
            the step that emptied it is the one a user most wants back. */}
        {button({ name: t('timeline.undo'), title: t('timeline.undo'), enabled: props.canUndo, action: props.onUndo, icon: '↶' })}
        {button({ name: t('timeline.redo'), title: t('timeline.redo'), enabled: props.canRedo, action: props.onRedo, icon: '↷' })}
        <span className="timelineToolSeparator" role="separator" aria-orientation="vertical" />
        {button({
          name: t('timeline.splitName'),
          title: props.titles?.split ?? t(props.canSplit ? 'timeline.splitTitle' : 'timeline.splitDisabled'),
          enabled: on && props.canSplit,
          action: props.onSplit,
          icon: '✂',
          label: t('timeline.split'),
        })}
        {button({
          name: t('timeline.delete'),
          title: props.titles?.delete ?? t(props.canDelete ? 'timeline.deleteTitle' : 'timeline.deleteDisabled'),
          enabled: deleteEnabled,
          action: props.onDelete,
          icon: <TrashIcon />,
          label: t('timeline.delete'),
          hover: onDeleteHoverChange,
        })}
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
          <span className="timelineRecordDot" aria-hidden="true" />
          <span className="timelineToolLabel">{t('timeline.voiceover')}</span>
        </button>
        {button({
          name: t('timeline.text'),
          title: props.titles?.addText ?? t(props.canAddText ? 'timeline.addTextTitle' : 'timeline.addTextDisabled'),
          enabled: props.canAddText,
          action: props.onAddText,
          icon: 'T',
          label: t('timeline.text'),
        })}
        {button({ name: t('timeline.previousClip'), title: t('timeline.previousClip'), enabled: on && props.canPrevious, action: props.onPrevious, icon: <SkipBackIcon /> })}
        {button({ name: t('timeline.nextClip'), title: t('timeline.nextClip'), enabled: on && props.canNext, action: props.onNext, icon: <SkipForwardIcon /> })}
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
            <ToolContent icon="CC" />
          </button>
        )}
        {button({
          name: t('timeline.zoomOut'),
          title: withShortcut(t('timeline.zoomOut'), 'zoom-out'),
          enabled: on && props.zoomOutTo !== null,
          action: () => props.onZoomRequest(props.zoomOutTo),
          icon: '−',
        })}
        {button({
          name: t('timeline.zoomIn'),
          title: withShortcut(t('timeline.zoomIn'), 'zoom-in'),
          enabled: on && props.zoomInTo !== null,
          action: () => props.onZoomRequest(props.zoomInTo),
          icon: '+',
        })}
        {button({ name: t('timeline.fit'), title: withShortcut(t('timeline.fit'), 'zoom-fit'), enabled: on, action: () => props.onZoomRequest(null), icon: '⤢' })}
      </div>
    </div>
  );
}
