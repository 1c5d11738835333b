import { statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import { markProxyComplete, proxyTarget, readCachedProxy, type ProxyKind } from '../../media/previewCache';
import { parseProbe, probeArgs } from '../../media/probe';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import type { ProjectSource } from '../../project/model/sources';
import { buildProxy, emptyProxy, FullProxyQueue, noProxyFile, PROXY_ABORTED, type BuildOptions, type BuildProgress, type QueueDeps } from './fullProxies';

const probed = async (path: string): Promise<ProjectSource> => ({ id: path, sourcePath: path, proxyPath: path, info: parseProbe(await runTool('ffprobe', probeArgs(path))) });
const streams = async (path: string) =>
  JSON.parse(await runTool('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', path])).streams as { codec_type: string; codec_name: string; height?: number; channels?: number }[];

describe('whole copies made by the real ffmpeg', { timeout: 120_000 }, () => {
  let node: NodeCore;
  let wav: ProjectSource;
  let avi: ProjectSource;
  const queue = () =>
    new FullProxyQueue({
      runner: async () => new SidecarFfmpegRunner(),
      cached: readCachedProxy,
      target: proxyTarget,
      complete: markProxyComplete,
      build: buildProxy,
      schedule: (_signal, job) => job(),
    });

  beforeAll(async () => {
    node = installNodeCore();
    const wavPath = join(node.root, 'studio.wav');
    await runTool('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=440:d=2', '-ac', '1', '-c:a', 'pcm_s24le', wavPath]);
    const aviPath = join(node.root, 'old.avi');
    await runTool('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=d=2:r=25:s=320x240', '-f', 'lavfi', '-i', 'sine=f=330:d=2',
      '-c:v', 'mpeg4', '-c:a', 'pcm_s16le', aviPath,
    ]);
    wav = await probed(wavPath);
    avi = await probed(aviPath);
  });
  afterAll(() => node.dispose());

  it('copies a 24-bit WAV to 24-bit FLAC and a video to 480-line H.264, reporting progress, then serves them from the cache', async () => {
    const proxies = queue();
    const reports: BuildProgress[] = [];
    const sound = proxies.acquire({ source: wav, kind: 'wav', requiredForPlayback: true }, (p) => reports.push(p));
    const picture = proxies.acquire({ source: avi, kind: 'video', requiredForPlayback: true });
    const [flac, mp4] = await Promise.all([sound.promise, picture.promise]);
    expect(flac).toMatch(/\/pw-[0-9a-f]{8}\.flac$/);
    expect(mp4).toMatch(/\/px-[0-9a-f]{8}\.mp4$/);
    expect(await streams(flac)).toMatchObject([{ codec_type: 'audio', codec_name: 'flac', channels: 1 }]);
    const video = (await streams(mp4)).find((s) => s.codec_type === 'video');
    expect(video).toMatchObject({ codec_name: 'h264', height: 480 });
    expect(reports[0]).toEqual({ fraction: 0, encoding: false });
    expect(reports.some((r) => r.encoding)).toBe(true);
    sound.release();
    picture.release();

    const started = node.spawned.length;
    const again = queue().acquire({ source: wav, kind: 'wav' });
    expect(await again.promise).toBe(flac);
    expect(node.spawned.length).toBe(started);
    expect(statSync(flac).size).toBeGreaterThan(0);
  });

  it('says when an encode left no file or an empty one', async () => {
    // Runners whose encode ends well but writes nothing, or an empty file.
    class Silent extends SidecarFfmpegRunner {
      override async run(): Promise<string> {
        return '';
      }
    }
    const missing = join(node.root, 'never.flac');
    await expect(buildProxy(new Silent(), wav, { kind: 'wav', outputPath: missing })).rejects.toThrow(noProxyFile(missing));
    const empty = join(node.root, 'empty.flac');
    class Empty extends SidecarFfmpegRunner {
      override async run(): Promise<string> {
        await runTool('touch', [empty]);
        return '';
      }
    }
    const writesNothing = new Empty();
    await expect(buildProxy(writesNothing, wav, { kind: 'wav', outputPath: empty })).rejects.toThrow(emptyProxy(empty));
  });

  it('writes into the runner’s work folder when given no path', async () => {
    const runner = new SidecarFfmpegRunner();
    const path = await buildProxy(runner, wav, { kind: 'audio' });
    expect(path).toBe(`${await runner.ensureWorkDir()}/studio.proxy.m4a`);
    expect((await streams(path))[0]).toMatchObject({ codec_name: 'aac' });
  });
});

