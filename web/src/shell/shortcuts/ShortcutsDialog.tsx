// The keyboard shortcuts dialog: pages of shortcuts by group, a search over actions, hints and
// keys, and rebinding by pressing the new keys, with conflicts confirmed before keys move.

import '../../styles/dialogs.css';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { Modal } from '../../ui/modal';
import { isSelectOpen } from '../../ui/interaction';
import type { DialogProps } from '../slots';
import { bindingOf, bindingText, isMacKeyboard, keyNameOf, parseBinding, sameBinding, shownKey, type Binding } from './binding';
import { ESSENTIAL_SHORTCUTS, SHORTCUT_BY_ID, SHORTCUT_ENTRIES, SHORTCUT_GROUPS, type ShortcutEntry, type ShortcutGroup } from './entries';
import {
  changedShortcutCount,
  defaultShortcutKeys,
  displayText,
  isShortcutChanged,
  keyEntryOf,
  resetAllShortcuts,
  setShortcut,
  shortcutConflicts,
  shortcutKeys,
  useShortcutMap,
} from './shortcutMap';
import { matchesShortcutQuery } from './shortcutSearch';

type Page = 'essentials' | ShortcutGroup;
// The dictionary suffix of each page's title and description.
const PAGE_KEYS: Record<Page, string> = {
  essentials: 'Essentials',
  editing: 'Editing',
  selection: 'Selection',
  transport: 'Playback',
  keyframes: 'Keyframes',
  view: 'View',
  project: 'Project',
};
const PAGES: Page[] = ['essentials', 'editing', 'selection', 'transport', 'keyframes', 'view', 'project'];

const rowsOf = (page: Page) =>
  page === 'essentials'
    ? ESSENTIAL_SHORTCUTS.map((id) => SHORTCUT_BY_ID.get(id)!)
    : SHORTCUT_ENTRIES.filter((entry) => entry.group === page);

const isRebindableRow = (entry: ShortcutEntry) => (entry.keys !== undefined && !entry.fixed) || entry.mirrors !== undefined;

interface Pending {
  id: string;
  bindings: Binding[];
  conflicts: string[];
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'OS', 'AltGraph']);

/** Why a pressed binding cannot be a shortcut, or null. */
export function reservedReason(binding: Binding, mac = isMacKeyboard()): { key: string; values?: Record<string, string> } | null {
  if (binding.key === 'Tab') return { key: 'reservedTab' };
  if (binding.key === 'Enter') return { key: 'reservedEnter' };
  if (binding.key === 'Escape') return { key: 'reservedEscape' };
  if (!mac && binding.alt && !binding.mod && binding.key === 'F4') return { key: 'reservedAltF4' };
  if (mac && binding.mod && ['q', 'h', 'm', 'w'].includes(binding.key)) {
    return { key: 'reservedMac', values: { key: binding.key.toUpperCase() } };
  }
  return null;
}

// Named keys whose caps are translated; arrows, letters and F keys read the same everywhere.
const TRANSLATED_KEYS = new Set(['Space', 'Escape', 'PageUp', 'PageDown', 'Home', 'End', 'Delete', 'Backspace', 'Insert', 'Enter', 'Tab']);

function KeyCaps({ binding, t }: { binding: Binding; t: TFunction }) {
  const parts = displayText(binding).split('+');
  parts[parts.length - 1] = TRANSLATED_KEYS.has(binding.key) ? t(`shortcutsModal.keys.${binding.key}`) : shownKey(binding.key);
  return (
    <span className="lq-keys">
      {parts.map((part, i) => (
        <kbd key={i}>{part}</kbd>
      ))}
    </span>
  );
}

