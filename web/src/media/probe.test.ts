import { promises as fsp } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import {
  averageKeyframeInterval,
  captureKeyOf,
  captureKeyTime,
  keyframeProbeArgs,
  parseProbe,
  probeArgs,
  readColourTags,
  readMediaInfo,
  hasToneMapFilters,
} from './probe';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';

let node: NodeCore;
let runner: SidecarFfmpegRunner;
let dir: string;

const ffmpeg = (...args: string[]) => runTool('ffmpeg', ['-v', 'error', '-y', ...args]);
const clip = (name: string) => join(dir, name);

/** A copy of an MP4 whose display matrix is rewritten to `degrees` (ffmpeg 5.1 writes only whole turns). */
async function withDisplayMatrix(from: string, to: string, degrees: number): Promise<void> {
  const bytes = await fsp.readFile(from);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // The matrix ffmpeg writes for a tag rotate=90: 0, -1, 0 / 1, 0, 0 / 0, 0, 1 in 16.16 (w in 2.30).
  const pattern = [0, -65536, 0, 65536, 0, 0, 0, 0, 0x40000000];
  let at = -1;
  for (let i = 0; i + 36 <= bytes.length && at < 0; i += 1) {
    if (pattern.every((v, k) => view.getInt32(i + k * 4) === v)) at = i;
  }
  expect(at).toBeGreaterThan(0);
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.round(Math.cos(radians) * 65536);
  const sin = Math.round(Math.sin(radians) * 65536);
  for (const [k, v] of [[0, cos], [1, -sin], [3, sin], [4, cos]] as const) view.setInt32(at + k * 4, v);
  await fsp.writeFile(to, bytes);
}

beforeAll(async () => {
  node = installNodeCore();
  runner = new SidecarFfmpegRunner();
  dir = join(node.root, 'clips');
  await fsp.mkdir(dir, { recursive: true });
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=d=0.4:s=64x48:r=25', '-c:v', 'libx264', '-g', '5', clip('plain.mp4'));
  await ffmpeg('-i', clip('plain.mp4'), '-c', 'copy', '-metadata:s:v:0', 'rotate=90', clip('turned.mp4'));
  await withDisplayMatrix(clip('turned.mp4'), clip('almost.mp4'), 89.5);
  await withDisplayMatrix(clip('turned.mp4'), clip('minus.mp4'), -90);
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=d=0.2:s=1440x1080', '-vf', 'setsar=4/3', '-c:v', 'libx264', '-preset', 'ultrafast', clip('anamorphic-flat.mp4'));
  await ffmpeg('-i', clip('anamorphic-flat.mp4'), '-c', 'copy', '-metadata:s:v:0', 'rotate=90', clip('anamorphic.mp4'));
  await ffmpeg('-f', 'lavfi', '-i', 'sine=d=0.3', '-metadata', 'date=2024-03-05T23:30:00-0130', clip('song.flac'));
  await ffmpeg(
    '-f', 'lavfi', '-i', 'testsrc=d=0.2:s=64x48', '-f', 'lavfi', '-i', 'sine=d=0.2',
    '-metadata', 'com.apple.quicktime.creationdate=2024-03-01T23:30:00-02:00', '-movflags', 'use_metadata_tags',
    '-c:v', 'libx264', '-shortest', clip('phone.mov'),
  );
  // Of a 120 fps picture, frames 3 and 5 ticks apart in turn (60 of them, the last at 235/120 s),
  // as a browser's recorder writes them: the container reports 120 a second.
  const uneven = ['-f', 'lavfi', '-i', 'testsrc=s=64x48:r=120:d=2', '-vf', "select='eq(mod(n\\,8)\\,0)+eq(mod(n\\,8)\\,3)'", '-fps_mode', 'vfr'];
  await ffmpeg(...uneven, '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', clip('uneven.webm'));
  await ffmpeg(...uneven, '-c:v', 'libx264', '-preset', 'ultrafast', clip('uneven.mkv'));
  await ffmpeg(...uneven, '-c:v', 'libx264', '-preset', 'ultrafast', clip('uneven.mp4'));
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=s=64x48:r=30000/1001:d=1', '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', clip('ntsc.webm'));
  await ffmpeg('-f', 'lavfi', '-i', 'color=red:s=40x30', '-frames:v', '1', clip('IMG_20230102_101112.png'));
  await ffmpeg('-f', 'lavfi', '-i', 'color=blue:s=40x30', '-frames:v', '1', clip('cover.png'));
  await ffmpeg('-f', 'lavfi', '-i', 'sine=d=0.3', '-i', clip('cover.png'), '-map', '0', '-map', '1', '-c:a', 'libmp3lame', '-c:v', 'png', '-disposition:v', 'attached_pic', clip('tagged.mp3'));
}, 180_000);
afterAll(() => node.dispose());

