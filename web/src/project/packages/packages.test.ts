import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import {
  PackageController,
  adoptImportedProject,
  buildPackageRequest,
  estimatePackage,
  fitEntryFileName,
  importPackage,
  projectCustomFonts,
  runPackageTransfer,
  type PackageNotice,
  type PackageProjects,
} from './packages';
import { parseProject, type ProjectFile } from '../model/projectFile';
import { safeFileName } from '../model/paths';

const FONT_A = 'a'.repeat(64);
const FONT_B = 'b'.repeat(64);
const info = { duration: 4, hasAudio: true, hasVideo: true, width: 640, height: 360 };

function project(
  sources: { sourcePath: string; proxyPath?: string; audioPath?: string }[],
  extra: { clips?: unknown[]; liftedClips?: unknown[]; captions?: unknown; output?: unknown } = {},
): ProjectFile {
  const text = JSON.stringify({
    id: 'p1',
    name: 'Trip: day/1',
    createdAt: 1,
    updatedAt: 2,
    version: 5,
    transcript: {
      kind: 'video',
      sources: sources.map((s, i) => ({ id: `s${i + 1}`, info, ...s })),
      clips: extra.clips ?? [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }],
      output: extra.output ?? { saveFolder: '/exports' },
      ...(extra.liftedClips ? { liftedClips: extra.liftedClips } : {}),
      ...(extra.captions ? { captions: extra.captions } : {}),
    },
  });
  const parsed = parseProject(text);
  if (!parsed) throw new Error('fixture project did not parse');
  return parsed;
}

const documentOf = (json: string) => JSON.parse(json).transcript as Record<string, any>;

let fake: FakeCore | null = null;
afterEach(() => {
  fake?.uninstall();
  fake = null;
  vi.restoreAllMocks();
});

describe('buildPackageRequest', () => {
  it('packs one file named twice on a drive path once, after the first spelling', () => {
    const request = buildPackageRequest(
      project([{ sourcePath: 'C:\\Media\\a.mp4' }, { sourcePath: 'c:/media/A.MP4', audioPath: 'C:\\Media\\a.wav' }]),
      'complete',
    );
    expect(request.assets).toEqual([{ path: 'C:\\Media\\a.mp4', entry: 'media/1/a.mp4' }]);
    const sources = documentOf(request.projectJson).sources;
    expect(sources.map((s: any) => [s.sourcePath, s.proxyPath, s.audioPath])).toEqual([
      ['media/1/a.mp4', 'media/1/a.mp4', undefined],
      ['media/1/a.mp4', 'media/1/a.mp4', undefined],
    ]);
    expect(request.protectedPaths).toContain('C:\\Media\\a.wav');
  });

  it('numbers sources before the processed files of clips, and keeps other paths apart by case', () => {
    const clips = [
      {
        id: 'c1',
        sourceId: 's1',
        in: 0,
        out: 2,
        audioEnhancement: { version: 1, path: '/p/clean.wav', denoisedPath: '/p/den.wav' },
        backgroundRemoval: { version: 1, path: '/p/cut.webm', width: 640, height: 360 },
      },
    ];
    const request = buildPackageRequest(project([{ sourcePath: '/v/A.mp4' }, { sourcePath: '/v/a.mp4' }], { clips }), 'complete');
    expect(request.assets.map((a) => a.entry)).toEqual([
      'media/1/A.mp4',
      'media/2/a.mp4',
      'media/3/clean.wav',
      'media/4/den.wav',
      'media/5/cut.webm',
    ]);
    const clip = documentOf(request.projectJson).clips[0];
    expect(clip.audioEnhancement).toMatchObject({ path: 'media/3/clean.wav', denoisedPath: 'media/4/den.wav' });
    expect(clip.backgroundRemoval.path).toBe('media/5/cut.webm');
  });

  it.each([
    ['/v/take:1\u0001.mp4', 'media/1/take_1_.mp4'],
    ['/v/folder/', 'media/1/media'],
  ])('names the entry of %j safely', (sourcePath, entry) => {
    const p = project([{ sourcePath: '/v/a.mp4' }]);
    p.transcript.sources[0]!.sourcePath = sourcePath;
    expect(buildPackageRequest(p, 'complete').assets[0]!.entry).toBe(entry);
  });

  it('leaves paths alone for a project-only package but drops audio and the export folder', () => {
    const original = project([{ sourcePath: '/v/a.mp4', proxyPath: '/v/a.proxy.mp4', audioPath: '/v/a.wav' }], {
      captions: { style: { customFont: { id: FONT_A, label: 'Brand' } } },
    });
    const before = JSON.stringify(original);
    const request = buildPackageRequest(original, 'project-only');
    const document = documentOf(request.projectJson);
    expect(document.sources[0]).toMatchObject({ sourcePath: '/v/a.mp4', proxyPath: '/v/a.mp4' });
    expect(document.sources[0].audioPath).toBeUndefined();
    expect(document.output.saveFolder).toBeUndefined();
    expect(request.assets).toEqual([]);
    expect(request.fontIds).toEqual([]);
    expect(request.protectedPaths).toEqual(['/v/a.mp4', '/v/a.proxy.mp4', '/v/a.wav']);
    expect(JSON.stringify(original)).toBe(before);
  });

  it('refuses a project text over 20,000,000 bytes before any core call', () => {
    const big = project([{ sourcePath: '/v/a.mp4' }]);
    big.name = '€'.repeat(6_666_667);
    expect(() => buildPackageRequest(big, 'project-only')).toThrow('This project is too large to export.');
  }, 30_000);
});

