// Where the online transcription services are reached: each base address (and the pages shown to
// the user about them) is a setting, kept in browser storage as a JSON object of the fields below;
// a missing or unusable field falls back to the service's public address.

import { STORAGE_KEYS } from '../prefs/storageKeys';
import { readStored, writeStored } from '../prefs/storage';

export interface ServiceAddresses {
  geminiBase: string;
  /** Upload addresses must lie on this domain or below it. */
  geminiDomain: string;
  scribeBase: string;
  openRouterBase: string;
  openRouterCredits: string;
  openRouterSite: string;
}

export const DEFAULT_SERVICE_ADDRESSES: ServiceAddresses = {
  geminiBase: 'https://generativelanguage.googleapis.com',
  geminiDomain: 'googleapis.com',
  scribeBase: 'https://api.elevenlabs.io',
  openRouterBase: 'https://openrouter.ai',
  openRouterCredits: 'https://openrouter.ai/settings/credits',
  openRouterSite: 'https://openrouter.ai',
};

export function serviceAddresses(): ServiceAddresses {
  let stored: unknown;
  try {
    stored = JSON.parse(readStored(STORAGE_KEYS.transcriptionServices) ?? 'null');
  } catch {
    stored = null;
  }
  const given = (typeof stored === 'object' && stored !== null ? stored : {}) as Record<string, unknown>;
  const result = { ...DEFAULT_SERVICE_ADDRESSES };
  for (const key of Object.keys(result) as Array<keyof ServiceAddresses>) {
    const value = given[key];
    if (typeof value === 'string' && value.trim()) result[key] = value.trim().replace(/\/+$/, '');
  }
  return result;
}

export function setServiceAddresses(addresses: Partial<ServiceAddresses>): void {
  writeStored(STORAGE_KEYS.transcriptionServices, JSON.stringify(addresses));
}