describe('readMediaInfo over generated files', { timeout: 60_000 }, () => {
  it.each([
    ['plain.mp4', undefined, 64, 48],
    ['turned.mp4', 90, 48, 64],
    ['almost.mp4', 90, 48, 64],
    ['minus.mp4', 270, 48, 64],
  ])('%s has rotation %s and displayed size %dx%d', async (name, rotation, width, height) => {
    const { info } = await readMediaInfo(runner, clip(name));
    expect(info.rotation ?? undefined).toBe(rotation === undefined ? undefined : rotation);
    expect([info.width, info.height]).toEqual([width, height]);
    expect([info.codedWidth, info.codedHeight]).toEqual([64, 48]);
  });

  it('reads the raw rotations the fixtures were made for', async () => {
    const sideRotation = async (name: string) => {
      const report = JSON.parse(await runner.probe(probeArgs(clip(name)))) as { streams: { side_data_list?: { rotation?: number }[] }[] };
      return report.streams[0]!.side_data_list?.[0]?.rotation;
    };
    // ffprobe 5.1 prints the matrix's angle as a whole number (89); newer ones print 89.5.
    expect([89, 89.5]).toContain(await sideRotation('almost.mp4'));
    expect(await sideRotation('minus.mp4')).toBe(-90);
  });

  it('applies the sample aspect ratio before a quarter turn', async () => {
    const { info } = await readMediaInfo(runner, clip('anamorphic.mp4'));
    expect(info).toMatchObject({ width: 1080, height: 1920, codedWidth: 1440, codedHeight: 1080, rotation: 90 });
    expect(info.sampleAspectRatio).toBeCloseTo(4 / 3, 6);
  });

  it('reads the facts of a video file', async () => {
    const result = await readMediaInfo(runner, clip('phone.mov'));
    expect(result.sourcePath).toBe(clip('phone.mov'));
    expect(result.proxyPath).toBe(clip('phone.mov'));
    expect(result.info).toMatchObject({
      hasVideo: true,
      hasAudio: true,
      videoCodec: 'h264',
      audioCodec: 'aac',
      videoStreamIndex: 0,
      audioStreamIndex: 1,
      frameRate: 25,
      hasAlpha: false,
      audioStreams: [{ index: 1, audioCodec: 'aac', audioSampleRate: 44100, audioChannels: 1 }],
    });
    expect(result.info.sizeBytes).toBe((await fsp.stat(clip('phone.mov'))).size);
    expect(result.info.isImage).toBeUndefined();
  });

  it.each([
    ['song.flac', { key: '20240306010000', source: 'embedded' }],
    ['phone.mov', { key: '20240302013000', source: 'embedded' }],
    ['IMG_20230102_101112.png', { key: '20230102101112', source: 'filename' }],
  ])('%s has the capture key %j', async (name, capture) => {
    expect((await readMediaInfo(runner, clip(name))).capture).toEqual(capture);
  });

  it('makes a picture a still of 5 seconds and a cover picture no video', async () => {
    const still = await readMediaInfo(runner, clip('IMG_20230102_101112.png'));
    expect(still.info).toMatchObject({ isImage: true, duration: 5, hasVideo: true, hasAudio: false, width: 40, height: 30 });
    const song = await readMediaInfo(runner, clip('tagged.mp3'));
    expect(song.info).toMatchObject({ hasVideo: false, hasAudio: true });
  });

  it('names the file in an ImportError when it cannot be read', async () => {
    await fsp.writeFile(clip('broken.mp4'), 'not a video');
    const error = (await readMediaInfo(runner, clip('broken.mp4')).catch((e: unknown) => e)) as Error & { stage?: string };
    expect(error.name).toBe('ImportError');
    expect(error.stage).toBe('probe');
    expect(error.message).toMatch(/^Could not read broken\. ffprobe exited with code 1\./);
  });

  it.each([
    // The frames' own mean rate, not the 120 the container reports.
    ['uneven.webm', (59 * 120) / 235],
    ['uneven.mkv', (59 * 120) / 235],
    // A steady rate is kept exactly as reported, in Matroska as elsewhere.
    ['ntsc.webm', 30000 / 1001],
  ])('%s is read at %d frames a second', async (name, rate) => {
    const { info } = await readMediaInfo(runner, clip(name));
    expect(Math.abs(info.frameRate! - rate)).toBeLessThan(name === 'ntsc.webm' ? 1e-9 : 0.1);
  });

  it('keeps the rate an MP4 reports', async () => {
    const reported = JSON.parse(await runner.probe(probeArgs(clip('uneven.mp4')))) as { streams: { avg_frame_rate: string }[] };
    const [n, d] = reported.streams[0]!.avg_frame_rate.split('/').map(Number) as [number, number];
    expect((await readMediaInfo(runner, clip('uneven.mp4'))).info.frameRate).toBe(n / d);
  });

  it('measures the keyframe spacing of a real file', async () => {
    const spacing = averageKeyframeInterval(await runner.probe(keyframeProbeArgs(clip('plain.mp4'))));
    expect(spacing).toBeCloseTo(0.2, 2);
  });

  it('finds the tone-mapping filters or says false, once per runner', async () => {
    const [a, b] = await Promise.all([hasToneMapFilters(runner), hasToneMapFilters(runner)]);
    const filters = await runTool('ffmpeg', ['-hide_banner', '-filters']);
    expect(a).toBe(/\szscale\s/.test(filters) && /\stonemap\s/.test(filters));
    expect(b).toBe(a);
  });
});

