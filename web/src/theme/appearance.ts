// The theme: the stored preference ("dark", "light" or "system"), resolved by the system's colour
// scheme and written to the page root as data-theme. Every themed page follows the preference
// live: the system's scheme, and other windows' writes through the storage event.

import { appearancePrefs, type AppearancePreference } from '../prefs/preferences';
import { onStoredChange, writeStored } from '../prefs/storage';

export type ResolvedTheme = 'dark' | 'light';
type Listener = (preference: AppearancePreference, resolved: ResolvedTheme) => void;

const DARK_QUERY = '(prefers-color-scheme: dark)';

let preference: AppearancePreference = 'dark';
let resolved: ResolvedTheme = 'dark';
const listeners = new Set<Listener>();

const systemIsDark = () => globalThis.matchMedia?.(DARK_QUERY).matches ?? false;

function resolve(pref: AppearancePreference): ResolvedTheme {
  if (pref === 'system') return systemIsDark() ? 'dark' : 'light';
  return pref;
}

function apply(next: AppearancePreference): void {
  const nextResolved = resolve(next);
  const changed = next !== preference || nextResolved !== resolved;
  preference = next;
  resolved = nextResolved;
  document.documentElement.setAttribute('data-theme', resolved);
  if (changed) for (const listener of listeners) listener(preference, resolved);
}

const storedPreference = () => appearancePrefs.load() as AppearancePreference;

/** Applies the stored theme and follows its changes; returns the stop function. */
export function initAppearance(): () => void {
  apply(storedPreference());
  const media = globalThis.matchMedia?.(DARK_QUERY);
  const onScheme = () => {
    if (preference === 'system') apply('system');
  };
  media?.addEventListener('change', onScheme);
  const stopStorage = onStoredChange(appearancePrefs.key, () => apply(storedPreference()));
  return () => {
    media?.removeEventListener('change', onScheme);
    stopStorage();
  };
}

/** Applies the theme and stores it; throws when it could not be stored (the theme still applies). */
export function setAppearance(next: AppearancePreference): void {
  apply(next);
  writeStored(appearancePrefs.key, next);
}

export const getAppearance = (): AppearancePreference => preference;
export const getResolvedTheme = (): ResolvedTheme => resolved;

/** Told when the preference or the resolved theme changes; returns the unsubscribe function. */
export function subscribeAppearance(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
