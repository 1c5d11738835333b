import { statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../media/ffmpegRunner';
import { needsPlayableCopy } from '../../media/mediaSources';
import { parseProbe, probeArgs } from '../../media/probe';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import { runProgram } from '../../testing/programs';
import type { ProjectSource } from '../../project/model/sources';
import {
  INVALID_DURATION,
  OUTSIDE_SOURCE,
  playlistText,
  SectionJobs,
  sectionCount,
  sectionLength,
  sectionRange,
  sectionsCovering,
  TS_PACKET,
} from './proxySections';
import { SlowSeeking } from './slowSeeking';

describe('section layout', () => {
  it.each([
    [30, 2],
    [29.97, 60 / 29.97],
    [25, 2],
    [0.2, 5],
    [undefined, 2],
    [-1, 2],
  ])('at %s fps a section lasts the whole frames nearest 2 s', (rate, length) => {
    expect(sectionLength(rate)).toBeCloseTo(length, 9);
  });

  it('the last section holds what is left; none starts at or after the end', () => {
    expect(sectionRange(2, 5, 2)).toEqual({ start: 4, duration: 1 });
    expect(() => sectionRange(3, 5, 2)).toThrow(OUTSIDE_SOURCE);
    expect(() => sectionRange(-1, 5, 2)).toThrow(OUTSIDE_SOURCE);
    expect(() => sectionRange(0.5, 5, 2)).toThrow(OUTSIDE_SOURCE);
    expect(() => sectionCount(0, 2)).toThrow(INVALID_DURATION);
    expect(() => sectionCount(NaN, 2)).toThrow(INVALID_DURATION);
  });

  it.each([
    [[{ start: 0.5, end: 2.5 }], [0, 1]],
    [[{ start: 2, end: 4 }], [1]],
    [[{ start: 4.5, end: 9 }, { start: 0, end: 1 }], [0, 2]],
    [[{ start: 3, end: 3.5 }, { start: 2.1, end: 3.9 }], [1]],
  ])('the sections covering %j of a 5 s source are %j', (ranges, indices) => {
    expect(sectionsCovering(ranges, 5, 2)).toEqual(indices);
  });

  it('writes a playlist of every section with its duration', () => {
    expect(playlistText(5, 2).split('\n')).toEqual([
      '#EXTM3U',
      '#EXT-X-VERSION:3',
      '#EXT-X-TARGETDURATION:2',
      '#EXT-X-MEDIA-SEQUENCE:0',
      '#EXT-X-PLAYLIST-TYPE:VOD',
      '#EXTINF:2.000000000,',
      '0.ts',
      '#EXTINF:2.000000000,',
      '1.ts',
      '#EXTINF:1.000000000,',
      '2.ts',
      '#EXT-X-ENDLIST',
    ]);
  });
});

describe('sections of an .avi made by the real ffmpeg', { timeout: 120_000 }, () => {
  // One core for the suite: the cache folder is found once per page.
  let node: NodeCore;
  let source: ProjectSource;
  let other: ProjectSource;

  async function aviSource(name: string): Promise<ProjectSource> {
    const path = join(node.root, name);
    await runTool('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=d=5:r=25:s=320x240',
      '-f', 'lavfi', '-i', 'sine=f=440:d=5', '-c:v', 'mpeg4', '-c:a', 'pcm_s16le', path,
    ]);
    return { id: name, sourcePath: path, proxyPath: path, info: parseProbe(await runTool('ffprobe', probeArgs(path))) };
  }

  beforeAll(async () => {
    node = installNodeCore();
    source = await aviSource('clip.avi');
    other = await aviSource('other.avi');
  });

  afterAll(() => node.dispose());

  it('plays through on-demand sections, each a whole number of transport packets at its source time', async () => {
    expect(needsPlayableCopy(source)).toBe(true);
    const jobs = new SectionJobs(async () => new SidecarFfmpegRunner());
    const count = sectionCount(source.info.duration, sectionLength(source.info.frameRate));
    expect(count).toBe(3);
    const paths: string[] = [];
    for (let i = 0; i < count; i += 1) {
      const lease = jobs.acquire(source, i, 'playback');
      paths.push(await lease.promise);
      lease.release();
    }
    for (const [i, path] of paths.entries()) {
      const size = statSync(path).size;
      expect(size).toBeGreaterThanOrEqual(TS_PACKET);
      expect(size % TS_PACKET).toBe(0);
      const probed = JSON.parse(await runTool('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', path]));
      expect(Number(probed.format.start_time)).toBeCloseTo(i * 2, 0);
      const video = probed.streams.find((s: { codec_type: string }) => s.codec_type === 'video');
      expect(video).toMatchObject({ codec_name: 'h264', height: 480 });
      expect(probed.streams.some((s: { codec_type: string; sample_rate?: string }) => s.codec_type === 'audio' && s.sample_rate === '48000')).toBe(true);
    }
    // A made section is taken from the cache without running ffmpeg again.
    const started = node.spawned.length;
    const again = jobs.acquire(source, 1, 'playback');
    expect(await again.promise).toBe(paths[1]);
    again.release();
    expect(node.spawned.length).toBe(started);
  });

  it('two requests for one section share its job; releasing both cancels it', async () => {
    const jobs = new SectionJobs(async () => new SidecarFfmpegRunner());
    const first = jobs.acquire(other, 0, 'playback');
    const second = jobs.acquire(other, 0, 'background');
    expect(second.promise).toBe(first.promise);
    first.release();
    second.release();
    await expect(first.promise).rejects.toThrow();
    const fresh = jobs.acquire(other, 0, 'playback');
    expect(fresh.promise).not.toBe(first.promise);
    expect(statSync(await fresh.promise).size % TS_PACKET).toBe(0);
    fresh.release();
  });

  it('prepares the sections a slow source plays ahead, then serves it from them', async () => {
    const slowSource = await aviSource('slow.avi');
    const jobs = new SectionJobs(async () => new SidecarFfmpegRunner());
    let ready = 0;
    const slow = new SlowSeeking({ jobs, changed: () => (ready += 1), progressed: () => undefined });
    const sources = new Map([[slowSource.id, slowSource]]);
    const ranges = new Map([[slowSource.id, [{ start: 2.5, end: 4.5 }]]]);
    slow.sync(sources, ranges);
    expect(slow.progress().count).toBe(0);
    slow.list(slowSource.id);
    slow.sync(sources, ranges);
    expect(slow.progress()).toEqual({ count: 1, shares: 0 });
    await expect.poll(() => slow.servable(slowSource.id), { timeout: 60_000 }).toBe(true);
    expect(ready).toBe(1);
    expect(slow.progress().count).toBe(0);
    // Only sections 1 and 2 (2 s to 5 s) were made: asking for them spawns nothing more.
    const started = node.spawned.length;
    for (const index of [1, 2]) {
      const lease = jobs.acquire(slowSource, index, 'playback');
      await lease.promise;
      lease.release();
    }
    expect(node.spawned.length).toBe(started);
    const zero = jobs.acquire(slowSource, 0, 'playback');
    await zero.promise;
    zero.release();
    expect(node.spawned.length).toBeGreaterThan(started);
  });

  /** The numbers of a file's pictures, in order, of footage whose frame n shows n in binary as eight columns. */
  async function frameNumbers(path: string): Promise<number[]> {
    const run = await runProgram('ffmpeg', ['-v', 'error', '-i', path, '-an', '-vf', 'scale=8:1:flags=area', '-f', 'rawvideo', '-pix_fmt', 'gray', '-']);
    const numbers: number[] = [];
    for (let at = 0; at + 8 <= run.stdout.length; at += 8) numbers.push([...run.stdout.subarray(at, at + 8)].reduce((n, level, bit) => (level > 128 ? n | (1 << bit) : n), 0));
    return numbers;
  }

  /** The start time of a file, or of the streams chosen (an MPEG-TS file names each once more in its program). */
  const startTime = async (path: string, stream: string[] = []) =>
    Number((await runTool('ffprobe', ['-v', 'error', ...stream, '-show_entries', stream.length ? 'stream=start_time' : 'format=start_time', '-of', 'csv=p=0', path])).trim().split('\n')[0]);

  it('of an MPEG-TS file with one keyframe each start their picture at their start with the frame shown there, and hold every frame', async () => {
    // 8 s at 30 fps whose frame n shows n, and its sound: MPEG-TS keeps no index of keyframes, and
    // this file has a single one, its first picture.
    const path = join(node.root, 'onekey.ts');
    await runTool('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', "nullsrc=s=320x180:r=30:d=8,geq=lum='255*mod(floor(N/pow(2,floor(X*8/W))),2)':cb=128:cr=128",
      '-f', 'lavfi', '-i', 'sine=f=440:d=8', '-shortest', '-c:v', 'libx264', '-g', '240', '-keyint_min', '240', '-sc_threshold', '0', '-pix_fmt', 'yuv420p', '-c:a', 'aac', path,
    ]);
    const ts: ProjectSource = { id: 'onekey', sourcePath: path, proxyPath: path, info: parseProbe(await runTool('ffprobe', probeArgs(path))) };
    // The file's picture starts after its sound (the sound encoder's start-up), so the frame shown
    // at a time t of the file is the last one that starts at or before t.
    const pictureStart = (await startTime(path, ['-select_streams', 'v:0'])) - (await startTime(path));
    const shownAt = (t: number) => Math.max(0, Math.floor((t - pictureStart) * 30 + 1e-6));
    const jobs = new SectionJobs(async () => new SidecarFfmpegRunner());
    for (let i = 0; i < 4; i += 1) {
      const lease = jobs.acquire(ts, i, 'playback');
      const section = await lease.promise;
      lease.release();
      expect(await startTime(section, ['-select_streams', 'v:0'])).toBeCloseTo(2 * i, 4);
      expect(await frameNumbers(section)).toEqual(Array.from({ length: 60 }, (_, k) => shownAt(2 * i + k / 30)));
    }
  });
});
