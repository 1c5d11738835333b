// The languages a transcription method understands, named in the interface language.

import { useTranslation } from 'react-i18next';
import { openExternal } from '../../shell/openExternal';
import { Modal } from '../../ui/modal';
import type { MethodEntry } from '../methods';

/** The codes' names in `language`, sorted by its collation; a code without a name stays a code. */
export function languageNames(codes: readonly string[], language: string): string[] {
  let names: Intl.DisplayNames | undefined;
  try {
    names = new Intl.DisplayNames([language], { type: 'language' });
  } catch {
    names = undefined;
  }
  const nameOf = (code: string) => {
    try {
      return names?.of(code) ?? code;
    } catch {
      return code;
    }
  };
  return codes.map(nameOf).sort(new Intl.Collator(language).compare);
}

export function LanguagesDialog({ entry, onClose }: { entry: MethodEntry; onClose(): void }) {
  const { t, i18n } = useTranslation('settings');
  const model = entry.model?.name ?? t(`transcription.names.${entry.id}`);
  const codes = entry.languages ?? [];
  const source = entry.languagesSource;
  return (
    <Modal onClose={onClose} ariaLabel={t('transcription.languagesTitle', { model })} className="lq-languages">
      <header className="lq-dialog-header">
        <h2>{t('transcription.languagesTitle', { model })}</h2>
        <button type="button" onClick={onClose} aria-label={t('common:close')}>
          ×
        </button>
      </header>
      <p>{t('transcription.languagesIntro', { model, number: codes.length })}</p>
      <ul className="lq-languages__list">
        {languageNames(codes, i18n.language).map((name) => (
          <li key={name}>{name}</li>
        ))}
      </ul>
      {source && (
        <a
          href={source}
          onClick={(event) => {
            event.preventDefault();
            openExternal(source).catch((error: unknown) => console.warn('[transcription] could not open the language source', error));
          }}
        >
          {t(`transcription.${entry.id}LanguagesSource`)}
        </a>
      )}
    </Modal>
  );
}
