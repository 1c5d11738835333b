// The enhancement chain really runs: ffmpeg cleans a spoken-like test tone with noise, and the
// result is read back with ffprobe. The core's noise-removal job is the only stand-in: it runs in
// the desktop core, which these tests do not start (the desktop suite drives the real one).

import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, renameSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';

let root: string;
let temp: string;

vi.mock('../../project/store/files', () => ({
  projectsFolder: async () => join(root, 'projects'),
  ensureFolder: async (path: string) => (mkdirSync(path, { recursive: true }), path),
  fileSize: async (path: string) => (existsSync(path) ? statSync(path).size : undefined),
  renameWithRetry: async (from: string, to: string) => renameSync(from, to),
  listFolder: async (path: string) =>
    readdirSync(path, { withFileTypes: true }).map((entry) => ({ name: entry.name, path: join(path, entry.name), isDirectory: entry.isDirectory(), isSymlink: false })),
}));

const { enhanceClipSpeech, mixArgs, originalShare } = await import('./speechEnhance');
const { sweepEnhanceScratch } = await import('./scratchFiles');

const nodeRunner: FfmpegRunner = {
  async run(args) {
    const result = await runProgram('ffmpeg', args);
    if (result.code !== 0) throw new Error(`ffmpeg failed: ${result.stderr}`);
    return `${result.stdout.toString('utf8')}\n${result.stderr}`;
  },
  probe: (args) => runTool('ffprobe', args),
  tempPath: async (name) => join(temp, name),
  ensureWorkDir: async () => temp,
  readFile: async () => new Uint8Array(),
  writeFile: async () => {},
  writeTextFile: async () => {},
  removeFile: async (path) => rmSync(path, { force: true }),
};

const DURATION = 3;
let sourcePath: string;

beforeAll(async () => {
  root = mkdtempSync(join(tmpdir(), 'lq-enhance-'));
  temp = join(root, 'temp');
  mkdirSync(temp);
  sourcePath = join(root, 'talk.mkv');
  // A tone that comes and goes over steady noise, in a stereo 44.1 kHz file beside a picture.
  await runTool('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=gray:s=64x48:d=${DURATION}`,
    '-f', 'lavfi', '-i', `sine=f=220:r=44100:d=${DURATION}`, '-f', 'lavfi', '-i', `anoisesrc=a=0.02:r=44100:d=${DURATION}`,
    '-filter_complex', '[1:a]volume=0.3*gt(mod(t\\,1)\\,0.3):eval=frame[v];[v][2:a]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo[a]',
    '-map', '0:v', '-map', '[a]', '-c:v', 'ffv1', '-c:a', 'pcm_s16le', sourcePath,
  ]);
}, REAL_RUN_LIMIT_MS);

afterAll(() => rmSync(root, { recursive: true, force: true }));

const clip = { id: 'c1', sourceId: 's1', in: 0.5, out: 2.5 } as ProjectClip;
const source = () => ({ id: 's1', sourcePath, info: { duration: DURATION, hasAudio: true } }) as unknown as ProjectSource;

async function probe(path: string) {
  return JSON.parse(await runTool('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', path])) as {
    streams: { codec_type: string; channels: number; sample_rate: string }[];
    format: { duration: string };
  };
}