function Keys({ bindings, t }: { bindings: readonly Binding[]; t: TFunction }) {
  if (bindings.length === 0) return <span className="lq-hint">{t('shortcutsModal.noShortcut')}</span>;
  const shown: ReactNode[] = [];
  bindings.forEach((binding, i) => {
    if (i > 0) shown.push(<span key={`or-${i}`}> {t('shortcutsModal.or')} </span>);
    shown.push(<KeyCaps key={i} binding={binding} t={t} />);
  });
  return <>{shown}</>;
}

function InfoTip({ label, text }: { label: string; text: string }) {
  const [open, setOpen] = useState(false);
  const [above, setAbove] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const show = () => {
    const rect = button.current?.getBoundingClientRect();
    setAbove(rect ? window.innerHeight - rect.bottom < 140 : false);
    setOpen(true);
  };
  return (
    <span className="lq-info">
      <button
        ref={button}
        type="button"
        className="lq-info-button"
        aria-label={label}
        onPointerEnter={show}
        onPointerLeave={() => setOpen(false)}
        onFocus={show}
        onBlur={() => setOpen(false)}
      >
        i
      </button>
      {open && (
        <span role="tooltip" className="lq-tooltip" data-above={above || undefined}>
          {text}
        </span>
      )}
    </span>
  );
}

