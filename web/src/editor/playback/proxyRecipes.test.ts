import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { beepStarts } from '../render/__fixtures__/soundLevels';
import type { ProjectSource } from '../../project/model/sources';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { HardwareMemory, hardwareTarget, proxyChannels, sectionArgs, soundProxyArgs, TONE_MAP_UNAVAILABLE, videoProxyArgs, withHardwareCandidates } from './proxyRecipes';

const source = (info: Partial<SourceInfo>, path = '/m/in.mov'): ProjectSource => ({
  id: 's',
  sourcePath: path,
  proxyPath: path,
  info: { duration: 10, hasVideo: true, hasAudio: true, width: 1920, height: 1080, ...info },
});

const filterOf = (args: string[]) => args[args.indexOf('-vf') + 1];
const before = (args: string[], option: string, value: string) => args.indexOf(option) >= 0 && args.indexOf(option) < args.indexOf(value);

describe('whole video copies', () => {
  it('reads the chosen streams, scales to 480 lines and keeps a file without sound working', () => {
    const args = videoProxyArgs(source({ videoStreamIndex: 1, audioStreamIndex: 3 }), '/c/out.mp4', { toneMap: false });
    expect(args.slice(0, 4)).toEqual(['-hide_banner', '-y', '-i', '/m/in.mov']);
    expect(args).toEqual(expect.arrayContaining(['-map', '0:1', '-map', '0:3?']));
    expect(filterOf(args)).toBe('scale=trunc(iw*sar/2)*2:ih,setsar=1,scale=-2:480,setsar=1,scale=out_range=pc');
    expect(args.slice(-6)).toEqual(['-movflags', '+faststart', '-progress', 'pipe:1', '-nostats', '/c/out.mp4']);
    expect(videoProxyArgs(source({}), '/c/o.mp4', { toneMap: false })).toEqual(expect.arrayContaining(['-map', '0:v:0', '-map', '0:a:0?']));
  });

  // BT.601 copies keep their limited range; BT.709 ones are stretched to full range and say so.
  it.each([
    ['untagged HD', {}, 'bt709', 'pc'],
    ['untagged SD', { width: 640, height: 360 }, 'smpte170m', undefined],
    ['tagged BT.601', { colorSpace: 'bt470bg' }, 'smpte170m', undefined],
    ['SD tagged BT.709', { width: 640, height: 360, colorSpace: 'bt709' }, 'bt709', 'pc'],
    ['tone-mapped HDR', { colorTransfer: 'smpte2084', colorPrimaries: 'bt2020', colorSpace: 'bt2020nc' }, 'bt709', 'pc'],
  ])('writes the matrix and range of a copy of %s footage', (_, info, matrix, range) => {
    const args = videoProxyArgs(source(info), '/c/o.mp4', { toneMap: true });
    expect(args[args.indexOf('-colorspace') + 1]).toBe(matrix);
    expect(args.includes('-color_range') ? args[args.indexOf('-color_range') + 1] : undefined).toBe(range);
    expect(filterOf(args).endsWith(',scale=out_range=pc')).toBe(range === 'pc');
  });

  it('turns a turned source upright, reading it as stored', () => {
    const args = videoProxyArgs(source({ turn: 90, rotation: 90 }), '/c/o.mp4', { toneMap: false });
    expect(before(args, '-noautorotate', '-i')).toBe(true);
    expect(filterOf(args).startsWith('transpose=cclock,')).toBe(true);
  });

  it('tone maps high dynamic range at 480 lines, and refuses without the filters', () => {
    const hdr = source({ colorTransfer: 'smpte2084', colorPrimaries: 'bt2020' });
    const chain = filterOf(videoProxyArgs(hdr, '/c/o.mp4', { toneMap: true }));
    expect(chain).toContain('tonemap=tonemap=hable');
    expect(chain).toContain(":h=480:");
    expect(() => videoProxyArgs(hdr, '/c/o.mp4', { toneMap: false })).toThrow(TONE_MAP_UNAVAILABLE);
  });

  it('decodes on a card with its scaler sized from the displayed picture, turned frames coming back upright', () => {
    const args = videoProxyArgs(source({ width: 2160, height: 3840, rotation: 90 }), '/c/o.mp4', { hw: 'cuda', toneMap: false });
    expect(args.slice(2, 7)).toEqual(['-noautorotate', '-hwaccel', 'cuda', '-hwaccel_output_format', 'cuda']);
    expect(filterOf(args)).toBe('scale_cuda=w=480:h=270:format=nv12,hwdownload,format=nv12,transpose=cclock,sidedata=mode=delete:type=DISPLAYMATRIX,setsar=1,scale=out_range=pc');
    expect(hardwareTarget(source({ width: 3840, height: 2160 }))).toEqual({ width: 854, height: 480 });
    const hdr = filterOf(videoProxyArgs(source({ colorTransfer: 'arib-std-b67' }), '/c/o.mp4', { hw: 'qsv', toneMap: true }));
    expect(hdr.startsWith('scale_qsv=w=854:h=480:format=p010le,hwdownload,format=p010le,')).toBe(true);
    expect(hdr).not.toContain(':h=480:t=linear');
  });
});

