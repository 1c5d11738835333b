// Short notices at the bottom of the window: at most three, newest last; errors stay until closed,
// and hovering or focusing the stack holds every timer.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export type SnackbarTone = 'info' | 'success' | 'error';

export interface SnackbarAction {
  label: string;
  onClick: () => void;
  emphasis?: 'primary' | 'plain';
  dismissOnClick?: boolean;
}

export interface SnackbarEntry {
  id: number;
  message: string;
  tone: SnackbarTone;
  durationMs: number;
  action?: SnackbarAction;
  leaving: boolean;
}

export interface SnackbarOptions {
  tone?: SnackbarTone;
  durationMs?: number;
  action?: SnackbarAction;
  /** Shown only when it is an error. */
  quiet?: boolean;
}

export interface SnackbarApi {
  show(message: string, options?: SnackbarOptions): number;
  dismiss(id: number): void;
}

const DEFAULT_DURATION: Record<SnackbarTone, number> = { info: 4000, success: 6000, error: 0 };
const MAX_SHOWN = 3;
export const SNACKBAR_LEAVE_MS = 180;

const SnackbarContext = createContext<SnackbarApi | null>(null);

export function useSnackbar(): SnackbarApi {
  const api = useContext(SnackbarContext);
  if (!api) throw new Error('useSnackbar must be used inside <SnackbarProvider>');
  return api;
}

export function SnackbarProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation('app');
  const [entries, setEntries] = useState<SnackbarEntry[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());
  const held = useRef(false);
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  const clearTimer = (id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
  };

  const leaving = useRef(new Set<number>());
  const dismiss = useCallback((id: number) => {
    clearTimer(id);
    if (leaving.current.has(id)) return;
    leaving.current.add(id);
    setEntries((list) => list.map((e) => (e.id === id ? { ...e, leaving: true } : e)));
    setTimeout(() => {
      leaving.current.delete(id);
      setEntries((now) => now.filter((e) => e.id !== id));
    }, SNACKBAR_LEAVE_MS);
  }, []);

  const startTimer = useCallback(
    (entry: SnackbarEntry) => {
      clearTimer(entry.id);
      if (entry.durationMs <= 0 || entry.leaving || held.current) return;
      timers.current.set(
        entry.id,
        setTimeout(() => dismiss(entry.id), entry.durationMs),
      );
    },
    [dismiss],
  );

  const show = useCallback(
    (message: string, options: SnackbarOptions = {}) => {
      const tone = options.tone ?? 'info';
      const id = nextId.current++;
      if (options.quiet && tone !== 'error') return id;
      const entry: SnackbarEntry = {
        id,
        message,
        tone,
        durationMs: options.durationMs ?? DEFAULT_DURATION[tone],
        action: options.action,
        leaving: false,
      };
      setEntries((list) => {
        const next = [...list, entry];
        while (next.length > MAX_SHOWN) {
          const dropped = next.shift()!;
          clearTimer(dropped.id);
        }
        return next;
      });
      startTimer(entry);
      return id;
    },
    [startTimer],
  );

  const hold = () => {
    held.current = true;
    for (const id of [...timers.current.keys()]) clearTimer(id);
  };
  const resume = () => {
    held.current = false;
    for (const entry of entriesRef.current) startTimer(entry);
  };

  useEffect(() => () => timers.current.forEach((timer) => clearTimeout(timer)), []);

  const api = useMemo(() => ({ show, dismiss }), [show, dismiss]);
  return (
    <SnackbarContext.Provider value={api}>
      {children}
      <section
        className="lq-snackbars"
        aria-label={t('upgrade.notifications')}
        onMouseEnter={hold}
        onMouseLeave={resume}
        onFocus={hold}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) resume();
        }}
      >
        {entries.map((entry) => (
          <SnackbarItem key={entry.id} entry={entry} onDismiss={() => dismiss(entry.id)} dismissLabel={t('upgrade.dismissNotification')} />
        ))}
      </section>
    </SnackbarContext.Provider>
  );
}

function SnackbarItem({ entry, onDismiss, dismissLabel }: { entry: SnackbarEntry; onDismiss: () => void; dismissLabel: string }) {
  const [title, ...details] = entry.message.split('\n');
  const action = entry.action;
  return (
    <div
      className="lq-snackbar"
      data-tone={entry.tone}
      data-state={entry.leaving ? 'closed' : 'open'}
      role={entry.tone === 'error' ? 'alert' : 'status'}
      aria-live={entry.tone === 'error' ? 'assertive' : 'polite'}
    >
      <div className="lq-snackbar-message">
        {details.length > 0 ? (
          <>
            <strong>{title}</strong>
            <pre>{details.join('\n')}</pre>
          </>
        ) : (
          title
        )}
      </div>
      {action && (
        <button
          type="button"
          className="lq-snackbar-action"
          data-emphasis={action.emphasis ?? 'plain'}
          onClick={() => {
            action.onClick();
            if (action.dismissOnClick ?? true) onDismiss();
          }}
        >
          {action.label}
        </button>
      )}
      <button type="button" className="lq-snackbar-close" aria-label={dismissLabel} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
