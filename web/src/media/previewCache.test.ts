import { existsSync, promises as fsp } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fnv1a32 } from '../project/model/values';
import {
  beginFrameJob,
  cacheFolder,
  cacheKey,
  commitFrameJob,
  markPosterComplete,
  markProxyComplete,
  markSegmentComplete,
  policyText,
  preparePosterTarget,
  prepareSegmentTarget,
  proxyTarget,
  readCachedFrames,
  readCachedPoster,
  readCachedPreviewSegment,
  readCachedProxy,
  readCachedSilenceEnvelope,
  readCachedWaveform,
  RECIPES,
  sweepLegacyCache,
  writeCachedSilenceEnvelope,
  writeCachedWaveform,
  type CacheKeyFacts,
} from './previewCache';
import { installNodeCore, type NodeCore } from './testing/nodeCore';

let node: NodeCore;
beforeAll(() => {
  node = installNodeCore();
});
afterAll(() => node.dispose());

const facts: CacheKeyFacts = {
  sourcePath: '/clips/a.mp4',
  sizeBytes: 1234,
  duration: 12.3456,
  sourceVersion: '1234:1700000000000',
  videoStreamIndex: 0,
  audioStreamIndex: 1,
  colorTransfer: 'bt709',
};

describe('cache keys', () => {
  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
  ])('FNV-1a of %j is %s', (text, hash) => {
    expect(fnv1a32(text)).toBe(hash);
  });

  it('writes the policy text field by field', () => {
    expect(policyText(facts, RECIPES.videoProxy)).toBe(
      'media-policy-v3 /clips/a.mp4 1234 12.346 1234:1700000000000 0:1 bt709:-:-:- proxy:480:30:30:ultrafast:stereo160k:matrix-tagged:bt709-full',
    );
    expect(policyText({ sourcePath: '/x.wav', duration: NaN }, RECIPES.audioProxy)).toBe(
      'media-policy-v3 /x.wav nosize nodur legacy-version-unknown nov:noa -:-:-:- audioproxy:128k:2',
    );
  });

  it('keys a turned source apart, and a turn of 0 like none', () => {
    expect(policyText({ ...facts, turn: 90 }, 'r')).toContain('bt709:-:-:- turn:90 r');
    expect(cacheKey({ ...facts, turn: 90 }, 'r')).not.toBe(cacheKey(facts, 'r'));
    expect(cacheKey({ ...facts, turn: 0 as never }, 'r')).toBe(cacheKey(facts, 'r'));
    expect(cacheKey({ ...facts, sourceVersion: undefined }, 'r')).not.toBe(cacheKey(facts, 'r'));
    expect(cacheKey(facts, 'r')).toMatch(/^[0-9a-f]{8}$/);
  });

  it('refuses an invalid key before touching the disk', async () => {
    await expect(proxyTarget('../evil')).rejects.toThrow('Invalid media cache key: "../evil"');
    await expect(readCachedProxy('ABCDEF12')).rejects.toThrow('Invalid media cache key: "ABCDEF12"');
  });
});

