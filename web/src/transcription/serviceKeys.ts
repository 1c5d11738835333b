// The user's keys for the online transcription services. Inside the desktop application they live
// only in the system's credential store (reached through the core); keys that earlier versions
// left in "settings.json" or in browser storage are moved there on first read. In a plain browser
// there is no credential store, so keys last only as long as the page. A key's value never goes
// into a log line or an error text here: only provider ids and the names of places do.

import { invoke, isDesktop } from '../core';
import { Store } from '../core/store';
import { readStored, removeStored } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';

export type KeyProvider = 'gemini' | 'scribe' | 'mai';
export const KEY_PROVIDERS: readonly KeyProvider[] = ['gemini', 'scribe', 'mai'];

/** Where earlier versions kept each key. */
const LEGACY: Record<KeyProvider, { setting: string; storage: string }> = {
  gemini: { setting: 'googleAiStudio.apiKey', storage: STORAGE_KEYS.geminiKey },
  scribe: { setting: 'elevenLabs.apiKey', storage: STORAGE_KEYS.scribeKey },
  mai: { setting: 'openRouter.apiKey', storage: STORAGE_KEYS.openRouterKey },
};
const SETTINGS_FILE = 'settings.json';

const inMemory = new Map<KeyProvider, string>();
const listeners = new Set<(provider: KeyProvider) => void>();

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

function tell(provider: KeyProvider): void {
  for (const listener of listeners) {
    try {
      listener(provider);
    } catch (error) {
      console.warn('[apikey] key listener failed for', provider, error);
    }
  }
}

/** Calls `listener` with the provider whose key was saved; the result stops it. */
export function subscribeServiceKeys(listener: (provider: KeyProvider) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tells every listener that all three keys may have changed. */
export function notifyAllServiceKeys(): void {
  for (const provider of KEY_PROVIDERS) tell(provider);
}

async function removeLegacyCopies(provider: KeyProvider): Promise<void> {
  const { setting, storage } = LEGACY[provider];
  try {
    const settings = await Store.load(SETTINGS_FILE);
    if (await settings.delete(setting)) await settings.save();
  } catch (error) {
    console.warn(`[apikey] could not remove the old ${provider} key from ${SETTINGS_FILE}`, error);
  }
  removeStored(storage);
}

async function legacyKey(provider: KeyProvider): Promise<string> {
  try {
    const settings = await Store.load(SETTINGS_FILE);
    const value = trimmed(await settings.get(LEGACY[provider].setting));
    if (value) return value;
  } catch {
    console.warn(`[apikey] could not read ${SETTINGS_FILE} for an old ${provider} key`);
  }
  return trimmed(readStored(LEGACY[provider].storage));
}

/** The provider's key, trimmed; undefined when there is none or the store cannot be read. */
export async function readServiceKey(provider: KeyProvider): Promise<string | undefined> {
  if (!isDesktop()) return inMemory.get(provider);
  try {
    const stored = trimmed(await invoke<string | null>('read_service_key', { provider }));
    if (stored) return stored;
  } catch {
    console.warn(`[apikey] could not read the ${provider} key from the credential store`);
    return undefined;
  }
  const old = await legacyKey(provider);
  if (!old) return undefined;
  try {
    await invoke('save_service_key', { provider, key: old });
    await removeLegacyCopies(provider);
  } catch {
    // Tried again at the next read; the key still serves this run.
    console.warn(`[apikey] could not move the old ${provider} key into the credential store`);
  }
  return old;
}

/** Saves the trimmed text as the provider's key; blank text removes the key and its old copies. */
export async function saveServiceKey(provider: KeyProvider, text: string): Promise<void> {
  const key = text.trim();
  try {
    if (!isDesktop()) {
      if (key) inMemory.set(provider, key);
      else inMemory.delete(provider);
      return;
    }
    if (key) {
      await invoke('save_service_key', { provider, key });
    } else {
      await invoke('delete_service_key', { provider });
      await removeLegacyCopies(provider);
    }
  } finally {
    tell(provider);
  }
}

/** Removes all three keys from every place they may be (the settings reset). */
export async function removeAllServiceKeys(): Promise<void> {
  for (const provider of KEY_PROVIDERS) {
    if (!isDesktop()) {
      inMemory.delete(provider);
      continue;
    }
    await invoke('delete_service_key', { provider });
    await removeLegacyCopies(provider);
  }
}

export const getApiKey = () => readServiceKey('gemini');
export const setApiKey = (text: string) => saveServiceKey('gemini', text);
export const getScribeKey = () => readServiceKey('scribe');
export const setScribeKey = (text: string) => saveServiceKey('scribe', text);
export const getOpenRouterKey = () => readServiceKey('mai');
export const setOpenRouterKey = (text: string) => saveServiceKey('mai', text);
