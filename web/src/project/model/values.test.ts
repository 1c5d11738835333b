import { describe, expect, it } from 'vitest';
import {
  canonicalJson,
  cutText,
  fnv1a32,
  isAbsoluteProcessedPath,
  isSafePath,
  keepingLast,
  normalizeColor,
  roundTo,
  safeText,
  spacedText,
  sameCanonicalJson,
  uniqueId,
} from './values';

describe('safe paths', () => {
  it.each([
    ['/home/a/clip.mp4', true],
    ['C:\\Videos\\clip.mp4', true],
    ['relative/clip.mp4', true],
    ['/a/' + 'x'.repeat(5000), true],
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

  // 🎬 is the pair \ud83c\udfac: a cut between its halves, or a half alone, would be written to the
  // project file as a lone escape that the core refuses to read.
  it.each([
    ['a cut that would split a pair drops the whole character', 'ab🎬', 3, 'ab'],
    ['a pair that fits is kept', 'ab🎬', 4, 'ab🎬'],
    ['a lone high half is removed', 'a\ud83cb', 3, 'ab'],
    ['a lone low half is removed', 'a\udfacb', 3, 'ab'],
    ['halves in the wrong order are both removed', 'a\udfac\ud83cb', 4, 'ab'],
  ])('%s', (_name, text, max, kept) => {
    expect(safeText(text, max)).toBe(kept);
    expect(spacedText(` ${text} `, max)).toBe(kept);
  });

  it('cuts to whole characters', () => {
    expect(cutText('🎬🎬', 3)).toBe('🎬');
    expect(cutText('🎬🎬', 4)).toBe('🎬🎬');
    expect(cutText('abc', 0)).toBe('');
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

describe('comparing values as their canonical JSON', () => {
  const shared = { words: [{ id: 'w1', text: 'Hello' }] };
  it.each<[string, unknown, unknown, boolean]>([
    ['keys in another order', { a: 1, b: [2, { c: 3, d: 4 }] }, { b: [2, { d: 4, c: 3 }], a: 1 }, true],
    ['a key holding undefined is no key', { a: 1, b: undefined }, { a: 1 }, true],
    ['a key holding a function is no key', { a: 1, f: () => 1 }, { a: 1 }, true],
    ['undefined in a list is null', [1, undefined], [1, null], true],
    ['numbers JSON cannot write are null', { a: Number.NaN, b: [Infinity] }, { a: null, b: [null] }, true],
    ['minus zero is zero', { a: -0 }, { a: 0 }, true],
    ['a date is its text', { at: new Date(0) }, { at: '1970-01-01T00:00:00.000Z' }, true],
    ['a map writes as an empty record', { m: new Map([[1, 2]]) }, { m: {} }, true],
    ['a shared part', { t: shared, n: 1 }, { t: shared, n: 1 }, true],
    ['nothing at all on both sides', undefined, undefined, true],
    ['another value deep inside', { a: [{ b: [1, 2] }] }, { a: [{ b: [1, 3] }] }, false],
    ['a longer list', [1, 2], [1, 2, 3], false],
    ['a key more', { a: 1 }, { a: 1, b: null }, false],
    ['a key on one side only, each with as many keys', { a: 1, b: 2 }, { a: 1, c: 2 }, false],
    ['a list against a record with its indices', [1], { 0: 1 }, false],
    ['a number against its text', { a: 1 }, { a: '1' }, false],
    ['null against no key', { a: null }, {}, false],
    ['nothing against null', undefined, null, false],
    ['a key only inherited', { constructor: 1 }, {}, false],
  ])('%s', (_name, a, b, same) => {
    expect(canonicalJson(a) === canonicalJson(b)).toBe(same);
    expect(sameCanonicalJson(a, b)).toBe(same);
    expect(sameCanonicalJson(b, a)).toBe(same);
  });

  it('agrees with the text over random records and their small changes', () => {
    let seed = 17;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const leaves = [0, -0, 1, 2.5, Number.NaN, null, undefined, 'a', 'b', true, false];
    const make = (depth: number): unknown => {
      const roll = random();
      if (depth === 0 || roll < 0.4) return leaves[Math.floor(random() * leaves.length)];
      if (roll < 0.7) return Array.from({ length: Math.floor(random() * 4) }, () => make(depth - 1));
      const record: Record<string, unknown> = {};
      for (const key of ['x', 'y', 'z'].filter(() => random() < 0.6)) record[key] = make(depth - 1);
      return record;
    };
    /** The value with one leaf, list or key changed somewhere, or the same value rebuilt. */
    const changed = (value: unknown, depth: number): unknown => {
      if (Array.isArray(value)) {
        const copy = [...value];
        if (copy.length > 0 && random() < 0.7) {
          const at = Math.floor(random() * copy.length);
          copy[at] = changed(copy[at], depth - 1);
        } else copy.push(make(1));
        return copy;
      }
      if (value !== null && typeof value === 'object') {
        const copy: Record<string, unknown> = { ...(value as Record<string, unknown>) };
        const keys = Object.keys(copy);
        if (keys.length > 0 && random() < 0.7) {
          const key = keys[Math.floor(random() * keys.length)];
          copy[key] = changed(copy[key], depth - 1);
        } else if (keys.length > 0 && random() < 0.5) delete copy[keys[0]];
        else copy.w = make(1);
        // The keys again in reverse order, which changes nothing.
        return Object.fromEntries(Object.entries(copy).reverse());
      }
      return random() < 0.3 ? value : leaves[Math.floor(random() * leaves.length)];
    };
    let differing = 0;
    for (let round = 0; round < 2000; round += 1) {
      const a = make(4);
      const b = changed(a, 4);
      const same = canonicalJson(a) === canonicalJson(b);
      if (!same) differing += 1;
      expect(sameCanonicalJson(a, b)).toBe(same);
    }
    // Both answers come up often, so each side of the comparison is tried.
    expect(differing).toBeGreaterThan(400);
    expect(differing).toBeLessThan(1600);
  });
});

describe('keeping the last answer', () => {
  it('computes again unless every argument is the same object as last time', () => {
    const calls: unknown[][] = [];
    const joined = keepingLast((list: readonly string[], gap: number) => {
      calls.push([list, gap]);
      return { text: list.join(' '.repeat(gap)) };
    });
    const words = ['a', 'b'];
    const first = joined(words, 1);
    expect(joined(words, 1)).toBe(first);
    expect(joined(['a', 'b'], 1)).not.toBe(first);
    expect(joined(words, 2).text).toBe('a  b');
    expect(joined(words, 1)).not.toBe(first);
    expect(calls).toHaveLength(4);
  });

  it('keeps the earlier answer when a computation throws', () => {
    const halved = keepingLast((n: number) => {
      if (n < 0) throw new Error('negative');
      return { half: n / 2 };
    });
    const kept = halved(4);
    expect(() => halved(-1)).toThrow('negative');
    expect(halved(4)).toBe(kept);
  });
});