describe('fitEntryFileName', () => {
  it.each([
    ['a short name', 'clip.mp4', 'clip.mp4'],
    ['a long name keeps its extension', `${'x'.repeat(296)}.mov`, `${'x'.repeat(196)}.mov`],
    ['whole characters only', `${'é'.repeat(150)}.mov`, `${'é'.repeat(98)}.mov`],
    ['a leading dot is no extension', `.${'y'.repeat(300)}`, `.${'y'.repeat(199)}`],
  ])('%s', (_, name, expected) => {
    expect(fitEntryFileName(name)).toBe(expected);
    expect(new TextEncoder().encode(fitEntryFileName(name)).length).toBeLessThanOrEqual(200);
  });
});

describe('projectCustomFonts', () => {
  it('takes captions then text clips, one record per id holding the last label', () => {
    const liftedClips = [
      { id: 't1', sourceId: 'text', in: 0, out: 1, text: { content: 'Hi', customFont: { id: FONT_B, label: 'B1' } } },
      { id: 't2', sourceId: 'text', in: 1, out: 2, text: { content: 'Yo', customFont: { id: FONT_A, label: 'A2' } } },
      { id: 't3', sourceId: 'text', in: 2, out: 3, text: { content: 'No' } },
    ];
    const fonts = projectCustomFonts(
      project([{ sourcePath: '/v/a.mp4' }], { liftedClips, captions: { style: { customFont: { id: FONT_A, label: 'A1' } } } }),
    );
    expect(fonts).toEqual([
      { id: FONT_A, label: 'A2' },
      { id: FONT_B, label: 'B1' },
    ]);
  });

  it("takes the fonts of a text's runs after the text's own", () => {
    const FONT_C = 'c'.repeat(64);
    const fontFamilyRanges = [
      { start: 0, end: 2, fontFamily: 'lora' },
      { start: 2, end: 4, customFont: { id: FONT_C, label: 'Run' } },
    ];
    const liftedClips = [
      { id: 't1', sourceId: 'text', in: 0, out: 1, text: { content: 'Hi yo', customFont: { id: FONT_B, label: 'Base' }, fontFamilyRanges } },
    ];
    expect(projectCustomFonts(project([{ sourcePath: '/v/a.mp4' }], { liftedClips }))).toEqual([
      { id: FONT_B, label: 'Base' },
      { id: FONT_C, label: 'Run' },
    ]);
  });
});

describe('estimatePackage', () => {
  it('adds the project text and 512 bytes for each entry to the core total', async () => {
    fake = installFakeCore();
    fake.handle('project_package_estimate', () => ({ total: 1000, missing: ['/v/c.mp4'] }));
    const liftedClips = [{ id: 't1', sourceId: 'text', in: 0, out: 1, text: { content: 'Hi', customFont: { id: FONT_A, label: 'A' } } }];
    const p = project([{ sourcePath: '/v/a.mp4' }, { sourcePath: '/v/b.mp4' }, { sourcePath: '/v/c.mp4' }], { liftedClips });
    const request = buildPackageRequest(p, 'complete');
    const estimate = await estimatePackage(p);
    expect(fake.callsTo('project_package_estimate')[0]!.args).toEqual({ assets: request.assets, fontIds: [FONT_A] });
    expect(estimate).toEqual({
      total: 1000 + new TextEncoder().encode(request.projectJson).length + 6 * 512,
      missing: ['/v/c.mp4'],
    });
  });
});

