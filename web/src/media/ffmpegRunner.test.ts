import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore } from '../core/testing';
import {
  cleanScratchName,
  outlivedCancel,
  ProgressParser,
  ringCapacity,
  SidecarFfmpegRunner,
  type ProgressSnapshot,
} from './ffmpegRunner';
import { installNodeCore, type NodeCore } from './testing/nodeCore';

describe('ProgressParser', () => {
  it.each([
    ['out_time', 'out_time=00:01:02.500000\nprogress=continue\n', 0, [{ time: 62.5, done: false }]],
    ['out_time_us first', 'out_time=00:00:09.000000\nout_time_ms=2000000\nout_time_us=1500000\nprogress=continue\n', 0, [{ time: 1.5, done: false }]],
    ['out_time_ms in microseconds', 'out_time_ms=2500000\nprogress=end\n', 0, [{ time: 2.5, done: true }]],
    ['fraction clamped to 1', 'out_time_us=12000000\nspeed=2.5x\nfps=29.97\nprogress=continue\n', 10, [{ time: 12, fraction: 1, speed: 2.5, fps: 29.97, done: false }]],
    ['speed N/A left out', 'out_time_us=5000000\nspeed=N/A\nprogress=continue\n', 10, [{ time: 5, fraction: 0.5, done: false }]],
  ])('%s', (_name, text, total, expected) => {
    expect(new ProgressParser(total).push(text)).toEqual(expected);
  });

  it('skips a block without a readable time and starts the next one empty, across split pieces', () => {
    const parser = new ProgressParser();
    const seen: ProgressSnapshot[] = [];
    for (const piece of ['out_time=bogus\r\nfps=30\nprogr', 'ess=continue\nout_time_us=1000', '000\nprogress=end\n']) {
      seen.push(...parser.push(piece));
    }
    expect(seen).toEqual([{ time: 1, done: true }]);
  });
});

describe('runner values', () => {
  it.each([
    [undefined, 400],
    ['12', 400],
    [10, 400],
    [1000.7, 1000],
    [10_000_000, 500_000],
  ])('ring capacity for %s is %d', (asked, capacity) => {
    expect(ringCapacity(asked)).toBe(capacity);
  });

  it.each([
    ['..\\a:b', '___a_b'],
    ['-x', '_x'],
    ['.hidden', '_hidden'],
    ['', '_'],
    ['a\u0001b|c?.mp4', 'a_b_c_.mp4'],
    ['x'.repeat(300), 'x'.repeat(200)],
  ])('scratch name %j cleans to %j', (name, cleaned) => {
    expect(cleanScratchName(name)).toBe(cleaned);
  });
});