describe('sound copies', () => {
  it.each([
    [undefined, 2],
    [0, 2],
    [1, 1],
    [1.7, 1],
    [6, 2],
  ])('%s source channels give %s', (channels, expected) => expect(proxyChannels(channels)).toBe(expected));

  it('writes AAC for sound and 24-bit FLAC for a 24-bit WAV, from the chosen stream', () => {
    const sound = source({ hasVideo: false, audioStreamIndex: 2, audioChannels: 1 }, '/m/a.amr');
    expect(soundProxyArgs(sound, 'audio', '/c/a.m4a')).toEqual([
      '-hide_banner', '-y', '-i', '/m/a.amr', '-map', '0:2', '-vn', '-af', 'aresample=async=1:first_pts=0', '-c:a', 'aac', '-ac', '1', '-b:a', '128k', '-movflags', '+faststart',
      '-progress', 'pipe:1', '-nostats', '/c/a.m4a',
    ]);
    expect(soundProxyArgs(source({ hasVideo: false }, '/m/w.wav'), 'wav', '/c/w.flac')).toEqual([
      '-hide_banner', '-y', '-i', '/m/w.wav', '-map', '0:a:0', '-vn', '-af', 'aresample=async=1:first_pts=0', '-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24', '-ac', '2',
      '-progress', 'pipe:1', '-nostats', '/c/w.flac',
    ]);
  });
});

describe('sound copies of a track that starts after the picture', () => {
  // A camera's file whose sound starts 1.478 s after its picture, with a beep at every whole second
  // of the file from 2 s, played as its sound stream alone.
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-late-copy-'));
    await runTool('ffmpeg', [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black:s=160x90:r=30:d=8', '-itsoffset', '1.478', '-f', 'lavfi',
      '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+1.478,1),0.05)':s=48000:d=6.522",
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', join(dir, 'late.mp4'),
    ]);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it.each([
    ['audio', 'm4a'],
    ['wav', 'flac'],
  ] as const)('the %s copy plays each beep at its second of the file', async (kind, extension) => {
    const stream = source({ hasVideo: false, audioStreamOnly: true, audioStreamIndex: 1, audioChannels: 1, duration: 8 }, join(dir, 'late.mp4'));
    const output = join(dir, `copy.${extension}`);
    const run = await runProgram('ffmpeg', soundProxyArgs(stream, kind, output));
    expect(run.code, run.stderr.slice(-1500)).toBe(0);
    // A player starts the copy's first sample at its stream's start time.
    const start = Number((await runTool('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=start_time', '-of', 'csv=p=0', output])).trim());
    const heard = (await beepStarts(output)).map((time) => time + start);
    expect(heard.length === 6 && heard.every((time, i) => Math.abs(time - (i + 2)) < 0.01), `beeps at ${heard.join(', ')}`).toBe(true);
  }, REAL_RUN_LIMIT_MS);
});