describe('the queue of whole copies', () => {
  const source = (id: string, path = `/m/${id}.mp4`): ProjectSource => ({ id, sourcePath: path, proxyPath: path, info: { duration: 4, hasVideo: true, hasAudio: true, sizeBytes: id.length } });

  /** A queue whose encodes finish when the test says; it records what started and how. */
  function harness(cachedKeys: string[] = []) {
    const started: { id: string; options: BuildOptions; finish(): void; fail(error: Error): void }[] = [];
    const scheduled: string[] = [];
    const deps: QueueDeps = {
      runner: async () => ({}) as FfmpegRunner,
      cached: async (key, kind: ProxyKind) => (cachedKeys.includes(key) ? `/cache/${kind}-${key}` : null),
      target: async (key, kind) => `/cache/${kind}-${key}`,
      complete: async () => undefined,
      build: (_runner, s, options) =>
        new Promise<string>((resolve, reject) => {
          options.report?.({ stage: 'proxy', fraction: 0, detail: 'Building preview proxy' });
          options.signal?.addEventListener('abort', () => reject(Object.assign(new Error('cancelled'), { name: 'AbortError' })));
          started.push({ id: s.id, options, finish: () => resolve(options.outputPath!), fail: reject });
        }),
      schedule: (_signal, job, priority) => {
        scheduled.push(priority);
        return job();
      },
    };
    return { queue: new FullProxyQueue(deps), started, scheduled };
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('runs two at a time; a copy needed to play goes before waiting background ones', async () => {
    const { queue, started, scheduled } = harness();
    const leases = ['a', 'b', 'c'].map((id) => queue.acquire({ source: source(id, `/m/${id}.mov`), kind: 'video' }));
    // An .avi needs a copy to play at all.
    const urgent = queue.acquire({ source: source('d', '/m/d.avi'), kind: 'video' });
    await settle();
    expect(started.map((s) => s.id)).toEqual(['a', 'b']);
    expect(scheduled).toEqual(['background', 'background']);
    started[0].finish();
    await settle();
    await settle();
    expect(started.map((s) => s.id)).toEqual(['a', 'b', 'd']);
    expect(scheduled[2]).toBe('playback');
    for (const lease of [...leases, urgent]) lease.release();
  });

  it('shares one build between requests for the same copy, with its progress, and cancels it when the last holder lets go', async () => {
    const { queue, started } = harness();
    const seen: number[][] = [[], []];
    const first = queue.acquire({ source: source('a'), kind: 'video' }, (p) => seen[0].push(p.fraction));
    const second = queue.acquire({ source: source('a'), kind: 'video' }, (p) => seen[1].push(p.fraction));
    expect(second.promise).toBe(first.promise);
    await settle();
    expect(started).toHaveLength(1);
    expect(seen[0]).toEqual(seen[1]);
    first.release();
    expect(started[0].options.signal?.aborted).toBe(false);
    second.release();
    expect(started[0].options.signal?.aborted).toBe(true);
    await expect(first.promise).rejects.toThrow(PROXY_ABORTED);
    await first.promise.catch((error) => expect(isAbortError(error)).toBe(true));
    // A new request after the cancel starts afresh.
    const fresh = queue.acquire({ source: source('a'), kind: 'video' });
    expect(fresh.promise).not.toBe(first.promise);
    fresh.release();
  });

  it('takes a request that had not started out of the queue when released', async () => {
    const { queue, started } = harness();
    const running = ['a', 'b'].map((id) => queue.acquire({ source: source(id), kind: 'video' }));
    const waiting = queue.acquire({ source: source('c'), kind: 'video' });
    waiting.release();
    await expect(waiting.promise).rejects.toThrow(PROXY_ABORTED);
    started[0].finish();
    await settle();
    await settle();
    expect(started.map((s) => s.id)).toEqual(['a', 'b']);
    for (const lease of running) lease.release();
  });

  it('returns a finished copy from the cache without an encode, and passes a failed encode on', async () => {
    const cachedSource = source('cached');
    const { proxyKey } = await import('../../media/mediaSources');
    const { queue, started } = harness([proxyKey(cachedSource, 'video')]);
    const progress: BuildProgress[] = [];
    const hit = queue.acquire({ source: cachedSource, kind: 'video' }, (p) => progress.push(p));
    expect(await hit.promise).toBe(`/cache/video-${proxyKey(cachedSource, 'video')}`);
    expect(progress).toEqual([{ fraction: 1, encoding: false }]);
    expect(started).toHaveLength(0);
    const miss = queue.acquire({ source: source('broken'), kind: 'video' });
    await settle();
    started[0].fail(new Error('ffmpeg exited with code 1'));
    await expect(miss.promise).rejects.toThrow('ffmpeg exited with code 1');
  });
});