describe('adoptImportedProject', () => {
  const packaged = (transcript: Record<string, unknown>, version = 5) =>
    JSON.stringify({ id: 'p9', name: 'Packed', createdAt: 1, updatedAt: 1, version, transcript });
  const complete = packaged({
    sources: [{ id: 's1', sourcePath: 'media/1/a.mp4', proxyPath: 'media/1/a.mp4', info }],
    clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 1 }],
    output: {},
  });

  it('points media at the unpacked files', () => {
    const adopted = adoptImportedProject(complete, 'complete', { 'media/1/a.mp4': '/imports/x/media/1/a.mp4' });
    expect(adopted.transcript.sources[0]).toMatchObject({
      sourcePath: '/imports/x/media/1/a.mp4',
      proxyPath: '/imports/x/media/1/a.mp4',
    });
  });

  it.each([
    ['an entry not unpacked', complete, 'complete', 'The package is missing media: media/1/a.mp4'],
    ['a newer version', packaged({ sources: [], clips: [], output: {} }, 6), 'complete', 'This project requires a newer version of Lumenquill.'],
    ['no output', packaged({ sources: [], clips: [] }), 'project-only', 'This package does not contain a valid project.'],
    ['sources not a list', packaged({ sources: {}, clips: [], output: {} }), 'project-only', 'This package does not contain a valid project.'],
    ['a top-level list', '[]', 'project-only', 'This package does not contain a valid project.'],
    ['no usable id', JSON.stringify({ transcript: { sources: [], clips: [], output: {} } }), 'project-only', 'This package does not contain a valid project.'],
    ['a text over 20,000,000 bytes', `"${'€'.repeat(6_666_667)}"`, 'project-only', 'This project file is too large.'],
  ] as const)('refuses %s', (_, text, kind, sentence) => {
    expect(() => adoptImportedProject(text, kind, {})).toThrow(sentence);
  });

  it('passes a JSON syntax error on as the parser reports it', () => {
    expect(() => adoptImportedProject('{"id":', 'project-only', {})).toThrow(SyntaxError);
  });
});

/** A fake core serving package jobs: `transfer` answers the export or import. */
function packageCore(transfer: (args: Record<string, unknown>, send: (p: unknown) => void) => unknown) {
  const core = installFakeCore();
  let next = 0;
  core.handle('project_package_begin', () => `job-${++next}`);
  core.handle('project_package_cancel', () => null);
  const serve = (args: Record<string, unknown>, request: { channel(arg: unknown): { send(m: unknown): void } }) =>
    transfer(args, (p) => request.channel(args.progress).send(p));
  core.handle('project_package_export', serve);
  core.handle('project_package_import', serve);
  core.handle('project_package_discard', () => null);
  core.handle('project_package_restore_fonts', () => null);
  core.handle('project_package_estimate', () => ({ total: 10, missing: [] }));
  return core;
}