describe('SidecarFfmpegRunner with the real ffmpeg', { timeout: 60_000 }, () => {
  let node: NodeCore;
  beforeEach(() => {
    node = installNodeCore();
  });
  afterEach(() => node.dispose());
  /** An encode paced in real time that runs until it is cancelled. */
  const endlessEncode = [
    '-hide_banner',
    '-progress',
    'pipe:1',
    '-nostats',
    '-re',
    '-f',
    'lavfi',
    '-i',
    'testsrc=r=25:s=64x48',
    '-f',
    'null',
    '-',
  ];

  it('starts no tool on a pipe, a device or a folder, and runs a file, a missing path and a filter graph as before', async () => {
    const runner = new SidecarFfmpegRunner({ probeTimeoutMs: 20_000 });
    const pipe = join(node.root, 'pipe.mp4');
    execFileSync('mkfifo', [pipe]);
    const started = Date.now();
    for (const input of [pipe, '/dev/zero', node.root]) {
      await expect(runner.probe(['-v', 'error', '-show_format', '-i', input])).rejects.toThrow(`ffprobe was not started: ${input} is not a regular file.`);
      await expect(runner.run(['-v', 'error', '-i', input, '-f', 'null', '-'])).rejects.toThrow(`ffmpeg was not started: ${input} is not a regular file.`);
    }
    // Refused at once, not after the probe time.
    expect(Date.now() - started).toBeLessThan(10_000);
    await expect(runner.probe(['-v', 'error', '-i', join(node.root, 'gone.mp4')])).rejects.toThrow(/ffprobe exited with code 1/);
    expect(await runner.run(['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=d=0.1:s=32x24', '-f', 'null', '-'])).toBeDefined();
  });

  it('reports progress snapshots of a real encode and returns its output', async () => {
    const runner = new SidecarFfmpegRunner();
    const snapshots: ProgressSnapshot[] = [];
    const output = await runner.run(
      ['-hide_banner', '-progress', 'pipe:1', '-nostats', '-f', 'lavfi', '-i', 'testsrc=d=2:r=25:s=64x48', '-f', 'null', '-'],
      { totalDuration: 2, onProgress: (s) => snapshots.push(s) },
    );
    expect(snapshots.length).toBeGreaterThan(0);
    const last = snapshots[snapshots.length - 1]!;
    expect(last.done).toBe(true);
    expect(last.time).toBeCloseTo(2, 1);
    expect(last.fraction).toBeCloseTo(1, 1);
    expect(snapshots.slice(0, -1).every((s) => !s.done)).toBe(true);
    expect(output).toContain('progress=end');
    expect(output).toContain('Input #0, lavfi');
  });

  it('fails a non-zero exit with the code and only the last 12 lines of standard error', async () => {
    const runner = new SidecarFfmpegRunner();
    // Writing to a full device fails after ffmpeg has logged one line per frame.
    const error = (await runner
      .run(['-hide_banner', '-nostats', '-f', 'lavfi', '-i', 'testsrc=d=2:r=30:s=320x240,showinfo', '-f', 'rawvideo', '-y', '/dev/full'])
      .catch((e: unknown) => e)) as Error;
    expect(error).toBeInstanceOf(Error);
    const [head, ...tail] = error.message.split('\n');
    expect(head).toBe('ffmpeg exited with code 1.');
    expect(tail).toHaveLength(12);
    expect(tail[tail.length - 1]).toBe('Conversion failed!');
    expect(error.message).not.toContain('Input #0');
  });

  it('cancels by killing the process and rejecting with the cancellation error', async () => {
    const runner = new SidecarFfmpegRunner();
    const controller = new AbortController();
    const running = runner.run(
      endlessEncode,
      { signal: controller.signal, onProgress: () => controller.abort() },
    );
    const error = (await running.catch((e: unknown) => e)) as Error;
    expect(error.name).toBe('AbortError');
    expect(error.message).toBe('ffmpeg was cancelled');
    expect(node.spawned).toHaveLength(1);
    expect(node.alive(node.spawned[0]!)).toBe(false);
  });

  it('gives up on a process that cannot be killed after the grace period, asking twice', async () => {
    node.core.handle('process:kill', () => {
      throw 'Operation not permitted (os error 1)';
    });
    const runner = new SidecarFfmpegRunner();
    const controller = new AbortController();
    const running = runner.run(
      endlessEncode,
      { signal: controller.signal, onProgress: () => controller.abort() },
    );
    const error = (await running.catch((e: unknown) => e)) as Error;
    expect(error).toMatchObject({ name: 'AbortError', message: 'ffmpeg was cancelled' });
    expect(outlivedCancel(error)).toBe(true);
    expect(node.core.callsTo('process:kill')).toHaveLength(2);
    expect(node.alive(node.spawned[0]!)).toBe(true);
  }, 20_000);

  it('starts nothing for a signal that is already cancelled', async () => {
    const runner = new SidecarFfmpegRunner();
    const controller = new AbortController();
    controller.abort();
    await expect(runner.run(['-version'], { signal: controller.signal })).rejects.toMatchObject({
      name: 'AbortError',
      message: 'ffmpeg was cancelled',
    });
    await expect(runner.probe(['-version'], controller.signal)).rejects.toMatchObject({
      name: 'AbortError',
      message: 'ffprobe was cancelled',
    });
    expect(node.spawned).toEqual([]);
  });

  it('times a hanging probe out (as a time-out, not a cancellation) and kills it', async () => {
    const runner = new SidecarFfmpegRunner({ probeTimeoutMs: 800 });
    // A source that never ends.
    const endless = ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=r=25:s=32x24', '-show_entries', 'frame=pts_time'];
    const error = (await runner.probe(endless).catch((e: unknown) => e)) as Error;
    expect(error.name).toBe('TimeoutError');
    expect(error.message).toBe('ffprobe timed out after 1s');
    expect(node.alive(node.spawned[0]!)).toBe(false);
  });

  it('fails a probe with every kept standard-error line', async () => {
    const runner = new SidecarFfmpegRunner();
    const missing = join(node.root, 'missing.mp4');
    await expect(runner.probe(['-v', 'error', '-i', missing])).rejects.toThrow(
      `ffprobe exited with code 1.\n${missing}: No such file or directory`,
    );
  });

  it('makes the work folder once and joins cleaned scratch names to it', async () => {
    const runner = new SidecarFfmpegRunner();
    const [a, b] = await Promise.all([runner.ensureWorkDir(), runner.ensureWorkDir()]);
    expect(a).toBe(join(node.cache, 'work'));
    expect(b).toBe(a);
    expect(await runner.tempPath('../x:y.wav')).toBe(join(node.cache, 'work', '___x_y.wav'));
    await runner.writeTextFile(join(a, 'n.txt'), 'hi');
    await runner.removeFile(join(a, 'n.txt'));
    await runner.removeFile(join(a, 'n.txt')); // not found is silent
  });
});

describe('SidecarFfmpegRunner spawn failures', () => {
  it('names a refused start a SidecarSpawnError and leaves no listener behind', async () => {
    const fake = installFakeCore().handle('process:spawn', () => {
      throw 'the program binaries/ffmpeg was not found';
    });
    try {
      const error = (await new SidecarFfmpegRunner().run(['-version']).catch((e: unknown) => e)) as Error & { code?: string };
      expect(error.name).toBe('SidecarSpawnError');
      expect(error.code).toBe('SPAWN_FAILURE');
      expect(error.message).toBe('ffmpeg spawn failed: the program binaries/ffmpeg was not found');
      expect(fake.registeredCallbacks()).toEqual([]);
    } finally {
      fake.uninstall();
    }
  });
});
