import { describe, expect, it } from 'vitest';
import { abortError } from '../../media/ffmpegRunner';
import type { ProxyKind } from '../../media/previewCache';
import type { ProjectSource } from '../../project/model/sources';
import type { BuildProgress, FullProxyRequest } from './fullProxies';
import { proxyAfterError, ProxyManager, type ProxyNotice } from './proxyManager';
import type { PlaybackErrorKind } from './usePlaybackEngine';

describe('which playback failures a copy cures', () => {
  it.each([
    ['unsupported', 'video', true],
    ['decode', 'audio', true],
    ['no-picture', 'video', true],
    ['no-picture', 'audio', false],
    ['network', 'video', false],
    [null, 'video', false],
    ['decode', null, false],
  ] as const)('%s of a %s source: %s', (error, kind, cured) => expect(proxyAfterError(error, kind)).toBe(cured));
});

const avi: ProjectSource = { id: 'avi', sourcePath: '/m/old.avi', proxyPath: '/m/old.avi', info: { duration: 4, hasVideo: true, hasAudio: true } };
const mp4: ProjectSource = { id: 'mp4', sourcePath: '/m/new.mp4', proxyPath: '/m/new.mp4', info: { duration: 4, hasVideo: true, hasAudio: true, videoCodec: 'h264' } };
const hdr: ProjectSource = { id: 'hdr', sourcePath: '/m/hdr.avi', proxyPath: '/m/hdr.avi', info: { ...avi.info, colorTransfer: 'smpte2084' } };
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A manager over builds the test finishes by hand. */
function harness(options: { missing?: string[]; desktop?: boolean; cached?: string[] } = {}) {
  const notices: string[] = [];
  const builds: { request: FullProxyRequest; progress(p: BuildProgress): void; finish(path: string): void; fail(error: Error): void; released: boolean }[] = [];
  let changes = 0;
  const manager = new ProxyManager({
    acquire: (request, progress) => {
      let finish!: (path: string) => void;
      let fail!: (error: Error) => void;
      const promise = new Promise<string>((resolve, reject) => {
        finish = resolve;
        fail = reject;
      });
      const build = { request, progress, finish, fail, released: false };
      builds.push(build);
      return { promise, release: () => (build.released = true) };
    },
    exists: async (path) => !(options.missing ?? []).includes(path),
    cached: async (source: ProjectSource, kind: ProxyKind) => ((options.cached ?? []).includes(source.id) ? `/cache/${kind}-${source.id}` : null),
    notify: (notice: ProxyNotice, source) => notices.push(`${notice}:${source.id}`),
    changed: () => (changes += 1),
    progressed: () => undefined,
    desktop: options.desktop ?? true,
  });
  return { manager, notices, builds, changes: () => changes };
}

