// The transcription methods the user can choose from, the one stored choice that every window
// follows, and the short state of the chosen method that the editor shows beside its Transcribe
// button (ready, being installed, key missing, ...).

import { useSyncExternalStore } from 'react';
import { transcriptionProviderPrefs } from '../prefs/preferences';
import { onStoredChange } from '../prefs/storage';

export const PROVIDERS = ['local', 'mai', 'scribe', 'gemini'] as const;
export type ProviderId = (typeof PROVIDERS)[number];
export type OnlineProviderId = Exclude<ProviderId, 'local'>;

export interface MethodEntry {
  id: ProviderId;
  /** The method's English name, as status reports to assistants give it. */
  label: string;
  vendor: string;
  /** The model named in the credit line, with its page. */
  model?: { name: string; url: string };
  /** Language codes the method transcribes, and where that list comes from. */
  languages?: readonly string[];
  languagesSource?: string;
  /** The vendor's page for getting a key, and what such a key looks like. */
  keyPage?: string;
  keyPlaceholder?: string;
}

const MAI_LANGUAGES = [
  'ar', 'as', 'az', 'bg', 'bn', 'bs', 'ca', 'cs', 'da', 'de', 'el', 'en', 'es', 'et', 'fa', 'fi', 'fil', 'fr', 'gl', 'gu',
  'he', 'hi', 'hu', 'hy', 'id', 'is', 'it', 'ja', 'kk', 'kn', 'ko', 'lt', 'lv', 'mk', 'ml', 'mr', 'ms', 'nb', 'ne', 'nl',
  'or', 'pa-Guru', 'pl', 'pt', 'ro', 'ru', 'sk', 'sl', 'sv', 'sw', 'ta', 'te', 'th', 'tr', 'uk', 'ur', 'vi', 'yue', 'zh-Hans',
];

const MAI_MODEL_PAGE = 'https://openrouter.ai/microsoft/mai-transcribe-2';

/**
 * The catalogue, in the order the settings list it. The local engine here is the speech worker on
 * the system's US English recogniser: it hears one language, and its model pack is installed from
 * the system's model folder, so it has neither a language list nor a model page.
 */
export const METHODS: readonly MethodEntry[] = [
  { id: 'local', label: 'free transcription on this computer', vendor: 'this computer' },
  {
    id: 'mai',
    label: 'Microsoft MAI',
    vendor: 'OpenRouter',
    model: { name: 'MAI-Transcribe 2', url: MAI_MODEL_PAGE },
    languages: MAI_LANGUAGES,
    languagesSource: 'https://learn.microsoft.com/azure/ai-services/speech-service/language-support',
    keyPage: 'https://openrouter.ai/settings/keys',
    keyPlaceholder: 'sk-or-...',
  },
  { id: 'scribe', label: 'ElevenLabs Scribe', vendor: 'ElevenLabs', keyPage: 'https://elevenlabs.io/app/settings/api-keys', keyPlaceholder: 'sk_...' },
  { id: 'gemini', label: 'Google Gemini', vendor: 'Google', keyPage: 'https://aistudio.google.com/apikey', keyPlaceholder: 'AIza...' },
];

/** The entry of an id; an unknown id gives the local one. */
export const methodEntry = (id: string): MethodEntry => METHODS.find((m) => m.id === id) ?? METHODS[0]!;

export const isOnline = (entry: MethodEntry): entry is MethodEntry & { id: OnlineProviderId } => entry.id !== 'local';

// ---- the stored choice ----------------------------------------------------------------------

const listeners = new Set<(id: ProviderId) => void>();
let watchingOtherWindows: (() => void) | undefined;

export const readTranscriptionProvider = (): ProviderId => transcriptionProviderPrefs.load() as ProviderId;

function tell(id: ProviderId) {
  for (const listener of [...listeners]) {
    try {
      listener(id);
    } catch (error) {
      console.warn('[prefs] transcription provider listener failed', error);
    }
  }
}

export function saveTranscriptionProvider(id: ProviderId): void {
  transcriptionProviderPrefs.save(id);
  tell(readTranscriptionProvider());
}

/** Calls `listener` with the choice whenever this or another window changes it. */
export function subscribeTranscriptionProvider(listener: (id: ProviderId) => void): () => void {
  listeners.add(listener);
  watchingOtherWindows ??= onStoredChange(transcriptionProviderPrefs.key, () => tell(readTranscriptionProvider()));
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) {
      watchingOtherWindows?.();
      watchingOtherWindows = undefined;
    }
  };
}

export function useTranscriptionProvider(): [ProviderId, (id: ProviderId) => void] {
  const id = useSyncExternalStore(subscribeTranscriptionProvider, readTranscriptionProvider);
  return [id, saveTranscriptionProvider];
}

// ---- the state of the chosen method ---------------------------------------------------------

export type MethodState =
  | 'local-unchecked'
  | 'local-ready'
  | 'local-downloading'
  | 'local-failed'
  | 'local-unavailable'
  | 'local-missing'
  | 'checking'
  | 'missing'
  | 'saved';

export type ServiceKeys = Partial<Record<OnlineProviderId, string>>;

/** The local engine's state as far as this line needs it; none before the first reading. */
export function methodState(provider: ProviderId, keys: ServiceKeys, keysReady: boolean, localState: string | undefined): MethodState {
  if (provider === 'local') {
    if (localState === undefined) return 'local-unchecked';
    if (localState === 'ready') return 'local-ready';
    if (localState === 'downloading' || localState === 'installing') return 'local-downloading';
    if (localState === 'failed') return 'local-failed';
    if (localState === 'unavailable') return 'local-unavailable';
    return 'local-missing';
  }
  if (!keysReady) return 'checking';
  return (keys[provider] ?? '').trim() !== '' ? 'saved' : 'missing';
}

/** The dictionary keys (editor namespace) of a state's short text and action label. */
export function methodStateKeys(state: MethodState): { short: string; action: string } {
  const base = `transcriptionMessages.states.${state}`;
  return { short: `${base}.short`, action: `${base}.action` };
}
