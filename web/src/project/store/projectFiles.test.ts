import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { installMemoryFs, type MemoryFs } from './__fixtures__/memoryFs';
import { emptyDocument } from '../model/document';
import {
  newProjectFile,
  parseProject,
  PROJECT_TEXT_CAP,
  serializeProject,
  type ProjectFile,
} from '../model/projectFile';
import {
  copyProjectAiHistory,
  copyProjectHistory,
  deleteProjectAiHistory,
  deleteProjectHistory,
  isSafeProjectId,
  loadProjectAiHistory,
  loadProjectHistory,
  saveProjectAiHistory,
  saveProjectHistory,
  saveProjectJson,
} from './projectFiles';

const FOLDER = '/data/app/projects';
let installed: MemoryFs | undefined;
const fresh = () => (installed = installMemoryFs());
afterEach(() => {
  installed?.core.uninstall();
  installed = undefined;
});

function project(id = 'p1'): ProjectFile {
  return newProjectFile(id, 'Name', emptyDocument(), 1_700_000_000_000);
}

// The desktop core runs the same table against its own rule.
interface ProjectIdCase {
  id: string;
  repeat?: number;
  safe: boolean;
}
const { cases: idCases } = JSON.parse(
  readFileSync(join(__dirname, '../../../../shared/contract/project_id_cases.json'), 'utf8'),
) as { cases: ProjectIdCase[] };

describe('project ids', () => {
  it.each(idCases.map((c) => [c.id.repeat(c.repeat ?? 1), c.safe] as const))(
    '%j is a safe id: %s',
    (id, safe) => {
      expect(isSafeProjectId(id)).toBe(safe);
    },
  );

  it('refuses a value that is not text', () => {
    for (const value of [undefined, null, 7, ['p1'], { id: 'p1' }]) {
      expect(isSafeProjectId(value)).toBe(false);
    }
  });
});

