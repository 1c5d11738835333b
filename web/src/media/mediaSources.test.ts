import { promises as fsp } from 'node:fs';
import { join } from 'node:path';
import type { i18n } from 'i18next';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import editor from '../locales/en/editor.json';
import type { ProjectSource } from '../project/model/sources';
import type { SourceInfo } from '../project/model/sourceInfo';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import {
  checkOpenedSources,
  checkReplacement,
  expandStreamSources,
  missingSourceIds,
  needsPlayableCopy,
  previewKind,
  proxyPathValid,
  playableCopyName,
  RELINK_REFUSALS,
  SourceRelinker,
  turnSourceInfo,
  unlistedStreams,
  verificationMessage,
  verifySavedSources,
} from './mediaSources';
import { readMediaInfo } from './probe';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';
import { englishTexts } from '../testing/i18n';

let node: NodeCore;
let runner: SidecarFfmpegRunner;
let i18n: i18n;
const clip = (name: string) => join(node.root, name);
const ffmpeg = (...args: string[]) => runTool('ffmpeg', ['-v', 'error', '-y', ...args]);

beforeAll(async () => {
  node = installNodeCore();
  runner = new SidecarFfmpegRunner();
  i18n = await englishTexts('editor', editor);
  const input = ['-f', 'lavfi', '-i', 'testsrc=d=1:s=160x90:r=25', '-f', 'lavfi', '-i', 'sine=d=1', '-shortest'];
  await ffmpeg(...input, '-c:v', 'libx264', '-crf', '20', clip('original.mp4'));
  await ffmpeg(...input, '-c:v', 'libx264', '-crf', '45', clip('smaller.mp4'));
  await fsp.copyFile(clip('original.mp4'), clip('copy.mp4'));
  await ffmpeg(
    '-f', 'lavfi', '-i', 'testsrc=d=1:s=160x90', '-f', 'lavfi', '-i', 'sine=d=1:f=440', '-f', 'lavfi', '-i', 'sine=d=1:f=880',
    '-map', '0', '-map', '1', '-map', '2', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', clip('two-tracks.mov'),
  );
}, 180_000);
afterAll(() => node.dispose());

async function sourceOf(id: string, path: string): Promise<ProjectSource> {
  const { info } = await readMediaInfo(runner, path);
  const stat = await fsp.stat(path);
  info.sourceVersion = `${stat.size}:${Math.floor(stat.mtimeMs)}`;
  return { id, sourcePath: path, proxyPath: path, info };
}

function relinker(sources: ProjectSource[], latestOut = 0) {
  const shown: string[] = [];
  const context = {
    runner: async () => runner,
    sources: () => sources,
    latestClipOut: () => latestOut,
    replaceSource: (next: ProjectSource) => {
      sources[sources.findIndex((s) => s.id === next.id)] = next;
    },
    t: (key: string, values?: Record<string, unknown>) => i18n.t(key, values),
    showError: (text: string) => shown.push(text),
    showSuccess: (text: string) => shown.push(text),
  };
  return { relinker: new SourceRelinker(context), shown };
}