describe('runPackageTransfer', () => {
  it('passes the job id and progress channel, and cancels that job on abort', async () => {
    let release: (value: unknown) => void = () => {};
    fake = packageCore(
      (_, send) =>
        new Promise((resolve) => {
          send({ done: 5, total: 10 });
          release = resolve;
        }),
    );
    const progress: unknown[] = [];
    const abort = new AbortController();
    const running = runPackageTransfer('project_package_export', { target: '/t.lumenquill' }, abort.signal, (p) =>
      progress.push(p),
    );
    await vi.waitFor(() => expect(progress).toEqual([{ done: 5, total: 10 }]));
    abort.abort();
    release('done');
    await expect(running).resolves.toBe('done');
    expect(fake.callsTo('project_package_export')[0]!.args).toMatchObject({ id: 'job-1', target: '/t.lumenquill' });
    expect(fake.callsTo('project_package_cancel').map((c) => c.args)).toEqual([{ id: 'job-1' }]);
    expect(fake.registeredCallbacks()).toEqual([]);
  });

  it('cancels at once when already aborted, and a failed cancel is only logged', async () => {
    fake = packageCore(() => 'ok');
    fake.handle('project_package_cancel', () => {
      throw 'Unknown project transfer.';
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await runPackageTransfer('project_package_import', {}, AbortSignal.abort(), () => {});
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[project-package] cancel failed', expect.anything()));
    expect(fake.callsTo('project_package_cancel')).toHaveLength(1);
  });
});

describe('importPackage', () => {
  const packed = (sourcePath: string, font?: string) =>
    JSON.stringify({
      id: 'p9',
      name: 'Packed',
      createdAt: 1,
      updatedAt: 1,
      version: 5,
      transcript: {
        sources: [{ id: 's1', sourcePath, proxyPath: sourcePath, info }],
        clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 1 }],
        ...(font ? { liftedClips: [{ id: 't1', sourceId: 'text', in: 0, out: 1, text: { content: 'x', customFont: { id: font, label: 'Brand' } } }] } : {}),
        output: {},
      },
    });

  it('restores the fonts of a complete package and returns its folder', async () => {
    fake = packageCore(() => ({
      projectJson: packed('media/1/a.mp4', FONT_A),
      kind: 'complete',
      paths: { 'media/1/a.mp4': '/imp/1/media/1/a.mp4' },
      directory: '/imp/1',
    }));
    const result = await importPackage('/x.lumenquill', new AbortController().signal, () => {});
    expect(result.directory).toBe('/imp/1');
    expect(result.project.transcript.sources[0]!.sourcePath).toBe('/imp/1/media/1/a.mp4');
    expect(fake.callsTo('project_package_restore_fonts')[0]!.args).toEqual({
      directory: '/imp/1',
      labels: { [FONT_A]: 'Brand' },
    });
    expect(fake.callsTo('project_package_discard')).toHaveLength(0);
  });

  it("restores a run's font only when the package carries it", async () => {
    const FONT_C = 'c'.repeat(64);
    const run = (start: number, id: string, label: string) => ({ start, end: start + 1, customFont: { id, label } });
    const project = JSON.parse(packed('media/1/a.mp4', FONT_A));
    Object.assign(project.transcript.liftedClips[0].text, { content: 'xy', fontFamilyRanges: [run(0, FONT_B, 'Carried'), run(1, FONT_C, 'Older')] });
    fake = packageCore(() => ({
      projectJson: JSON.stringify(project),
      kind: 'complete',
      paths: { 'media/1/a.mp4': '/imp/1/media/1/a.mp4', [`media/fonts/${FONT_B}.font`]: `/imp/1/media/fonts/${FONT_B}.font` },
      directory: '/imp/1',
    }));
    await importPackage('/x.lumenquill', new AbortController().signal, () => {});
    expect(fake.callsTo('project_package_restore_fonts')[0]!.args).toEqual({
      directory: '/imp/1',
      labels: { [FONT_A]: 'Brand', [FONT_B]: 'Carried' },
    });
  });

  it('removes the folder when the project names media that were not unpacked', async () => {
    fake = packageCore(() => ({ projectJson: packed('media/2/b.mp4'), kind: 'complete', paths: {}, directory: '/imp/2' }));
    await expect(importPackage('/x.lumenquill', new AbortController().signal, () => {})).rejects.toThrow(
      'The package is missing media: media/2/b.mp4',
    );
    expect(fake.callsTo('project_package_discard').map((c) => c.args)).toEqual([{ directory: '/imp/2' }]);
  });
});

