// @vitest-environment jsdom
import { promises as fsp } from 'node:fs';
import { join } from 'node:path';
import type { i18n } from 'i18next';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import editor from '../locales/en/editor.json';
import type { ProjectSource } from '../project/model/sources';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { compareFolderPaths, describeExternalMediaPaths, expandPaths, importNotes, MediaImporter, sourcesMediaLabel, type ImportContext } from './mediaImport';
import type { SvgDrawer } from './svgPicture';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';
import { englishTexts } from '../testing/i18n';

let node: NodeCore;
let runner: SidecarFfmpegRunner;
let tone: string;
let i18n: i18n;

beforeAll(async () => {
  node = installNodeCore();
  runner = new SidecarFfmpegRunner();
  i18n = await englishTexts('editor', editor);
  tone = join(node.root, 'tone.wav');
  await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=d=0.1', tone]);
}, 120_000);
afterAll(() => node.dispose());

/** The importer over a project that is a plain list, with what it showed. */
function project(initial: ProjectSource[] = [], removed: string[] = []) {
  const shown = { errors: [] as string[], notices: [] as string[], successes: [] as string[] };
  const usage: [string, unknown][] = [];
  let sources = [...initial];
  const context = (drawSvg?: SvgDrawer): ImportContext => ({
    runner: async () => runner,
    sources: () => sources,
    removedSourceIds: () => removed,
    addSources: (added) => {
      sources = [...sources, ...added];
    },
    t: (key, values) => i18n.t(key, values),
    showError: (text) => shown.errors.push(text),
    showNotice: (text) => shown.notices.push(text),
    showSuccess: (text) => shown.successes.push(text),
    usage: (name, props) => usage.push([name, props]),
    drawSvg,
  });
  return { shown, usage, context, sources: () => sources };
}

async function folderOf(name: string, files: string[]): Promise<string> {
  const folder = join(node.root, name);
  await fsp.mkdir(folder, { recursive: true });
  for (const file of files) await fsp.copyFile(tone, join(folder, file));
  return folder;
}

