import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import type { TakePhase } from '../quickRecording';
import { defaultRecorderPrefs } from '../recorderPrefs';
import { answerRecorderCommand, DRAWING_NEEDS_TAKE, MAIN_STAYS_FOR_AUDIO, NO_PAUSE, type RecorderAgentView } from './recorderAgent';

let core: FakeCore | undefined;
afterEach(() => {
  core?.uninstall();
  core = undefined;
});

const setup: TakePhase = { kind: 'setup' };
const countdown: TakePhase = { kind: 'countdown', n: 2 };
const recording: TakePhase = { kind: 'recording' };

/** The bar in `phase`; a recording phase is a screen take with drawing available unless told otherwise. */
function bar(phase: TakePhase, options: { canRecord?: boolean; drawing?: boolean; refusal?: string | null } = {}) {
  const drawingOn = options.drawing ?? phase.kind === 'recording';
  const drawing = { available: drawingOn, active: false, hasStrokes: false, problem: null, color: 'yellow', setColor: vi.fn(() => true), toggle: vi.fn(), off: vi.fn(), clear: vi.fn() };
  const settings = { open: false, section: 'general', show: vi.fn(), close: vi.fn() };
  const view: RecorderAgentView = {
    phase,
    elapsedSec: 4,
    mode: 'screen',
    screenTake: phase.kind === 'recording',
    prefs: defaultRecorderPrefs(),
    setPrefs: vi.fn(),
    canRecord: options.canRecord ?? true,
    error: null,
    warning: null,
    saved: null,
    display: { hmonitor: '0', name: ':99', width: 1920, height: 1080, primary: true } as RecorderAgentView['display'],
    displays: [],
    microphone: { on: true, device: { id: 'm', name: 'Mic', isDefault: true } },
    computerAudio: { on: false, device: undefined },
    camera: { on: false, device: undefined, status: 'off' },
    mics: [{ id: 'm', name: 'Mic', isDefault: true }],
    outputs: [],
    cameras: [],
    encoder: { status: 'ready', encoder: 'H.264 · libx264', message: null },
    access: vi.fn(async () => ({ microphone: 'allowed' as const, camera: null })),
    record: vi.fn(async () => options.refusal ?? null),
    stop: vi.fn(),
    discard: vi.fn(),
    cancelCountdown: vi.fn(),
    settings,
    minimal: false,
    setMinimal: vi.fn(),
    setMainHidden: vi.fn(async () => undefined),
    drawing,
  };
  return view;
}

