// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bytesToBase64 } from '../../core/base64';
import { installMemoryFs, type MemoryFs } from '../../project/store/__fixtures__/memoryFs';
import { svgRasterSize } from '../../media/svgPicture';
import { INVALID_GRAPHIC_NAME, saveGraphicFile, textHash } from './pictureFiles';

describe('saveGraphicFile', () => {
  let memory: MemoryFs;
  beforeEach(() => {
    memory = installMemoryFs();
  });
  afterEach(() => {
    memory.core.uninstall();
  });

  const png = Uint8Array.from([137, 80, 78, 71]);

  it('writes the picture once into the elements folder and reuses it after', async () => {
    const path = await saveGraphicFile('Arrow-2.PNG', png);
    expect(path).toBe('/data/app/projects/elements/Arrow-2.PNG');
    expect(memory.files.get(path)).toBe(bytesToBase64(png));
    expect(memory.files.has(`${path}.part`)).toBe(false);
    memory.files.set(path, 'kept');
    expect(await saveGraphicFile('Arrow-2.PNG', Uint8Array.from([1]))).toBe(path);
    expect(memory.files.get(path)).toBe('kept');
  });

  it('leaves no part file when the write fails', async () => {
    memory.failWrite('/data/app/projects/elements/a.png.part', 'disk full');
    await expect(saveGraphicFile('a.png', png)).rejects.toThrow('disk full');
    expect([...memory.files.keys()]).toEqual([]);
  });

  it.each(['with space.png', 'arrow.jpg', '../up.png', `${'a'.repeat(121)}.png`, '.png'])(
    'refuses the name %j',
    async (name) => {
      await expect(saveGraphicFile(name, png)).rejects.toThrow(INVALID_GRAPHIC_NAME);
      expect(memory.files.size).toBe(0);
    },
  );
});

describe('picture names and sizes', () => {
  it.each([
    ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50"/>', 2048, 1024],
    ['<svg xmlns="http://www.w3.org/2000/svg" width="10" height="40"/>', 512, 2048],
    ['<svg xmlns="http://www.w3.org/2000/svg" width="4000" viewBox="0 0 1 1"/>', 4000, 4000],
  ])('draws %s at %i x %i', (svg, width, height) => {
    expect(svgRasterSize(svg)).toEqual({ width, height });
  });

  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['é', '6c0b6c44'],
    ['😀', 'cb31c4b8'],
  ])('hashes %j as %s', (text, hash) => {
    expect(textHash(text)).toBe(hash);
  });
});
