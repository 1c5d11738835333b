// The strip across the timeline card's top edge that sets the card's height by drag or keys; a
// double-click or Home gives the height back to the layout.

import { editorPanelSizesPrefs } from '../../prefs/preferences';
import { notifyStoredChange } from '../../prefs/storage';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { clampHeight, heightForKey, maxTimelineHeight, storedHeight, timelineRows } from './heightHandle';
import { useRememberedTranslation } from '../../i18n/rememberedTexts';

const grid = () => document.querySelector<HTMLElement>('.lq-editor-grid');

function limits(handle: HTMLElement) {
  const card = handle.closest<HTMLElement>('.lq-editor-timeline') ?? handle.parentElement!;
  const parent = grid() ?? card.parentElement!;
  const titlebar = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--titlebar-h')) || 40;
  return { card, max: maxTimelineHeight(parent.clientHeight, window.innerWidth, window.innerHeight, titlebar) };
}

function store(height: number | null): void {
  editorPanelSizesPrefs.save({ ...editorPanelSizesPrefs.load(), timelineHeightPx: height });
  // The layout and the side panels read the same record: they take the new height at once.
  notifyStoredChange(STORAGE_KEYS.editorPanelSizes);
  requestAnimationFrame(() => window.dispatchEvent(new Event('lumenquill:layout-resize-settled')));
}

export function TimelineResizeHandle() {
  const { t } = useRememberedTranslation('editor');
  return (
    <div
      className="timelineResizeHandle"
      role="separator"
      aria-orientation="horizontal"
      tabIndex={0}
      aria-label={t('timeline.resize.label')}
      title={t('timeline.resize.title')}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        const handle = event.currentTarget;
        handle.focus();
        handle.setPointerCapture(event.pointerId);
        const { card, max } = limits(handle);
        const startY = event.clientY;
        const startHeight = card.getBoundingClientRect().height;
        let height = startHeight;
        document.body.dataset.timelineResizing = '';
        const move = (e: PointerEvent) => {
          if (e.buttons === 0) return end();
          height = clampHeight(startHeight - (e.clientY - startY), max);
          const rows = grid();
          if (rows) rows.style.gridTemplateRows = timelineRows(height)!;
        };
        const end = () => {
          handle.removeEventListener('pointermove', move);
          handle.removeEventListener('pointerup', end);
          handle.removeEventListener('pointercancel', end);
          delete document.body.dataset.timelineResizing;
          const kept = storedHeight(height, max);
          // The rows the layout draws from the stored height, so its next render changes nothing.
          const rows = grid();
          if (rows) rows.style.gridTemplateRows = timelineRows(kept) ?? '';
          store(kept);
        };
        handle.addEventListener('pointermove', move);
        handle.addEventListener('pointerup', end);
        handle.addEventListener('pointercancel', end);
      }}
      onDoubleClick={(event) => {
        if (event.button === 0) store(null);
      }}
      onKeyDown={(event) => {
        if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
        const { card, max } = limits(event.currentTarget);
        const next = heightForKey(event.key, card.getBoundingClientRect().height, max);
        if (next === undefined) return;
        event.preventDefault();
        store(next);
      }}
    />
  );
}