describe("the recorder bar's answers to an assistant", () => {
  it.each([
    ['pause', recording, 'pause', undefined, NO_PAUSE],
    ['resume', setup, 'resume', undefined, NO_PAUSE],
    ['start during a take', recording, 'start', undefined, 'Cannot start while the recorder phase is recording.'],
    ['stop in setup', setup, 'stop', undefined, 'Cannot stop while the recorder phase is setup.'],
    ['cancel in setup', setup, 'cancel', undefined, 'Cannot cancel while the recorder phase is setup.'],
    ['an unknown capture mode', setup, 'set_mode', { captureMode: 'window' }, 'value must be {captureMode: screen, webcam, both or none}.'],
    ['a mode change during the countdown', countdown, 'set_mode', { captureMode: 'both' }, 'The capture mode cannot change while the recorder phase is countdown.'],
    ['an unknown setting', setup, 'set_settings', { colour: 1 }, 'Unknown recorder setting: colour.'],
    ['an invalid setting', setup, 'set_settings', { fps: 45 }, 'Invalid value for recorder setting fps.'],
    ['settings during a take', recording, 'set_settings', { fps: 60 }, 'Recorder settings cannot change while the recorder phase is recording.'],
    ['a reset during a take', recording, 'reset_settings', undefined, 'Recorder settings cannot change while the recorder phase is recording.'],
    ['a toolbar mode without a flag', setup, 'set_toolbar_mode', { minimal: 'yes' }, 'value must be {minimal: boolean}.'],
    ['an unknown settings section', setup, 'open_settings', { section: 'colours' }, 'section must be one of general, drawing, video, camera, audio, file, shortcuts.'],
    ['hiding without a flag', setup, 'set_main_hidden', {}, 'value must be {hidden: boolean}.'],
    ['closing during a take', recording, 'close_toolbar', undefined, 'The recorder toolbar can close only while idle; the recorder phase is recording.'],
    ['drawing in setup', setup, 'toggle_drawing', undefined, 'Screen drawing is available only while recording the screen with drawing enabled.'],
    ['clearing in setup', setup, 'clear_drawings', undefined, 'Screen annotations can be cleared only during a screen recording.'],
    ['a pen in setup', setup, 'set_drawing_color', { color: 'cyan' }, DRAWING_NEEDS_TAKE],
    ['a stroke in setup', setup, 'add_draw_stroke', { points: [{ x: 0.5, y: 0.5 }] }, DRAWING_NEEDS_TAKE],
    ['a three-digit pen', recording, 'set_drawing_color', { color: '#0ef' }, 'color must be a palette id (yellow, cyan, magenta, white, blue) or #RRGGBB.'],
    ['a pen of no palette', recording, 'set_drawing_color', { color: 'teal' }, 'color must be a palette id (yellow, cyan, magenta, white, blue) or #RRGGBB.'],
    ['a stroke out of range', recording, 'add_draw_stroke', { points: [{ x: 1.5, y: 0 }] }, 'Draw stroke coordinates must be between 0 and 1.'],
    ['a stroke without points', recording, 'add_draw_stroke', {}, 'A draw stroke must contain between 1 and 512 points.'],
    ['an action the bar does not know', setup, 'rewind', undefined, 'Unsupported recorder action.'],
  ] as const)('refuses %s', async (_, phase, action, value, message) => {
    const view = bar(phase);
    await expect(answerRecorderCommand(view, action, value).catch((error: Error) => ({ ok: false, message: error.message }))).resolves.toEqual({
      ok: false,
      message,
    });
    expect(view.setPrefs).not.toHaveBeenCalled();
    expect(view.stop).not.toHaveBeenCalled();
    expect(view.drawing.toggle).not.toHaveBeenCalled();
  });

  it('records as the Record button does, and passes on its refusal', async () => {
    const ready = bar(setup);
    expect(await answerRecorderCommand(ready, 'start', undefined)).toEqual({ ok: true, message: 'Recording countdown started.' });
    expect(ready.record).toHaveBeenCalledOnce();
    const blocked = bar(setup, { refusal: 'Windows is blocking Lumenquill from using your microphone.' });
    expect(await answerRecorderCommand(blocked, 'start', undefined)).toEqual({ ok: false, message: 'Windows is blocking Lumenquill from using your microphone.' });
    const notReady = bar(setup, { canRecord: false });
    expect((await answerRecorderCommand(notReady, 'start', undefined)).ok).toBe(false);
    expect(notReady.record).not.toHaveBeenCalled();
  });

  it('stops a take, cancels a countdown and discards a take on cancel', async () => {
    const take = bar(recording);
    expect(await answerRecorderCommand(take, 'stop', undefined)).toEqual({ ok: true, message: 'Recording stop requested.' });
    expect(take.stop).toHaveBeenCalledOnce();
    expect(await answerRecorderCommand(take, 'cancel', undefined)).toEqual({ ok: true, message: 'Recording cancelled and discarded.' });
    expect(take.discard).toHaveBeenCalledOnce();
    const counting = bar(countdown);
    expect(await answerRecorderCommand(counting, 'cancel', undefined)).toEqual({ ok: true, message: 'Recording countdown cancelled.' });
    expect(counting.cancelCountdown).toHaveBeenCalledOnce();
  });

  it('changes the mode, the settings, the card, the form and the main window as the bar does', async () => {
    const view = bar(setup);
    await answerRecorderCommand(view, 'set_mode', { captureMode: 'both' });
    await answerRecorderCommand(view, 'set_settings', { fps: 60, keepDrawings: true });
    await answerRecorderCommand(view, 'reset_settings', undefined);
    expect(vi.mocked(view.setPrefs).mock.calls).toEqual([[{ captureMode: 'both' }], [{ fps: 60, keepDrawings: true }], [defaultRecorderPrefs()]]);
    await answerRecorderCommand(view, 'open_settings', { section: 'drawing' });
    await answerRecorderCommand(view, 'open_settings', undefined);
    expect(vi.mocked(view.settings.show).mock.calls).toEqual([['drawing'], [undefined]]);
    expect(await answerRecorderCommand(view, 'set_toolbar_mode', { minimal: true })).toEqual({ ok: true, message: 'Minimized the recorder toolbar.' });
    expect(view.setMinimal).toHaveBeenCalledWith(true);
    await answerRecorderCommand(view, 'set_main_hidden', { hidden: true });
    expect(view.setMainHidden).toHaveBeenCalledWith(true);
    // A sound take keeps the editor on screen: the switch is left as it is.
    const sound = { ...bar(setup), mode: 'audio' as const };
    expect(await answerRecorderCommand(sound, 'set_main_hidden', { hidden: true })).toEqual({ ok: false, message: MAIN_STAYS_FOR_AUDIO });
    expect(await answerRecorderCommand(sound, 'set_main_hidden', { hidden: false })).toEqual({ ok: true, message: 'Showed the Lumenquill main window.' });
    expect(vi.mocked(sound.setMainHidden).mock.calls).toEqual([[false]]);
    expect(await answerRecorderCommand(view, 'close_toolbar', undefined)).toEqual({ ok: true, message: 'Closing the recorder toolbar.' });
  });

  it("reports the bar's state, with the access asked without prompting", async () => {
    const view = bar(setup);
    const answer = await answerRecorderCommand(view, 'status', undefined);
    expect(answer).toMatchObject({
      ok: true,
      data: {
        phase: 'setup',
        captureMode: 'screen',
        recording: 'screen',
        canRecord: true,
        microphone: { on: true, device: { id: 'm', name: 'Mic', isDefault: true } },
        permissions: { microphone: 'allowed', camera: null },
        window: { settingsOpen: false, minimal: false },
        drawing: { enabled: true, available: false, color: 'yellow' },
      },
    });
  });

  it('toggles, clears and colours the drawing of a screen take', async () => {
    const view = bar(recording);
    expect(await answerRecorderCommand(view, 'toggle_drawing', undefined)).toEqual({ ok: true, message: 'Screen drawing toggled.', data: { active: true } });
    expect(await answerRecorderCommand(view, 'clear_drawings', undefined)).toEqual({ ok: true, message: 'Screen annotations cleared.' });
    expect(view.drawing.clear).toHaveBeenCalledOnce();
    expect(await answerRecorderCommand(view, 'set_drawing_color', { color: '#00e5ff' })).toEqual({
      ok: true,
      message: 'Drawing color set to #00e5ff.',
      data: { color: '#00E5FF' },
    });
    expect(view.drawing.setColor).toHaveBeenCalledWith('#00e5ff');
  });

  it("commits an assistant's stroke through the draw overlay and tells its points and pen", async () => {
    core = installFakeCore({ label: 'recorder' });
    core.handle('event:emit_to', (args) => {
      const payload = args.payload as { requestId: string; points: unknown[] };
      if (args.event === 'recorder-draw-stroke-request' && args.target === 'draw-overlay') {
        queueMicrotask(() => core!.emitEvent('recorder-draw-stroke-result', { requestId: payload.requestId, ok: true }, 'recorder'));
      }
      return null;
    });
    const view = bar(recording);
    view.drawing.color = 'magenta';
    const points = [{ x: 0.1, y: 0.1 }, { x: 0.1, y: 0.1 }, { x: 0.5, y: 0.4 }];
    expect(await answerRecorderCommand(view, 'add_draw_stroke', { points })).toEqual({
      ok: true,
      message: 'Screen stroke committed.',
      data: { points: 2, color: 'magenta' },
    });
    const [sent] = core.callsTo('event:emit_to');
    expect((sent!.args.payload as { points: unknown }).points).toEqual([{ x: 0.1, y: 0.1 }, { x: 0.5, y: 0.4 }]);
  });
});
