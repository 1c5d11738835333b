// The recorder bar's side of the settings card in the "recorder-settings" window: it answers the
// card's "ready" with the whole state, applies the card's other actions while its card is open,
// sends the state again only when its JSON text (without the levels) changed, ends the framing
// previews when the card closes, and sends the levels apart, at most every 100 ms.

import { useEffect, useRef } from 'react';
import { emitTo, listen } from '../core';
import {
  RECORDER_SETTINGS_LABEL,
  SETTINGS_ACTION_EVENT,
  SETTINGS_LEVELS_EVENT,
  SETTINGS_STATE_EVENT,
  stateText,
  type RecorderSettingsAction,
  type RecorderSettingsState,
} from './settingsState';

export type AppliedSettingsAction = Exclude<RecorderSettingsAction, { action: 'ready' }>;

const LEVELS_EVERY_MS = 100;

const warn = (error: unknown) => console.warn('[recorder-settings] could not synchronize settings', error);

export function useRecorderSettingsHost(state: RecorderSettingsState, apply: (action: AppliedSettingsAction) => void): void {
  const latest = useRef({ state, apply });
  latest.current = { state, apply };
  const lastSent = useRef<string | null>(null);
  const wasOpen = useRef(false);

  const sendState = (next: RecorderSettingsState) => {
    lastSent.current = stateText(next);
    emitTo(RECORDER_SETTINGS_LABEL, SETTINGS_STATE_EVENT, next).catch(warn);
  };

  useEffect(() => {
    let live = true;
    let stop: (() => Promise<void>) | undefined;
    listen<RecorderSettingsAction>(SETTINGS_ACTION_EVENT, ({ payload }) => {
      if (payload?.action === 'ready') sendState(latest.current.state);
      else if (payload && latest.current.state.open) latest.current.apply(payload);
    }).then(
      (unlisten) => (live ? (stop = unlisten) : void unlisten()),
      warn,
    );
    return () => {
      live = false;
      void stop?.();
    };
  }, []);

  // After every render in which the card is open or has just closed.
  useEffect(() => {
    if (!state.open && !wasOpen.current) return;
    if (!state.open) {
      for (const action of ['crop', 'size', 'corners'] as const) apply({ action, value: null });
    }
    wasOpen.current = state.open;
    if (stateText(state) !== lastSent.current) sendState(state);
  });

  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const sentAt = useRef(0);
  const { mic, desktop } = state.levels;
  useEffect(() => {
    if (!state.open || timer.current) return;
    const send = () => {
      timer.current = null;
      sentAt.current = Date.now();
      emitTo(RECORDER_SETTINGS_LABEL, SETTINGS_LEVELS_EVENT, latest.current.state.levels).catch(warn);
    };
    timer.current = setTimeout(send, Math.max(0, sentAt.current + LEVELS_EVERY_MS - Date.now()));
  }, [mic, desktop, state.open]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
}
