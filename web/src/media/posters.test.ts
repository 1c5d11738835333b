import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ProjectSource } from '../project/model/sources';
import { SidecarFfmpegRunner, type FfmpegRunner } from './ffmpegRunner';
import { posterArgs, posterKey, PosterQueue } from './posters';
import { readMediaInfo } from './probe';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';

describe('poster arguments', () => {
  const at = (args: string[], flag: string) => args[args.indexOf(flag) + 1];
  it.each([
    ['the defaults from 10 % of a long video', 60, {}, {}, { ss: '6.000000', vf: 'scale=320:-2,fps=30,thumbnail=90', q: '3', map: '0:V:0' }],
    ['the start of a video no longer than the window', 3, {}, { videoStreamIndex: 1 }, { ss: '0.000000', vf: 'scale=320:-2,fps=30,thumbnail=90', q: '3', map: '0:1' }],
    ['an odd width made even, the count and quality clamped', 10, { width: 101, count: 1000, quality: 40 }, {}, { ss: '1.000000', vf: 'scale=100:-2,fps=30,thumbnail=600', q: '31', map: '0:V:0' }],
    ['a width below the least and an unknown length', Number.NaN, { width: 10, count: 1 }, {}, { ss: '0.000000', vf: 'scale=32:-2,fps=30,thumbnail=2', q: '3', map: '0:V:0' }],
  ])('uses %s', (_, duration, options, input, want) => {
    const args = posterArgs('/m/a.mp4', '/c/pt.jpg', duration, options, input);
    expect({ ss: at(args, '-ss'), vf: at(args, '-vf').split(',').slice(2, 5).join(','), q: at(args, '-q:v'), map: at(args, '-map') }).toEqual(want);
    expect(args.slice(0, 4)).toEqual(['-hide_banner', '-y', '-skip_frame', 'nokey']);
    expect(args.at(-1)).toBe('/c/pt.jpg');
  });

  it('keys a poster by the file, not by the turn the user gave it', () => {
    const source: ProjectSource = { id: 's1', sourcePath: '/m/a.mp4', proxyPath: '/m/a.mp4', info: { duration: 2.00049, hasVideo: true } };
    expect(posterKey({ ...source, info: { ...source.info, turn: 90 } })).toBe(posterKey(source));
    expect(posterKey({ ...source, info: { ...source.info, duration: 2.0004 } })).toBe(posterKey(source));
    expect(posterKey({ ...source, sourcePath: '/m/b.mp4' })).not.toBe(posterKey(source));
  });
});

describe('the poster queue with the real ffmpeg', { timeout: 120_000 }, () => {
  let node: NodeCore;
  let video: ProjectSource;
  beforeAll(async () => {
    node = installNodeCore();
    const path = join(node.root, 'walk.mp4');
    await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=d=2:r=25:s=320x180', '-pix_fmt', 'yuv420p', path]);
    const { info } = await readMediaInfo(new SidecarFfmpegRunner(), path);
    video = { id: 's1', sourcePath: path, proxyPath: path, info };
  }, 120_000);
  afterAll(() => node.dispose());

  const counting = () => {
    const runner = new SidecarFfmpegRunner();
    const runs: string[][] = [];
    const counted: FfmpegRunner = Object.assign(Object.create(runner) as FfmpegRunner, {
      run: (args: readonly string[], options?: Parameters<FfmpegRunner['run']>[1]) => {
        runs.push([...args]);
        return runner.run(args, options);
      },
    });
    return { runs, queue: new PosterQueue(async () => counted) };
  };

  it('makes one poster for two requests and finds it in the cache afterwards', async () => {
    const { runs, queue } = counting();
    const first = queue.request(video);
    const second = queue.request(video);
    const [a, b] = await Promise.all([first.promise, second.promise]);
    expect(a).toBe(b);
    expect(runs).toHaveLength(1);
    const written = runs[0]!.at(-1)!;
    expect(existsSync(written)).toBe(true);
    expect(a).toContain(encodeURIComponent(written.split('/').at(-1)!));
    first.release();
    second.release();
    expect(await queue.request(video).promise).toBe(a);
    expect(runs).toHaveLength(1);
  });

  it('gives nothing for a file that is not a video, and drops a request let go before it ran', async () => {
    const { runs, queue } = counting();
    const broken = { ...video, sourcePath: join(node.root, 'nothing.mp4') };
    expect(await queue.request(broken).promise).toBeNull();
    const others = [1, 2, 3, 4].map((n) => queue.request({ ...video, sourcePath: join(node.root, `missing-${n}.mp4`) }));
    const late = queue.request({ ...video, sourcePath: join(node.root, 'late.mp4') });
    late.release();
    expect(await late.promise).toBeNull();
    await Promise.all(others.map((o) => o.promise));
    expect(runs.some((args) => args.includes(join(node.root, 'late.mp4')))).toBe(false);
  });
});
