// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { actAsync, render, type Rendered } from '../testing/render';
import { MICROPHONE_BLOCKED } from './quickRecording';
import { defaultRecorderPrefs, type RecorderPrefs } from './recorderPrefs';
import { useQuickRecording, type QuickRecording } from './useQuickRecording';
import { useRecordingDevices } from './useRecordingDevices';

vi.mock('./recordingTake', async (original) => ({
  ...(await original<typeof import('./recordingTake')>()),
  defaultRecordingFolder: async () => '/videos/Lumenquill Recordings',
  takeForms: async () => 'current',
}));

let engine: QuickRecording;
const ended: boolean[] = [];
const finished: string[] = [];

function AudioDialog({ prefs }: { prefs: RecorderPrefs }) {
  const devices = useRecordingDevices({ audioOnly: true });
  engine = useQuickRecording({
    kind: 'audio',
    prefs,
    devices,
    desktopAudio: false,
    onEnded: (kept) => ended.push(kept),
    onFinished: (path) => finished.push(path),
  });
  return null;
}

function fakeCore(access: string): FakeCore {
  return installFakeCore({ label: 'main' })
    .handle('recording_status', () => false)
    .handle('list_audio_devices', () => [{ id: 'mic', name: 'Microphone', isDefault: true }])
    .handle('list_output_devices', () => [])
    .handle('start_level_monitor', () => null)
    .handle('stop_level_monitor', () => null)
    .handle('recording_access', () => ({ microphone: access, camera: null }))
    .handle('prepare_recording', () => ({ desktop: null, mic: 'tcp://127.0.0.1:4100', cameraPreview: null, cameraInput: null }))
    .handle('path:join', ({ paths }) => (paths as string[]).join('/'))
    .handle('start_recording', () => null)
    .handle('stop_recording', () => true);
}

const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 20)));

let core: FakeCore | null = null;
let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  core?.uninstall();
  core = null;
  ended.length = 0;
  finished.length = 0;
});

describe('the quick recording engine', () => {
  it('starts a sound take at once without a countdown, named by the clock, and follows its events', async () => {
    core = fakeCore('unmanaged');
    const prefs = { ...defaultRecorderPrefs(), audioCountdownSeconds: 0, format: 'mkv' as const };
    rendered = await render(<AudioDialog prefs={prefs} />);
    await settle();
    expect(engine.canRecord).toBe(true);
    await actAsync(() => engine.record());
    await settle();
    const [start] = core.callsTo('start_recording');
    const request = start!.args.request as { outputPath: string; usageMode: string; audioOnly: boolean; ffmpegArgs: string[] };
    expect(request.outputPath).toMatch(/^\/videos\/Lumenquill Recordings\/Recording \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.mka$/);
    expect([request.usageMode, request.audioOnly]).toEqual(['audio', true]);
    expect(request.ffmpegArgs).toContain('tcp://127.0.0.1:4100');
    expect(core.callsTo('prepare_recording')[0]!.args).toEqual({ desktop: false, mic: true });
    expect(engine.phase).toEqual({ kind: 'starting' });

    await actAsync(() => core!.emitEvent('recording-started', null));
    expect(engine.phase).toEqual({ kind: 'recording' });
    await actAsync(() => core!.emitEvent('recording-finished', { path: request.outputPath, stats: { frames: 0, missedFrames: 0 } }));
    await settle();
    expect(engine.phase).toEqual({ kind: 'setup' });
    expect(ended).toEqual([true]);
    expect(finished).toEqual([request.outputPath]);
  });

  it('refuses a blocked microphone, tells the main window and names it', async () => {
    core = fakeCore('blocked');
    rendered = await render(<AudioDialog prefs={defaultRecorderPrefs()} />);
    await settle();
    await actAsync(() => engine.record());
    await settle();
    expect(engine.error).toBe(MICROPHONE_BLOCKED);
    expect(engine.phase).toEqual({ kind: 'setup' });
    expect(core.callsTo('start_recording')).toEqual([]);
    expect(core.callsTo('event:emit_to').map((c) => c.args)).toContainEqual(
      expect.objectContaining({ target: 'main', event: 'recording-usage-attempt', payload: { mode: 'audio', detail: 'permission_denied', value: 0 } }),
    );
  });

  it('ignores the events of a take it did not start, but shows its levels', async () => {
    core = fakeCore('unmanaged');
    rendered = await render(<AudioDialog prefs={defaultRecorderPrefs()} />);
    await settle();
    await actAsync(() => core!.emitEvent('recording-started', null));
    await actAsync(() => core!.emitEvent('recorder-levels', { desktop: null, mic: 0.4 }));
    expect(engine.phase).toEqual({ kind: 'setup' });
    expect(engine.levels).toEqual({ desktop: null, mic: 0.4 });
  });
});
