// An online method's key in the transcription settings: the stored key in a password field, save
// (an empty field removes the key), and a live check of a saved key with the vendor.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternal } from '../../shell/openExternal';
import type { MethodEntry, OnlineProviderId } from '../methods';
import { readServiceKey, saveServiceKey } from '../serviceKeys';
import type { KeyCheckResult } from '../transcriptionResponse';

type CheckStatus = 'idle' | 'checking' | 'ok' | 'bad' | 'network-error';

async function checkerFor(provider: OnlineProviderId): Promise<(key: string, signal: AbortSignal) => Promise<KeyCheckResult>> {
  if (provider === 'gemini') return (await import('../gemini')).verifyGeminiKeyDetailed;
  if (provider === 'scribe') return (await import('../scribe')).verifyScribeKeyDetailed;
  return (await import('../openrouter')).verifyOpenRouterKeyDetailed;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function ApiKeyPanel({ entry }: { entry: MethodEntry & { id: OnlineProviderId } }) {
  const { t } = useTranslation('settings');
  const provider = entry.id;
  const [field, setField] = useState('');
  const [stored, setStored] = useState('');
  const [status, setStatus] = useState<CheckStatus>('idle');
  const [saveError, setSaveError] = useState<string | null>(null);
  const [revealed, setRevealed] = useState(false);
  const typed = useRef(0);
  const check = useRef<AbortController | null>(null);

  useEffect(() => {
    const before = typed.current;
    let current = true;
    readServiceKey(provider).then(
      (key) => {
        if (!current || typed.current !== before) return;
        setField(key ?? '');
        setStored(key ?? '');
      },
      (error: unknown) => console.warn('[apikey] could not read the key', error),
    );
    return () => {
      current = false;
      check.current?.abort();
    };
  }, [provider]);

  const runCheck = async (key: string) => {
    check.current?.abort();
    if (key === '') {
      setStatus('bad');
      return;
    }
    const controller = new AbortController();
    check.current = controller;
    setStatus('checking');
    let verdict: CheckStatus;
    let checker: Awaited<ReturnType<typeof checkerFor>> | undefined;
    try {
      checker = await checkerFor(provider);
    } catch (error) {
      console.warn('[apikey] verifier module failed to load', error);
    }
    if (!checker) {
      verdict = 'network-error';
    } else {
      try {
        const result = await checker(key, controller.signal);
        verdict = result === 'ok' ? 'ok' : result === 'network-error' ? 'network-error' : 'bad';
      } catch {
        if (controller.signal.aborted) return;
        verdict = 'bad';
      }
    }
    if (check.current === controller && !controller.signal.aborted) setStatus(verdict);
  };

  const save = async () => {
    const key = field.trim();
    // An earlier failure's message would otherwise stand over this save's outcome.
    setSaveError(null);
    try {
      await saveServiceKey(provider, key);
    } catch (error) {
      console.warn('[apikey] save failed', error);
      setSaveError(t('keys.saveFailed', { error: messageOf(error) }));
      return;
    }
    setStored(key);
    setField(key);
    if (key !== '') await runCheck(key);
  };

  const trimmed = field.trim();
  const line =
    saveError ??
    (status === 'checking'
      ? t('keys.checking')
      : status === 'ok'
        ? t('keys.ok')
        : status === 'bad'
          ? t(`keys.${provider}Rejected`)
          : status === 'network-error'
            ? t('keys.networkError', { vendor: entry.vendor })
            : trimmed === ''
              ? stored !== ''
                ? t('keys.emptyRemoves')
                : t('keys.paste')
              : trimmed === stored
                ? t('keys.saved')
                : t('keys.notSaved'));
  const tone = saveError !== null || status === 'bad' || status === 'network-error' ? 'bad' : status === 'ok' || (status === 'idle' && trimmed !== '' && trimmed === stored) ? 'ok' : undefined;

  return (
    <div className="lq-key-panel" data-key-panel={provider}>
      <div className="lq-key-panel__header">
        <label htmlFor={`lq-key-${provider}`}>{t(`keys.${provider}Label`)}</label>
        {entry.keyPage && (
          <a
            href={entry.keyPage}
            onClick={(event) => {
              event.preventDefault();
              openExternal(entry.keyPage!).catch((error: unknown) => console.warn('[apikey] could not open the key page', error));
            }}
          >
            {t('keys.getKey')}
          </a>
        )}
      </div>
      <div className="lq-key-panel__row">
        <input
          id={`lq-key-${provider}`}
          type={revealed ? 'text' : 'password'}
          autoComplete="off"
          spellCheck={false}
          placeholder={entry.keyPlaceholder}
          value={field}
          onChange={(event) => {
            typed.current += 1;
            check.current?.abort();
            setStatus('idle');
            setSaveError(null);
            setField(event.target.value);
          }}
        />
        <button type="button" aria-pressed={revealed} onClick={() => setRevealed((r) => !r)}>
          {revealed ? t('keys.hide') : t('keys.show')}
        </button>
        <button type="button" className={trimmed !== stored ? 'lq-primary-button' : undefined} disabled={trimmed === stored} onClick={() => void save()}>
          {t('keys.save')}
        </button>
      </div>
      <p className="lq-hint" data-key-status data-tone={tone}>
        {line}
      </p>
      <p className="lq-hint">{t('keys.keptWhere', { vendor: entry.vendor })}</p>
    </div>
  );
}
