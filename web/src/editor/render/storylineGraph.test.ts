// How the storyline graph reads its sources, fills what clips leave out, refuses what it cannot
// render, and moves a long graph into a script file that the installed ffmpeg runs.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import { adaptArguments, formsOfVersion } from '../../media/ffmpegForms';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import type { RenderClip } from './resolveStoryline';
import { makeTestMovie } from './__fixtures__/testMedia';
import { beepStarts, channelPeaks, flashTimes, toneWav, unevenFlashBeep } from './__fixtures__/soundLevels';
import { soundSegmentCommands } from './segments';
import {
  EMPTY_TIMELINE,
  HDR_NEEDS_TONE_MAP,
  MISSING_SOURCE,
  NO_SOURCES,
  concatList,
  defaultEncoderOptions,
  stillInAudioGraph,
  storylineCommand,
  type RenderOptions,
} from './storylineGraph';

const source = (id: string, path: string, info: Partial<ProjectSource['info']> = {}): ProjectSource => ({
  id,
  sourcePath: path,
  proxyPath: path,
  info: { duration: 30, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30, audioSampleRate: 48000, audioChannels: 2, ...info },
});

let at = 0;
function clip(sourceId: string, sourceIn: number, sourceOut: number, look: Record<string, unknown> = {}): RenderClip {
  const length = sourceOut - sourceIn;
  const placed: RenderClip = { clipId: `c${at}`, sourceId, sourceIn, sourceOut, timelineIn: at, timelineOut: at + length, look, fades: [], soundFades: [] };
  at += length;
  return placed;
}

const options = (extra: Partial<RenderOptions> = {}): RenderOptions => ({
  kind: 'video',
  encoder: 'libx264',
  encoderOptions: defaultEncoderOptions(),
  audioFade: 0.015,
  video: { width: 320, height: 180, fps: 30 },
  outputPath: '/out/x.mp4',
  tempDir: '/tmp/run',
  tempPrefix: 'job',
  ...extra,
});

const inputsOf = (args: readonly string[]) => args.flatMap((arg, i) => (arg === '-i' ? [args[i - 2] === '-ss' ? `${args[i - 1]} ${args[i + 1]}` : args[i + 1]] : []));
const graphOf = (args: readonly string[]) => args[args.indexOf('-filter_complex') + 1].split(';');

describe('reads of the sources', () => {
  it('reads on through one input, and opens another where a clip goes back in the file', () => {
    at = 0;
    const args = storylineCommand({ clips: [clip('a', 0, 2), clip('a', 3, 4), clip('a', 1, 2)], gaps: [], sources: [source('a', '/m/a.mp4')] }, options()).args;
    expect(inputsOf(args)).toEqual(['/m/a.mp4', '/m/a.mp4']);
    expect(graphOf(args)).toContain('[vsrc0]split=2[r0v0][r0v1]');
  });

  it('seeks only to clips more than 15 s in, trimming within the seek', () => {
    at = 0;
    const args = storylineCommand({ clips: [clip('a', 10, 11), clip('b', 20, 21)], gaps: [], sources: [source('a', '/m/a.mp4'), source('b', '/m/b.mp4')] }, options()).args;
    expect(inputsOf(args)).toEqual(['/m/a.mp4', '20.000000 /m/b.mp4']);
    const graph = graphOf(args);
    expect(graph).toContain('[vsrc0]trim=start=9.000000:end=11.000000,setpts=PTS-10.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v0]');
    expect(graph).toContain('[vsrc1]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v1]');
  });

  it('gives a clip without its picture black frames and one without its sound silence', () => {
    at = 0;
    const graph = graphOf(
      storylineCommand({ clips: [clip('a', 0, 1, { videoEnabled: false }), clip('a', 1, 2, { audioEnabled: false })], gaps: [], sources: [source('a', '/m/a.mp4')] }, options()).args,
    );
    expect(graph).toContain('[r0v0]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB),format=yuv420p,lutyuv=y=16:u=128:v=128[v0]');
    expect(graph).toContain('[r0a1]anullsink');
    expect(graph).toContain('aevalsrc=0:d=1.000000:s=48000:c=stereo,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a1]');
  });

  it('gives a sound-only source a black picture input of its length', () => {
    at = 0;
    const args = storylineCommand({ clips: [clip('v', 0, 1, { speed: 200 })], gaps: [], sources: [source('v', '/m/voice.wav', { hasVideo: false, duration: 8, width: undefined, height: undefined })] }, options()).args;
    expect(args).toContain('color=c=black:s=320x180:r=30:d=8.000000');
    expect(graphOf(args)).toContain('[1:v]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,setpts=PTS/2,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=0.500000,trim=end_frame=15,setpts=round(N/FRAME_RATE/TB)[v0]');
  });
});

