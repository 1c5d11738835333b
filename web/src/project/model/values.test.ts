import { describe, expect, it } from 'vitest';
import {
  fnv1a32,
  isAbsoluteProcessedPath,
  isSafePath,
  normalizeColor,
  roundTo,
  safeText,
  uniqueId,
} from './values';

describe('safe paths', () => {
  it.each([
    ['/home/a/clip.mp4', true],
    ['C:\\Videos\\clip.mp4', true],
    ['relative/clip.mp4', true],
    ['/a/' + 'x'.repeat(258), false],
    ['/a/' + 'x'.repeat(257), true],
    ['', false],
    ['/a/../etc/passwd', false],
    ['C:\\a\\..\\b', false],
    ['/a/..b/c', true],
    ['\\\\server\\share\\a.mp4', false],
    ['//server/share/a.mp4', false],
    ['\\??\\C:\\a.mp4', false],
    ['//??/C:/a.mp4', false],
    ['/a/b\u0001.mp4', false],
    [42, false],
  ])('%j is safe: %s', (path, safe) => {
    expect(isSafePath(path)).toBe(safe);
  });

  it.each([
    ['/tmp/a.wav', true],
    ['D:/a.wav', true],
    ['\\\\nas\\a.wav', true],
    ['a.wav', false],
    ['   ', false],
    ['/a/../b.wav', false],
  ])('%j is an absolute processed path: %s', (path, ok) => {
    expect(isAbsoluteProcessedPath(path)).toBe(ok);
  });
});

describe('texts, colours and numbers', () => {
  it.each([
    ['#ABCDEF', '#abcdef'],
    ['#abc', '#aabbcc'],
    ['abc', undefined],
    ['#abcd', undefined],
    [' #abc', undefined],
    [7, undefined],
  ])('colour %j reads %j', (value, colour) => {
    expect(normalizeColor(value)).toBe(colour);
  });

  it('removes control characters before cutting', () => {
    expect(safeText('a\u0000b\u007fc\nd', 3)).toBe('abc');
    expect(safeText(5, 3)).toBe('');
  });

  it('rounds without binary drift', () => {
    expect(roundTo(1.005, 2)).toBe(1.01);
    expect(roundTo(-0.04, 1)).toBe(0);
  });

  it('makes repeated ids unique with the first free number', () => {
    const taken = new Set(['s1', 's1#2']);
    expect(uniqueId('s1', taken)).toBe('s1#3');
    expect(uniqueId('s2', taken)).toBe('s2');
  });

  it('hashes with 32-bit FNV-1a over UTF-16 code units', () => {
    expect(fnv1a32('')).toBe('811c9dc5');
    expect(fnv1a32('a')).toBe('e40c292c');
    expect(fnv1a32('foobar')).toBe('bf9cf968');
  });
});
