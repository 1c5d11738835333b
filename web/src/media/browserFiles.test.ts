import type { i18n } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import { installFakeCore } from '../core/testing';
import editor from '../locales/en/editor.json';
import type { ProjectSource } from '../project/model/sources';
import type { BrowserMedia, BrowserMediaReader } from './browserFiles';
import { MediaImporter, type ImportContext } from './mediaImport';
import { englishTexts } from '../testing/i18n';

let i18n: i18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

// The browser's picture and media elements cannot decode in this test environment; the reader
// answers what a browser reports for each named file, or fails as a browser does on a broken one.
const MEDIA: Record<string, BrowserMedia | 'broken'> = {
  'talk.mp4': { duration: 12.5, videoWidth: 1280, videoHeight: 720, audioTracks: 1 },
  'song.mp3': { duration: 3, videoWidth: 0, videoHeight: 0 },
  'take.webm': { duration: Infinity, videoWidth: 0, videoHeight: 0 },
  'endless.ogg': { duration: Number.NaN, videoWidth: 0, videoHeight: 0 },
  'damaged.mov': 'broken',
};
const PICTURES: Record<string, { width: number; height: number } | 'broken'> = {
  'photo.PNG': { width: 640, height: 480 },
  'bad.jpg': 'broken',
};
const reader: BrowserMediaReader = {
  async picture(file) {
    const found = PICTURES[file.name];
    if (!found || found === 'broken') throw new Error('not a picture');
    return found;
  },
  async media(file) {
    const found = MEDIA[file.name];
    if (!found || found === 'broken') throw new Error('no metadata');
    return found;
  },
  url: (file) => `blob:test/${file.name}`,
};

function fileOf(name: string, type = '', options: { size?: number; lastModified?: number } = {}): File {
  const file = new File(['x'.repeat(10)], name, { type, lastModified: options.lastModified ?? 1_700_000_000_000 });
  if (options.size !== undefined) Object.defineProperty(file, 'size', { value: options.size });
  return file;
}

function project(initial: ProjectSource[] = []) {
  const shown = { errors: [] as string[], successes: [] as string[] };
  let sources = [...initial];
  const context: ImportContext = {
    runner: async () => {
      throw new Error('no ffmpeg in the browser');
    },
    sources: () => sources,
    removedSourceIds: () => [],
    addSources: (added) => {
      sources = [...sources, ...added];
    },
    t: (key, values) => i18n.t(key, values),
    showError: (text) => shown.errors.push(text),
    showNotice: () => {},
    showSuccess: (text) => shown.successes.push(text),
  };
  return { shown, importer: new MediaImporter(context), sources: () => sources };
}

describe('adding browser files', () => {
  it('adds what the browser can read in input order and lists every refused file', async () => {
    const existing = { id: 's1', sourcePath: 'old.mp4', proxyPath: 'old.mp4', info: { duration: 2, hasVideo: true }, addedAt: 1 } as ProjectSource;
    const { shown, importer, sources } = project([existing]);
    const files = [
      fileOf('talk.mp4', 'video/mp4', { lastModified: 1_700_000_000_123.9 }),
      fileOf('notes.txt', 'text/plain'),
      fileOf('old.mp4', 'video/mp4'),
      fileOf('photo.PNG'),
      fileOf('song.mp3', 'audio/mpeg'),
      fileOf('huge.mkv', 'video/x-matroska', { size: 3 * 1024 ** 3 }),
      fileOf('bad.jpg', 'image/jpeg'),
      fileOf('damaged.mov', 'video/quicktime'),
      fileOf('take.webm', 'video/webm'),
      fileOf('take\n2.mp4', 'video/mp4'),
      fileOf('talk.mp4', 'video/mp4'),
      fileOf('recording', 'audio/wav'),
      fileOf('shot.heic', 'image/heic'),
    ];
    const ids = await importer.addBrowserFiles(files, { reader });
    expect(ids).toEqual(['s2', 's3', 's4']);
    const [talk, photo, song] = sources().slice(1);
    expect(talk).toMatchObject({
      sourcePath: 'talk.mp4',
      proxyPath: 'blob:test/talk.mp4',
      info: { duration: 12.5, hasVideo: true, hasAudio: true, width: 1280, height: 720, sizeBytes: 10, sourceVersion: '10:1700000000123' },
    });
    expect(photo!.info).toMatchObject({ duration: 5, isImage: true, hasVideo: true, hasAudio: false, width: 640, height: 480 });
    expect(song!.info).toMatchObject({ duration: 3, hasVideo: false, audioPresence: 'unknown' });
    expect(song!.info.hasAudio).toBeUndefined();
    expect(shown.errors).toEqual([
      [
        'notes.txt: only video, audio, or image files can be added',
        'old.mp4: already in the project — skipped',
        'huge.mkv: too large to import in the browser (3.0 GB; limit 2 GB) — skipped',
        'bad.jpg: could not read this image — skipped',
        'damaged.mov: could not read this file. It may be damaged or incomplete — skipped',
        'take.webm: no usable duration reported — skipped',
        'take\n2.mp4: unsafe file path — skipped',
        'talk.mp4: already in the project — skipped',
        'recording: only video, audio, or image files can be added',
        'shot.heic: could not read this image — skipped',
      ].join('\n'),
    ]);
    expect(shown.successes).toEqual(['3 files added to Media pool']);
  });

  it('takes the caller’s fallback duration as sound when the browser reports none', async () => {
    const { importer, sources } = project();
    const ids = await importer.addBrowserFiles(() => Promise.resolve([fileOf('endless.ogg', 'audio/ogg')]), { reader, fallbackDuration: 7.25 });
    expect(ids).toEqual(['s1']);
    expect(sources()[0]!.info).toMatchObject({ duration: 7.25, hasVideo: false, hasAudio: true });
  });

  it('does nothing inside the desktop shell, where paths are imported instead', async () => {
    const core = installFakeCore();
    try {
      const { importer, sources } = project();
      let gathered = false;
      const ids = await importer.addBrowserFiles(() => {
        gathered = true;
        return [fileOf('talk.mp4', 'video/mp4')];
      }, { reader });
      expect(ids).toEqual([]);
      expect(gathered).toBe(false);
      expect(sources()).toEqual([]);
    } finally {
      core.uninstall();
    }
  });
});
