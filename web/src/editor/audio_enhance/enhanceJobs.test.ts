// The editor's speech-enhancement runs by clip: the checks before a run, one history step for a
// result that still fits its clip, and a discarded result (its files removed) for a clip that
// changed, a step that never came, a cancel or a failure.

import { describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { AssistantSteps } from '../workspace/historySteps';

vi.mock('../../media/scheduler', () => ({
  mediaJobs: { runScheduled: (_: AbortSignal, job: () => Promise<unknown>) => job() },
  threadLimitedRunner: (runner: unknown) => runner,
}));
const { AudioEnhanceJobs } = await import('./enhanceJobs');
type Options = Parameters<NonNullable<ConstructorParameters<typeof AudioEnhanceJobs>[0]['enhance']>>[2];

const source: ProjectSource = { id: 's1', sourcePath: '/media/talk.mp4', info: { duration: 4, hasVideo: true, hasAudio: true } } as ProjectSource;

/** An editor with one clip whose results land as history steps, unless `landing` is off. */
function editor(options: { desktop?: boolean; busy?: boolean; landing?: boolean; clip?: Partial<ProjectClip>; assistant?: AssistantSteps } = {}) {
  const world = {
    clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 4, ...options.clip } as ProjectClip],
    steps: 0,
    busy: options.busy ?? false,
    removed: [] as string[],
  };
  let release: (record: AudioEnhancement) => void = () => undefined;
  let fail: (error: Error) => void = () => undefined;
  const asked: Options[] = [];
  const enhance = vi.fn((_clip: ProjectClip, _source: ProjectSource, opts: Options) => {
    asked.push(opts);
    if (opts.signal.aborted) return Promise.reject(new DOMException('Aborted', 'AbortError'));
    opts.onStage?.('Analyzing speech…', { code: 'analyzingSpeech' });
    return new Promise<AudioEnhancement>((resolve, reject) => {
      release = resolve;
      fail = reject;
      opts.signal.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
    });
  });
  const jobs = new AudioEnhanceJobs({
    inDesktopApp: options.desktop ?? true,
    clips: () => world.clips,
    sources: () => [source],
    editsAvailable: () => !world.busy,
    setEnhancement: (clipId, record) => {
      if (options.landing === false) return;
      world.clips = world.clips.map((c) => (c.id === clipId ? { ...c, audioEnhancement: record } : c));
      world.steps += 1;
    },
    historyEntry: () => world.steps,
    ...(options.assistant ? { assistantIdle: () => options.assistant!.assistantIdle() } : {}),
    runner: async () => ({ removeFile: async (path: string) => void world.removed.push(path) }) as never,
    enhance: enhance as never,
  });
  return { world, jobs, enhance, asked, release: (record: AudioEnhancement) => release(record), fail: (error: Error) => fail(error) };
}

const made: AudioEnhancement = { version: 1, path: '/data/enhanced-audio/speech-new.wav', denoisedPath: '/data/enhanced-audio/speech-new.denoised.flac' };

