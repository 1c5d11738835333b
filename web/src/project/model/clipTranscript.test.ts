import { describe, expect, it } from 'vitest';
import type { ProjectClip } from './clips';
import { ownTranscript } from './clipTranscript';
import type { ProjectWord } from './transcript';

const word = (text: string, start: number, end: number, sourceId = 's1'): ProjectWord => ({ id: text, text, sourceId, sourceStart: start, sourceEnd: end, originClipId: 'c1' });
const clip = (from: number, to: number): ProjectClip => ({ id: 'c2', sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [] });

describe('ownTranscript', () => {
  // "open" ends where "the" starts, at 1.42 s; a copy of "open" snapped out to whole frames at
  // 25 fps runs to 1.44 s and holds a hair of "the".
  const said = [word('please', 0.5, 0.98), word('open', 1, 1.42), word('the', 1.42, 1.6), word('file', 1.7, 2.1)];

  it.each<[string, ProjectClip, ProjectWord[], string[]]>([
    ['a copy snapped a frame into the next word holds only the copied word', clip(0.96, 1.44), said, ['open']],
    ['a word whose middle the clip plays, though it starts before the clip', clip(1.1, 2.2), said, ['open', 'the', 'file']],
    ['a word without length at the clip start, not one at its end', clip(1, 1.7), [word('x', 1, 1), word('y', 1.7, 1.7)], ['x']],
    ['only words of the clip source', clip(0, 3), [word('open', 1, 1.42), word('other', 1.5, 1.8, 's2')], ['open']],
  ])('%s', (_name, piece, words, texts) => {
    expect(ownTranscript(piece, words)?.words.map((w) => w.text) ?? []).toEqual(texts);
  });

  it('keeps source times and is null when no word belongs to the clip', () => {
    expect(ownTranscript(clip(0.96, 1.44), said)?.words).toEqual([{ i: 0, text: 'open', start: 1, end: 1.42 }]);
    expect(ownTranscript(clip(2.2, 3), said)).toBeNull();
  });
});
