// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import type { AppCommandContext } from './appCommandContext';
import { OPEN_PROJECT_FIRST, openVoiceover, VOICEOVER_NO_PAUSE, VOICEOVER_OPEN_BUSY, VOICEOVER_START_BUSY, voiceoverControl } from './voiceoverCommands';

let core: FakeCore | undefined;
afterEach(() => {
  core?.uninstall();
  core = undefined;
  localStorage.clear();
});

/** The main window, a take running or not; the recorder bar answers every request with its action. */
function mainWindow(running: boolean) {
  core = installFakeCore({ label: 'main' });
  const opened: string[] = [];
  core.handle('recording_status', () => running);
  core.handle('open_recorder_window', () => (opened.push(localStorage.getItem(STORAGE_KEYS.recorderToolbarCamera) ?? ''), null));
  core.handle('event:emit_to', (args) => {
    const payload = args.payload as { id: string; action: string };
    core!.emitEvent('agent-recorder-result', { id: payload.id, ok: payload.action !== 'stop', message: payload.action === 'stop' ? '' : `did ${payload.action}` }, 'main');
    return null;
  });
  return opened;
}

const context = (editor: boolean): AppCommandContext =>
  ({ view: () => (editor ? 'editor' : 'projects'), store: { getState: () => ({ current: editor ? { id: 'p1' } : null }) } }) as unknown as AppCommandContext;

describe("the assistant's voiceover requests", () => {
  it.each<[string, boolean, () => Promise<unknown>, unknown]>([
    ['opening without a project in the editor', false, () => openVoiceover(context(false)), { ok: false, message: OPEN_PROJECT_FIRST }],
    ['a control without a project in the editor', false, () => voiceoverControl('status', null, context(false)), { ok: false, message: OPEN_PROJECT_FIRST }],
    ['pausing', false, () => voiceoverControl('pause', null, context(true)), { ok: false, message: VOICEOVER_NO_PAUSE }],
    ['resuming', false, () => voiceoverControl('resume', null, context(true)), { ok: false, message: VOICEOVER_NO_PAUSE }],
    ['opening during another take', true, () => openVoiceover(context(true)), { ok: false, message: VOICEOVER_OPEN_BUSY }],
    ['starting during another take', true, () => voiceoverControl('start', null, context(true)), { ok: false, message: VOICEOVER_START_BUSY }],
    ['a refused action without a sentence', false, () => voiceoverControl('stop', null, context(true)), { ok: false, message: 'Voiceover action failed.' }],
  ])('%s is refused', async (_name, running, run, expected) => {
    const opened = mainWindow(running);
    expect(await run()).toEqual(expected);
    expect(opened).toEqual([]);
  });

  it('opens the bar in its sound form for the open timeline, and starts by opening it first', async () => {
    const opened = mainWindow(false);
    expect(await openVoiceover(context(true))).toEqual({ ok: true, message: 'Opened voiceover recording at the current project playhead.' });
    expect(await voiceoverControl('start', null, context(true))).toEqual({ ok: true, message: 'did start' });
    expect(await voiceoverControl('status', null, context(true))).toEqual({ ok: true, message: 'did status' });
    expect(opened).toHaveLength(2);
    expect(opened.map((text) => JSON.parse(text) as Record<string, unknown>)).toEqual([
      expect.objectContaining({ camera: false, audio: true, mic: true, timeline: false }),
      expect.objectContaining({ camera: false, audio: true, mic: true, timeline: false }),
    ]);
  });
});
