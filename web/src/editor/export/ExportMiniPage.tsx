// The small export-progress window's page: it only shows the state the main window sends it, with
// a button that brings the editor back and one that closes this window while the export goes on.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emit, invoke, listen } from '../../core';
import { startDragging } from '../../core/window';
import { EXPORT_MINI_READY, EXPORT_MINI_STATE, type MiniState } from './exportMiniFeed';
import './exportMini.css';

export default function ExportMiniPage() {
  const { t } = useTranslation('export');
  const [state, setState] = useState<MiniState | null>(null);
  useEffect(() => {
    let stop: (() => void) | undefined;
    let live = true;
    void listen<MiniState>(EXPORT_MINI_STATE, (event) => setState(event.payload)).then((unlisten) => {
      if (!live) return unlisten();
      stop = unlisten;
      void emit(EXPORT_MINI_READY).catch(() => undefined);
    });
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  const status = state?.status ?? 'rendering';
  const showBar = status === 'rendering' || status === 'done';
  return (
    <div
      className="lq-export-mini"
      data-status={status}
      onMouseDown={(event) => {
        // The body is the drag area; its buttons stay buttons.
        if (event.button === 0 && !(event.target as Element).closest('button')) startDragging().catch(() => undefined);
      }}
    >
      <div className="lq-export-mini-text">
        <div className="lq-export-mini-title">{state?.title ?? t('mini.exporting')}</div>
        <div className="lq-export-mini-detail">{state?.detail ?? t('mini.preparing')}</div>
      </div>
      <button type="button" className="lq-export-mini-open" onClick={() => void invoke('export_mini_restore_main').catch(() => undefined)}>
        {t('mini.open')}
      </button>
      <button
        type="button"
        className="lq-export-mini-close"
        title={t('mini.close')}
        aria-label={t('mini.close')}
        onClick={() => void invoke('export_mini_dismiss').catch(() => undefined)}
      >
        ×
      </button>
      {showBar && (
        <div className="lq-export-mini-bar" data-pulse={state?.percent == null || undefined}>
          <span style={{ width: `${state?.percent ?? 30}%` }} />
        </div>
      )}
    </div>
  );
}