describe('parseProbe', () => {
  const report = (streams: unknown[], format: unknown = {}) => JSON.stringify({ streams, format });

  it('takes a fallback duration only for a single-stream file', () => {
    const audio = { index: 0, codec_type: 'audio', codec_name: 'mp3' };
    const video = { index: 1, codec_type: 'video', codec_name: 'h264', width: 8, height: 8 };
    expect(parseProbe(report([audio]), { fallbackDuration: 7 }).duration).toBe(7);
    expect(() => parseProbe(report([audio, video]), { fallbackDuration: 7 })).toThrow('Could not determine the duration of this file.');
  });

  it.each([
    [89.5, 90],
    [45, undefined],
    [-90, 270],
    [-180.6, 180],
  ])('reads a display rotation of %d as %s', (degrees, rotation) => {
    const stream = { index: 0, codec_type: 'video', codec_name: 'h264', width: 1920, height: 1080, side_data_list: [{ side_data_type: 'Display Matrix', rotation: degrees }] };
    expect(parseProbe(report([stream], { duration: '1' })).rotation).toBe(rotation);
  });

  it.each([
    ['[]', 'ffprobe did not return valid JSON. The file may be corrupt or not a media file.'],
    ['{"streams": [', 'ffprobe did not return valid JSON. The file may be corrupt or not a media file.'],
  ])('refuses %s', (text, message) => {
    expect(() => parseProbe(text)).toThrow(message);
  });

  it('prefers the default stream, drops corrupt fields and reads rotation from the rotate tag', () => {
    const info = parseProbe(
      report(
        [
          { index: 0, codec_type: 'video', codec_name: 'mjpeg', disposition: { attached_pic: 1, default: 1 } },
          { index: 1, codec_type: 'video', codec_name: 'h264', width: 'wide', height: 720, tags: { rotate: '45' } },
          { index: 2, codec_type: 'video', codec_name: 'hevc', width: 1280, height: 720, disposition: { default: 1 }, tags: { rotate: '-90' }, color_transfer: 'smpte2084', color_range: 'tv', color_space: 'unknown' },
          { index: 3, codec_type: 'audio', codec_name: '', sample_rate: '48000', channels: 2 },
        ],
        { duration: '3.5', size: 'lots' },
      ),
    );
    expect(info).toMatchObject({ videoStreamIndex: 2, videoCodec: 'hevc', rotation: 270, width: 720, height: 1280, colorTransfer: 'smpte2084', colorRange: 'tv', audioSampleRate: 48000 });
    expect(info.colorSpace).toBeUndefined();
    expect(info.audioCodec).toBeUndefined();
    expect(info.sizeBytes).toBeUndefined();
  });
});

