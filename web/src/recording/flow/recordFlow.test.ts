import { describe, expect, it } from 'vitest';
import { parseToolbarRequest, TOOLBAR_REQUEST_MAX_AGE_MS } from '../toolbarRequest';
import { hotkeyText } from '../recorderPrefs';
import { needsAccessCard } from './recordFlow';
import { acceptedAttempt, savedFileDetail } from './RecordingHost';

describe('the toolbar request the bar reads as it opens', () => {
  const now = 1_000_000;
  it.each<[string, string | null, unknown]>([
    ['a fresh screen request', JSON.stringify({ camera: false, at: now - 10 }), { camera: false, audio: false, mic: true, timeline: false, at: now - 10 }],
    ['a sound request', JSON.stringify({ camera: false, audio: true, mic: false, timeline: true, at: now }), { camera: false, audio: true, mic: false, timeline: true, at: now }],
    ['one a minute old', JSON.stringify({ camera: true, at: now - TOOLBAR_REQUEST_MAX_AGE_MS }), { camera: true, audio: false, mic: true, timeline: false, at: now - TOOLBAR_REQUEST_MAX_AGE_MS }],
    ['a stale one', JSON.stringify({ camera: true, at: now - TOOLBAR_REQUEST_MAX_AGE_MS - 1 }), null],
    ['one from the future', JSON.stringify({ camera: true, at: now + 1 }), null],
    ['one without a time', JSON.stringify({ camera: true }), null],
    ['broken text', '{', null],
    ['none', null, null],
  ])('%s', (_name, text, expected) => {
    expect(parseToolbarRequest(text, now)).toEqual(expected);
  });
});

describe('the main window\'s reading of the recording events', () => {
  it.each([
    ['/v/Recording 2026-12-14 18-50-34.mp4', { item: 'video', detail: 'mp4' }],
    ['/v/Voice.M4A', { item: 'audio', detail: 'm4a' }],
    ['/v/take.flac', { item: 'audio', detail: 'flac' }],
    ['/v/take', { item: 'video', detail: 'none' }],
    ['/v/take.toolongextension', { item: 'video', detail: 'none' }],
  ])('a saved %s is reported as %j', (file, expected) => {
    expect(savedFileDetail(file)).toEqual(expected);
  });

  it.each<[unknown, boolean]>([
    [{ mode: 'screen', detail: 'started', value: 0 }, true],
    [{ mode: 'voiceover', detail: 'failed', value: 3.5, reason: 'recorder_error' }, true],
    [{ mode: 'screen', detail: 'paused', value: 0 }, false],
    [{ mode: 'screen', detail: 'completed', value: -1 }, false],
    [{ mode: 'screen', detail: 'completed', value: Number.NaN }, false],
    [{ mode: 'window', detail: 'completed', value: 1 }, false],
    [{ mode: 'audio', detail: 'cancelled', value: 1, reason: 'other' }, false],
    [null, false],
  ])('the usage attempt %j is kept: %s', (attempt, kept) => {
    expect(acceptedAttempt(attempt) !== null).toBe(kept);
  });
});

describe('when the access card shows', () => {
  it.each<[string, { microphone: boolean; camera: boolean }, Parameters<typeof needsAccessCard>[1], boolean]>([
    ['allowed inputs', { microphone: true, camera: true }, { microphone: 'allowed', camera: 'unmanaged' }, false],
    ['a microphone that will be asked for', { microphone: true, camera: false }, { microphone: 'prompt', camera: null }, true],
    ['a refused camera', { microphone: false, camera: true }, { microphone: null, camera: 'blocked' }, true],
    ['a refusal of an input not needed', { microphone: false, camera: false }, { microphone: 'blocked', camera: 'blocked' }, false],
    ['a failed check', { microphone: true, camera: false }, null, true],
  ])('%s', (_name, needs, access, shows) => {
    expect(needsAccessCard(needs, access)).toBe(shows);
  });
});

describe('a shortcut as the user reads it', () => {
  const words = { cmd: 'Cmd', ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift', enter: 'Enter' };
  it.each([
    [{ ctrl: true, alt: true, shift: true, code: 'Enter' }, 'Ctrl+Alt+Shift+Enter'],
    [{ ctrl: false, alt: true, shift: false, code: 'KeyD' }, 'Alt+D'],
    [{ ctrl: true, alt: false, shift: false, meta: true as const, code: 'Digit3' }, 'Cmd+Ctrl+3'],
  ])('%j reads %s', (key, text) => {
    expect(hotkeyText(key, words)).toBe(text);
  });
});
