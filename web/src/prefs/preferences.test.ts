// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  activityPanelPrefs,
  aiCursorPrefs,
  appearancePrefs,
  appUpdatesPrefs,
  canvasZoomTipPrefs,
  editorLayoutPrefs,
  editorPanelSizesPrefs,
  frameFormatPrefs,
  keyboardShortcutPrefs,
  languagePrefs,
  inspectorCollapsedPrefs,
  magneticTimelinePrefs,
  mediaPoolHintPrefs,
  sidebarCollapsedPrefs,
  silencePrefs,
  projectViewPrefs,
  silenceToolPrefs,
  transcriptionProviderPrefs,
} from './preferences';
import { RESET_KEYS, STORAGE_KEYS } from './storageKeys';

beforeEach(() => localStorage.clear());

const sizes = (left: number | null, right: number | null = null, timeline: number | null = null) => ({
  leftPanelWidthPx: left,
  rightPanelWidthPx: right,
  timelineHeightPx: timeline,
});

// [key, stored text (null: absent), what it reads as]
interface Readable {
  key: string;
  load(): unknown;
}

const cases: [Readable, string | null, unknown][] = [
  [appearancePrefs, null, 'dark'],
  [appearancePrefs, 'light', 'light'],
  [appearancePrefs, 'system', 'system'],
  [appearancePrefs, 'Light', 'dark'],
  [languagePrefs, null, 'system'],
  [languagePrefs, 'pt-BR', 'pt-BR'],
  [languagePrefs, 'pt-br', 'system'],
  [languagePrefs, 'xx', 'system'],
  [keyboardShortcutPrefs, null, {}],
  [keyboardShortcutPrefs, '{"undo":["Ctrl+U",7],"redo":"Ctrl+Y"}', { undo: ['Ctrl+U'] }],
  [keyboardShortcutPrefs, '"Ctrl+U"', {}],
  [appUpdatesPrefs, '{"lastSeenVersion":"1.8.0"}', { lastSeenVersion: '1.8.0' }],
  [appUpdatesPrefs, '{"lastSeenVersion":18}', { lastSeenVersion: null }],
  [projectViewPrefs, '{"layout":"list"}', { layout: 'list' }],
  [projectViewPrefs, '{"layout":"grid"}', { layout: 'thumbnails' }],
  [mediaPoolHintPrefs, '1', { dismissed: true }],
  [mediaPoolHintPrefs, '{"dismissed":true}', { dismissed: true }],
  [mediaPoolHintPrefs, '0', { dismissed: false }],
  [silenceToolPrefs, '{"thresholdDb":-90,"minSilenceSec":0.5}', {
    thresholdDb: -60,
    minSilenceSec: 0.5,
    padOutSec: 0.15,
    padInSec: 0.1,
    minSpeechSec: 0.15,
  }],
  [magneticTimelinePrefs, null, true],
  [magneticTimelinePrefs, '0', false],
  [magneticTimelinePrefs, 'off', true],
  [aiCursorPrefs, '{"show":0}', { show: true }],
  [aiCursorPrefs, '{"show":false}', { show: false }],
  [activityPanelPrefs, 'captions', 'captions'],
  [activityPanelPrefs, 'timeline', 'transcript'],
  [editorLayoutPrefs, '{}', { leftPanelFullHeight: true, rightPanelFullHeight: false }],
  [editorPanelSizesPrefs, '{"leftPanelWidthPx":100}', sizes(240)],
  [editorPanelSizesPrefs, '{"leftPanelWidthPx":25000}', sizes(null)],
  [editorPanelSizesPrefs, '{"leftPanelWidthPx":20000,"rightPanelWidthPx":-5,"timelineHeightPx":100}', sizes(20000, null, 220)],
  [editorPanelSizesPrefs, '{"timelineHeightPx":"300"}', sizes(null)],
  [editorPanelSizesPrefs, '{"leftPanelWidthPx":300.6,"rightPanelWidthPx":239.6}', sizes(301, 240)],
  [sidebarCollapsedPrefs, null, false],
  [sidebarCollapsedPrefs, '1', true],
  [sidebarCollapsedPrefs, 'true', false],
  [inspectorCollapsedPrefs, '1', true],
  [inspectorCollapsedPrefs, 'yes', false],
  [silencePrefs, null, { autoTrimThresholdSec: 1, padInSec: 0.1, padOutSec: 0.6 }],
  [silencePrefs, '{"padOutSec":2,"autoTrimThresholdSec":"2","padInSec":-1}', { autoTrimThresholdSec: 1, padInSec: 0, padOutSec: 1 }],
  [silencePrefs, '{"autoTrimThresholdSec":0.1}', { autoTrimThresholdSec: 0.3, padInSec: 0.1, padOutSec: 0.6 }],
  [canvasZoomTipPrefs, '{"shown":7.6}', { shown: 3, learned: false }],
  [canvasZoomTipPrefs, '{"shown":1.4,"learned":true}', { shown: 1, learned: true }],
  [frameFormatPrefs, 'jpg', 'jpg'],
  [frameFormatPrefs, 'jpeg', 'png'],
  [transcriptionProviderPrefs, 'scribe', 'scribe'],
  [transcriptionProviderPrefs, 'whisper', 'local'],
];

describe('the browser-storage keys', () => {
  it.each(cases.map(([store, text, expected]) => [store.key, text, expected, store] as const))(
    '%s holding %s reads as %j',
    (_key, text, expected, store) => {
      if (text !== null) localStorage.setItem(store.key, text);
      expect(store.load()).toEqual(expected);
    },
  );

  it('spells every key once', () => {
    const names = Object.values(STORAGE_KEYS);
    expect(new Set(names).size).toBe(names.length);
    for (const key of RESET_KEYS) expect(names).toContain(key);
  });

  it('keeps the preferences the reset must not touch out of its list', () => {
    for (const kept of [
      STORAGE_KEYS.appUpdates,
      STORAGE_KEYS.projectPrefix,
      STORAGE_KEYS.projectHistoryPrefix,
      STORAGE_KEYS.projectAiHistoryPrefix,
      STORAGE_KEYS.projectFolders,
      STORAGE_KEYS.lastProject,
      STORAGE_KEYS.exportPartFiles,
      STORAGE_KEYS.debugEncoders,
      STORAGE_KEYS.recordEncoderVerdicts,
      STORAGE_KEYS.recorderRecentRecordings,
      STORAGE_KEYS.usageStatsDeviceDay,
      STORAGE_KEYS.usageStatsActivation,
    ]) {
      expect(RESET_KEYS).not.toContain(kept);
    }
  });
});
