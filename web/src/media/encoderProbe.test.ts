import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { detectEncoderSupport } from './encoderProbe';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { installNodeCore, type NodeCore } from './testing/nodeCore';

// An hour of test picture, handed on at the pace it plays: far longer than any trial limit here, and
// at that pace the trial idles until it is stopped rather than encode on every free core meanwhile.
const endless = ['-vf', 'tpad=stop_duration=3600,realtime', '-c:v', 'libx264', '-preset', 'ultrafast'];

describe('detectEncoderSupport with the real ffmpeg', { timeout: 120_000 }, () => {
  let node: NodeCore;
  let runner: SidecarFfmpegRunner;
  beforeEach(() => {
    node = installNodeCore();
    runner = new SidecarFfmpegRunner();
  });
  afterEach(() => node.dispose());

  it('reports the encoders whose trial passed, libx264 among them here', async () => {
    const result = await detectEncoderSupport(runner, new AbortController().signal);
    expect(result.available).toContain('libx264');
    expect(result.best).toBe(result.available[0]);
    expect(result.failure).toBeUndefined();
  });

  it('reports no encoder, and says so, when every trial failed even with libx264 among them', async () => {
    const result = await detectEncoderSupport(runner, new AbortController().signal, {
      candidates: ['h264_nvenc', 'libx264'],
      trialArgs: (encoder) => (encoder === 'libx264' ? ['-c:v', 'libx264', '-profile:v', 'no-such-profile'] : undefined),
    });
    expect(result.available).toEqual([]);
    expect(result.best).toBeUndefined();
    expect(result.failure).toBe('No video encoder could encode a test clip on this machine.');
  });

  it('rethrows a cancellation rather than report a partial set', async () => {
    const controller = new AbortController();
    const sweep = detectEncoderSupport(runner, controller.signal, { candidates: ['libx264', 'libx264'] });
    controller.abort();
    await expect(sweep).rejects.toMatchObject({ name: 'AbortError', message: 'Encoder probe aborted' });
  });

  it('stops a trial over its time limit, counts it as failed and goes on with the next', async () => {
    const warn = vi.spyOn(console, 'warn');
    const result = await detectEncoderSupport(runner, new AbortController().signal, {
      candidates: ['h264_nvenc', 'libx264'],
      trialArgs: (encoder) => (encoder === 'h264_nvenc' ? endless : undefined),
      trialMs: 3000,
    });
    expect(result).toMatchObject({ available: ['libx264'], best: 'libx264' });
    expect(node.alive(node.spawned[0]!)).toBe(false);

    // With no real trial to pass, a short limit does: every trial here is stopped at it.
    const none = await detectEncoderSupport(runner, new AbortController().signal, {
      candidates: ['libx264'],
      trialArgs: () => endless,
      trialMs: 1000,
    });
    expect(none.available).toEqual([]);
    expect(warn).toHaveBeenCalledWith('[detectEncoderSupport] no encoder passed its trial:', 'Encoder probe timed out after 1000ms');
  });

  it('ends the sweep when a trial would not stop, rather than guess at the rest', async () => {
    node.core.handle('process:kill', () => {
      throw 'Operation not permitted (os error 1)';
    });
    const sweep = detectEncoderSupport(runner, new AbortController().signal, {
      candidates: ['h264_nvenc', 'libx264'],
      trialArgs: (encoder) => (encoder === 'h264_nvenc' ? endless : undefined),
      trialMs: 1000,
    });
    await expect(sweep).rejects.toMatchObject({
      name: 'EncoderProbeInconclusiveError',
      message: 'Encoder probe process did not exit after being cancelled',
    });
    expect(node.spawned).toHaveLength(1);
  });

  it('ends the sweep when ffmpeg cannot be started', async () => {
    node.core.handle('process:spawn', () => {
      throw 'the program binaries/ffmpeg was not found';
    });
    await expect(detectEncoderSupport(runner, new AbortController().signal)).rejects.toMatchObject({
      name: 'SidecarSpawnError',
      code: 'SPAWN_FAILURE',
    });
  });
});