describe('relinking with the real ffprobe', { timeout: 60_000 }, () => {
  it('refuses a copy of another size and accepts an exact copy', async () => {
    const probed = await sourceOf('s1', clip('original.mp4'));
    const saved = { ...probed, sourcePath: '/gone/original.mp4', proxyPath: '/gone/original.mp4', audioPath: '/x/denoised.wav', silences: [{ start: 0, end: 0.5 }] };
    const sources = [saved];
    const { relinker: r } = relinker(sources);
    expect(await r.relinkSourceToPath('s1', clip('smaller.mp4'))).toBe(RELINK_REFUSALS.size);
    expect(sources[0]!.sourcePath).toBe('/gone/original.mp4');
    expect(await r.relinkSourceToPath('s1', clip('copy.mp4'))).toBeNull();
    expect(sources[0]).toMatchObject({ sourcePath: clip('copy.mp4'), proxyPath: clip('copy.mp4') });
    expect(sources[0]!.audioPath).toBeUndefined();
    expect(sources[0]!.silences).toBeUndefined();
    expect(sources[0]!.info.sourceVersion).toMatch(/^\d+:\d+$/);
    expect(await r.relinkSourceToPath('nope', clip('copy.mp4'))).toBe('Source was not found.');
  });

  it('keeps the user turn of a relinked source', async () => {
    const saved = await sourceOf('s1', clip('original.mp4'));
    const sources = [{ ...saved, info: turnSourceInfo(saved.info, 90) }];
    const { relinker: r } = relinker(sources);
    expect(await r.relinkSourceToPath('s1', clip('copy.mp4'))).toBeNull();
    expect(sources[0]!.info).toMatchObject({ turn: 90, width: 90, height: 160 });
  });

  it('refuses a replacement that lacks a sound track the source uses', async () => {
    const saved = await sourceOf('s1', clip('two-tracks.mov'));
    const { relinker: r } = relinker([saved]);
    expect(await r.relinkSourceToPath('s1', clip('original.mp4'))).toBe(RELINK_REFUSALS.trackMissing);
  });
});

describe('relinking a picked file and its siblings', { timeout: 60_000 }, () => {
  it('relinks the other missing sources to same-named files of the folder and counts what is left', async () => {
    const found = clip('found');
    await fsp.mkdir(join(found, 'deep'), { recursive: true });
    await fsp.copyFile(clip('original.mp4'), join(found, 'original.mp4'));
    await fsp.copyFile(clip('copy.mp4'), join(found, 'deep', 'copy.mp4'));
    // Same name as a missing source, but not its file: refused, so that source stays missing.
    await fsp.copyFile(clip('original.mp4'), join(found, 'two-tracks.mov'));
    const gone = (source: ProjectSource, path: string): ProjectSource => ({ ...source, sourcePath: path, proxyPath: path });
    const sources = [
      gone(await sourceOf('s1', clip('original.mp4')), '/gone/original.mp4'),
      gone(await sourceOf('s2', clip('copy.mp4')), '/gone/COPY.MP4'),
      gone(await sourceOf('s3', clip('two-tracks.mov')), '/gone/two-tracks.mov'),
      await sourceOf('s4', clip('copy.mp4')),
    ];
    node.core.handle('dialog:open', () => join(found, 'original.mp4'));
    const { relinker: r, shown } = relinker(sources);

    await r.relinkSource('s1', ['s1', 's2', 's3']);
    expect(sources.map((s) => s.sourcePath)).toEqual([
      join(found, 'original.mp4'),
      join(found, 'deep', 'copy.mp4'),
      '/gone/two-tracks.mov',
      clip('copy.mp4'),
    ]);
    expect(shown).toEqual(['Relinked 2 files from found — 1 still missing.']);

    // A source that was not missing, relinked by hand: only the missing ones count.
    await r.relinkSource('s4', ['s3']);
    expect(shown.at(-1)).toBe('Relinked 1 file from found — 1 still missing.');

    node.core.handle('dialog:open', () => clip('smaller.mp4'));
    await r.relinkSource('s3', ['s3']);
    expect(shown.at(-1)).toBe(`Could not relink the file: ${RELINK_REFUSALS.trackMissing}`);
  });

  it("takes a file's per-stream sources along to its new name and counts the file once", async () => {
    const renamed = clip('two-tracks-final.mov');
    await fsp.copyFile(clip('two-tracks.mov'), renamed);
    const parent = await sourceOf('s1', clip('two-tracks.mov'));
    const sources = expandStreamSources([parent, await sourceOf('s2', clip('original.mp4'))]).map((s) =>
      s.sourcePath === parent.sourcePath ? { ...s, sourcePath: '/gone/two-tracks.mov', proxyPath: '/gone/two-tracks.mov' } : s,
    );
    expect(sources.map((s) => s.id)).toEqual(['s1', 's2', 's1-audio-1', 's1-audio-2']);
    node.core.handle('dialog:open', () => renamed);
    const { relinker: r, shown } = relinker(sources);

    await r.relinkSource('s1', ['s1', 's1-audio-1', 's1-audio-2']);
    expect(sources.map((s) => [s.id, s.sourcePath, s.info.audioStreamIndex])).toEqual([
      ['s1', renamed, 1],
      ['s2', clip('original.mp4'), 1],
      ['s1-audio-1', renamed, 1],
      ['s1-audio-2', renamed, 2],
    ]);
    expect(sources[3]!.info).toMatchObject({ audioStreamOnly: true, hasVideo: false, sourceVersion: sources[0]!.info.sourceVersion });
    expect(shown).toEqual(['Relinked two-tracks-final.mov.']);
  });
});

