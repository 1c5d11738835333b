// The cut-out pipeline of the page against the core's commands. The core's job is played by a
// handler that writes a real VP9 file with ffmpeg (this machine has no person-segmentation model
// for the worker to run), so the page's verification reads real files with the real ffprobe.

import { existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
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
const { cutoutFrameSize, downloadBackgroundModel, removeClipBackground } = await import('./cutout');

const runner = { probe: (args: readonly string[]) => runTool('ffprobe', args), removeFile: async (path: string) => rmSync(path, { force: true }) } as unknown as FfmpegRunner;

let core: FakeCore;
beforeAll(() => (root = mkdtempSync(join(tmpdir(), 'lq-cutout-'))));
afterAll(() => rmSync(root, { recursive: true, force: true }));
beforeEach(() => (core = installFakeCore()));
afterEach(() => core.uninstall());

const clip = { id: 'c1', sourceId: 's1', in: 0, out: 2 } as ProjectClip;
const source = (extra: Record<string, unknown> = {}) =>
  ({ id: 's1', sourcePath: '/footage/talk.mp4', info: { duration: 2, hasVideo: true, width: 1366, height: 768, frameRate: 29.97, ...extra } }) as unknown as ProjectSource;

/** The core's job: writes VP9 with alpha of the asked size, `seconds` long (or nothing). */
function coreWrites(seconds: number | null) {
  core.handle('remove_background', async (args) => {
    const job = args.job as { jobId: string; outputPath: string; width: number; height: number };
    core.emitEvent('background-removal-progress', { jobId: 'another', fraction: 0.9 });
    core.emitEvent('background-removal-progress', { jobId: job.jobId, fraction: 0.5 });
    if (seconds === null) writeFileSync(job.outputPath, '');
    else {
      await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=red@0.5:s=${job.width}x${job.height}:r=10:d=${seconds},format=yuva420p`,
        '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-pix_fmt', 'yuva420p', job.outputPath]);
    }
    return null;
  });
}
const cutouts = () => readdirSync(join(root, 'projects', 'cutouts'));

describe('cut-out pipeline', () => {
  it.each([
    [3840, 2160, 1920, 1080],
    [1920, 1080, 1920, 1080],
    [1080, 1920, 1080, 1920],
    [1366, 768, 1364, 768],
    [2, 2, 4, 4],
  ])('works a %sx%s source at %sx%s', (w, h, width, height) => expect(cutoutFrameSize(w, h)).toEqual({ width, height }));

  it('refuses a size that is no number', () => expect(() => cutoutFrameSize(0, 720)).toThrow('Invalid source size 0x720'));

  it('sends the work size and exact rate, reports its own job, and keeps the verified file', async () => {
    coreWrites(2.1);
    const stages: (number | undefined)[] = [];
    const record = await removeClipBackground(clip, source(), { signal: new AbortController().signal, runner, onStage: (_, d) => stages.push(d.percent) });
    const [call] = core.callsTo('remove_background');
    expect(call!.args.job).toMatchObject({ inputPath: '/footage/talk.mp4', width: 1364, height: 768, fpsNum: 30000, fpsDen: 1001, duration: 2 });
    expect(stages).toEqual([0, 50]);
    expect(record).toEqual({ version: 1, path: expect.stringMatching(/cutouts\/cutout-[0-9a-f-]{36}\.webm$/), width: 1364, height: 768 });
    expect(cutouts()).toEqual([record.path.split('/').pop()]);
  }, REAL_RUN_LIMIT_MS);

  it.each([
    ['off by 0.25 s', 2.25, 'Background removal could not be verified without changing its timing.'],
    ['empty', null, 'Background removal did not produce a file.'],
  ])('fails a file %s and deletes it', async (_, seconds, text) => {
    const before = cutouts();
    coreWrites(seconds);
    await expect(removeClipBackground(clip, source(), { signal: new AbortController().signal, runner })).rejects.toThrow(text);
    expect(cutouts()).toEqual(before);
  }, REAL_RUN_LIMIT_MS);

  it.each([
    ['a still', { isImage: true }, 'selectVideoClip'],
    ['an unknown size', { width: 0 }, 'videoSizeUnavailable'],
    ['an unknown rate', { frameRate: undefined }, 'videoFrameRateUnavailable'],
  ])('refuses %s before the core is asked', async (_, extra, code) => {
    await expect(removeClipBackground(clip, source(extra), { signal: new AbortController().signal, runner })).rejects.toMatchObject({ code });
    expect(core.callsTo('remove_background')).toEqual([]);
  });

  it('a cancel sends the core cancel once and the pipeline ends with the abort', async () => {
    const controller = new AbortController();
    let finish: (value: null) => void = () => {};
    core.handle('remove_background', () => new Promise((resolve) => (finish = resolve)));
    core.handle('cancel_background_removal', () => {
      finish(null);
      return null;
    });
    const run = removeClipBackground(clip, source(), { signal: controller.signal, runner });
    await vi.waitFor(() => expect(core.callsTo('remove_background')).toHaveLength(1));
    controller.abort(new Error('stopped'));
    await expect(run).rejects.toThrow('stopped');
    const [cancel] = core.callsTo('cancel_background_removal');
    expect(core.callsTo('cancel_background_removal')).toHaveLength(1);
    expect(cancel!.args.jobId).toBe((core.callsTo('remove_background')[0]!.args.job as { jobId: string }).jobId);
  });

  it('the model download reports its share of the total', async () => {
    core.handle('download_background_removal_model', () => {
      core.emitEvent('background-removal-model-progress', { downloaded: 50, total: 0 });
      core.emitEvent('background-removal-model-progress', { downloaded: 25, total: 100 });
      return null;
    });
    const seen: number[] = [];
    await downloadBackgroundModel({ onProgress: (f) => seen.push(f) });
    expect(seen).toEqual([0.25]);
  });
});