export function ShortcutsModal({ onClose }: { onClose(): void }) {
  const { t } = useTranslation('editor');
  useShortcutMap();
  const [page, setPage] = useState<Page>('essentials');
  const [query, setQuery] = useState('');
  const [recording, setRecording] = useState<string | null>(null);
  const [held, setHeld] = useState<Binding | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [confirmReset, setConfirmReset] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const keyButtons = useRef(new Map<string, HTMLButtonElement>());

  const data = (id: string, field: 'action' | 'hint' | 'section') => t(`shortcutData.${id}.${field}`);
  const pageName = (p: Page) => t(`shortcutsModal.page${PAGE_KEYS[p]}`);
  const actionOf = (id: string) => data(id, 'action');

  const stopRecording = () => {
    setRecording(null);
    setHeld(null);
  };
  const setError = (id: string, text: string | null) =>
    setErrors(({ [id]: _, ...rest }) => (text ? { ...rest, [id]: text } : rest));

  // Applies at once without conflicts, or asks first.
  const apply = (id: string, bindings: Binding[]) => {
    const conflicts = shortcutConflicts(id, bindings);
    if (conflicts.length > 0) {
      setPending({ id, bindings, conflicts });
      return;
    }
    setShortcut(id, bindings);
    setError(id, null);
    requestAnimationFrame(() => keyButtons.current.get(id)?.focus());
  };

  // While recording, the next key press is the new binding; nothing else sees it.
  useEffect(() => {
    if (!recording) return;
    const entry = keyEntryOf(recording)!;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === 'Escape' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey) {
        stopRecording();
        return;
      }
      if (MODIFIER_KEYS.has(event.key)) {
        setHeld({ mod: event.ctrlKey || (isMacKeyboard() && event.metaKey), alt: event.altKey, shift: event.shiftKey, key: '' });
        return;
      }
      if (event.metaKey && !isMacKeyboard()) {
        setError(recording, t('shortcutsModal.windowsKey'));
        return;
      }
      if (!keyNameOf(event)) {
        setError(recording, t('shortcutsModal.noName'));
        return;
      }
      const binding = bindingOf(event)!;
      if (entry.anyShift) binding.shift = false;
      const reserved = reservedReason(binding);
      if (reserved) {
        setError(recording, t(`shortcutsModal.${reserved.key}`, reserved.values));
        return;
      }
      const fixed = SHORTCUT_ENTRIES.find(
        (other) => other.fixed && shortcutKeys(other.id).some((k) => sameBinding(k, binding)),
      );
      if (fixed) {
        setError(recording, t('shortcutsModal.keptFor', { combo: displayText(binding), action: actionOf(fixed.id) }));
        return;
      }
      const id = recording;
      stopRecording();
      apply(id, [binding]);
    };
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node && keyButtons.current.get(recording)?.contains(event.target))) stopRecording();
    };
    const onBlur = () => setHeld(null);
    window.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [recording]);

  const escapeClosesDialog = () => {
    if (isSelectOpen() || recording) return false;
    if (pending) {
      setPending(null);
      return false;
    }
    if (query !== '' && document.activeElement === search.current) {
      setQuery('');
      return false;
    }
    return true;
  };

  const choosePage = (next: Page) => {
    setPage(next);
    setQuery('');
    stopRecording();
    setPending(null);
  };

  const groupName = (group: ShortcutGroup) => pageName(group);
  const searching = query.trim() !== '';
  const results = searching
    ? SHORTCUT_ENTRIES.filter((entry) =>
        matchesShortcutQuery(
          { action: actionOf(entry.id), group: groupName(entry.group), hint: data(entry.id, 'hint'), bindings: shortcutKeys(entry.id) },
          query,
        ),
      )
    : [];

  const heading = (entry: ShortcutEntry) =>
    searching || page === 'essentials' ? groupName(entry.group) : data(entry.id, 'section');
  const rows = searching
    ? SHORTCUT_GROUPS.flatMap((group) => results.filter((entry) => entry.group === group))
    : rowsOf(page);
  const sections: { title: string; entries: ShortcutEntry[] }[] = [];
  for (const entry of rows) {
    const title = heading(entry);
    const last = sections.at(-1);
    if (last?.title === title) last.entries.push(entry);
    else sections.push({ title, entries: [entry] });
  }

  const changed = changedShortcutCount();
  const join = (items: string[]) => items.join(` ${t('shortcutsModal.and')} `);

  const row = (entry: ShortcutEntry) => {
    const keys = shortcutKeys(entry.id);
    const changedRow = entry.keys !== undefined && !entry.fixed && isShortcutChanged(entry.id);
    const hint = entry.fixed
      ? `${data(entry.id, 'hint')} ${t('shortcutsModal.fixedHint', { keys: keys.map((k) => displayText(k)).join(' / ') })}`
      : data(entry.id, 'hint');
    const defaults = defaultShortcutKeys(entry.id).map((k) => displayText(k)).join(` ${t('shortcutsModal.or')} `);
    const isRecording = recording === entry.id;
    return (
      <li key={entry.id} className="lq-shortcut-row" data-shortcut={entry.id}>
        <span className="lq-shortcut-action">{actionOf(entry.id)}</span>
        <InfoTip label={t('shortcutsModal.info', { action: actionOf(entry.id) })} text={hint} />
        {changedRow && <span className="lq-chip">{t('shortcutsModal.changed')}</span>}
        {changedRow && (
          <button type="button" className="lq-link" onClick={() => apply(entry.id, [...defaultShortcutKeys(entry.id)])}>
            {t('shortcutsModal.resetTo', { keys: defaults })}
          </button>
        )}
        <span className="lq-shortcut-keys">
          {entry.mouse ? (
            <span className="lq-gesture">{entry.mouse.join(` ${t('shortcutsModal.or')} `)}</span>
          ) : isRebindableRow(entry) ? (
            <button
              ref={(element) => {
                if (element) keyButtons.current.set(entry.id, element);
                else keyButtons.current.delete(entry.id);
              }}
              type="button"
              className="lq-key-button"
              data-recording={isRecording || undefined}
              aria-label={t('shortcutsModal.changeKeys', { action: actionOf(entry.id) })}
              onClick={() => {
                setPending(null);
                setError(entry.id, null);
                setRecording(isRecording ? null : entry.id);
                setHeld(null);
              }}
            >
              {isRecording ? (
                held && (held.mod || held.alt || held.shift) ? (
                  `${bindingText({ ...held, key: '' })}${t('shortcutsModal.keyWaiting')}`
                ) : (
                  t('shortcutsModal.pressKeys')
                )
              ) : (
                <Keys bindings={keys} t={t} />
              )}
            </button>
          ) : (
            <Keys bindings={keys} t={t} />
          )}
        </span>
        {errors[entry.id] && (
          <p className="lq-danger-text" role="alert">
            {errors[entry.id]}
          </p>
        )}
        {pending?.id === entry.id && (
          <div className="lq-shortcut-confirm" role="group">
            <p>
              {t('shortcutsModal.usedBy', {
                count: pending.bindings.length,
                combos: join(pending.bindings.map((b) => displayText(b))),
                actions: join(pending.conflicts.map((id) => `“${actionOf(id)}”`)),
              })}
            </p>
            <button
              type="button"
              onClick={() => {
                setShortcut(pending.id, pending.bindings);
                setPending(null);
                keyButtons.current.get(entry.id)?.focus();
              }}
            >
              {t('shortcutsModal.useHere')}
            </button>
            <button type="button" onClick={() => setPending(null)}>
              {t('shortcutsModal.cancel')}
            </button>
          </div>
        )}
      </li>
    );
  };

  const exampleKey = parseBinding('Ctrl+T')!;
  return (
    <Modal onClose={onClose} ariaLabel={t('shortcutsModal.title')} className="lq-settings lq-shortcuts" canDismissEscape={escapeClosesDialog}>
      <aside className="lq-settings-sidebar">
        <input
          ref={search}
          type="search"
          placeholder={t('shortcutsModal.searchPlaceholder')}
          aria-label={t('shortcutsModal.searchLabel')}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            stopRecording();
            setPending(null);
          }}
        />
        <nav aria-label={t('shortcutsModal.pages')}>
          {PAGES.map((p) => (
            <button key={p} type="button" aria-current={!searching && p === page ? 'page' : undefined} onClick={() => choosePage(p)}>
              {pageName(p)} <span className="lq-count">{rowsOf(p).length}</span>
            </button>
          ))}
        </nav>
        <p className="lq-hint">{t('shortcutsModal.tip')}</p>
        {!confirmReset ? (
          <button
            type="button"
            disabled={changed === 0}
            title={changed === 0 ? t('shortcutsModal.nothingToReset') : undefined}
            onClick={() => setConfirmReset(true)}
          >
            {t('shortcutsModal.resetAll')}
          </button>
        ) : (
          <div className="lq-shortcut-confirm" role="group">
            <p>{t('shortcutsModal.resetAllConfirm', { count: changed })}</p>
            <button
              type="button"
              onClick={() => {
                resetAllShortcuts();
                setConfirmReset(false);
              }}
            >
              {t('shortcutsModal.resetAllYes')}
            </button>
            <button type="button" onClick={() => setConfirmReset(false)}>
              {t('shortcutsModal.cancel')}
            </button>
          </div>
        )}
      </aside>
      <div className="lq-settings-main">
        <header className="lq-dialog-header">
          <div>
            <h2>{searching ? t('shortcutsModal.searchResults') : pageName(page)}</h2>
            <p>
              {searching
                ? results.length > 0
                  ? t('shortcutsModal.matches', { count: results.length, query: query.trim() })
                  : t('shortcutsModal.noMatches', { query: query.trim() })
                : t(`shortcutsModal.description${PAGE_KEYS[page]}`)}
            </p>
          </div>
          <button type="button" onClick={onClose} aria-label={t('common:close')}>
            ×
          </button>
        </header>
        {searching && results.length === 0 && (
          <p className="lq-hint">
            {t('shortcutsModal.searchExample', { action: actionOf('split'), key: displayText(exampleKey) })}
          </p>
        )}
        {sections.map((section) => (
          <section key={section.title} className="lq-shortcut-section">
            <h3>{section.title}</h3>
            <ul>{section.entries.map(row)}</ul>
          </section>
        ))}
      </div>
    </Modal>
  );
}

export default function ShortcutsDialog({ onClose }: DialogProps) {
  return <ShortcutsModal onClose={onClose} />;
}