describe('MediaImporter with the real ffprobe', { timeout: 120_000 }, () => {
  it('imports a 700-file folder through the real probes: the first 500 in path order, a 300-character path among them', async () => {
    // 500 real probes, four at a time: about 20 s on an idle machine, far more on a loaded one.
    const folder = join(node.root, 'clips');
    // A sub-folder whose name sorts before "takes", so that its one file is the first of the 500.
    const deep = join(folder, 'a'.repeat(200));
    await fsp.mkdir(deep, { recursive: true });
    const long = join(deep, `${'n'.repeat(300 - deep.length - 5)}.wav`);
    expect(long).toHaveLength(300);
    await fsp.copyFile(tone, long);
    const takes = join(folder, 'takes');
    await fsp.mkdir(takes);
    await Promise.all(Array.from({ length: 699 }, (_, i) => fsp.copyFile(tone, join(takes, `clip ${i + 1}.wav`))));

    const p = project();
    const ids = await new MediaImporter(p.context()).importPaths([folder]);

    expect(ids).toEqual(Array.from({ length: 500 }, (_, i) => `s${i + 1}`));
    const paths = p.sources().map((s) => s.sourcePath);
    expect(paths.slice(0, 3)).toEqual([long, join(takes, 'clip 1.wav'), join(takes, 'clip 2.wav')]);
    expect(paths.at(-1)).toBe(join(takes, 'clip 499.wav'));
    expect(p.sources().every((s) => s.info.hasAudio === true && s.info.duration > 0)).toBe(true);
    expect(p.shown.errors).toEqual([]);
    expect(p.shown.notices).toEqual(['Added the first 500 media files from “clips” — 200 more were left out.']);
    expect(p.shown.successes).toEqual(['500 files added to Media pool']);
    expect(p.usage).toEqual([['media_import', { item: 'audio', detail: 'wav', value: 500 }]]);
  }, 400_000);

  it('imports a folder through the real probe, in path order, with usage counts', async () => {
    const folder = await folderOf('takes', ['take 10.wav', 'take 9.wav', 'readme.txt']);
    await fsp.mkdir(join(folder, 'sub'));
    await fsp.copyFile(tone, join(folder, 'sub', 'a.wav'));
    const p = project();
    const ids = await new MediaImporter(p.context()).importPaths([folder]);
    expect(ids).toEqual(['s1', 's2', 's3']);
    expect(p.sources().map((s) => s.sourcePath)).toEqual([join(folder, 'take 9.wav'), join(folder, 'take 10.wav'), join(folder, 'sub', 'a.wav')]);
    expect(p.sources()[0]!.info).toMatchObject({ hasAudio: true, hasVideo: false, audioCodec: 'pcm_s16le' });
    expect(p.sources()[0]!.info.sourceVersion).toMatch(/^\d+:\d+$/);
    expect(p.shown.notices).toEqual(["Skipped 1 file in “takes” that isn't video, audio or images."]);
    expect(p.shown.successes).toEqual(['3 files added to Media pool']);
    expect(p.usage).toEqual([['media_import', { item: 'audio', detail: 'wav', value: 3 }]]);
  });

  it('refuses a path longer than the system opens and adds the rest of the batch', async () => {
    // The refusal comes before the file is touched, as no file can have such a path.
    const long = join(node.root, `${'n'.repeat(node.core.ipc.pathLimit!)}.wav`);
    const [a, b] = [join(node.root, 'a.wav'), join(node.root, 'b.wav')];
    await fsp.copyFile(tone, a);
    await fsp.copyFile(tone, b);
    const p = project();
    const ids = await new MediaImporter(p.context()).importPaths([a, long, b]);
    expect(ids).toEqual(['s1', 's2']);
    expect(p.sources().map((s) => s.sourcePath)).toEqual([a, b]);
    expect(p.shown.errors).toEqual([
      `${'n'.repeat(node.core.ipc.pathLimit!)}.wav: the file path is too long — move the file to a folder with a shorter path, then add it again`,
    ]);
    expect(p.usage).toContainEqual(['media_import', { item: 'failed', detail: 'unsafe_path:wav', value: 1 }]);
  });

  it('turns an SVG into one PNG that a second import reuses', async () => {
    const svg = join(node.root, 'Logo Mark.svg');
    await fsp.writeFile(svg, '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="200" height="100" fill="#c33"/></svg>');
    const drawn: [number, number][] = [];
    // The page draws SVG on a canvas, which node lacks; ffmpeg's SVG decoder stands in for it.
    const draw: SvgDrawer = async (text, width, height) => {
      drawn.push([width, height]);
      const input = join(node.root, `draw-${drawn.length}.svg`);
      const output = join(node.root, `draw-${drawn.length}.png`);
      await fsp.writeFile(input, text);
      await runTool('ffmpeg', ['-v', 'error', '-i', input, '-vf', `scale=${width}:${height}`, output]);
      return new Uint8Array(await fsp.readFile(output));
    };
    const first = project();
    await new MediaImporter(first.context(draw)).importPaths([svg]);
    const second = project();
    await new MediaImporter(second.context(draw)).importPaths([svg]);
    const png = first.sources()[0]!.sourcePath;
    expect(png).toMatch(/\/projects\/elements\/logo-mark-[0-9a-f]{8}\.png$/);
    expect(second.sources()[0]!.sourcePath).toBe(png);
    expect(drawn).toEqual([[2048, 1024]]);
    expect(first.sources()[0]!.info).toMatchObject({ isImage: true, duration: 5, width: 2048, height: 1024 });
    expect((await fsp.readdir(join(node.data, 'projects', 'elements'))).filter((n) => n.endsWith('.part'))).toEqual([]);
  });

  it('skips files already in the project and takes the next free source id', async () => {
    const a = join(node.root, 'a.wav');
    const c = join(node.root, 'c.wav');
    await fsp.copyFile(tone, a);
    await fsp.copyFile(tone, c);
    const existing = (id: string, sourcePath: string): ProjectSource => ({ id, sourcePath, proxyPath: sourcePath, info: { duration: 1, hasVideo: false, hasAudio: true } });
    const p = project([existing('s1', a), existing('s3', join(node.root, 'gone.wav'))], ['s2']);
    const ids = await new MediaImporter(p.context()).importPaths([a, c, c]);
    expect(ids).toEqual(['s4']);
    expect(p.shown.errors).toEqual(['a.wav: already in the project — skipped\nc.wav: already in the project — skipped']);
    expect(sourcesMediaLabel(p.sources())).toBe('a.wav +2 more');
  });

  it('notes a folder without media and refuses a file that is not media', async () => {
    const folder = join(node.root, 'Notes');
    await fsp.mkdir(folder, { recursive: true });
    await fsp.writeFile(join(folder, '.DS_Store'), '');
    await fsp.writeFile(join(folder, 'notes.txt'), 'hello');
    const broken = join(node.root, 'broken.mp4');
    await fsp.writeFile(broken, 'not a video');
    const p = project();
    expect(await new MediaImporter(p.context()).importPaths([folder, broken])).toEqual([]);
    expect(p.shown.notices).toEqual(['No video, audio or image files in “Notes”. Skipped 1 file in “Notes” that isn\'t video, audio or images.']);
    expect(p.shown.errors).toEqual(['broken.mp4: could not read this file. It may be damaged or incomplete — skipped']);
  });
});

