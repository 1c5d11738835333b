import { describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { MediaJobScheduler, slotsFor, threadLimitedRunner, threadsPerJob, withThreadLimits, type JobPriority } from './scheduler';
import { installNodeCore } from './testing/nodeCore';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Jobs that run until the test finishes them, recording the order they started in. */
function jobs(scheduler: MediaJobScheduler) {
  const started: string[] = [];
  const finishers = new Map<string, () => void>();
  const add = (name: string, priority: JobPriority, signal?: AbortSignal) =>
    scheduler.runScheduled(
      signal,
      () =>
        new Promise<string>((resolve) => {
          started.push(name);
          finishers.set(name, () => resolve(name));
        }),
      { priority },
    );
  const finish = async (name: string) => {
    finishers.get(name)!();
    await settle();
  };
  return { started, add, finish };
}

describe('slots and threads', () => {
  it.each([
    [undefined, 2, 1],
    [1, 1, 1],
    [4, 2, 1],
    [8, 3, 2],
    [16, 4, 3],
    [32, 4, 4],
  ])('%s processors: %d slots, %d threads', (processors, slots, threads) => {
    expect(slotsFor(processors)).toBe(slots);
    expect(threadsPerJob(processors)).toBe(threads);
  });
});

describe('MediaJobScheduler', () => {
  it('runs one background proxy at a time on 8 processors and lets playback go first', async () => {
    const scheduler = new MediaJobScheduler(8);
    const { started, add, finish } = jobs(scheduler);
    void add('proxy1', 'background');
    void add('proxy2', 'background');
    void add('proxy3', 'background');
    await settle();
    expect(started).toEqual(['proxy1']);
    void add('section', 'playback');
    await settle();
    expect(started).toEqual(['proxy1', 'section']);

    void add('strip1', 'visible');
    void add('strip2', 'visible');
    await settle();
    expect(started).toEqual(['proxy1', 'section', 'strip1']); // 3 slots in use
    void add('section2', 'playback');
    void add('click', 'interactive');
    await finish('section');
    expect(started.slice(3)).toEqual(['section2']); // a waiting playback job goes ahead of all
    await finish('strip1');
    expect(started.slice(4)).toEqual(['click']);
    await finish('proxy1');
    expect(started.slice(5)).toEqual(['strip2']);
  });

  it('gives an export the machine once running jobs finish, and holds new jobs until release', async () => {
    const scheduler = new MediaJobScheduler(8);
    const { started, add, finish } = jobs(scheduler);
    void add('wave1', 'visible');
    void add('wave2', 'interactive');
    await settle();
    let release: (() => void) | undefined;
    void scheduler.acquireExclusive().then((r) => (release = r));
    void add('strip', 'visible');
    const now = scheduler.runNow(undefined, async () => 'now');
    await finish('wave1');
    expect(release).toBeUndefined();
    await finish('wave2');
    expect(release).toBeDefined();
    expect(started).toEqual(['wave1', 'wave2']);
    release!();
    release!(); // idempotent
    await settle();
    expect(started).toEqual(['wave1', 'wave2', 'strip']);
    expect(await now).toBe('now');
  });

  it('holds background work for a recording but not playback or filmstrips', async () => {
    const scheduler = new MediaJobScheduler(16);
    const { started, add } = jobs(scheduler);
    const release = scheduler.holdBackground();
    void add('proxy', 'background');
    void add('section', 'playback');
    void add('strip', 'visible');
    await settle();
    expect(started).toEqual(['section', 'strip']);
    release();
    await settle();
    expect(started).toEqual(['section', 'strip', 'proxy']);
  });

  it('rejects a cancelled queued job with an abort error and never starts it', async () => {
    const scheduler = new MediaJobScheduler(1);
    const { started, add } = jobs(scheduler);
    void add('busy', 'interactive');
    const controller = new AbortController();
    const queued = add('queued', 'interactive', controller.signal);
    controller.abort();
    await expect(queued).rejects.toMatchObject({ name: 'AbortError' });
    expect(started).toEqual(['busy']);
  });
});

describe('thread limits', () => {
  it('limits the filters, every input and the output', () => {
    expect(withThreadLimits(['-hide_banner', '-y', '-i', 'in.mp4', 'out.mp4'], 3)).toEqual([
      '-hide_banner', '-y', '-filter_threads', '3', '-threads', '3', '-i', 'in.mp4', '-threads', '3', 'out.mp4',
    ]);
    expect(withThreadLimits(['-i', 'a', '-f', 'null', '-'], 2.7)).toEqual([
      '-filter_threads', '2', '-threads', '2', '-i', 'a', '-f', 'null', '-',
    ]);
  });

  it('runs the real ffmpeg with the limited command line', async () => {
    const node = installNodeCore();
    try {
      const runner = threadLimitedRunner(new SidecarFfmpegRunner(), 2);
      const output = await runner.run(['-hide_banner', '-f', 'lavfi', '-i', 'testsrc=d=0.2:s=64x48', '-f', 'null', '-']);
      expect(output).toContain('Output #0, null');
    } finally {
      node.dispose();
    }
  }, 60_000);
});