describe('sound-only graph, threads and refusals', () => {
  it('joins sound alone and maps only it', () => {
    at = 0;
    const args = storylineCommand({ clips: [clip('a', 0, 1), clip('a', 2, 3)], gaps: [{ timelineIn: 2, timelineOut: 3 }], sources: [source('a', '/m/a.mp4')] }, options({ kind: 'audio', encoderOptions: { ...defaultEncoderOptions(), audioCodec: 'flac', container: 'flac' } })).args;
    const graph = graphOf(args);
    expect(graph[graph.length - 1]).toBe('[a0][a1][a2]concat=n=3:v=0:a=1[outa]');
    expect(args.slice(args.indexOf('-map'))).toEqual(['-map', '[outa]', '-c:a', 'flac', '-sample_fmt', 's16', '-progress', 'pipe:1', '-nostats', '/out/x.mp4']);
  });

  it('budgets threads per input and for the output', () => {
    at = 0;
    const args = storylineCommand({ clips: [clip('a', 0, 1)], gaps: [], sources: [source('a', '/m/a.mp4')] }, options({ threads: 3, filterThreads: 2, threadBudgeted: true, decoderThreads: 1 })).args;
    expect(args.slice(0, 11)).toEqual(['-hide_banner', '-y', '-filter_threads', '2', '-filter_complex_threads', '2', '-threads', '3', '-threads', '1', '-i']);
    expect(args.slice(-3)).toEqual(['-threads', '3', '/out/x.mp4']);
  });

  it.each([
    ['an empty timeline', { clips: [], gaps: [], sources: [source('a', '/m/a.mp4')] }, options(), EMPTY_TIMELINE],
    ['no sources', { clips: [], gaps: [], sources: [] }, options(), NO_SOURCES],
    ['a clip of another project', { clips: [clip('zz', 0, 1)], gaps: [], sources: [source('a', '/m/a.mp4')] }, options(), MISSING_SOURCE('zz')],
    ['a still in a sound-only export', { clips: [clip('p', 0, 1)], gaps: [], sources: [source('p', '/m/p.png', { isImage: true, hasAudio: false })] }, options({ kind: 'audio' }), stillInAudioGraph('/m/p.png')],
  ])('refuses %s', (_name, input, opts, message) => {
    expect(() => storylineCommand(input, opts)).toThrow(message);
  });

  it('lists pieces for the concat reader with quotes in names escaped', () => {
    expect(concatList('/t/list.txt', ['/m/a.mov', "/m/it's.mov"])).toEqual({ path: '/t/list.txt', text: "file '/m/a.mov'\nfile '/m/it'\\''s.mov'\n" });
  });

  it('drops a clip whose range lies past the end of its source', () => {
    at = 0;
    expect(() => storylineCommand({ clips: [clip('a', 31, 32)], gaps: [], sources: [source('a', '/m/a.mp4')] }, options())).toThrow(EMPTY_TIMELINE);
  });
});

