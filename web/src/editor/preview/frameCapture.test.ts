import { promises as fsp, readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { base64ToBytes } from '../../core/base64';
import { installNodeCore, type NodeCore } from '../../media/testing/nodeCore';
import { candidateNames, formatOfName, frameFileName, safeFileStem } from './frameCapture';
import { saveFrameInto } from './useFrameExport';

describe('frame file names', () => {
  it.each([
    ['Demo', 75.5, 'png', 'Demo-frame-01m15-50s.png'],
    ['Demo', 0, 'jpg', 'Demo-frame-00m00-00s.jpg'],
    ['Demo', 59.999, 'png', 'Demo-frame-00m59-99s.png'],
    ['Talk: part 1/2', 3.25, 'png', 'Talk part 1 2-frame-00m03-25s.png'],
    ['  ', 1, 'png', 'frame-frame-00m01-00s.png'],
    ['Long', 3723.07, 'png', 'Long-frame-62m03-07s.png'],
  ] as const)('%s at %s s as %s', (name, seconds, format, expected) => {
    expect(frameFileName(name, seconds, format)).toBe(expected);
  });

  it('makes nothing but separators safe and never leaves an empty stem', () => {
    expect(safeFileStem('a<b>c|d?')).toBe('a b c d');
    expect(safeFileStem('...')).toBe('frame');
  });

  it('numbers further names from 2 to 99 before the extension', () => {
    const names = candidateNames('Demo-frame-00m01-00s.png');
    expect(names.slice(0, 3)).toEqual(['Demo-frame-00m01-00s.png', 'Demo-frame-00m01-00s-2.png', 'Demo-frame-00m01-00s-3.png']);
    expect(names[names.length - 1]).toBe('Demo-frame-00m01-00s-99.png');
    expect(names).toHaveLength(99);
  });

  it.each([
    ['/a/b.PNG', 'png'],
    ['/a/b.jpeg', 'jpg'],
    ['/a/b.jpg', 'jpg'],
    ['/a/b.webp', null],
    ['/a/b', null],
  ] as const)('the dialog name %s asks for %s', (path, format) => {
    expect(formatOfName(path)).toBe(format);
  });
});

describe('saving into the remembered folder', () => {
  let node: NodeCore;
  let folder: string;
  const handles = new Map<number, string>();

  beforeEach(() => {
    node = installNodeCore();
    folder = join(node.root, 'frames');
    mkdirSync(folder, { recursive: true });
    let next = 1;
    node.core
      .handle('path:join', ({ paths }) => join(...(paths as string[])))
      .handle('fs:open', async ({ path, options }) => {
        const createNew = (options as { createNew?: boolean }).createNew === true;
        const file = await fsp.open(String(path), createNew ? 'wx' : 'w').catch((error: NodeJS.ErrnoException) => {
          throw `failed to open file at path: ${String(path)} with error: ${error.code === 'EEXIST' ? 'File exists (os error 17)' : error.message}`;
        });
        await file.close();
        handles.set(next, String(path));
        return next++;
      })
      .handle('fs:write', async ({ rid, data }) => {
        const bytes = base64ToBytes(String(data));
        await fsp.appendFile(handles.get(Number(rid))!, bytes);
        return bytes.length;
      })
      .handle('resources:close', ({ rid }) => {
        handles.delete(Number(rid));
        return null;
      });
  });

  afterEach(() => node.dispose());

  const picture = (n: number) => new Uint8Array([0x89, 0x50, 0x4e, 0x47, n]);

  it('writes the frame under its own name in an empty folder', async () => {
    const path = await saveFrameInto(folder, 'Demo-frame-00m01-00s.png', picture(1));
    expect(path).toBe(join(folder, 'Demo-frame-00m01-00s.png'));
    expect([...readFileSync(path)]).toEqual([...picture(1)]);
  });

  it('never replaces an existing file: the next free number is taken', async () => {
    writeFileSync(join(folder, 'Demo-frame-00m01-00s.png'), 'kept');
    writeFileSync(join(folder, 'Demo-frame-00m01-00s-2.png'), 'kept too');
    const path = await saveFrameInto(folder, 'Demo-frame-00m01-00s.png', picture(2));
    expect(path).toBe(join(folder, 'Demo-frame-00m01-00s-3.png'));
    expect(readFileSync(join(folder, 'Demo-frame-00m01-00s.png'), 'utf8')).toBe('kept');
    expect(readFileSync(join(folder, 'Demo-frame-00m01-00s-2.png'), 'utf8')).toBe('kept too');
  });

  it('fails when all 99 names are taken, leaving every file as it was', async () => {
    for (const name of candidateNames('F-frame-00m00-00s.png')) writeFileSync(join(folder, name), 'old');
    await expect(saveFrameInto(folder, 'F-frame-00m00-00s.png', picture(3))).rejects.toThrow('No free file name');
    expect(readdirSync(folder)).toHaveLength(99);
    expect(readFileSync(join(folder, 'F-frame-00m00-00s.png'), 'utf8')).toBe('old');
  });

  it('reports a folder it cannot write into', async () => {
    await expect(saveFrameInto(join(folder, 'missing'), 'F.png', picture(4))).rejects.toBeTruthy();
  });
});