describe('on-demand sections', () => {
  it('are the video copy of their stretch with source times, as MPEG-TS and without the faststart', () => {
    const args = sectionArgs(source({}), 4.004, 2.002, '/c/s.ts', { toneMap: false });
    expect(args.slice(0, 6)).toEqual(['-hide_banner', '-y', '-ss', '4.004000000', '-i', '/m/in.mov']);
    expect(args.slice(6, 8)).toEqual(['-t', '2.002000000']);
    expect(args).not.toContain('-movflags');
    expect(args.slice(-18)).toEqual(['-progress', 'pipe:1', '-nostats', '-ar', '48000', '-output_ts_offset', '4.004', '-mpegts_copyts', '1', '-muxdelay', '0', '-muxpreload', '0', '-avoid_negative_ts', 'disabled', '-f', 'mpegts', '/c/s.ts']);
  });

  it('decode from an earlier keyframe and lay the frames on the frame rate from the stretch on', () => {
    const args = sectionArgs(source({ frameRate: 29.97 }), 4.004, 2.002, '/c/s.ts', { toneMap: false }, 1.5);
    expect(args.slice(0, 10)).toEqual(['-hide_banner', '-y', '-ss', '1.500000000', '-i', '/m/in.mov', '-ss', '2.504000000', '-t', '2.002000000']);
    expect(filterOf(args).endsWith(',fps=fps=29.97:start_time=2.504000000')).toBe(true);
    expect(args[args.indexOf('-output_ts_offset') + 1]).toBe('4.004');
  });
});

describe('graphics-card candidates', () => {
  const hevc4k = source({ videoCodec: 'hevc', width: 3840, height: 2160, codedWidth: 3840, codedHeight: 2160 });
  it.each([
    ['4K HEVC', hevc4k, 'copy', ['cuda', 'qsv']],
    ['4K HEVC sections', hevc4k, 'sections', ['cuda', 'qsv']],
    ['4K H.264 sections', source({ videoCodec: 'h264', codedWidth: 3840, codedHeight: 2160 }), 'sections', []],
    ['1440p HEVC', source({ videoCodec: 'hevc', width: 2560, height: 1440, codedWidth: 2560, codedHeight: 1440 }), 'copy', []],
    ['4K HEVC with alpha', source({ ...hevc4k.info, hasAlpha: true }), 'copy', []],
    ['4K HEVC with wide pixels', source({ ...hevc4k.info, sampleAspectRatio: 1.333 }), 'copy', []],
    ['4K HEVC of unknown coded size', source({ videoCodec: 'hevc', width: 3840, height: 2160 }), 'copy', []],
  ] as const)('%s tries %j', (_, s, use, expected) => expect(new HardwareMemory().candidates(s, use)).toEqual(expected));

  it('skips a card that failed footage of the same codec and range, and always ends in software', async () => {
    const memory = new HardwareMemory();
    const tried: (string | undefined)[] = [];
    const result = await withHardwareCandidates(hevc4k, 'copy', undefined, async (hw) => {
      tried.push(hw);
      if (hw === 'cuda') throw new Error('no card');
      return hw ?? 'software';
    }, memory);
    expect(result).toBe('qsv');
    expect(tried).toEqual(['cuda', 'qsv']);
    expect(memory.candidates(hevc4k, 'copy')).toEqual(['qsv']);
    expect(memory.candidates(source({ ...hevc4k.info, colorTransfer: 'smpte2084' }), 'copy')).toEqual(['cuda', 'qsv']);
  });

  it('does not go on to another way once cancelled', async () => {
    const controller = new AbortController();
    const tried: (string | undefined)[] = [];
    const run = withHardwareCandidates(hevc4k, 'copy', controller.signal, async (hw) => {
      tried.push(hw);
      controller.abort();
      throw new Error('cancelled');
    }, new HardwareMemory());
    await expect(run).rejects.toThrow('cancelled');
    expect(tried).toEqual(['cuda']);
  });
});
