import { describe, expect, it } from 'vitest';
import { abortError } from '../../media/ffmpegRunner';
import type { ProjectSource } from '../../project/model/sources';
import type { SourceInfo } from '../../project/model/sourceInfo';
import type { BuildProgress } from './fullProxies';
import { ProxyGate, type GateState } from './proxyGate';

const video = (info: Partial<SourceInfo> = {}, extra: Partial<ProjectSource> = {}): ProjectSource => ({
  id: 'v',
  sourcePath: '/m/long-gop.mp4',
  proxyPath: '/m/long-gop.mp4',
  info: { duration: 20, hasVideo: true, hasAudio: true, videoCodec: 'h264', ...info },
  ...extra,
});
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(options: { onDemand?: boolean; spacing?: number | null; cached?: string | null } = {}) {
  const log: string[] = [];
  const builds: { progress(p: BuildProgress): void; finish(path: string): void; fail(error: Error): void; released: boolean }[] = [];
  const gate = new ProxyGate({
    onDemand: options.onDemand ?? true,
    cachedCopy: async () => options.cached ?? null,
    keyframeSpacing: async () => {
      log.push('probe');
      return options.spacing === undefined ? 10 : options.spacing;
    },
    buildCopy: (_source, progress) => {
      let finish!: (path: string) => void;
      let fail!: (error: Error) => void;
      const promise = new Promise<string>((resolve, reject) => {
        finish = resolve;
        fail = reject;
      });
      promise.catch(() => undefined);
      const build = { progress, finish, fail, released: false };
      builds.push(build);
      log.push('build');
      return { promise, release: () => (build.released = true) };
    },
    switchTo: (_source, path) => log.push(`switch ${path}`),
    listSlowSeeking: (source) => log.push(`slow ${source.id}`),
    progressed: () => undefined,
  });
  return { gate, log, builds };
}

describe('the first video’s gate', () => {
  it.each<[string, ProjectSource, { onDemand?: boolean; spacing?: number | null }, GateState, string[]]>([
    ['a still picture', video({ isImage: true }), {}, 'settled', []],
    ['sound alone', video({ hasVideo: false }), {}, 'settled', []],
    ['HDR footage, which sections serve', video({ colorTransfer: 'smpte2084' }), {}, 'settled', []],
    ['HDR footage without sections, copied at once', video({ colorTransfer: 'smpte2084' }), { onDemand: false }, 'building', ['build']],
    ['a picture with alpha, which a copy would make opaque', video({ hasAlpha: true, videoCodec: 'vp9' }), {}, 'settled', []],
    ['keyframes 1 s apart', video(), { spacing: 1 }, 'settled', ['probe']],
    ['keyframes 10 s apart', video(), { spacing: 10 }, 'armed', ['probe']],
    ['keyframes of unknown spacing', video(), { spacing: null }, 'armed', ['probe']],
  ])('%s', async (_, source, options, state, log) => {
    const h = harness(options);
    h.gate.open(source);
    await tick();
    expect(h.gate.state).toBe(state);
    expect(h.log).toEqual(log);
  });

  it('switches to a finished copy in the cache without probing', async () => {
    const h = harness({ cached: '/cache/px-1.mp4' });
    h.gate.open(video());
    await tick();
    expect(h.log).toEqual(['switch /cache/px-1.mp4']);
    expect(h.gate.state).toBe('done');
  });

  it('acts on the third slow seek, not before, and ignores seeks that are not measurements', async () => {
    const h = harness();
    h.gate.open(video());
    await tick();
    h.gate.seekMeasured(0.4);
    h.gate.seekMeasured(7);
    h.gate.seekMeasured(0);
    h.gate.seekMeasured(0.1);
    expect(h.gate.state).toBe('armed');
    h.gate.seekMeasured(0.05);
    expect(h.log).toEqual(['probe', 'slow v']);
    expect(h.gate.state).toBe('done');
  });

  it('leaves quick seekers alone', async () => {
    const h = harness();
    h.gate.open(video());
    await tick();
    for (const seconds of [0.1, 0.12, 0.14, 0.1]) h.gate.seekMeasured(seconds);
    expect(h.gate.state).toBe('armed');
  });

  it('acts when the edit has jumps to make', async () => {
    const h = harness();
    h.gate.pendingGaps(true);
    h.gate.open(video());
    await tick();
    expect(h.log).toEqual(['probe', 'slow v']);
  });

  it('without sections builds a copy, keeps it as the proxy, and is armed again after a cancel', async () => {
    const h = harness({ onDemand: false });
    h.gate.open(video());
    await tick();
    h.gate.pendingGaps(true);
    expect(h.gate.state).toBe('building');
    h.builds[0].progress({ fraction: 0.25, encoding: true });
    expect(h.gate.building).toEqual({ fraction: 0.25 });
    h.builds[0].fail(abortError('Proxy build aborted'));
    await tick();
    // Still armed with jumps to make: it builds again.
    expect(h.gate.state).toBe('armed');
    h.gate.pendingGaps(true);
    h.builds[1].finish('/cache/px-2.mp4');
    await tick();
    expect(h.log).toEqual(['probe', 'build', 'build', 'switch /cache/px-2.mp4']);
    expect(h.gate.state).toBe('done');
  });

  it('gives up after a failed build', async () => {
    const h = harness({ onDemand: false });
    h.gate.pendingGaps(true);
    h.gate.open(video());
    await tick();
    h.builds[0].fail(new Error('ffmpeg exited with code 1'));
    await tick();
    expect(h.gate.state).toBe('failed');
    h.gate.seekMeasured(1);
    expect(h.builds).toHaveLength(1);
  });
});