describe('saving a project file', () => {
  it('saves a text of exactly the cap and refuses one more unit, keeping the earlier file', async () => {
    const memory = fresh();
    const record = project();
    const base = serializeProject(record);
    // Trailing blanks keep the text valid JSON at any length.
    const atCap = base + ' '.repeat(PROJECT_TEXT_CAP - base.length);
    expect(atCap.length).toBe(128_000_000);
    expect(parseProject(atCap, PROJECT_TEXT_CAP)?.id).toBe('p1');
    await saveProjectJson(record, atCap);
    expect(memory.files.get(`${FOLDER}/p1.json`)?.length).toBe(PROJECT_TEXT_CAP);

    memory.files.set(`${FOLDER}/p1.json`, base);
    memory.core.calls.length = 0;
    await expect(saveProjectJson(record, `${atCap} `)).rejects.toThrow(
      'This project is too large to save. Your previous save is still available.',
    );
    expect(memory.files.get(`${FOLDER}/p1.json`)).toBe(base);
    expect(memory.core.callsTo('fs:write_text_file')).toEqual([]);
    // 128 MB of text crosses the fake bridge as JSON several times; that takes seconds on a busy machine.
  }, 120_000);

  it.each<[string, (p: ProjectFile) => ProjectFile, string]>([
    ['an unsafe id', (p) => ({ ...p, id: '../x' }), 'Invalid project id: ../x'],
    [
      'a source path with a parent component',
      (p) => ({
        ...p,
        transcript: {
          ...p.transcript,
          sources: [
            {
              id: 's1',
              sourcePath: '/v/../a.mp4',
              proxyPath: '/v/a.mp4',
              info: { duration: 1, hasVideo: true, hasAudio: true },
            },
          ],
        },
      }),
      'Invalid sourcePath: /v/../a.mp4',
    ],
    [
      'a network audio path',
      (p) => ({
        ...p,
        transcript: {
          ...p.transcript,
          sources: [
            {
              id: 's1',
              sourcePath: '/v/a.mp4',
              proxyPath: '/v/a.mp4',
              audioPath: '//host/a.wav',
              info: { duration: 1, hasVideo: true, hasAudio: true },
            },
          ],
        },
      }),
      'Invalid audioPath: //host/a.wav',
    ],
  ])('refuses %s and leaves the old file untouched', async (_name, spoil, message) => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    memory.files.set(`${FOLDER}/p1.json`, 'old');
    const record = spoil(project());
    await expect(saveProjectJson(record, serializeProject(record))).rejects.toThrow(message);
    expect(memory.files.get(`${FOLDER}/p1.json`)).toBe('old');
  });

  it('writes back a source path it will not open as the file held it, once opened', async () => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    const stored = JSON.parse(serializeProject(project()));
    const path = '/v/take\n../a.mp4';
    stored.transcript.sources = [{ id: 's1', sourcePath: path, proxyPath: '/v/p.mp4', audioPath: '/v/a.wav', info: { duration: 1, hasVideo: true } }];
    const opened = parseProject(JSON.stringify(stored), PROJECT_TEXT_CAP)!;
    await saveProjectJson(opened, serializeProject(opened));
    const written = JSON.parse(memory.files.get(`${FOLDER}/p1.json`)!);
    expect(written.transcript.sources.map((s: Record<string, unknown>) => [s.sourcePath, s.proxyPath ?? s.sourcePath, s.audioPath])).toEqual([
      [path, path, undefined],
    ]);
  });

  it('names the failed step and removes the part file', async () => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    memory.files.set(`${FOLDER}/p1.json`, 'old');
    memory.lockRename(`${FOLDER}/p1.json`, 'Access is denied. (os error 5)', () => true);
    await expect(saveProjectJson(project(), 'new')).rejects.toThrow(
      'saveProjectJson: failed to rename part file for project p1: Access is denied. (os error 5)',
    );
    expect([...memory.files.keys()]).toEqual([`${FOLDER}/p1.json`]);

    memory.failWrite(`${FOLDER}/p1.json.part`, 'No space left on device (os error 28)');
    await expect(saveProjectJson(project(), 'new')).rejects.toThrow(
      'saveProjectJson: failed to write part file for project p1: No space left on device (os error 28)',
    );
    expect(memory.files.get(`${FOLDER}/p1.json`)).toBe('old');
  });

  // A rename of the page's own could land after a write sent later as the page goes away.
  it('has the core rename the part file of the project and of each side file, again while another program holds it', async () => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    let refusals = 2;
    memory.lockRename(`${FOLDER}/p1.json`, 'The process cannot access the file because it is being used by another process. (os error 32)', () => refusals-- > 0);
    await saveProjectJson(project(), 'new');
    await saveProjectHistory('p1', 'H');
    await saveProjectAiHistory('p1', 'A');
    expect(memory.core.callsTo('project_commit_part').map((c) => c.args)).toEqual([
      { id: 'p1', suffix: '.json' },
      { id: 'p1', suffix: '.json' },
      { id: 'p1', suffix: '.json' },
      { id: 'p1', suffix: '.history' },
      { id: 'p1', suffix: '.ai-history' },
    ]);
    expect(memory.core.callsTo('fs:rename')).toEqual([]);
    expect([...memory.files].sort()).toEqual([
      [`${FOLDER}/p1.ai-history`, 'A'],
      [`${FOLDER}/p1.history`, 'H'],
      [`${FOLDER}/p1.json`, 'new'],
    ]);
  });

  // The core reads each piece's text as UTF-8: half a surrogate pair would not survive.
  const LONE_HALF = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

  it('writes a long text in pieces, none ending inside a character, and the file whole', async () => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    // The pairs start at an odd offset, so a piece of an even length would end between two halves.
    const text = `{${'\u{1F600}'.repeat(400_000)}}`;
    await saveProjectJson(project(), text);
    expect(memory.files.get(`${FOLDER}/p1.json`)).toBe(text);
    const pieces = memory.core.callsTo('fs:write_text_file').map((c) => c.args.data as string);
    expect(pieces.length).toBeGreaterThan(2);
    expect(pieces.join('')).toBe(text);
    expect(pieces.filter((piece) => LONE_HALF.test(piece))).toEqual([]);
  });

  it('keeps the earlier file and removes the part when a later piece fails', async () => {
    const memory = fresh();
    memory.folders.add(FOLDER);
    memory.files.set(`${FOLDER}/p1.json`, 'old');
    memory.core.handle('fs:write_text_file', ({ path, data, options }) => {
      if ((options as { append?: boolean }).append) throw 'No space left on device (os error 28)';
      memory.files.set(path as string, data as string);
      return null;
    });
    await expect(saveProjectJson(project(), 'x'.repeat(1_000_000))).rejects.toThrow(
      'saveProjectJson: failed to write part file for project p1: No space left on device (os error 28)',
    );
    expect([...memory.files.keys()]).toEqual([`${FOLDER}/p1.json`]);
    expect(memory.files.get(`${FOLDER}/p1.json`)).toBe('old');
  });
});

describe('side files', () => {
  it('loads, copies and deletes both side files', async () => {
    const memory = fresh();
    expect(await loadProjectHistory('p1')).toBeUndefined();
    await saveProjectHistory('p1', 'H');
    expect(await loadProjectHistory('p1')).toBe('H');
    await deleteProjectHistory('p1');
    expect(await loadProjectHistory('p1')).toBeUndefined();
    await saveProjectHistory('p1', 'H');
    expect(memory.files.has(`${FOLDER}/p1.history.part`)).toBe(false);

    await saveProjectAiHistory('p1', 'A');
    await copyProjectHistory('p1', 'p2');
    await copyProjectAiHistory('p1', 'p2');
    await copyProjectHistory('missing', 'p3');
    expect(memory.files.get(`${FOLDER}/p2.history`)).toBe('H');
    expect(await loadProjectAiHistory('p2')).toBe('A');
    expect(memory.files.has(`${FOLDER}/p3.history`)).toBe(false);

    await deleteProjectHistory('p1');
    await deleteProjectAiHistory('p1');
    await deleteProjectHistory('never-there');
    expect(memory.files.has(`${FOLDER}/p1.history`)).toBe(false);
    expect(memory.files.has(`${FOLDER}/p1.ai-history`)).toBe(false);
  });

  it('refuses unsafe ids', async () => {
    const memory = fresh();
    expect(await loadProjectAiHistory('../x')).toBeUndefined();
    await expect(saveProjectHistory('a/b', 'H')).rejects.toThrow('Invalid project id: a/b');
    expect(memory.files.size).toBe(0);
  });
});