describe('checkReplacement', () => {
  const saved: ProjectSource = { id: 's1', sourcePath: '/a.mp4', proxyPath: '/a.mp4', info: { duration: 10, hasVideo: true, hasAudio: true, width: 1920, height: 1080 } };
  it.each<[string, Partial<SourceInfo>, number, string | null]>([
    ['0.15 s shorter', { duration: 9.85 }, 9.8, null],
    ['0.15 s shorter with a clip in the last 0.1 s', { duration: 9.85 }, 9.95, RELINK_REFUSALS.endsEarly],
    ['0.3 s shorter', { duration: 9.7 }, 0, RELINK_REFUSALS.duration],
    ['no sound', { hasAudio: false }, 0, RELINK_REFUSALS.makeUp],
    ['another size', { width: 1280, height: 720 }, 0, RELINK_REFUSALS.dimensions],
  ])('%s', (_name, change, latestOut, refusal) => {
    expect(checkReplacement(saved, { ...saved.info, ...change }, latestOut)).toBe(refusal);
  });
});

describe('quarter turns', () => {
  const info: SourceInfo = { duration: 3, hasVideo: true, hasAudio: true, width: 1920, height: 1080 };
  it('turning a 1920x1080 source by 90 stores 1080x1920, and a further 270 restores it', () => {
    const turned = turnSourceInfo(info, 90);
    expect(turned).toMatchObject({ turn: 90, width: 1080, height: 1920, rotation: 270 });
    const back = turnSourceInfo(turned, 270);
    expect(back.turn).toBeUndefined();
    expect(back).toMatchObject({ width: 1920, height: 1080, rotation: 0 });
  });

  it.each([
    [{ ...info, isImage: true as const }],
    [{ ...info, audioStreamOnly: true as const }],
  ])('leaves pictures and extra streams unturned', (still) => {
    expect(turnSourceInfo(still, 90)).toBe(still);
  });
});