describe('whole copies of the timeline’s sources', () => {
  it('checks, builds as needed to play, says it is preparing once, and plays the copy when ready', async () => {
    const { manager, notices, builds, changes } = harness();
    manager.sync([{ source: avi, lookupOnly: false }]);
    await tick();
    expect(builds.map((b) => b.request)).toEqual([{ source: avi, kind: 'video', requiredForPlayback: true }]);
    builds[0].progress({ fraction: 0, encoding: true });
    builds[0].progress({ fraction: 0.5, encoding: true });
    expect(manager.progress()).toEqual({ count: 1, fraction: 0.5 });
    builds[0].finish('/cache/px.mp4');
    await tick();
    expect(manager.readyPath('avi')).toBe('/cache/px.mp4');
    expect(manager.progress().count).toBe(0);
    expect(notices).toEqual(['preparing:avi', 'ready:avi']);
    expect(changes()).toBe(1);
  });

  it('says nothing of a copy found in the cache, and names HDR footage when it converts its colours', async () => {
    const { manager, notices, builds } = harness();
    manager.sync([{ source: avi, lookupOnly: false }, { source: hdr, lookupOnly: false }]);
    await tick();
    builds[0].progress({ fraction: 1, encoding: false });
    builds[0].finish('/cache/cached.mp4');
    builds[1].progress({ fraction: 0, encoding: true });
    await tick();
    expect(notices).toEqual(['preparingHdr:hdr']);
  });

  it('says a missing file is missing, and a failed build failed, each once', async () => {
    const { manager, notices, builds } = harness({ missing: ['/m/old.avi'] });
    manager.sync([{ source: avi, lookupOnly: false }]);
    await tick();
    expect(builds).toHaveLength(0);
    expect(notices).toEqual(['missing:avi']);
    manager.sync([{ source: hdr, lookupOnly: false }]);
    await tick();
    builds[0].fail(new Error('ffmpeg exited with code 1'));
    await tick();
    await tick();
    expect(notices).toEqual(['missing:avi', 'failed:hdr']);
    manager.handleError(hdr, 'decode');
    expect(notices).toEqual(['missing:avi', 'failed:hdr']);
  });

  it('says once that a file with a source for each sound stream is missing', async () => {
    const { manager, notices } = harness({ missing: ['/m/old.avi'] });
    const stream: ProjectSource = { ...avi, id: 'avi-stream-2' };
    manager.sync([{ source: avi, lookupOnly: false }, { source: stream, lookupOnly: false }]);
    await tick();
    expect(notices).toEqual(['missing:avi']);
  });

  it('gives up the build of a source that left the timeline, and forgets a cancelled one', async () => {
    const { manager, builds, notices } = harness();
    manager.sync([{ source: avi, lookupOnly: false }]);
    await tick();
    manager.sync([]);
    expect(builds[0].released).toBe(true);
    builds[0].fail(abortError('Proxy build aborted'));
    await tick();
    expect(manager.readyPath('avi')).toBeNull();
    expect(notices).toEqual([]);
  });

  it('takes only a finished copy in place of sections, making none', async () => {
    const { manager, builds } = harness({ cached: ['avi'] });
    manager.sync([{ source: avi, lookupOnly: true }, { source: hdr, lookupOnly: true }]);
    await tick();
    expect(builds).toHaveLength(0);
    expect(manager.readyPath('avi')).toBe('/cache/video-avi');
    expect(manager.readyPath('hdr')).toBeNull();
  });
});

describe('failures the engine reports', () => {
  it.each<[string, PlaybackErrorKind | null, string[], number, { hasAlpha?: boolean }?]>([
    ['a decode failure builds a copy', 'decode', [], 1],
    ['a network failure says the file may have moved', 'network', ['missing:mp4'], 0],
    ['a failure without a kind says the same', null, ['missing:mp4'], 0],
    ['a picture that never showed builds a copy', 'no-picture', [], 1],
    ['a picture with alpha builds none, as a copy would make it opaque', 'decode', ['failed:mp4'], 0, { hasAlpha: true }],
  ])('%s', async (_, error, said, built, alpha = {}) => {
    const { manager, notices, builds } = harness();
    manager.handleError({ ...mp4, info: { ...mp4.info, ...alpha } }, error);
    await tick();
    expect(notices).toEqual(said);
    expect(builds).toHaveLength(built);
    expect(manager.failedPlayback.has('mp4')).toBe(built === 1);
  });

  it('leaves a build under way alone, and says a ready copy that fails has failed', async () => {
    const { manager, notices, builds } = harness();
    manager.sync([{ source: avi, lookupOnly: false }]);
    await tick();
    manager.handleError(avi, 'decode');
    expect(builds).toHaveLength(1);
    builds[0].finish('/cache/px.mp4');
    await tick();
    manager.handleError(avi, 'decode');
    manager.handleError(avi, 'unsupported');
    expect(notices).toEqual(['failed:avi']);
  });

  it('in a browser says the desktop app would make a copy, and builds nothing', async () => {
    const { manager, notices, builds } = harness({ desktop: false });
    manager.sync([{ source: avi, lookupOnly: false }]);
    manager.handleError(mp4, 'unsupported');
    await tick();
    expect(builds).toHaveLength(0);
    expect(notices).toEqual(['browser:mp4']);
  });
});