describe('cache entries on disk', { timeout: 60_000 }, () => {
  const key = cacheKey(facts, RECIPES.videoProxy);

  it('trusts a proxy only with its marker', async () => {
    const target = await proxyTarget(key);
    expect(target).toBe(join(node.cache, 'previewcache', `px-${key}.mp4`));
    await fsp.writeFile(target, 'data');
    expect(await readCachedProxy(key)).toBeNull();
    await markProxyComplete(key);
    expect(await readCachedProxy(key)).toBe(target);
    expect(await fsp.readFile(join(node.cache, 'previewcache', `px-${key}.json`), 'utf8')).toBe('{"v":1}');
    expect(await readCachedProxy(key, 'audio')).toBeNull();
  });

  it('rebuilds a section whose marker is missing, and drops a stale marker before a rewrite', async () => {
    const sectionKey = cacheKey(facts, 'playback-ts:v1:x:0:4');
    const path = await prepareSegmentTarget(sectionKey);
    await fsp.writeFile(path, Buffer.alloc(4096));
    expect(await readCachedPreviewSegment(sectionKey)).toBeNull();
    await markSegmentComplete(sectionKey);
    expect(await readCachedPreviewSegment(sectionKey)).toBe(path);
    await prepareSegmentTarget(sectionKey);
    expect(await readCachedPreviewSegment(sectionKey)).toBeNull();
  });

  it('shows a poster once it is marked complete, and forgets it before a rewrite', async () => {
    const posterKey = cacheKey(facts, 'poster:v1:2.5');
    const path = await preparePosterTarget(posterKey);
    expect(path).toBe(join(node.cache, 'previewcache', `pt-${posterKey}.jpg`));
    await fsp.writeFile(path, 'jpeg');
    expect(await readCachedPoster(posterKey)).toBeNull();
    await markPosterComplete(posterKey);
    expect(await readCachedPoster(posterKey)).toContain(encodeURIComponent(path));
    await preparePosterTarget(posterKey);
    expect(await readCachedPoster(posterKey)).toBeNull();
  });

  it('reads a waveform back only for the bucket count it was written with', async () => {
    const waveKey = cacheKey(facts, 'peaks:800');
    const peaks = Array.from({ length: 800 }, (_, i) => (i % 256) / 255);
    await writeCachedWaveform(waveKey, { peaks, rms: peaks.map((p) => p / 2 + 2) });
    const read = await readCachedWaveform(waveKey, 800);
    expect(read?.peaks[255]).toBe(1);
    expect(read?.rms[0]).toBe(1); // clamped into 0..1 before storing
    expect(await readCachedWaveform(waveKey, 801)).toBeNull();
    await fsp.writeFile(join(await cacheFolder(), `wf-${waveKey}.json`), '{not json');
    expect(await readCachedWaveform(waveKey, 800)).toBeNull();
  });

  it('round-trips a silence envelope through base64 and checks its hop and length', async () => {
    const envKey = cacheKey(facts, RECIPES.silence);
    const bytes = Uint8Array.from({ length: 20_000 }, (_, i) => (i * 7) % 256);
    await writeCachedSilenceEnvelope(envKey, bytes, 0.025);
    expect(await readCachedSilenceEnvelope(envKey, 20_000, 0.025)).toEqual(bytes);
    expect(await readCachedSilenceEnvelope(envKey, 20_000, 0.05)).toBeNull();
    expect(await readCachedSilenceEnvelope(envKey, 19_999, 0.025)).toBeNull();
  });

  it('commits frame jobs as tiles and sweeps stale jobs but not active ones', async () => {
    const stripKey = cacheKey(facts, RECIPES.filmstrip);
    const strip = join(await cacheFolder(), `fs-${stripKey}`);
    const stale = join(strip, 'job-old-1');
    await fsp.mkdir(stale, { recursive: true });
    const job = await beginFrameJob(stripKey);
    await fsp.writeFile(join(job, '0.jpg'), 'a');
    await fsp.writeFile(join(job, '7.jpg'), 'b');
    await fsp.writeFile(join(job, 'notes.txt'), 'c');

    const frames = await readCachedFrames(stripKey);
    expect(frames).toEqual([]);
    // The stale job is removed in the background; wait for it rather than for a fixed time.
    for (let tries = 0; existsSync(stale) && tries < 200; tries += 1) await new Promise((resolve) => setTimeout(resolve, 50));
    expect(existsSync(stale)).toBe(false);
    expect(existsSync(job)).toBe(true);

    const tiles = await commitFrameJob(stripKey, job, 3);
    expect([...tiles.keys()].sort()).toEqual([0, 7]);
    expect(existsSync(job)).toBe(false);
    const read = await readCachedFrames(stripKey);
    expect(read.map(({ level, index }) => [level, index]).sort()).toEqual([[3, 0], [3, 7]]);
    expect(read[0]!.url).toContain(encodeURIComponent(strip));
  });

  it('sweeps the legacy scratch files and strip folders', async () => {
    const work = join(node.cache, 'work');
    await fsp.mkdir(work, { recursive: true });
    for (const name of ['a.strip.1.jpg', 'b.waveform.x.pcm', 'keep.jpg', 'keep.strip.png']) await fsp.writeFile(join(work, name), '');
    await fsp.mkdir(join(await cacheFolder(), 'ts-0123abcd', 'deep'), { recursive: true });
    expect(await sweepLegacyCache(work)).toBe(3);
    expect((await fsp.readdir(work)).sort()).toEqual(['keep.jpg', 'keep.strip.png']);
  });
});
