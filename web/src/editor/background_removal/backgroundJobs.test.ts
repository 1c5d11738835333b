// The editor's background-removal jobs by clip, against the core's commands: a missing model is
// fetched first, once for every clip that needs it, a clip deleted meanwhile gets nothing and keeps
// no file, and a cancel clears the clip's stage at once without a failure. The core's job is a handler that writes a real VP9 file.

import { existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { REAL_RUN_LIMIT_MS, runTool } from '../../testing/programs';

let root: string;
vi.mock('../../project/store/files', () => ({
  projectsFolder: async () => join(root, 'projects'),
  ensureFolder: async (path: string) => (mkdirSync(path, { recursive: true }), path),
  fileSize: async (path: string) => (existsSync(path) ? statSync(path).size : undefined),
  renameWithRetry: async (from: string, to: string) => renameSync(from, to),
  fileExists: async (path: string) => existsSync(path),
}));
vi.mock('../../media/ffmpegRunner', async (original) => ({
  ...(await original<typeof import('../../media/ffmpegRunner')>()),
  ffmpegRunner: async () => ({ probe: (args: readonly string[]) => runTool('ffprobe', args), removeFile: async (path: string) => rmSync(path, { force: true }) }),
}));
vi.mock('../../media/scheduler', () => ({
  mediaJobs: { runScheduled: (_: AbortSignal, job: () => Promise<unknown>) => job() },
  threadLimitedRunner: (runner: unknown) => runner,
}));
const { BackgroundJobs } = await import('./backgroundJobs');

let core: FakeCore;
beforeAll(() => (root = mkdtempSync(join(tmpdir(), 'lq-bgjobs-'))));
afterAll(() => rmSync(root, { recursive: true, force: true }));
beforeEach(() => {
  core = installFakeCore();
  core.handle('background_removal_available', () => true);
  core.handle('background_removal_model_status', () => ({ ready: false, bytes: 5_000_000 }));
  core.handle('download_background_removal_model', () => {
    core.emitEvent('background-removal-model-progress', { downloaded: 5_000_000, total: 5_000_000 });
    return null;
  });
});
afterEach(() => core.uninstall());

const clip = { id: 'c1', sourceId: 's1', in: 0, out: 1 } as ProjectClip;
const second = { ...clip, id: 'c2' } as ProjectClip;

/** The core's job: a real VP9 file with transparency of the asked size. */
async function writeCutout(args: Record<string, unknown>) {
  const job = args.job as { outputPath: string; width: number; height: number };
  await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=red:s=${job.width}x${job.height}:r=10:d=1,format=yuva420p`, '-c:v', 'libvpx-vp9', '-deadline', 'realtime', job.outputPath]);
  return null;
}

/** A model download that the test ends, refused as the core refuses a second one meanwhile. */
function heldDownload() {
  let finish: (error?: Error) => void = () => {};
  let running = false;
  core.handle('download_background_removal_model', () => {
    if (running) throw new Error('The background removal model is already downloading');
    running = true;
    core.emitEvent('background-removal-model-progress', { downloaded: 2_000_000, total: 5_000_000 });
    return new Promise((resolve, reject) => {
      finish = (error) => {
        running = false;
        if (error) reject(error);
        else resolve(null);
      };
    });
  });
  core.handle('cancel_background_removal_model_download', () => (finish(new Error('The model download was cancelled')), null));
  return { finish: (error?: Error) => finish(error) };
}
const source = { id: 's1', sourcePath: '/footage/a.mp4', info: { duration: 1, hasVideo: true, width: 64, height: 48, frameRate: 10 } } as unknown as ProjectSource;

describe('background-removal jobs', () => {
  it('fetches the missing model first, and a clip deleted meanwhile gets nothing and keeps no file', async () => {
    let clips: ProjectClip[] = [clip];
    const notes: [string, string][] = [];
    const setBackground = vi.fn();
    core.handle('remove_background', async (args) => {
      clips = [];
      return writeCutout(args);
    });
    const jobs = new BackgroundJobs({ inDesktopApp: true, clips: () => clips, setBackground, notify: (text, tone) => notes.push([text, tone]) });
    await vi.waitFor(() => expect(jobs.state.modelStatus).toBe('missing'));
    expect(jobs.state.modelBytes).toBe(5_000_000);
    jobs.start(clip, source);
    jobs.start(clip, source);
    await vi.waitFor(() => expect(notes).toHaveLength(1), { timeout: 60_000 });
    expect(notes[0]).toEqual(['The clip was removed before its background was. Nothing was changed.', 'info']);
    expect(core.callsTo('download_background_removal_model')).toHaveLength(1);
    expect(core.callsTo('remove_background')).toHaveLength(1);
    expect(setBackground).not.toHaveBeenCalled();
    expect(readdirSync(join(root, 'projects', 'cutouts'))).toEqual([]);
    expect(jobs.state).toMatchObject({ jobs: {}, errors: {}, modelStatus: 'ready', modelBytes: null });
  }, REAL_RUN_LIMIT_MS);

  describe('clips started while the model downloads', () => {
    const started = async (setBackground = vi.fn()) => {
      const notes: [string, string][] = [];
      const jobs = new BackgroundJobs({ inDesktopApp: true, clips: () => [clip, second], setBackground, notify: (text, tone) => notes.push([text, tone]) });
      await vi.waitFor(() => expect(jobs.state.modelStatus).toBe('missing'));
      jobs.start(clip, source);
      await vi.waitFor(() => expect(core.callsTo('download_background_removal_model')).toHaveLength(1));
      jobs.start(second, source);
      return { jobs, notes };
    };

    it('wait for the one download, with its progress, and each gets its cut-out', async () => {
      const download = heldDownload();
      core.handle('remove_background', writeCutout);
      const setBackground = vi.fn();
      const { jobs, notes } = await started(setBackground);
      await vi.waitFor(() => expect(jobs.state.jobs.c2?.display).toEqual({ code: 'downloadingBackgroundModel', percent: 40 }));
      expect(jobs.state.jobs.c1?.display).toEqual({ code: 'downloadingBackgroundModel', percent: 40 });
      download.finish();
      await vi.waitFor(() => expect(notes).toHaveLength(2), { timeout: 60_000 });
      expect(notes).toEqual([['Background removed.', 'success'], ['Background removed.', 'success']]);
      expect(setBackground.mock.calls.map(([ids]) => ids).sort()).toEqual([['c1'], ['c2']]);
      expect(core.callsTo('download_background_removal_model')).toHaveLength(1);
      expect(jobs.state).toMatchObject({ jobs: {}, errors: {}, modelStatus: 'ready' });
    }, REAL_RUN_LIMIT_MS);

    it('fail together only when the download fails', async () => {
      const download = heldDownload();
      const { jobs } = await started();
      await vi.waitFor(() => expect(jobs.state.jobs.c2?.display?.code).toBe('downloadingBackgroundModel'));
      download.finish(new Error('The model could not be downloaded'));
      await vi.waitFor(() => expect(Object.keys(jobs.state.errors)).toHaveLength(2));
      expect(jobs.state.errors).toEqual({ c1: 'The model could not be downloaded', c2: 'The model could not be downloaded' });
      expect(core.callsTo('remove_background')).toHaveLength(0);
    });

    it('keep the download while one still waits, and stop it with the last cancel', async () => {
      heldDownload();
      core.handle('remove_background', writeCutout);
      const { jobs, notes } = await started();
      await vi.waitFor(() => expect(jobs.state.jobs.c2?.display?.code).toBe('downloadingBackgroundModel'));
      jobs.cancel('c1');
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(core.callsTo('cancel_background_removal_model_download')).toHaveLength(0);
      expect(jobs.state.jobs.c2?.display?.code).toBe('downloadingBackgroundModel');
      jobs.cancel('c2');
      await vi.waitFor(() => expect(core.callsTo('cancel_background_removal_model_download')).toHaveLength(1));
      // A clip started after the stopped download has ended in the core fetches the model afresh.
      const download = heldDownload();
      jobs.start(clip, source);
      await vi.waitFor(() => expect(core.callsTo('download_background_removal_model')).toHaveLength(2));
      download.finish();
      await vi.waitFor(() => expect(notes).toEqual([['Background removed.', 'success']]), { timeout: 60_000 });
      expect(jobs.state.errors).toEqual({});
    }, REAL_RUN_LIMIT_MS);
  });

  it('a cancel clears the stage at once and shows no failure', async () => {
    const notes: string[] = [];
    core.handle('background_removal_model_status', () => ({ ready: true, bytes: 5_000_000 }));
    let fail: (error: Error) => void = () => {};
    core.handle('remove_background', () => new Promise((_, reject) => (fail = reject)));
    core.handle('cancel_background_removal', () => {
      fail(new Error('Background removal stopped before it finished'));
      return null;
    });
    const jobs = new BackgroundJobs({ inDesktopApp: true, clips: () => [clip], setBackground: vi.fn(), notify: (text) => notes.push(text) });
    jobs.start(clip, source);
    await vi.waitFor(() => expect(core.callsTo('remove_background')).toHaveLength(1));
    expect(jobs.state.jobs.c1?.display?.code).toBe('removingBackground');
    jobs.cancel('c1');
    expect(jobs.state.jobs).toEqual({});
    await vi.waitFor(() => expect(core.callsTo('cancel_background_removal')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(notes).toEqual([]);
    expect(jobs.state.errors).toEqual({});
  });
});
