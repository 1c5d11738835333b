// The transcript menu's file items: the JSON download, the copy of the text, and the "Export
// transcript" submenu with the plain text and the two subtitle formats.

import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { focusMenuItem, submenuLeft } from '../../ui/menu';
import { useTranscriptFiles } from '../workspace/useTranscriptFiles';

const SUBMENU_WIDTH = 220;

export function TranscriptFileItems({ hasWords, run }: { hasWords: boolean; run(action: () => void): () => void }) {
  const { t } = useTranslation('editor');
  const files = useTranscriptFiles();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const item = useRef<HTMLButtonElement>(null);
  const submenu = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const rect = item.current?.getBoundingClientRect();
    if (!open || !rect) return;
    const width = submenu.current?.offsetWidth || SUBMENU_WIDTH;
    setPlace({ left: submenuLeft(rect, width, window.innerWidth), top: rect.top });
  }, [open]);

  const openSubmenu = (focusFirst: boolean) => {
    setOpen(true);
    if (focusFirst) requestAnimationFrame(() => focusMenuItem(submenu.current, 'Home'));
  };
  const onItemKey = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    event.stopPropagation();
    openSubmenu(true);
  };
  const onSubmenuKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'ArrowLeft' || event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
      item.current?.focus();
    } else if (focusMenuItem(submenu.current, event.key) >= 0) event.preventDefault();
  };

  return (
    <>
      <button type="button" role="menuitem" title={t('transcriptMenu.downloadJsonTitle')} onClick={run(files.downloadJson)}>
        {t('transcriptMenu.downloadJson')}
      </button>
      {hasWords && (
        <button type="button" role="menuitem" title={t('transcriptMenu.copyTitle')} onClick={run(files.copyPlainText)}>
          {t('transcriptMenu.copy')}
        </button>
      )}
      {hasWords && (
        <div className="transcriptMenu__sub" onMouseEnter={() => openSubmenu(false)} onMouseLeave={() => setOpen(false)}>
          <button
            ref={item}
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open}
            title={t('transcriptMenu.exportTitle')}
            onClick={() => openSubmenu(true)}
            onKeyDown={onItemKey}
          >
            {t('transcriptMenu.export')} ▸
          </button>
          {open && (
            <div
              ref={submenu}
              className="menu transcriptMenu transcriptMenu--submenu"
              role="menu"
              aria-label={t('transcriptMenu.export')}
              // Fixed even while it is measured unplaced: laid out by the menu's own rule, below
              // the menu, it moved the whole menu for a frame, away from the pointer that opened it.
              style={{ position: 'fixed', ...(place ?? { left: 0, top: 0, visibility: 'hidden' }) }}
              onKeyDown={onSubmenuKey}
            >
              <button type="button" role="menuitem" title={t('transcriptMenu.plainTextTitle')} onClick={run(files.downloadPlainText)}>
                {t('transcriptMenu.plainText')}
              </button>
              <hr role="separator" />
              {(['srt', 'vtt'] as const).map((format) => (
                <button
                  key={format}
                  type="button"
                  role="menuitem"
                  data-format={format}
                  title={t('transcriptMenu.subtitlesTitle', { format: format.toUpperCase() })}
                  onClick={run(() => files.exportSubtitles(format))}
                >
                  {t(`transcriptMenu.${format}`)}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </>
  );
}