describe('saved sources', { timeout: 60_000 }, () => {
  it('probes a rewritten file again, dropping its old copy and silences, and leaves a missing file alone', async () => {
    const saved = await sourceOf('s1', clip('copy.mp4'));
    const outdated: ProjectSource = { ...saved, proxyPath: '/cache/px-00000000.mp4', silences: [{ start: 0, end: 1 }], info: { ...saved.info, sourceVersion: '1:1' } };
    const missing: ProjectSource = { ...saved, id: 's2', sourcePath: clip('missing.mp4'), proxyPath: clip('missing.mp4') };
    const verified = new Set<string>();
    const result = await verifySavedSources(runner, [outdated, missing], verified);
    expect(result.failed).toEqual([]);
    expect(result.sources[0]).toMatchObject({ proxyPath: clip('copy.mp4'), info: { sourceVersion: saved.info.sourceVersion } });
    expect(result.sources[0]!.silences).toBeUndefined();
    expect(verified.has(`s1::${clip('copy.mp4')}`)).toBe(true);
    expect(await missingSourceIds(result.sources)).toEqual(['s2']);
    expect(verificationMessage((k, v) => i18n.t(k, v), ['/a/b.mp4', '/c.mp4'])).toBe('Could not verify 2 saved media files. Preview is paused.');
  });

  it('counts a source whose path it will not open as missing even where the file is there, and does not probe it', async () => {
    const saved = await sourceOf('s1', clip('copy.mp4'));
    await fsp.mkdir(clip('sub'), { recursive: true });
    const climbing = `${node.root}/sub/../copy.mp4`;
    const kept: ProjectSource = { ...saved, id: 's2', sourcePath: climbing, proxyPath: climbing, info: { ...saved.info, sourceVersion: '1:1' } };
    const result = await verifySavedSources(runner, [saved, kept], new Set());
    expect(result).toEqual({ sources: [saved, kept], failed: [] });
    expect(await missingSourceIds(result.sources)).toEqual(['s2']);
  });

  it('counts a source that is a link to a device or a pipe as missing, and never probes or reads it', async () => {
    const saved = await sourceOf('s1', clip('copy.mp4'));
    await fsp.symlink('/dev/zero', clip('zero.mp4'));
    await fsp.symlink('/dev/urandom', clip('random.mp4'));
    runTool('mkfifo', [clip('pipe.mp4')]);
    const devices = ['zero.mp4', 'random.mp4', 'pipe.mp4'].map((name, i): ProjectSource => ({ ...saved, id: `d${i}`, sourcePath: clip(name), proxyPath: clip(name) }));
    // A probe of the pipe would wait for a writer for ever, one of /dev/zero read without end.
    const result = await verifySavedSources(runner, devices, new Set());
    expect(result).toEqual({ sources: devices, failed: [] });
    expect(await missingSourceIds([saved, ...devices])).toEqual(['d0', 'd1', 'd2']);
    const t = (k: string, v?: Record<string, unknown>) => i18n.t(k, v);
    expect((await checkOpenedSources(t, runner, [devices[2]!], new Set())).mainNotice).toMatch(/^The video this project was built from is no longer at/);
  });

  it("tells of a project's missing main file, by whether it had a picture, and of streams a fresh probe cannot read", async () => {
    const t = (k: string, v?: Record<string, unknown>) => i18n.t(k, v);
    const check = (sources: ProjectSource[]) => checkOpenedSources(t, runner, sources, new Set());
    const saved = await sourceOf('s1', clip('copy.mp4'));
    const gone = clip('gone.mp4');
    expect(await check([{ ...saved, sourcePath: gone }])).toMatchObject({
      failed: [],
      mainNotice: `The video this project was built from is no longer at ${gone}. Your transcript and cuts are safe — locate the file in the Media panel to preview or render.`,
    });
    const audio = { ...saved, sourcePath: gone, info: { ...saved.info, hasVideo: false } };
    expect((await check([audio])).mainNotice).toMatch(/^The audio this project/);

    expect(await check([saved])).toEqual({ sources: [saved], failed: [] });
    const rewritten = { ...saved, info: { ...saved.info, sourceVersion: '1:1' } };
    expect(await check([rewritten])).toMatchObject({ sources: [{ info: { sourceVersion: saved.info.sourceVersion } }], failed: [] });

    const notMedia = clip('not-media.mp4');
    await fsp.writeFile(notMedia, 'not a video');
    const unreadable = { ...saved, sourcePath: notMedia, proxyPath: notMedia };
    const unverified = `Could not verify the current media streams for ${notMedia}. Locate or relink the source before previewing it.`;
    expect(await check([unreadable])).toEqual({ sources: [unreadable], failed: [notMedia], mainNotice: unverified });
    expect(await checkOpenedSources(t, undefined, [rewritten], new Set())).toMatchObject({ failed: [saved.sourcePath], mainNotice: expect.stringMatching(/^Could not verify the current media streams/) });

    // The files after the first are checked too: read again when rewritten, named when unreadable,
    // and told apart from the main file's own notice.
    const second = { ...rewritten, id: 's2' };
    const third = { ...unreadable, id: 's3' };
    const all = await check([saved, second, third]);
    expect(all.mainNotice).toBeUndefined();
    expect(all.failed).toEqual([notMedia]);
    expect(all.sources[1]!.info.sourceVersion).toBe(saved.info.sourceVersion);
    expect(verificationMessage(t, all.failed)).toBe('Could not verify saved media not-media.mp4. Preview is paused.');
  });

  it('gives each sound stream of a multi-track file a source of its own', async () => {
    const parent = await sourceOf('s1', clip('two-tracks.mov'));
    const expanded = expandStreamSources([parent]);
    expect(expanded.map((s) => s.id)).toEqual(['s1', 's1-audio-1', 's1-audio-2']);
    expect(expanded[2]).toMatchObject({ audioStreamOf: 's1', sourcePath: clip('two-tracks.mov'), info: { hasVideo: false, audioStreamOnly: true, audioStreamIndex: 2 } });
    expect(expandStreamSources(expanded)).toHaveLength(3);
    expect(needsPlayableCopy(expanded[1]!)).toBe(true);
    expect(needsPlayableCopy(parent)).toBe(false);
  });

  it('completes the streams of a file another program saved with one, or an earlier build saved without a source per stream', async () => {
    const path = clip('two-tracks.mov');
    const read = await sourceOf('s1', path);
    // As the tool server writes a camera file: the picture and one sound stream, no stream list.
    const written: ProjectSource = { id: 's1', sourcePath: path, proxyPath: path, info: { duration: read.info.duration, hasVideo: true, hasAudio: true, videoStreamIndex: 0, audioStreamIndex: 1 } };
    const { sources: fresh } = await verifySavedSources(runner, [written], new Set());
    const completed = unlistedStreams([written], fresh, fresh);
    expect(completed.parents).toEqual(['s1']);
    expect(completed.companions.map((s) => [s.id, s.audioStreamOf, s.info.audioStreamIndex, s.info.sourceVersion])).toEqual([
      ['s1-audio-1', 's1', 1, fresh[0]!.info.sourceVersion],
      ['s1-audio-2', 's1', 2, fresh[0]!.info.sourceVersion],
    ]);
    // An earlier build listed the streams and named no source for each: nothing needs reading again.
    const earlier = unlistedStreams([read], [], [read]);
    expect(earlier.parents).toEqual(['s1']);
    expect(earlier.companions.map((s) => [s.id, s.info.audioStreamIndex])).toEqual([['s1-audio-1', 1], ['s1-audio-2', 2]]);
    const none = { parents: [], companions: [] };
    const expanded = expandStreamSources([read]);
    const cases: [string, ProjectSource[], ProjectSource[]][] = [
      ['the application saved it with its companions', expanded, expanded],
      ['its companions are there already', [written], [...fresh, ...completed.companions]],
      ['its saved facts name one stream and it was not read again', [{ ...written, id: 's9' }], fresh],
    ];
    for (const [, saved, current] of cases) expect(unlistedStreams(saved, fresh, current)).toEqual(none);
    const single = await sourceOf('s2', clip('original.mp4'));
    const unlisted = { ...single.info };
    delete unlisted.audioStreams;
    expect(unlistedStreams([{ ...single, info: unlisted }], [single], [single])).toEqual(none);
  });

  it('names the playable copy by identity and accepts only that name as a saved copy', () => {
    const source: ProjectSource = { id: 's1', sourcePath: '/a.avi', proxyPath: '/a.avi', info: { duration: 2, hasVideo: true, hasAudio: true, videoStreamIndex: 0 } };
    expect(previewKind(source)).toBe('video');
    expect(needsPlayableCopy(source)).toBe(true);
    const name = playableCopyName(source)!;
    expect(name).toMatch(/^px-[0-9a-f]{8}\.mp4$/);
    expect(proxyPathValid({ ...source, proxyPath: `/cache/previewcache/${name}` })).toBe(true);
    expect(proxyPathValid({ ...source, proxyPath: '/cache/previewcache/px-00000000.mp4' })).toBe(false);
  });
});