describe('a long storyline', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-graph-'));
    await makeTestMovie(join(dir, 'a.mp4'), { seconds: 8, size: '160x90' });
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('renders stills, sound-only sources, pictures turned off and gaps to their exact length', async () => {
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=blue:s=100x100', '-frames:v', '1', join(dir, 'p.png')]);
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=r=22050:d=3', '-ac', '1', join(dir, 'v.wav')]);
    at = 0;
    const sources = [
      source('a', join(dir, 'a.mp4'), { duration: 8, width: 160, height: 90 }),
      source('p', join(dir, 'p.png'), { duration: 0, isImage: true, hasAudio: false, width: 100, height: 100 }),
      source('v', join(dir, 'v.wav'), { duration: 3, hasVideo: false, width: undefined, height: undefined, audioSampleRate: 22050, audioChannels: 1 }),
    ];
    const clips = [clip('p', 0, 1.5), clip('a', 1, 2, { videoEnabled: false }), clip('v', 0.5, 1.5, { volume: 50 }), clip('p', 2, 2.5, { transform: { x: 0, y: 0, scale: 50, rotation: 30 } })];
    at += 0.5;
    const gaps = [{ timelineIn: 4, timelineOut: 4.5 }];
    clips.push(clip('a', 3, 4, { fadeInSec: 0.2 }));
    const command = storylineCommand(
      { clips, gaps, sources },
      options({ video: { width: 160, height: 90, fps: 25 }, outputPath: join(dir, 'mixed.mp4'), tempDir: dir }),
    );
    const run = await runProgram('ffmpeg', command.args);
    expect(run.code, run.stderr.slice(-2000)).toBe(0);
    const probed = await runTool('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,nb_read_frames:format=duration', '-of', 'csv=p=0', join(dir, 'mixed.mp4')]);
    expect(probed).toContain('video,138');
    expect(Number(probed.trim().split('\n').pop())).toBeCloseTo(5.5, 1);
  }, REAL_RUN_LIMIT_MS);

  it('tone-maps an HDR source to BT.709 when asked, and refuses it otherwise', async () => {
    at = 0;
    const hdr = source('h', join(dir, 'a.mp4'), { duration: 8, width: 160, height: 90, colorTransfer: 'smpte2084', colorPrimaries: 'bt2020' });
    const input = { clips: [clip('h', 0, 0.5)], gaps: [], sources: [hdr] };
    expect(() => storylineCommand(input, options())).toThrow(HDR_NEEDS_TONE_MAP);
    const command = storylineCommand(input, options({ toneMapHdr: true, video: { width: 160, height: 90, fps: 30 }, outputPath: join(dir, 'sdr.mp4') }));
    expect(graphOf(command.args)[0]).toContain('tonemap=tonemap=hable:desat=2,zscale=t=bt709:m=bt709:r=tv,format=yuv420p');
    const run = await runProgram('ffmpeg', command.args);
    expect(run.code, run.stderr.slice(-1500)).toBe(0);
  }, REAL_RUN_LIMIT_MS);

  it('keeps 90 clips in one graph at a fixed frame rate, runs from a script file, and has every frame', async () => {
    at = 0;
    const clips = Array.from({ length: 90 }, (_, i) => clip('a', (i % 8) * 0.9, (i % 8) * 0.9 + 0.1));
    const command = storylineCommand(
      { clips, gaps: [], sources: [source('a', join(dir, 'a.mp4'), { duration: 8, width: 160, height: 90 })] },
      options({ video: { width: 160, height: 90, fps: 30 }, outputPath: join(dir, 'long.mp4'), tempDir: dir, encoderOptions: { ...defaultEncoderOptions(), container: 'mp4' } }),
    );
    expect(command.files.map((f) => f.path)).toEqual([`${dir}/job_graph.txt`]);
    expect(command.args).toContain('-/filter_complex');
    expect(command.args).not.toContain('-filter_complex');
    for (const file of command.files) writeFileSync(file.path, file.text);
    const forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
    const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
    expect(run.code, run.stderr.slice(-2000)).toBe(0);
    const frames = await runTool('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', join(dir, 'long.mp4')]);
    expect(Number(frames.trim())).toBe(270);
  }, REAL_RUN_LIMIT_MS);
});