describe('capture keys', () => {
  const tags = (value: string) => JSON.stringify({ format: { tags: { Creation_Time: value } }, streams: [] });
  it.each([
    [tags('2024-03-05T23:30:00-0130'), 'x.mp4', { key: '20240306010000', source: 'embedded' }],
    [tags('2024-03-01T23:30:00.000000Z'), 'x.mp4', { key: '20240301233000', source: 'embedded' }],
    [tags('1989-01-01T00:00:00Z'), 'VID_20240301_101500.mp4', { key: '20240301101500', source: 'filename' }],
    [undefined, 'clip 2023-13-40.mov', undefined],
    [undefined, 'clip-19890101.mov', undefined],
    [undefined, '20240229_2561.mov', { key: '20240229000000', source: 'filename' }],
  ])('%s / %s', (probeText, path, expected) => {
    expect(captureKeyOf(probeText, path)).toEqual(expected);
  });

  it('reads embedded keys as UTC and file-name keys as local time', () => {
    expect(captureKeyTime({ key: '20240306010000', source: 'embedded' })).toBe(Date.UTC(2024, 2, 6, 1, 0, 0));
    expect(captureKeyTime({ key: '20240306010000', source: 'filename' })).toBe(new Date(2024, 2, 6, 1, 0, 0).getTime());
    expect(captureKeyTime({ key: '2024', source: 'filename' })).toBeUndefined();
  });
});

describe('readColourTags', () => {
  it('keeps the first stream’s well-formed colour tags only', () => {
    const report = (stream: object) => JSON.stringify({ streams: [stream, { color_space: 'bt709' }] });
    expect(
      readColourTags(
        report({ color_transfer: 'smpte2084', color_primaries: 'bt2020', color_space: 'bt2020nc', color_range: 'tv' }),
      ),
    ).toEqual({ colorTransfer: 'smpte2084', colorPrimaries: 'bt2020', colorSpace: 'bt2020nc', colorRange: 'tv' });
    expect(readColourTags(report({ color_transfer: 'unknown', color_space: 'BT 709', color_range: 'full' }))).toEqual({});
    expect(readColourTags('{not json')).toEqual({});
    expect(readColourTags('{"streams":[]}')).toEqual({});
  });
});

describe('averageKeyframeInterval', () => {
  it('averages the keyframes only', () => {
    expect(averageKeyframeInterval('0.0,K__\n0.5,___\n2.0,K__\n4.0,K__\n')).toBe(2);
    expect(averageKeyframeInterval('1.0,K__\n')).toBeNull();
  });
});
