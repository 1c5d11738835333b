// Puts every application preference back to its default: the core's tray and usage-statistics
// switches, old service keys and the credential store, and every browser-storage key the reset
// list names. Each removed key is announced in this window too, so live readers (theme, language,
// shortcuts, editor panels, recorder settings) follow at once; other windows follow the real
// storage events. Projects, recordings and presets are kept.

import { invoke, isDesktop } from '../../core';
import { Store } from '../../core/store';
import { allWindowLabels } from '../../core/window';
import { notifyStoredChange, removeStored } from '../../prefs/storage';
import { RESET_KEYS } from '../../prefs/storageKeys';
import { serviceSlots } from '../slots';
import { setUsageStatsEnabled } from '../usage';

export class RecordingBusyError extends Error {
  readonly kind = 'RecordingBusy';
  constructor() {
    super('A recording or the recorder is open.');
  }
}

const OLD_SERVICE_KEYS = ['googleAiStudio.apiKey', 'elevenLabs.apiKey', 'openRouter.apiKey'];
const RECORDER_WINDOW = 'recorder';

async function resetCore(): Promise<void> {
  await invoke('set_minimize_to_tray', { enabled: false });
  await setUsageStatsEnabled(true);
  const settings = await Store.load('settings.json');
  for (const key of OLD_SERVICE_KEYS) await settings.delete(key);
  await settings.save();
  await serviceSlots.serviceKeys?.removeAll();
}

/** Throws `RecordingBusyError` (nothing changed) or the first failure (the rest was still reset). */
export async function resetAllSettings(): Promise<void> {
  if (serviceSlots.recordingBusy?.()) throw new RecordingBusyError();
  const desktop = isDesktop();
  if (desktop && (await allWindowLabels()).includes(RECORDER_WINDOW)) throw new RecordingBusyError();

  let failure: unknown = null;
  try {
    if (desktop) await resetCore();
  } catch (error) {
    failure = error;
  }
  try {
    for (const key of RESET_KEYS) {
      removeStored(key);
      notifyStoredChange(key);
    }
  } finally {
    serviceSlots.serviceKeys?.notifyChanged();
  }
  if (failure) throw failure;
}
