import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../media/testing/nodeCore';
import type { ProjectSource } from '../project/model/sources';
import { REAL_RUN_LIMIT_MS } from '../testing/programs';
import {
  buildKeptAudio,
  builtSegments,
  concatLine,
  dedupeRunWindows,
  keptPieces,
  markSilentWindows,
  parseSilences,
  placeKeptTimeline,
  type RunWindow,
} from './keptTimeline';

const source = (id: string, path: string, info: Partial<ProjectSource['info']> = {}): ProjectSource => ({
  id,
  sourcePath: path,
  proxyPath: path,
  info: { duration: 60, hasAudio: true, hasVideo: false, ...info },
});
const win = (clipId: string, sourceId: string, a: number, b: number): RunWindow => ({ clipId, sourceId, in: a, out: b });

describe('the windows of a run', () => {
  it.each([
    ['an overlap of one source taken once', [win('c1', 's1', 10, 20), win('c2', 's1', 15, 30)], [[10, 20], [20, 30]]],
    ['a window inside an earlier one dropped', [win('c1', 's1', 0, 30), win('c2', 's1', 5, 10)], [[0, 30]]],
    ['a window split around an earlier one', [win('c1', 's1', 5, 10), win('c2', 's1', 0, 30)], [[5, 10], [0, 5], [10, 30]]],
    ['other sources untouched', [win('c1', 's1', 0, 10), win('c2', 's2', 0, 10)], [[0, 10], [0, 10]]],
  ])('%s', (_, windows, want) => {
    expect(dedupeRunWindows(windows).map((w) => [w.in, w.out])).toEqual(want);
  });

  it('lays two touching stretches of one file out as one piece, a still as silence of its length', () => {
    const sources = [source('s1', '/m/a.mp4'), source('img', '/m/p.png', { isImage: true, hasAudio: false })];
    const windows = markSilentWindows(dedupeRunWindows([win('c1', 's1', 10, 20), win('c2', 's1', 15, 30), win('c3', 'img', 0, 4)]), sources);
    const segments = placeKeptTimeline(windows, sources);
    expect(segments.map((s) => [s.timelineStart, s.duration, s.isSilence])).toEqual([[0, 10, false], [10, 10, false], [20, 4, true]]);
    expect(keptPieces(segments).map((p) => [p.silence, p.in, p.out])).toEqual([[false, 10, 30], [true, 0, 4]]);
    // Words never map into the still.
    expect(builtSegments(segments).map((s) => [s.clipId, s.audioStart, s.audioEnd, s.sourceStart])).toEqual([
      ['c1', 0, 10, 10],
      ['c2', 10, 20, 20],
    ]);
  });

  it.each([
    ['an unknown source', [win('c1', 'nope', 0, 1)], 'Clip c1 references unknown source nope.'],
    ['an empty range', [win('c1', 's1', 3, 3)], 'Clip c1 has no audio to transcribe (empty range).'],
    ['no windows', [], 'No clips to build a timeline from.'],
  ])('refuses %s', (_, windows, message) => {
    expect(() => placeKeptTimeline(windows, [source('s1', '/m/a.mp4')])).toThrow(expect.objectContaining({ name: 'ImportError', stage: 'kept-timeline', message }));
  });

  it('reads the silences ffmpeg reports, closing one left open at the end', () => {
    const log = '[silencedetect @ 0x1] silence_start: -0.01\n[silencedetect @ 0x1] silence_end: 1.5 | silence_duration: 1.5\nsilence_start: bad\nsilence_start: 7.25\n';
    expect(parseSilences(log, 9)).toEqual([{ start: 0, end: 1.5 }, { start: 7.25, end: 9 }]);
    expect(parseSilences('silence_start: 9', 9)).toEqual([]);
  });

  it('quotes a path with an apostrophe for the concat list', () => {
    expect(concatLine("/tmp/it's.wav")).toBe("file '/tmp/it'\\''s.wav'\n");
  });
});

