// The page of the "recorder-settings" window: it shows the card for the state the recorder bar
// sends, asks for that state once it listens, presents the window once the card has been drawn,
// and sends every action of the user back to the bar.

import { useCallback, useEffect, useRef, useState } from 'react';
import { emitTo, invoke, listen } from '../core';
import { RecorderSettingsCard } from './RecorderSettingsCard';
import {
  RECORDER_LABEL,
  SETTINGS_ACTION_EVENT,
  SETTINGS_LEVELS_EVENT,
  SETTINGS_STATE_EVENT,
  receivedState,
  type RecorderSettingsAction,
  type RecorderSettingsState,
  type SettingsLevels,
} from './settingsState';

const NO_LEVELS: SettingsLevels = { mic: null, desktop: null };

/** Resolves after two animation frames, at most 250 ms later, at once while the page is hidden. */
export function afterTwoFrames(): Promise<void> {
  if (document.visibilityState === 'hidden') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 250);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

export default function RecorderSettingsPage() {
  const [state, setState] = useState<RecorderSettingsState | null>(null);
  const [levels, setLevels] = useState<SettingsLevels>(NO_LEVELS);
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    document.documentElement.classList.add('rs-transparent');
    let live = true;
    const stops: (() => Promise<void>)[] = [];
    listen<RecorderSettingsState>(SETTINGS_STATE_EVENT, ({ payload }) => {
      setState(receivedState(payload));
      // A bar that sends its levels apart leaves them null here.
      if (payload.levels) setLevels(payload.levels);
    })
      .then((stop) => {
        if (!live) return void stop();
        stops.push(stop);
        return emitTo(RECORDER_LABEL, SETTINGS_ACTION_EVENT, { action: 'ready' });
      })
      .catch((error: unknown) => console.warn('[recorder-settings] could not connect to recorder', error));
    listen<SettingsLevels>(SETTINGS_LEVELS_EVENT, ({ payload }) => setLevels(payload))
      .then((stop) => (live ? stops.push(stop) : void stop()))
      .catch((error: unknown) => console.warn('[recorder-settings] could not listen for levels', error));
    return () => {
      live = false;
      for (const stop of stops) void stop();
    };
  }, []);

  const open = state?.open === true;
  useEffect(() => {
    if (!open) return;
    closeButton.current?.focus({ preventScroll: true });
    let live = true;
    void afterTwoFrames().then(() => {
      if (!live) return;
      invoke<null>('present_recorder_settings').catch((error: unknown) => console.warn('[recorder-settings] could not present settings', error));
    });
    return () => {
      live = false;
    };
  }, [open]);

  const send = useCallback((action: RecorderSettingsAction) => {
    emitTo(RECORDER_LABEL, SETTINGS_ACTION_EVENT, action).catch((error: unknown) => console.warn('[recorder-settings] could not send edit', error));
  }, []);

  if (!state || !state.open) return null;
  return <RecorderSettingsCard state={state} levels={levels} send={send} windowed closeRef={closeButton} />;
}
