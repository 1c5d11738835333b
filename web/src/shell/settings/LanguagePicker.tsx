// The interface language picker: a button with the current choice and a searchable popup list
// ("Auto detect" first, then the languages by their own names).

import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { getLanguagePreference, setLanguagePreference, subscribeLanguagePreference } from '../../i18n/localization';
import { LANGUAGES, type LanguagePreference } from '../../prefs/languages';
import { AGENT_STARTED_EVENT } from '../../ui/agentActivity';

interface Choice {
  code: LanguagePreference;
  name: string;
  englishName: string;
}

const fold = (text: string) => text.normalize('NFD').replace(/\p{Diacritic}/gu, '').toLowerCase();

function englishName(code: string): string {
  try {
    return new Intl.DisplayNames(['en'], { type: 'language' }).of(code) ?? code;
  } catch {
    return code;
  }
}

const LANGUAGE_CHOICES: Choice[] = [...LANGUAGES]
  .map((l) => ({ code: l.code, name: l.name, englishName: englishName(l.code) }))
  .sort((a, b) => a.name.localeCompare(b.name));

/** The choices whose own name, English name or code holds the query (accents and case ignored). */
export function matchLanguages(query: string, automatic: string): Choice[] {
  const all: Choice[] = [{ code: 'system', name: automatic, englishName: 'Auto detect' }, ...LANGUAGE_CHOICES];
  const wanted = fold(query.trim());
  if (!wanted) return all;
  return all.filter((c) => [c.name, c.englishName, c.code].some((text) => fold(text).includes(wanted)));
}

const GAP = 6;
const MARGIN = 8;
const MAX_HEIGHT = 320;

export function LanguagePicker() {
  const { t } = useTranslation('settings');
  const preference = useSyncExternalStore(subscribeLanguagePreference, getLanguagePreference);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const latestPick = useRef(0);
  const choices = matchLanguages(query, t('language.automatic'));
  const currentName = choices.find((c) => c.code === preference)?.name ??
    LANGUAGE_CHOICES.find((c) => c.code === preference)?.name ??
    t('language.automatic');

  const close = (focusButton: boolean) => {
    setOpen(false);
    setQuery('');
    if (focusButton) button.current?.focus();
  };

  useLayoutEffect(() => {
    const element = popup.current;
    const anchor = button.current?.getBoundingClientRect();
    if (!open || !element || !anchor) return;
    const list = element.scrollHeight;
    const below = window.innerHeight - anchor.bottom - GAP - MARGIN;
    const above = anchor.top - GAP - MARGIN;
    const up = below < above && list > below;
    const height = Math.min(list, up ? above : below, MAX_HEIGHT);
    element.style.left = `${anchor.left}px`;
    element.style.width = `${anchor.width}px`;
    element.style.maxHeight = `${height}px`;
    element.style.top = `${up ? anchor.top - GAP - height : anchor.bottom + GAP}px`;
  }, [open, choices.length]);

  useEffect(() => {
    if (!open) return;
    const outside = (target: EventTarget | null) =>
      !(target instanceof Node && (popup.current?.contains(target) || button.current?.contains(target)));
    const onPointer = (event: Event) => outside(event.target) && close(false);
    const onScroll = (event: Event) => outside(event.target) && close(false);
    const onClose = () => close(false);
    document.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onClose);
    window.addEventListener(AGENT_STARTED_EVENT, onClose);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onClose);
      window.removeEventListener(AGENT_STARTED_EVENT, onClose);
    };
  }, [open]);

  const pick = (choice: Choice | undefined) => {
    if (!choice) return;
    const mine = ++latestPick.current;
    setError(null);
    setLanguagePreference(choice.code).then(
      () => {
        if (mine === latestPick.current) close(true);
      },
      (failure: unknown) => {
        console.warn('[localization] could not save the language', failure);
        if (mine === latestPick.current) setError(t('language.saveError'));
      },
    );
  };

  const onListKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive((index) => (choices.length === 0 ? 0 : (index + step + choices.length) % choices.length));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      pick(choices[active] ?? choices[0]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === 'Tab') {
      close(false);
    }
  };

  return (
    <div className="lq-setting">
      <span className="lq-setting-label" id="lq-language-label">
        {t('languageLabel')}
      </span>
      <button
        ref={button}
        type="button"
        className="lq-select-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-labelledby="lq-language-label lq-language-value"
        onClick={() => (open ? close(false) : setOpen(true))}
        onKeyDown={(event) => {
          if (!open && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span id="lq-language-value">{currentName}</span>
      </button>
      {open && (
        <div
          ref={popup}
          className="lq-language-popup"
          data-select-open="true"
          onKeyDown={onListKey}
          onBlur={(event) => {
            if (!popup.current?.contains(event.relatedTarget as Node | null)) close(false);
          }}
        >
          <input
            type="search"
            autoFocus
            placeholder={t('language.search')}
            aria-label={t('language.search')}
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
          />
          <ul role="listbox" aria-label={t('languageLabel')}>
            {choices.map((choice, index) => (
              <li
                key={choice.code}
                role="option"
                aria-selected={choice.code === preference}
                data-active={index === active || undefined}
                onPointerDown={(event) => event.preventDefault()}
                onClick={() => pick(choice)}
              >
                {choice.name}
              </li>
            ))}
          </ul>
        </div>
      )}
      <p className="lq-hint">{t('language.hint')}</p>
      {error && (
        <p className="lq-danger-text" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