describe('building the kept timeline with the real ffmpeg', { timeout: REAL_RUN_LIMIT_MS }, () => {
  let node: NodeCore;
  let tone: string;
  let quiet: string;
  beforeAll(async () => {
    node = installNodeCore();
    tone = join(node.root, "tone's.wav");
    quiet = join(node.root, 'quiet.wav');
    await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=f=440:d=6', '-ar', '44100', tone]);
    await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'anullsrc=r=44100:cl=mono:d=3', quiet]);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => node.dispose());

  it('stitches the stretches and a still in order, finds the silence and leaves only the stitched file', async () => {
    const sources = [source('s1', tone), source('s2', quiet), source('img', join(node.root, 'p.png'), { isImage: true, hasAudio: false })];
    const windows = markSilentWindows([win('c1', 's1', 1, 3), win('c2', 's2', 0, 2), win('c3', 'img', 0, 1.5), win('c4', 's1', 1, 3)], sources);
    const runner = new SidecarFfmpegRunner();
    const reports: string[] = [];
    const built = await buildKeptAudio(runner, placeKeptTimeline(windows, sources), {
      codec: 'wav',
      report: (r) => reports.push(`${r.stage}:${r.fraction.toFixed(2)}:${r.detail ?? ''}`),
    });
    expect(built.totalDuration).toBeCloseTo(7.5, 6);
    const probed = Number(await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', built.path]));
    expect(probed).toBeCloseTo(7.5, 1);
    // The quiet file and the still lie from 2 to 5.5 s.
    expect(built.silences).toHaveLength(1);
    expect(built.silences[0]!.start).toBeCloseTo(2, 1);
    expect(built.silences[0]!.end).toBeCloseTo(5.5, 1);
    // The repeated stretch is cut once: three distinct pieces of four.
    expect(reports[0]).toBe('audio:0.00:Extracting audio 1/4');
    expect(reports.filter((r) => r.startsWith('audio:') && r.includes('Extracted'))).toHaveLength(3);
    expect(reports.slice(-2)).toEqual(['stitch:0.80:Stitching kept timeline', 'done:1.00:']);
    const work = readdirSync(await runner.ensureWorkDir());
    expect(work).toEqual([built.path.split('/').at(-1)]);
  });

  it('lays a clip that runs past the end of its sound out at its full length, so the next starts where the map says', async () => {
    // The tone lasts 6 s; the first clip claims 4 to 8 s of it.
    const sources = [source('s1', tone)];
    const segments = placeKeptTimeline([win('c1', 's1', 4, 8), win('c2', 's1', 0, 1)], sources);
    const built = await buildKeptAudio(new SidecarFfmpegRunner(), segments, { codec: 'wav' });
    expect(builtSegments(segments).map((s) => s.audioStart)).toEqual([0, 4]);
    const probed = Number(await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', built.path]));
    expect(probed).toBeCloseTo(5, 2);
    // Sound to 2 s, then the missing stretch as silence until the second clip's tone at 4 s.
    expect(built.silences).toHaveLength(1);
    expect(built.silences[0]!.start).toBeCloseTo(2, 1);
    expect(built.silences[0]!.end).toBeCloseTo(4, 1);
  });

  it('names the clip whose audio could not be cut and leaves no scratch behind', async () => {
    const sources = [source('s1', tone), source('gone', join(node.root, 'missing.wav'))];
    const runner = new SidecarFfmpegRunner();
    const before = existsSync(await runner.ensureWorkDir()) ? readdirSync(await runner.ensureWorkDir()) : [];
    await expect(buildKeptAudio(runner, placeKeptTimeline([win('c1', 's1', 0, 1), win('c9', 'gone', 0, 1)], sources), { codec: 'wav' })).rejects.toThrow(
      /^Could not extract audio for clip c9\. ffmpeg exited with code/,
    );
    expect(readdirSync(await runner.ensureWorkDir()).filter((name) => !before.includes(name))).toEqual([]);
  });
});