describe('AudioEnhanceJobs', () => {
  it.each([
    ['an unknown clip', { clipId: 'nope' }, 'Clip or source was not found.'],
    ['a clip with its sound off', { clip: { audioEnabled: false } }, 'AI Audio Enhancer requires a clip with source audio.'],
    ['a text clip', { clip: { text: { content: 'Hi' } } as Partial<ProjectClip> }, 'AI Audio Enhancer requires a clip with source audio.'],
    ['a page outside the desktop app', { desktop: false }, 'AI Audio Enhancer requires the desktop app.'],
    ['a busy editor', { busy: true }, 'Audio edits are unavailable while the workspace is busy.'],
  ])('refuses %s before anything runs', (_, setup, refused) => {
    const { jobs, enhance } = editor(setup as Parameters<typeof editor>[0]);
    expect(jobs.start((setup as { clipId?: string }).clipId ?? 'c1')).toEqual({ refused });
    expect(enhance).not.toHaveBeenCalled();
  });

  it('runs once per clip at the strength of its current result, and lands the result as one step', async () => {
    const { jobs, world, asked, release } = editor({ clip: { audioEnhancement: { version: 1, path: '/old.wav', strength: 30 } } });
    const begun = jobs.start('c1');
    expect(jobs.start('c1')).toEqual({ refused: 'Audio enhancement is already running for this clip.' });
    if ('refused' in begun) throw new Error(begun.refused);
    expect(begun.strength).toBe(30);
    await vi.waitFor(() => expect(jobs.state.c1).toEqual({ status: 'running', stage: 'Analyzing speech…', code: 'analyzingSpeech' }));
    expect(asked[0]?.reuse).toEqual({ version: 1, path: '/old.wav', strength: 30 });
    release(made);
    expect(await begun.finished).toBe('complete');
    expect([world.steps, world.clips[0]?.audioEnhancement, world.removed]).toEqual([1, made, []]);
    expect(jobs.state.c1).toEqual({ status: 'complete', stage: 'Audio enhancement complete' });
    expect(jobs.running('c1')).toBe(false);
  });

  it.each([
    ['lands once the command ends', false, 'complete', 1],
    ['is discarded when the command cancels it', true, 'aborted', 0],
  ])('a result that arrives while an assistant command runs %s', async (_, cancelled, outcome, steps) => {
    const assistant = new AssistantSteps();
    const { jobs, world, release } = editor({ assistant });
    const begun = jobs.start('c1');
    if ('refused' in begun) throw new Error(begun.refused);
    await vi.waitFor(() => expect(jobs.state.c1?.code).toBe('analyzingSpeech'));
    assistant.agentHandling = 1;
    release(made);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect([world.steps, jobs.state.c1?.status]).toEqual([0, 'running']);
    if (cancelled) jobs.cancel('c1');
    assistant.agentHandling = 0;
    expect(await begun.finished).toBe(outcome);
    expect(world.steps).toBe(steps);
    expect(world.removed).toEqual(cancelled ? [made.path, made.denoisedPath] : []);
  });

  it('discards the result of a clip deleted meanwhile and ends as cancelled', async () => {
    const { jobs, world, release } = editor();
    const begun = jobs.start('c1', 60);
    if ('refused' in begun) throw new Error(begun.refused);
    await vi.waitFor(() => expect(jobs.state.c1?.code).toBe('analyzingSpeech'));
    world.clips = [];
    release(made);
    expect(await begun.finished).toBe('changed');
    expect(jobs.state.c1).toEqual({ status: 'cancelled' });
    expect(world.removed).toEqual([made.path, made.denoisedPath]);
  });

  it('fails with its sentence when the result never reaches the history, and keeps no file', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    try {
      const { jobs, world, release } = editor({ landing: false });
      const begun = jobs.start('c1');
      if ('refused' in begun) throw new Error(begun.refused);
      await vi.waitFor(() => expect(jobs.state.c1?.code).toBe('analyzingSpeech'));
      release(made);
      await vi.advanceTimersByTimeAsync(5_100);
      expect(await begun.finished).toBe('failed');
      expect(jobs.state.c1).toEqual({ status: 'failed', error: 'The enhanced audio was not saved to project history.' });
      expect(world.removed).toEqual([made.path, made.denoisedPath]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('fails when the editor became busy before the result could be saved', async () => {
    const { jobs, world, release } = editor();
    const begun = jobs.start('c1');
    if ('refused' in begun) throw new Error(begun.refused);
    await vi.waitFor(() => expect(jobs.state.c1?.code).toBe('analyzingSpeech'));
    world.busy = true;
    release(made);
    expect(await begun.finished).toBe('failed');
    expect(jobs.state.c1?.error).toBe('Audio edits became unavailable before the result could be saved.');
    expect(world.steps).toBe(0);
  });

  it('cancels a running job at once, and a failing one reports its text', async () => {
    const { jobs, world, fail } = editor();
    const begun = jobs.start('c1');
    if ('refused' in begun) throw new Error(begun.refused);
    expect(jobs.cancel('c1')).toBe(true);
    expect(jobs.state.c1).toEqual({ status: 'cancelled' });
    expect(await begun.finished).toBe('aborted');
    expect(jobs.cancel('c1')).toBe(false);

    const again = jobs.start('c1');
    if ('refused' in again) throw new Error(again.refused);
    await vi.waitFor(() => expect(jobs.state.c1?.status).toBe('running'));
    fail(new Error('Noise removal did not produce a file.'));
    expect(await again.finished).toBe('failed');
    expect(jobs.state.c1).toEqual({ status: 'failed', error: 'Noise removal did not produce a file.' });
    expect(world.steps).toBe(0);
  });
});
