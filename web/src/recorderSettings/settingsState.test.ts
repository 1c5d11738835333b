import { describe, expect, it } from 'vitest';
import { defaultRecorderPrefs } from '../recording/recorderPrefs';
import { offeredSections, shownSection, stateText, type RecorderSettingsState } from './settingsState';

const prefs = defaultRecorderPrefs();

describe('the sections a state offers', () => {
  it.each([
    ['screen with camera offered', 'screen', true, ['general', 'drawing', 'video', 'camera', 'audio', 'file', 'shortcuts']],
    ['screen without the camera', 'screen', false, ['general', 'drawing', 'video', 'audio', 'file', 'shortcuts']],
    ['audio only', 'none', true, ['general', 'audio', 'file', 'shortcuts']],
  ] as const)('%s', (_, captureMode, showCamera, sections) => {
    expect(offeredSections({ prefs: { ...prefs, captureMode }, showCamera })).toEqual(sections);
  });

  it('shows General for a section that is not offered', () => {
    expect(shownSection({ prefs: { ...prefs, captureMode: 'none' }, showCamera: true, section: 'video' })).toBe('general');
    expect(shownSection({ prefs, showCamera: true, section: 'camera' })).toBe('camera');
  });
});

it('compares states without their levels', () => {
  const state = { open: true, section: 'general', prefs, levels: { mic: 0.1, desktop: null } } as unknown as RecorderSettingsState;
  expect(stateText({ ...state, levels: { mic: 0.9, desktop: 0.2 } })).toBe(stateText(state));
  expect(stateText({ ...state, open: false })).not.toBe(stateText(state));
});
