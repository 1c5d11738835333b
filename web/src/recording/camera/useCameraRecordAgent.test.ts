// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadCameraRecordPrefs } from './cameraRecordPrefs';
import { answerCameraRecordCommand, type CameraRecordAgentView } from './useCameraRecordAgent';
import type { TakePhase } from '../quickRecording';

afterEach(() => localStorage.clear());

const view = (phase: TakePhase, canRecord = true) => {
  const engine = { elapsedSec: 2, canRecord, error: null, record: vi.fn(), stop: vi.fn(), discard: vi.fn(), cancelCountdown: vi.fn() };
  const camera = { id: 'cam', name: 'Cam', isDefault: true, width: 1280, height: 720, fps: 30 };
  const onClose = vi.fn();
  const v: CameraRecordAgentView = { phase, engine, canRecord, camera, cameras: [camera], mics: [], captureState: 'live', encoderState: 'ready', onClose };
  return { v, engine, onClose };
};

const setup: TakePhase = { kind: 'setup' };
const countdown: TakePhase = { kind: 'countdown', n: 2 };
const recording: TakePhase = { kind: 'recording' };

describe("the camera dialog's answers to an assistant", () => {
  it.each([
    ['close while recording', recording, 'close', undefined, "Camera-only dialog cannot close while phase is recording; stop or cancel the recording first."],
    ['stop in setup', setup, 'stop', undefined, 'Cannot stop while camera-only recorder phase is setup.'],
    ['settings while recording', recording, 'set_settings', {}, 'Camera-only settings cannot change while phase is recording.'],
    ['settings that are no object', setup, 'set_settings', 'x', 'value must be an object with cameraOnlyRecording and/or recorder settings.'],
    ['an unknown settings group', setup, 'set_settings', { other: {} }, 'Unknown camera-only control group: other.'],
    ['no settings group', setup, 'set_settings', {}, 'At least one settings group is required.'],
    ['cancel in setup', setup, 'cancel', undefined, 'Cannot cancel while camera-only recorder phase is setup.'],
  ] as const)('refuses %s', (_, phase, action, value, message) => {
    expect(answerCameraRecordCommand(view(phase).v, action, value)).toEqual({ ok: false, message });
  });

  it('cancels a countdown and closes on close, discards a take on cancel', () => {
    const during = view(countdown);
    expect(answerCameraRecordCommand(during.v, 'close', undefined)).toEqual({ ok: true, message: 'Cancelled the countdown and closed the Camera only dialog.' });
    expect(during.onClose).toHaveBeenCalledOnce();
    const take = view(recording);
    expect(answerCameraRecordCommand(take.v, 'cancel', undefined)).toEqual({ ok: true, message: 'Camera-only recording cancelled and discarded.' });
    expect(take.engine.discard).toHaveBeenCalledOnce();
  });

  it('starts only when the engine can record', () => {
    expect(answerCameraRecordCommand(view(setup, false).v, 'start', undefined)).toEqual({
      ok: false,
      message: 'Camera and microphone are not ready. Check the dialog and permission status.',
    });
    const ready = view(setup);
    expect(answerCameraRecordCommand(ready.v, 'start', undefined)).toEqual({ ok: true, message: 'Camera-only recording countdown started.' });
    expect(ready.engine.record).toHaveBeenCalledOnce();
  });

  it('keeps a valid camera-only change when the recorder change that follows is refused', () => {
    const answer = answerCameraRecordCommand(view(setup).v, 'set_settings', { cameraOnlyRecording: { mirror: false }, recorder: { fps: 45 } });
    expect(answer).toEqual({ ok: false, message: 'Invalid value for recorder setting fps.' });
    expect(loadCameraRecordPrefs().mirror).toBe(false);
    expect(answerCameraRecordCommand(view(setup).v, 'set_settings', { cameraOnlyRecording: { countdownSeconds: 2 } })).toEqual({
      ok: false,
      message: 'Invalid value for camera-only setting countdownSeconds.',
    });
  });

  it('reports its status with the cameras', () => {
    const answer = answerCameraRecordCommand(view(setup).v, 'status', undefined);
    expect(answer.ok).toBe(true);
    expect(answer.data).toMatchObject({ phase: 'setup', elapsedSec: 2, camera: { id: 'cam', name: 'Cam', isDefault: true }, captureState: 'live' });
  });
});
