// Batches of a long timeline: where they are cut, and a batched export that really runs, with a
// transition across a batch edge, to exactly the frames and samples of the programme, and one with a
// chain of transitions through its slices.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { adaptArguments, formsOfVersion } from '../../media/ffmpegForms';
import { normalizeDocument } from '../../project/model/document';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { planBatches } from './batches';
import { makeTestMovie } from './__fixtures__/testMedia';
import { buildBatchedExport } from './exportCommand';
import type { RenderClip } from './resolveStoryline';

function clips(count: number, length: number): RenderClip[] {
  return Array.from({ length: count }, (_, i) => ({
    clipId: `c${i}`,
    sourceId: 's1',
    sourceIn: 10,
    sourceOut: 10 + length * 1.5,
    timelineIn: i * length,
    timelineOut: (i + 1) * length,
    look: { speed: 150 },
    fades: [],
    soundFades: [],
  }));
}

describe('planning batches', () => {
  it('cuts 200 clips into batches of at most 96 items that end on frames, splitting a clip where it crosses', () => {
    const batches = planBatches(clips(200, 0.1234), [], 96, 30);
    expect(batches.every((batch) => batch.length <= 96)).toBe(true);
    const edges = batches.slice(0, -1).map((batch) => batch[batch.length - 1].end);
    for (const edge of edges) expect(Math.abs(edge * 30 - Math.round(edge * 30))).toBeLessThan(1e-6);
    const all = batches.flat();
    expect(all.reduce((sum, entry) => sum + (entry.end - entry.at), 0)).toBeCloseTo(200 * 0.1234, 9);
    const crossing = all[95];
    const idOf = (entry: (typeof all)[number]) => (entry.kind === 'clip' ? entry.clip.clipId : undefined);
    const split = all.filter((entry) => idOf(entry) === idOf(crossing));
    expect(split).toHaveLength(2);
    const [first, second] = split.map((entry) => (entry.kind === 'clip' ? entry.clip : undefined)!);
    expect(second.sourceIn).toBeCloseTo(first.sourceOut, 9);
    expect(second.sourceIn).toBeCloseTo(10 + (first.timelineOut - first.timelineIn) * 1.5, 9);
  });

  it('without a frame rate takes consecutive runs', () => {
    expect(planBatches(clips(10, 0.1234), [{ timelineIn: 5, timelineOut: 6 }], 4).map((b) => b.length)).toEqual([4, 4, 3]);
  });

  it('splits a freeze frame into two freezes', () => {
    const freeze: RenderClip = { ...clips(1, 1)[0], look: { freezeSec: 1 }, sourceOut: 10.04 };
    const [a, b] = planBatches([{ ...freeze, clipId: 'x' }, { ...freeze, clipId: 'y', timelineIn: 1, timelineOut: 2 }], [], 1, 30.5).flat();
    expect(a.end).toBeCloseTo(Math.floor(30.5) / 30.5, 9);
    expect(a.kind === 'clip' && a.clip.look.freezeSec).toBeCloseTo(a.end - a.at, 9);
    expect(b.kind === 'clip' && b.clip.sourceIn).toBe(10);
  });
});

describe('a batched export', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-batch-'));
    await makeTestMovie(join(dir, 'a.mp4'), { seconds: 6, size: '160x90', sampleRate: 44100 });
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  const document = (format: Record<string, unknown>) => {
    return normalizeDocument({
      sources: [{ id: 's1', sourcePath: join(dir, 'a.mp4'), proxyPath: join(dir, 'a.mp4'), info: { duration: 6, hasVideo: true, hasAudio: true, width: 160, height: 90, frameRate: 30, audioSampleRate: 44100, audioChannels: 1 } }],
      clips: [
        { id: 'c1', sourceId: 's1', in: 0, out: 1.01, transcript: null, mask: null, trimmedGaps: [] },
        { id: 'c2', sourceId: 's1', in: 2, out: 3.2, transcript: null, mask: null, trimmedGaps: [], transition: { kind: 'push', duration: 0.6, partnerClipId: 'c3', direction: 'up' } },
        { id: 'c3', sourceId: 's1', in: 4, out: 5, transcript: null, mask: null, trimmedGaps: [], gapAfterSec: 0.4 },
        { id: 'c4', sourceId: 's1', in: 1, out: 1.5, transcript: null, mask: null, trimmedGaps: [], speed: 50 },
      ],
      output: { width: 160, height: 90, fps: 30, format },
    });
  };

  it.each([
    ['MP4 with AAC', { videoContainer: 'mp4' }, 'export.mp4', false],
    ['MOV with PCM', { videoContainer: 'mov', videoAudioCodec: 'pcm' }, 'export.mov', true],
  ])('%s renders every frame and sample, copying the sound only when it is the batches\' PCM', async (_name, format, file, copies) => {
    const output = join(dir, file);
    const built = buildBatchedExport(document(format), { outputPath: output, tempDir: dir, tempPrefix: 'job', availableEncoders: ['libx264'] }, 2);
    expect(built.plan.strategy).toBe('batches');
    expect(built.plan.commands.length).toBe(4);
    const joinArgs = built.plan.commands[3].args;
    expect(joinArgs[joinArgs.indexOf('-c:a') + 1] === 'copy').toBe(copies);
    const forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
    for (const command of built.plan.commands) {
      for (const scratch of command.files) writeFileSync(scratch.path, scratch.text);
      const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
      expect(run.code, run.stderr.slice(-3000)).toBe(0);
    }
    const frames = await runTool('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', output]);
    expect(Number(frames.trim())).toBe(Math.round(built.duration * 30));
    const sound = await runTool('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=duration', '-of', 'csv=p=0', output]);
    expect(Number(sound.trim())).toBeCloseTo(built.duration, 1);
  }, REAL_RUN_LIMIT_MS);

  it('renders a chain of dissolves through a slice, whose middle clip each slice reads as two copies', async () => {
    const dissolve = (to: string) => ({ kind: 'dissolve', duration: 0.4, partnerClipId: to });
    const chain = normalizeDocument({
      sources: [{ id: 's1', sourcePath: join(dir, 'a.mp4'), proxyPath: join(dir, 'a.mp4'), info: { duration: 6, hasVideo: true, hasAudio: true, width: 160, height: 90, frameRate: 30, audioSampleRate: 44100, audioChannels: 1 } }],
      clips: ['c1', 'c2', 'c3', 'c4'].map((id, i, ids) => ({ id, sourceId: 's1', in: i, out: i + 0.5, transcript: null, mask: null, trimmedGaps: [], ...(ids[i + 1] ? { transition: dissolve(ids[i + 1]!) } : {}) })),
      output: { width: 160, height: 90, fps: 30 },
    });
    const output = join(dir, 'chain.mp4');
    const built = buildBatchedExport(chain, { outputPath: output, tempDir: dir, tempPrefix: 'chain', availableEncoders: ['libx264'] }, 2);
    const forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
    for (const command of built.plan.commands) {
      for (const scratch of command.files) writeFileSync(scratch.path, scratch.text);
      const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
      expect(run.code, run.stderr.slice(-3000)).toBe(0);
    }
    const frames = await runTool('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', output]);
    expect(Number(frames.trim())).toBe(60);
  }, REAL_RUN_LIMIT_MS);
});
