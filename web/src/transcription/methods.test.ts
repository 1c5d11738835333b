// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { methodEntry, methodState, readTranscriptionProvider, saveTranscriptionProvider, subscribeTranscriptionProvider } from './methods';

const KEY = 've_transcription_provider';

afterEach(() => localStorage.clear());

describe('the chosen method', () => {
  it.each([
    ['whisper', 'local'],
    ['', 'local'],
    ['mai', 'mai'],
  ])('reads a stored %j as %s', (stored, id) => {
    localStorage.setItem(KEY, stored);
    expect(readTranscriptionProvider()).toBe(id);
    expect(methodEntry(stored).id).toBe(id);
  });

  it('tells this window of a save and follows another window that changes it', () => {
    const seen: string[] = [];
    const stop = subscribeTranscriptionProvider((id) => seen.push(id));
    saveTranscriptionProvider('gemini');
    expect(localStorage.getItem(KEY)).toBe('gemini');
    localStorage.setItem(KEY, 'scribe');
    window.dispatchEvent(new StorageEvent('storage', { key: KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'something_else' }));
    stop();
    saveTranscriptionProvider('local');
    expect(seen).toEqual(['gemini', 'scribe']);
  });
});

describe('the state line of the chosen method', () => {
  it.each([
    ['local', undefined, 'local-unchecked'],
    ['local', 'ready', 'local-ready'],
    ['local', 'installing', 'local-downloading'],
    ['local', 'failed', 'local-failed'],
    ['local', 'unavailable', 'local-unavailable'],
    ['local', 'missing', 'local-missing'],
  ] as const)('%s with the engine %s is %s', (provider, local, state) => {
    expect(methodState(provider, {}, true, local)).toBe(state);
  });

  it.each([
    [{ gemini: 'AIza1' }, false, 'checking'],
    [{ gemini: '  ' }, true, 'missing'],
    [{ scribe: 'sk_1' }, true, 'missing'],
    [{ gemini: 'AIza1' }, true, 'saved'],
  ])('an online method with keys %j (read: %s) is %s', (keys, ready, state) => {
    expect(methodState('gemini', keys, ready, 'ready')).toBe(state);
  });
});
