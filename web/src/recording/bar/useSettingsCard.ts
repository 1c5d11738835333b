// The recorder bar's side of its settings card, which lives in the "recorder-settings" window: the
// window preloaded while the bar waits in setup, opened and closed through one queue of window
// commands, the card's state mirrored to it whenever it changes (or when the card asks), its
// levels sent apart at most every 100 ms, and the card's actions applied while it is open.

import { useCallback, useEffect, useRef, useState } from 'react';
import { emitTo } from '../../core';
import { onRecorderEvent } from '../../recorderWindows/recorderPageApi';
import type { RecorderLevels } from '../recorderCore';
import type { RecorderPrefs } from '../recorderPrefs';
import { preloadRecorderSettings, showRecorderBar, showRecorderSettings } from '../recorderWindowCommands';

export const SETTINGS_LABEL = 'recorder-settings';
export const SETTINGS_PRELOAD_DELAY_MS = 600;
export const SETTINGS_LEVELS_EVERY_MS = 100;

/** What the card shows, without the levels (sent apart) and without `open` and `section`. */
export type SettingsCardBody = Record<string, unknown> & { prefs: RecorderPrefs };

export interface SettingsCardAction {
  action: string;
  value?: unknown;
}

export interface SettingsCard {
  open: boolean;
  section: string;
  show(section?: string): void;
  close(): void;
}

let windowQueue: Promise<unknown> = Promise.resolve();
function queued(call: () => Promise<unknown>): Promise<void> {
  const next = windowQueue.catch(() => undefined).then(call);
  windowQueue = next;
  return next.then(() => undefined);
}

const warn = (what: string) => (error: unknown) => console.warn(`[recorder-settings] ${what}`, error);

export function useSettingsCard(options: {
  /** The bar waits in setup with its layout done: the card's window may be made ready. */
  preload: boolean;
  body: SettingsCardBody;
  levels: RecorderLevels | null;
  /** Actions other than ready, close and section; applied only while the card is open. */
  onAction(action: SettingsCardAction): void;
}): SettingsCard {
  const { preload, body, levels } = options;
  const [open, setOpen] = useState(false);
  const [section, setSection] = useState('general');
  const latest = useRef({ open, section, body, onAction: options.onAction });
  latest.current = { open, section, body, onAction: options.onAction };
  const lastSent = useRef<string | null>(null);

  const send = useCallback((force: boolean) => {
    const now = latest.current;
    const state = { ...now.body, open: now.open, section: now.section };
    const text = JSON.stringify(state);
    if (!force && text === lastSent.current) return;
    lastSent.current = text;
    emitTo(SETTINGS_LABEL, 'recorder-settings-state', { ...state, levels: null }).catch(warn('could not send the card its state'));
  }, []);

  useEffect(() => {
    if (!preload) return;
    const timer = setTimeout(() => void preloadRecorderSettings().catch(warn('could not prepare the card')), SETTINGS_PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, [preload]);

  const close = useCallback(() => {
    setOpen(false);
    void queued(showRecorderBar).catch(warn('could not close the card'));
  }, []);

  const show = useCallback((wanted?: string) => {
    if (wanted) setSection(wanted);
    setOpen(true);
    void queued(showRecorderSettings).catch((error: unknown) => {
      warn('could not open the card')(error);
      setOpen(false);
      void queued(showRecorderBar).catch(() => undefined);
    });
  }, []);

  useEffect(() => {
    const stops = [
      onRecorderEvent<SettingsCardAction | null>('recorder-settings-action', (payload) => {
        if (!payload || typeof payload.action !== 'string') return;
        if (payload.action === 'ready') {
          send(true);
          return;
        }
        if (!latest.current.open) return;
        if (payload.action === 'close') close();
        else if (payload.action === 'section' && typeof payload.value === 'string') setSection(payload.value);
        else latest.current.onAction(payload);
      }),
      onRecorderEvent('recorder-settings-closed', () => {
        setOpen(false);
        void queued(showRecorderBar).catch(warn('could not close the card'));
      }),
    ];
    return () => {
      for (const stop of stops) void stop.then((end) => end()).catch(() => undefined);
    };
  }, [send, close]);

  // Mirror every change of the card's state while it is open, and the close itself.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (open || wasOpen.current) send(false);
    wasOpen.current = open;
  });

  const levelTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const levelSentAt = useRef(0);
  const latestLevels = useRef(levels);
  latestLevels.current = levels;
  useEffect(() => {
    if (!open || levelTimer.current !== null) return;
    const sendLevels = () => {
      levelTimer.current = null;
      levelSentAt.current = Date.now();
      emitTo(SETTINGS_LABEL, 'recorder-settings-levels', latestLevels.current).catch(() => undefined);
    };
    const wait = SETTINGS_LEVELS_EVERY_MS - (Date.now() - levelSentAt.current);
    if (wait <= 0) sendLevels();
    else levelTimer.current = setTimeout(sendLevels, wait);
  }, [open, levels]);
  useEffect(() => () => {
    if (levelTimer.current !== null) clearTimeout(levelTimer.current);
  }, []);

  return { open, section, show, close };
}