describe('speech enhancement', () => {
  it('without the model writes a verified stereo 48 kHz WAV of the source length and leaves no temporary file', async () => {
    const denoise = vi.fn();
    const stages: string[] = [];
    const record = await enhanceClipSpeech(clip, source(), {
      signal: new AbortController().signal,
      runner: nodeRunner,
      denoise,
      denoiseAvailable: async () => false,
      onStage: (_, { code }) => stages.push(code),
    });
    expect(denoise).not.toHaveBeenCalled();
    expect(record).toEqual({ version: 1, path: expect.stringMatching(/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/) });
    const probed = await probe(record.path);
    const audio = probed.streams.find((s) => s.codec_type === 'audio');
    expect(audio?.channels).toBe(2);
    expect(audio?.sample_rate).toBe('48000');
    expect(Math.abs(Number(probed.format.duration) - DURATION)).toBeLessThanOrEqual(0.1);
    expect(stages).toEqual(['analyzingSpeech', 'reducingAndSmoothingSpeech', 'matchingLoudness']);
    expect(readdirSync(temp)).toEqual([]);
    expect(readdirSync(join(root, 'projects', 'enhanced-audio'))).toEqual([record.path.split('/').pop()]);
  }, REAL_RUN_LIMIT_MS);

  it('runs the model once, and a strength change reuses its FLAC without calling it again', async () => {
    // The stand-in for the core's job copies the raw sound, as a model that changed nothing would.
    const denoise = vi.fn(async (input: string, output: string, { onProgress }: { onProgress?: (f: number) => void } = {}) => {
      onProgress?.(0.5);
      await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'f32le', '-ar', '48000', '-ac', '1', '-i', input, '-f', 'f32le', '-c:a', 'pcm_f32le', output]);
    });
    const first = await enhanceClipSpeech(clip, source(), { signal: new AbortController().signal, runner: nodeRunner, denoise, denoiseAvailable: async () => true });
    expect(denoise).toHaveBeenCalledTimes(1);
    expect(first.denoisedPath).toMatch(/\.denoised\.flac$/);
    expect(first.strength).toBeUndefined();
    const again = await enhanceClipSpeech(clip, source(), {
      signal: new AbortController().signal, runner: nodeRunner, denoise, denoiseAvailable: async () => true, reuse: first, strength: 30,
    });
    expect(denoise).toHaveBeenCalledTimes(1);
    expect(again).toMatchObject({ strength: 30, denoisedPath: first.denoisedPath });
    expect(again.path).not.toBe(first.path);
    // With the FLAC gone the model runs again.
    rmSync(first.denoisedPath!);
    await enhanceClipSpeech(clip, source(), { signal: new AbortController().signal, runner: nodeRunner, denoise, denoiseAvailable: async () => true, reuse: again });
    expect(denoise).toHaveBeenCalledTimes(2);
    expect(readdirSync(temp)).toEqual([]);
  }, REAL_RUN_LIMIT_MS);

  it('fails a clip without sound at once and a cancelled run leaves nothing behind', async () => {
    const silent = { ...clip, audioEnabled: false } as ProjectClip;
    await expect(enhanceClipSpeech(silent, source(), { signal: new AbortController().signal, runner: nodeRunner })).rejects.toMatchObject({
      code: 'selectAudioClip', message: 'Select a clip with audio.',
    });
    const before = readdirSync(join(root, 'projects', 'enhanced-audio')).sort();
    const controller = new AbortController();
    const run = enhanceClipSpeech(clip, source(), {
      signal: controller.signal, runner: nodeRunner, denoiseAvailable: async () => false,
      onStage: (_, { code }) => code === 'reducingAndSmoothingSpeech' && controller.abort(new Error('stop')),
    });
    await expect(run).rejects.toThrow('stop');
    expect(readdirSync(join(root, 'projects', 'enhanced-audio')).sort()).toEqual(before);
    expect(readdirSync(temp)).toEqual([]);
  }, REAL_RUN_LIMIT_MS);

  it('a quit during noise removal leaves scratch files that the next start sweeps, and only those', async () => {
    // The core's job is stopped by the quit half-way through its output; the page goes with it.
    let quit!: (error: Error) => void;
    let writing!: () => void;
    const midway = new Promise<void>((resolve) => (writing = resolve));
    const denoise = vi.fn(async (_input: string, output: string) => {
      writeFileSync(output, new Uint8Array(4096));
      writing();
      await new Promise<void>((_, reject) => (quit = reject));
    });
    const run = enhanceClipSpeech(clip, source(), { signal: new AbortController().signal, runner: nodeRunner, denoise, denoiseAvailable: async () => true });
    await midway;
    const kept = ['speech-noisy-draft.f32', 'a.strip.1.jpg', `pcm-${crypto.randomUUID()}.f32`].sort();
    for (const name of kept) writeFileSync(join(temp, name), '');
    const left = readdirSync(temp).filter((name) => !kept.includes(name));
    expect(left.map((name) => name.replace(/-[0-9a-f-]{36}\./, '-<id>.')).sort()).toEqual(['speech-denoised-<id>.f32', 'speech-noisy-<id>.f32']);

    await sweepEnhanceScratch(nodeRunner);
    expect(readdirSync(temp).sort()).toEqual(kept);
    quit(new Error('quit'));
    await expect(run).rejects.toThrow('quit');
    for (const name of kept) rmSync(join(temp, name));
  }, REAL_RUN_LIMIT_MS);

  it.each([
    [100, 0],
    [0, 1],
    [30, 0.251],
    [60, 0.063],
    ['x', 0],
  ])('strength %s mixes %s of the original back in', (strength, share) => {
    expect(originalShare(strength)).toBeCloseTo(share, 3);
  });

  it('mixes the two sounds only between the ends', () => {
    const graph = (share: number) => mixArgs('/d.flac', '/s.mkv', '/o.wav', 3, share, 'c', 2)[7];
    expect(graph(0)).toMatch(/^\[0:a:0\]aresample=async=1:first_pts=0,aresample=48000/);
    expect(graph(1)).toMatch(/^\[1:2\]aresample=async=1:first_pts=0,aresample=48000/);
    expect(graph(originalShare(30))).toContain('volume=0.74881136[clean];[1:2]aresample=async=1:first_pts=0,aresample=48000,aformat=channel_layouts=mono,apad=whole_dur=3.000000,atrim=end=3.000000,volume=0.25118864[original];[clean][original]amix=inputs=2:normalize=0,c,');
    expect(() => mixArgs('/o.wav', '/s.mkv', '/o.wav', 3, 0, 'c')).toThrow('Enhancement must write a separate audio file.');
    expect(() => mixArgs('/d.flac', '/s.mkv', '/o.wav', 0, 0, 'c')).toThrow('Invalid source duration.');
  });
});