describe('levels of the joined sound', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-levels-'));
    await toneWav(join(dir, 'mono.wav'), [0.5], 3);
    await toneWav(join(dir, 'stereo.wav'), [0.5, 0.1], 3);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  const sounds = () => [
    source('mono', join(dir, 'mono.wav'), { duration: 3, hasVideo: false, width: undefined, height: undefined, audioChannels: 1 }),
    source('stereo', join(dir, 'stereo.wav'), { duration: 3, hasVideo: false, width: undefined, height: undefined, audioChannels: 2 }),
  ];
  const wav = (name: string, channels?: 1 | 2) =>
    options({ kind: 'audio', video: undefined, outputPath: join(dir, name), tempDir: dir, tempPrefix: name, encoderOptions: { ...defaultEncoderOptions(), audioCodec: 'pcm', container: 'wav', ...(channels ? { audioChannels: channels } : {}) } });

  /** Renders through one graph, or through one segment per piece joined, and returns the file. */
  async function render(how: 'graph' | 'segments', clips: RenderClip[], name: string, channels?: 1 | 2): Promise<string> {
    const input = { clips, gaps: [], sources: sounds() };
    const commands = how === 'graph' ? [storylineCommand(input, wav(name, channels))] : soundSegmentCommands(input, wav(name, channels));
    for (const command of commands) {
      for (const file of command.files) writeFileSync(file.path, file.text);
      const run = await runProgram('ffmpeg', command.args);
      expect(run.code, run.stderr.slice(-1500)).toBe(0);
    }
    return join(dir, name);
  }

  // A mono source plays on both sides at its own level in the preview; a stereo one keeps its sides.
  it.each(['graph', 'segments'] as const)('a mono clip after a stereo one sounds on both sides at its own level (%s)', async (how) => {
    at = 0;
    const file = await render(how, [clip('stereo', 0, 1), clip('mono', 0, 1)], `after-${how}.wav`);
    const [left, right] = await channelPeaks(file, 0.2, 0.8);
    expect(left).toBeCloseTo(0.5, 2);
    expect(right).toBeCloseTo(0.1, 2);
    for (const peak of await channelPeaks(file, 1.2, 1.8)) expect(peak).toBeCloseTo(0.5, 2);
  }, REAL_RUN_LIMIT_MS);

  it.each(['graph', 'segments'] as const)('a stereo clip after a mono one keeps its two sides (%s)', async (how) => {
    at = 0;
    const file = await render(how, [clip('mono', 0, 1), clip('stereo', 0, 1)], `before-${how}.wav`);
    for (const peak of await channelPeaks(file, 0.2, 0.8)) expect(peak).toBeCloseTo(0.5, 2);
    const [left, right] = await channelPeaks(file, 1.2, 1.8);
    expect(left).toBeCloseTo(0.5, 2);
    expect(right).toBeCloseTo(0.1, 2);
  }, REAL_RUN_LIMIT_MS);

  it.each([
    ['graph', 1],
    ['graph', 2],
    ['segments', 2],
  ] as const)('mono sound exported as two channels is on both at its own level (%s, clips: %i)', async (how, count) => {
    at = 0;
    const clips = Array.from({ length: count }, () => clip('mono', 0, 1));
    const file = await render(how, clips, `asked-${how}-${count}.wav`, 2);
    const peaks = await channelPeaks(file, 0.2, count - 0.2);
    expect(peaks).toHaveLength(2);
    for (const peak of peaks) expect(peak).toBeCloseTo(0.5, 2);
  }, REAL_RUN_LIMIT_MS);
});

