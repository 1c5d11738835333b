// The user's own correction of selected words: the words' texts as one line to edit, saved as a
// correction that keeps the audio timing of every word that still matches.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../ui/modal';

export interface Correction {
  range: { start: number; end: number };
  original: string[];
}

interface Props {
  correction: Correction;
  onSave(draft: string): string | null;
  /** Absent when the words' text cannot be taken out. */
  onHide?(): string | null;
  onClose(): void;
}

export function CorrectionDialog({ correction, onSave, onHide, onClose }: Props) {
  const { t } = useTranslation('editor');
  const [draft, setDraft] = useState(() => correction.original.join(' '));
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const run = (action: () => string | null) => {
    const refused = action();
    if (refused) setError(refused);
    else onClose();
  };
  const rows = Math.min(6, Math.max(3, Math.ceil(draft.length / 60)));
  return (
    <Modal onClose={onClose} ariaLabel={t('documentEditor.correctDialogTitle')} className="docCorrection">
      <div
        onKeyDown={(event) => {
          if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            run(() => onSave(draft));
          }
          event.stopPropagation();
        }}
      >
        <header className="lq-dialog-header">
          <h2>{t('documentEditor.correctDialogTitle')}</h2>
        </header>
        <p>{t('documentEditor.correctExplain')}</p>
        <textarea
          ref={field}
          className="docCorrection__field"
          aria-label={t('documentEditor.correctField')}
          rows={rows}
          value={draft}
          onChange={(event) => {
            setDraft(event.target.value);
            setError(null);
          }}
        />
        {onHide && <p className="lq-hint">{t('documentEditor.correctHint')}</p>}
        {error && (
          <p className="lq-danger-text" role="alert">
            {error}
          </p>
        )}
        <div className="lq-dialog-actions">
          {onHide && (
            <button type="button" className="lq-link-button" title={t('documentEditor.hideTextTitle')} onClick={() => run(onHide)}>
              {t('documentEditor.hideText')}
            </button>
          )}
          <button type="button" onClick={onClose}>
            {t('documentEditor.cancel')}
          </button>
          <button type="button" className="lq-primary-button" data-correction-save onClick={() => run(() => onSave(draft))}>
            {t('documentEditor.saveCorrection')}
          </button>
        </div>
      </div>
    </Modal>
  );
}
