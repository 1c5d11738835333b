import { promises as fsp, readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { base64ToBytes } from '../../core/base64';
import { installNodeCore, type NodeCore } from '../../media/testing/nodeCore';
import { candidateNames, formatOfName, frameFileName, layerPlan, safeFileStem, scaledFilter, type LayerPlan, type LayerStyle } from './frameCapture';
import { saveFrameInto } from '../preview/useFrameExport';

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

describe('filters of a frame drawn larger than the screen', () => {
  it.each([
    ['a blur', 'blur(4px)', 3, 'blur(12px)'],
    ['a shadow and a grade', 'drop-shadow(rgb(0, 0, 0) 2px -1.5px 3px) brightness(1.2)', 2, 'drop-shadow(rgb(0, 0, 0) 4px -3px 6px) brightness(1.2)'],
    ['the screen size', 'blur(4px)', 1, 'blur(4px)'],
  ])('scale the lengths of %s', (_what, filter, ratio, scaled) => {
    expect(scaledFilter(filter, ratio)).toBe(scaled);
  });
});

describe('where a saved frame draws a layer', () => {
  const at = (m: LayerPlan['matrix'], x: number, y: number) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]].map((v) => Math.round(v * 1000) / 1000);
  const base: LayerStyle = { left: 0, top: 0, width: 320, height: 180, transform: 'none', origin: '160px 90px', clipPath: 'none', fit: 'contain' };
  // Each case: the visible box's top-left and bottom-right corners in the frame, and where the
  // picture's own top-left corner lands (it moves to the far side under a flip).
  it.each<[string, Partial<LayerStyle>, { width: number; height: number }, number[][], number[]]>([
    ['a plain contained picture', {}, { width: 320, height: 240 }, [[0, 0], [320, 180]], [40, 0]],
    ['a filling picture', { fit: 'cover' }, { width: 320, height: 240 }, [[0, 0], [320, 180]], [0, -30]],
    ['a picture flipped left to right', { transform: 'matrix(-1, 0, 0, 1, 0, 0)' }, { width: 320, height: 180 }, [[320, 0], [0, 180]], [320, 0]],
    ['a picture flipped both ways as a 3-D matrix', { transform: 'matrix3d(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)' }, { width: 320, height: 180 }, [[320, 180], [0, 0]], [320, 180]],
    ['a crop of the right half enlarged about the centre', { transform: 'matrix(2, 0, 0, 2, -160, 0)', clipPath: 'inset(25% 0% 25% 50%)' }, { width: 320, height: 180 }, [[0, 0], [320, 180]], [-320, -90]],
    ['a cropped picture in percent and pixels', { clipPath: 'inset(18px 10% 0px 32px)' }, { width: 320, height: 180 }, [[32, 18], [288, 180]], [0, 0]],
    ['a moved and halved picture in a box off the viewport corner', { left: 10, top: 5, transform: 'matrix(0.5, 0, 0, 0.5, 40, -20)' }, { width: 320, height: 180 }, [[130, 30], [290, 120]], [130, 30]],
    ['a rounded inset keeps its box', { clipPath: 'inset(10% round 8px)' }, { width: 320, height: 180 }, [[32, 18], [288, 162]], [0, 0]],
  ])('%s', (_name, style, natural, corners, imageCorner) => {
    const plan = layerPlan({ ...base, ...style }, natural);
    const { clip, image } = plan;
    expect([at(plan.matrix, clip.x, clip.y), at(plan.matrix, clip.x + clip.width, clip.y + clip.height)]).toEqual(corners);
    expect(at(plan.matrix, image.x, image.y)).toEqual(imageCorner);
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