describe('the picture beside its sound', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-uneven-'));
    await unevenFlashBeep(join(dir, 'uneven.mkv'));
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('shows each flash of footage with uneven frames within a frame of its beep, after every cut', async () => {
    at = 0;
    const uneven = source('u', join(dir, 'uneven.mkv'), { duration: 4, width: 160, height: 90, frameRate: 22.5, audioChannels: 1 });
    // Cut between frames of the 15 fps stretch, on frames of the 30 fps one, and across the change of rate.
    const clips = [clip('u', 2.94, 3.5), clip('u', 0.5, 1.3), clip('u', 1.9, 2.4)];
    const command = storylineCommand({ clips, gaps: [], sources: [uneven] }, options({ video: { width: 160, height: 90, fps: 30 }, outputPath: join(dir, 'joined.mp4'), tempDir: dir }));
    const run = await runProgram('ffmpeg', command.args);
    expect(run.code, run.stderr.slice(-1500)).toBe(0);
    // A frame of the 15 fps stretch lasts two of the export's: each flash counts from its first.
    const flashes = (await flashTimes(join(dir, 'joined.mp4'))).filter((time, i, all) => i === 0 || time - all[i - 1]! > 0.1);
    const beeps = await beepStarts(join(dir, 'joined.mp4'));
    // The beeps where the cuts put them: 3 s of the file 0.06 s in, 1 s at 0.56 + 0.5, 2 s at 1.36 + 0.1.
    [0.06, 1.06, 1.46].forEach((want, i) => expect(beeps[i]).toBeCloseTo(want, 2));
    expect(flashes.length, `flashes at ${flashes}, beeps at ${beeps}`).toBe(beeps.length);
    flashes.forEach((flash, i) => expect(Math.abs(flash - beeps[i]), `flash at ${flash}, beep at ${beeps[i]}`).toBeLessThan(1 / 30));
  }, REAL_RUN_LIMIT_MS);

  it('shows every frame of 30 fps footage once, in order, across cuts and along a long piece', async () => {
    // Each frame's grey level counts its place in the file, modulo 20 levels 11 apart.
    const counted = join(dir, 'counted.mp4');
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', "color=c=black:s=64x36:r=30:d=26,geq=lum='16+mod(N\\,20)*11':cb=128:cr=128", '-c:v', 'libx264', '-preset', 'ultrafast', '-qp', '0', '-pix_fmt', 'yuv420p', counted]);
    at = 0;
    const clips = [clip('n', 0, 21), clip('n', 22.5, 25)];
    const out = join(dir, 'counted_out.mp4');
    const command = storylineCommand({ clips, gaps: [], sources: [source('n', counted, { duration: 26, width: 64, height: 36, hasAudio: false })] }, options({ video: { width: 64, height: 36, fps: 30 }, outputPath: out, tempDir: dir }));
    const run = await runProgram('ffmpeg', command.args);
    expect(run.code, run.stderr.slice(-1500)).toBe(0);
    const decoded = await runProgram('ffmpeg', ['-v', 'error', '-i', out, '-vf', 'scale=8:8,format=gray', '-f', 'rawvideo', '-']);
    const levels = Array.from({ length: decoded.stdout.length / 64 }, (_, k) => decoded.stdout.subarray(k * 64, k * 64 + 64).reduce((sum, v) => sum + v, 0) / 64);
    const wanted = [...Array.from({ length: 630 }, (_, k) => k), ...Array.from({ length: 75 }, (_, k) => 675 + k)];
    // The export may scale the levels to another range: its first 20 frames, all 20 counts, set the scale.
    const [low, high] = [Math.min(...levels.slice(0, 20)), Math.max(...levels.slice(0, 20))];
    const shown = levels.map((level) => Math.round(((level - low) * 19) / (high - low)));
    const wrong = wanted.flatMap((frame, k) => (shown[k] === frame % 20 ? [] : [`frame ${k} shows ${shown[k]}, not ${frame % 20}`]));
    expect(levels.length).toBe(wanted.length);
    expect(wrong, wrong.slice(0, 5).join('; ')).toEqual([]);
  }, REAL_RUN_LIMIT_MS);
});
