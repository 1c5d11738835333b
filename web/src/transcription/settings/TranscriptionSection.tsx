// The "Transcription" section of the settings dialog: the four methods as one radio group, and for
// the chosen one its credit line and its setup (the local engine, or the service key).

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternal } from '../../shell/openExternal';
import { METHODS, isOnline, useTranscriptionProvider, type MethodEntry } from '../methods';
import { ApiKeyPanel } from './ApiKeyPanel';
import { LanguagesDialog } from './LanguagesDialog';
import { LocalEnginePanel } from './LocalEnginePanel';
import { useLocalEngine } from './useLocalEngine';

const HEADING_BEFORE: Partial<Record<MethodEntry['id'], string>> = { local: 'transcription.onThisComputer', mai: 'transcription.paidServices' };

function CreditLine({ entry }: { entry: MethodEntry }) {
  const { t } = useTranslation('settings');
  const text = t(`transcription.${entry.id}Credit`);
  const model = entry.model;
  if (!model || !text.includes(model.name)) return <p className="lq-hint">{text}</p>;
  const [before, after] = [text.slice(0, text.indexOf(model.name)), text.slice(text.indexOf(model.name) + model.name.length)];
  return (
    <p className="lq-hint">
      {before}
      <a
        href={model.url}
        onClick={(event) => {
          event.preventDefault();
          openExternal(model.url).catch((error: unknown) => console.warn('[transcription] could not open the model page', error));
        }}
      >
        {model.name}
      </a>
      {after}
    </p>
  );
}

export function TranscriptionSection() {
  const { t } = useTranslation('settings');
  const [chosen, choose] = useTranscriptionProvider();
  const [languagesOf, setLanguagesOf] = useState<MethodEntry | null>(null);
  const engine = useLocalEngine(chosen === 'local');

  return (
    <>
      <h3>{t('transcription.title')}</h3>
      <div role="radiogroup" aria-label={t('transcription.title')} className="lq-methods">
        {METHODS.map((entry) => {
          const selected = entry.id === chosen;
          const heading = HEADING_BEFORE[entry.id];
          return (
            <div key={entry.id}>
              {heading && <h4 className="lq-methods__heading">{t(heading)}</h4>}
              <div className="lq-method" data-method={entry.id} data-selected={selected || undefined}>
                <label className="lq-method__row">
                  <input type="radio" name="lq-transcription-method" value={entry.id} checked={selected} onChange={() => choose(entry.id)} />
                  <span className="lq-method__name">{t(`transcription.names.${entry.id}`)}</span>
                  <span className="lq-tag" data-tone={isOnline(entry) ? undefined : 'ok'}>
                    {isOnline(entry) ? t('transcription.paid') : t('transcription.free')}
                  </span>
                </label>
                {entry.languages && (
                  <button type="button" className="lq-chip" data-languages={entry.id} onClick={() => setLanguagesOf(entry)}>
                    {t('transcription.languagesChip', { number: entry.languages.length })}
                  </button>
                )}
                <p className="lq-hint">{t(`transcription.${entry.id}Blurb`)}</p>
                {selected && (
                  <div className="lq-method__setup">
                    <CreditLine entry={entry} />
                    {isOnline(entry) ? <ApiKeyPanel entry={entry} /> : <LocalEnginePanel engine={engine} />}
                  </div>
                )}
              </div>
            </div>
          );
        })}
      </div>
      {languagesOf && <LanguagesDialog entry={languagesOf} onClose={() => setLanguagesOf(null)} />}
    </>
  );
}

export default TranscriptionSection;