describe('files that are not what they claim', { timeout: 120_000 }, () => {
  /** A 16-bit mono WAV whose header claims one sample a second: its 259,200 bytes of sound "last" 36 hours. */
  function oneHertzWav(): Buffer {
    const data = 36 * 3600 * 2;
    const header = Buffer.alloc(44);
    header.write('RIFF', 0);
    header.writeUInt32LE(36 + data, 4);
    header.write('WAVEfmt ', 8);
    header.writeUInt32LE(16, 16);
    header.writeUInt16LE(1, 20);
    header.writeUInt16LE(1, 22);
    header.writeUInt32LE(1, 24);
    header.writeUInt32LE(2, 28);
    header.writeUInt16LE(2, 32);
    header.writeUInt16LE(16, 34);
    header.write('data', 36);
    header.writeUInt32LE(data, 40);
    return Buffer.concat([header, Buffer.alloc(data)]);
  }

  it('refuses each with what is wrong with it, without waiting on a pipe, and adds the good file among them', async () => {
    const folder = join(node.root, 'claims');
    await fsp.mkdir(folder, { recursive: true });
    const good = join(folder, 'good.wav');
    await fsp.copyFile(tone, good);
    const fifo = join(folder, 'pipe.mp4');
    await runTool('mkfifo', [fifo]);
    const dangling = join(folder, 'link.mp4');
    await fsp.symlink(join(folder, 'nowhere.mp4'), dangling);
    const slow = join(folder, 'slow.wav');
    await fsp.writeFile(slow, oneHertzWav());
    const latin1 = join(folder, 'caf\uFFFD.mp4');
    const p = project();
    const started = Date.now();
    const ids = await new MediaImporter(p.context()).importPaths([fifo, join(folder, 'gone.mp4'), dangling, latin1, slow, good]);
    expect(Date.now() - started).toBeLessThan(20_000);
    expect(ids).toEqual(['s1']);
    expect(p.sources().map((s) => s.sourcePath)).toEqual([good]);
    expect(p.shown.errors.join('\n').split('\n')).toEqual([
      'pipe.mp4: not a regular file (a pipe, a device or a socket) — skipped',
      'gone.mp4: the file is not there — it was moved or deleted, or it is a link to a file that is gone — skipped',
      'link.mp4: the file is not there — it was moved or deleted, or it is a link to a file that is gone — skipped',
      'caf\uFFFD.mp4: its file name is not valid UTF-8 text, so the file cannot be opened — rename it, then add it again',
      'slow.wav: its header claims a length the file is far too small to hold; it is damaged or mislabelled — skipped',
    ]);
  });
});

describe('describeExternalMediaPaths with the real ffprobe', { timeout: 120_000 }, () => {
  it('describes each usable file of a drag, from the project where it is known', async () => {
    const folder = await folderOf('drag', ['one.wav', 'two.wav']);
    await fsp.writeFile(join(folder, 'notes.txt'), 'x');
    const known: ProjectSource = { id: 's1', sourcePath: join(folder, 'two.wav'), proxyPath: join(folder, 'two.wav'), info: { duration: 42, hasVideo: false, hasAudio: true } };
    const described = await describeExternalMediaPaths(runner, [folder], [known]);
    expect([...described.keys()]).toEqual([join(folder, 'one.wav'), join(folder, 'two.wav')]);
    expect(described.get(join(folder, 'one.wav'))).toEqual({ thumbUrl: null, source: { duration: 0.1, name: 'one.wav', hasVideo: false, hasAudio: true } });
    expect(described.get(join(folder, 'two.wav'))!.source.duration).toBe(42);
  });
});

describe('compareFolderPaths', () => {
  it('puts a folder’s own files first, then natural name order', () => {
    const paths = [['b', 'x.mp4'], ['clip 10.mp4'], ['A', 'y.mp4'], ['clip 9.mp4'], ['Clip 9.mp4']];
    expect(paths.sort(compareFolderPaths)).toEqual([['Clip 9.mp4'], ['clip 9.mp4'], ['clip 10.mp4'], ['A', 'y.mp4'], ['b', 'x.mp4']]);
  });
});