describe('PackageController', () => {
  const stored = project([{ sourcePath: '/v/a.mp4' }]);

  function controller(overrides: Partial<PackageProjects> = {}) {
    const notices: PackageNotice[] = [];
    const onImported = vi.fn();
    const projects: PackageProjects = {
      currentProjectId: () => 'p1',
      find: async (id) => (id === 'p1' ? stored : undefined),
      flush: async () => {},
      importProject: async (p) => ({ ...p, id: 'new', name: `${p.name} 2` }),
      ...overrides,
    };
    const c = new PackageController({ projects, onImported, notify: (n) => notices.push(n) });
    return { c, notices, onImported };
  }

  it('shows only the newest estimate after a close and reopen', async () => {
    fake = packageCore(() => null);
    const answers: ((value: unknown) => void)[] = [];
    fake.handle('project_package_estimate', () => new Promise((resolve) => answers.push(resolve)));
    const { c } = controller();
    c.openExport();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    c.close();
    c.openExport();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!({ total: 200, missing: [] });
    await vi.waitFor(() => expect(c.store.get().estimating).toBe(false));
    answers[0]!({ total: 100, missing: [] });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const text = buildPackageRequest(stored, 'complete').projectJson;
    expect(c.store.get().estimate).toEqual({ total: 200 + new TextEncoder().encode(text).length + 3 * 512, missing: [] });
    expect(c.store.get()).toMatchObject({ mode: 'export', kind: 'complete', error: null });
  });

  it('reports a vanished project', async () => {
    fake = packageCore(() => null);
    const { c } = controller();
    c.openExport('gone');
    await vi.waitFor(() => expect(c.store.get().error).toEqual({ kind: 'projectNotFound' }));
  });

  it('exports to the chosen target and closes on success', async () => {
    fake = packageCore((_, send) => {
      send({ done: 1, total: 2 });
      return null;
    });
    fake.handle('dialog:save', () => '/out/trip.lumenquill');
    const { c, notices } = controller();
    c.openExport();
    c.setKind('project-only');
    await c.runExport();
    expect(fake.callsTo('dialog:save')[0]!.args.defaultPath).toBe(`${safeFileName('Trip: day/1')}.lumenquill`);
    expect(fake.callsTo('project_package_export')[0]!.args).toMatchObject({
      target: '/out/trip.lumenquill',
      kind: 'project-only',
      noOverwrite: false,
    });
    expect(c.store.get()).toMatchObject({ mode: 'none', busy: false });
    expect(notices).toEqual([{ key: 'exported' }]);
  });

  it('keeps the dialog open with the core sentence when the export fails', async () => {
    fake = packageCore(() => {
      throw 'Not enough space on the disk.';
    });
    fake.handle('dialog:save', () => '/out/trip.lumenquill');
    const { c, notices } = controller();
    c.openExport();
    await c.runExport();
    expect(c.store.get()).toMatchObject({
      mode: 'export',
      busy: false,
      error: { kind: 'operation', detail: 'Not enough space on the disk.' },
    });
    expect(notices).toEqual([]);
  });

  it('ends quietly when the user cancels a running export', async () => {
    fake = packageCore(
      (_args, send) =>
        new Promise((_, reject) => {
          send({ done: 0, total: 0 });
          fake!.handle('project_package_cancel', () => {
            reject('Project transfer canceled.');
            return null;
          });
        }),
    );
    fake.handle('dialog:save', () => '/out/trip.lumenquill');
    const { c, notices } = controller();
    c.openExport();
    const running = c.runExport();
    await vi.waitFor(() => expect(c.store.get().progress).toEqual({ done: 0, total: 0 }));
    expect(c.isRunning()).toBe(true);
    c.openExport();
    c.close();
    await running;
    expect(c.store.get()).toMatchObject({ mode: 'none', busy: false, error: null });
    expect(c.isRunning()).toBe(false);
    expect(notices).toEqual([]);
  });

  it('imports a package, adopts it in the store and opens the editor', async () => {
    fake = packageCore(() => ({
      projectJson: JSON.stringify({ id: 'p9', name: 'Packed', version: 5, transcript: { sources: [], clips: [], output: {} } }),
      kind: 'project-only',
      paths: {},
      directory: '/imp/3',
    }));
    fake.handle('dialog:open', () => '/in/x.lumenquill');
    const { c, notices, onImported } = controller();
    await c.runImport();
    expect(onImported).toHaveBeenCalledOnce();
    expect(notices).toEqual([{ key: 'imported', name: 'Packed 2' }]);
    expect(fake.callsTo('project_package_discard')).toHaveLength(0);
    expect(c.store.get()).toMatchObject({ mode: 'none', busy: false });
  });

  it('removes the unpacked folder when the store cannot adopt the project', async () => {
    fake = packageCore(() => ({
      projectJson: JSON.stringify({ id: 'p9', name: 'Packed', version: 5, transcript: { sources: [], clips: [], output: {} } }),
      kind: 'project-only',
      paths: {},
      directory: '/imp/4',
    }));
    fake.handle('dialog:open', () => '/in/x.lumenquill');
    const { c, onImported } = controller({ importProject: () => Promise.reject(new Error('disk full')) });
    await c.runImport();
    expect(onImported).not.toHaveBeenCalled();
    expect(c.store.get()).toMatchObject({ mode: 'import', error: { kind: 'operation', detail: 'Error: disk full' } });
    expect(fake.callsTo('project_package_discard').map((call) => call.args)).toEqual([{ directory: '/imp/4' }]);
  });

  it('shows a failure before the dialog opens as a notice', async () => {
    fake = packageCore(() => null);
    fake.handle('dialog:open', () => {
      throw 'The file dialog could not open.';
    });
    const { c, notices } = controller();
    await c.runImport();
    expect(notices).toEqual([{ key: 'openPackage', error: 'The file dialog could not open.' }]);
    expect(c.store.get().mode).toBe('none');
  });

  it('does nothing outside the desktop shell', async () => {
    const { c } = controller();
    c.openExport();
    await c.runImport();
    expect(c.store.get().mode).toBe('none');
  });
});
