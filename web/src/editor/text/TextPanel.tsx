// The "Text" left view: adds a plain text, one of the title presets or a saved text style at the
// playhead as a new text clip above the pictures, and removes saved styles; a tile dragged onto the
// timeline adds its text where it is let go.

import { useEffect, useState, useSyncExternalStore, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { TEXT_PRESETS, type TextStyleWithSettings } from '../../project/model/textClips';
import { fontFamilyCss, resolvedWeight } from '../../project/model/textRanges';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { useSnackbar } from '../../ui/snackbar';
import type { PaneProps } from '../workspace/paneProps';
import { recordEditorUsage } from '../workspace/usage';
import { textDropTargetAt } from '../workspace/dropTargets';
import { startLabelDrag } from '../workspace/labelDrag';
import { useWorkspace } from '../workspace/useWorkspace';
import { loadCustomFont } from '../../media/customFonts';
import { onSavedTextStylesChanged, readSavedTextStyles, removeSavedTextStyle, type SavedTextStyle } from '../workspace/savedTextStyles';
import '../kit/textPanel.css';

/** A clicked button gives the focus back, so keys go on reaching the editor. */
const blurAfterClick = (event: MouseEvent<HTMLElement>) => {
  if (event.detail > 0) event.currentTarget.blur();
};

function useSavedStyles(): SavedTextStyle[] {
  const [list, setList] = useState(readSavedTextStyles);
  useEffect(() => onSavedTextStylesChanged(() => setList(readSavedTextStyles())), []);
  useEffect(() => {
    for (const { style } of list) {
      const fonts = [style.customFont, ...(Array.isArray(style.fontFamilyRanges) ? style.fontFamilyRanges.map((r: { customFont?: unknown }) => r.customFont) : [])];
      for (const font of fonts) if (font && typeof font === 'object') loadCustomFont(font as { id: string; label: string }).catch(() => undefined);
    }
  }, [list]);
  return list;
}

interface TileProps {
  label: string;
  style: TextStyleWithSettings;
  disabled: boolean;
  onAdd(): void;
  onRemove?: () => void;
}

function TextTile({ label, style, disabled, onAdd, onRemove }: TileProps) {
  const { t } = useTranslation('editor');
  const text = normalizeTextStyle(style);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    if (!disabled) onAdd();
  };
  const opacity = (style.clipSettings as { opacity?: number } | undefined)?.opacity;
  return (
    <div
      className="textPanel__tile"
      role="button"
      tabIndex={disabled ? -1 : 0}
      aria-disabled={disabled || undefined}
      aria-label={t('textPanel.addPresetLabel', { label })}
      title={t('textPanel.tileTooltip')}
      data-transport-space
      data-text-tile={label}
      onClick={(event) => {
        if (!disabled) onAdd();
        blurAfterClick(event);
      }}
      onPointerDown={(event) => !disabled && startLabelDrag(event, label, style, textDropTargetAt)}
      onKeyDown={onKeyDown}
    >
      <span
        className="textPanel__sample"
        style={
          text
            ? { fontFamily: fontFamilyCss(text), fontWeight: resolvedWeight(text), textAlign: text.align, ...(onRemove ? { color: text.color, opacity: (opacity ?? 100) / 100, lineHeight: text.lineHeight } : {}) }
            : undefined
        }
      >
        {text?.content ?? label}
      </span>
      <span className="textPanel__tileLabel">{label}</span>
      <span className="textPanel__tileTools">
        <button
          type="button"
          className="lq-icon-button"
          aria-label={t('textPanel.quickAdd', { label })}
          title={t('textPanel.quickAdd', { label })}
          disabled={disabled}
          onClick={(event) => {
            event.stopPropagation();
            onAdd();
            blurAfterClick(event);
          }}
        >
          +
        </button>
        {onRemove && (
          <button
            type="button"
            className="lq-icon-button"
            aria-label={t('textPanel.removeSaved', { label })}
            title={t('textPanel.removeSavedTooltip')}
            onClick={(event) => {
              event.stopPropagation();
              onRemove();
            }}
          >
            ×
          </button>
        )}
      </span>
    </div>
  );
}

export function TextPanel(_: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const snackbar = useSnackbar();
  const saved = useSavedStyles();
  const playheadAt = useSyncExternalStore(ws.playhead.subscribeDisplay, ws.playhead.get);
  const disabled = ws.busy || ws.addingMedia;
  const add = (item: string, style?: TextStyleWithSettings) => {
    ws.handleAddText(playheadAt, style);
    recordEditorUsage('text_add', { item, detail: 'click' });
  };
  const remove = (id: string) => {
    try {
      removeSavedTextStyle(id);
    } catch {
      snackbar.show(t('textPanel.removeFailed'), { tone: 'error' });
    }
  };
  return (
    <section className="editorPanel textPanel" aria-label={t('layout.panelLabel', { label: t('layout.views.text') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.text')}</h2>
      </header>
      <div className="textPanel__body">
        <button
          type="button"
          className="lq-primary-button textPanel__add"
          title={t('textPanel.tileTooltip')}
          disabled={disabled}
          onClick={(event) => {
            add('plain');
            blurAfterClick(event);
          }}
        >
          {t('textPanel.addText')}
        </button>
        <p className="lq-hint">{t('textPanel.intro')}</p>
        <h3 className="textPanel__heading">{t('textPanel.titles')}</h3>
        <div className="textPanel__grid" role="group" aria-label={t('textPanel.presetsList')}>
          {TEXT_PRESETS.map((preset) => (
            <TextTile key={preset.id} label={t(`textPanel.presets.${preset.id}`)} style={preset.style} disabled={disabled} onAdd={() => add(preset.usageId, preset.style)} />
          ))}
        </div>
        <h3 className="textPanel__heading">{t('textPanel.saved')}</h3>
        {saved.length === 0 ? (
          <p className="lq-hint">{t('textPanel.savedEmpty')}</p>
        ) : (
          <div className="textPanel__grid" role="group" aria-label={t('textPanel.savedList')}>
            {saved.map((entry) => (
              <TextTile key={entry.id} label={entry.name} style={entry.style} disabled={disabled} onAdd={() => add('saved', entry.style)} onRemove={() => remove(entry.id)} />
            ))}
          </div>
        )}
        <p className="lq-hint textPanel__footer">{t('textPanel.footer')}</p>
      </div>
    </section>
  );
}
