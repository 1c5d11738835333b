import { describe, expect, it } from 'vitest';
import { extension, folderOf, pathIdentity, safeFileName, samePath } from './paths';

describe('path rules', () => {
  it.each([
    ['C:/Users/A/Clip.MP4', 'c:\\users\\a\\clip.mp4', true],
    ['\\\\Server\\Share\\x.mov', '//server/share/X.MOV', true],
    ['/home/a/Clip.mp4', '/home/a/clip.mp4', false],
    ['/home/a/clip.mp4', '/home/a/clip.mp4', true],
    ['relative/Clip.mp4', 'relative/clip.mp4', false],
  ])('%s and %s are the same file: %s', (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });

  it('keeps POSIX paths as they are', () => {
    expect(pathIdentity('/Videos/A.mp4')).toBe('/Videos/A.mp4');
  });

  it.each([
    ['/v/clip.MP4', 'mp4'],
    ['C:\\v\\archive.tar.GZ', 'gz'],
    ['/v/.hidden', ''],
    ['/v/name.', ''],
    ['/v.d/noext', ''],
    ['clip', ''],
  ])('extension of %s is "%s"', (path, ext) => {
    expect(extension(path)).toBe(ext);
  });

  it.each([
    ['/a/b/c.mp4', '/a/b'],
    ['/c.mp4', '/'],
    ['C:\\c.mp4', 'C:\\'],
    ['C:\\v\\c.mp4', 'C:\\v'],
    ['c.mp4', undefined],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe('safeFileName', () => {
  it.each([
    ['Trip: day/1?', 'Trip_ day_1_'],
    ['a\u0001b"c\\d<e>f|g*h', 'a_b_c_d_e_f_g_h'],
    ['..hidden..name', '__hidden__name'],
    ['-flag', '_flag'],
    ['', '_'],
    ['x'.repeat(250), 'x'.repeat(200)],
  ])('%j -> %j', (text, expected) => {
    expect(safeFileName(text)).toBe(expected);
  });
});
