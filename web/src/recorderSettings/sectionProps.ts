// What every section of the settings card is given: the state the recorder bar sent, the live
// levels, and the way back to the bar.

import type { RecorderPrefs } from '../recording/recorderPrefs';
import type { RecorderSettingsAction, RecorderSettingsState, SettingsLevels } from './settingsState';

export interface SectionProps {
  state: RecorderSettingsState;
  levels: SettingsLevels;
  send(action: RecorderSettingsAction): void;
  /** A shortcut row captures keys (Escape then belongs to it, not to the dialog). */
  onShortcutCapture?(active: boolean): void;
}

/** Asks the bar to merge a change into the settings. */
export const setPrefs = (send: SectionProps['send'], value: Partial<RecorderPrefs>) => send({ action: 'prefs', value });
