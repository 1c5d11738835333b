import { describe, expect, it } from 'vitest';
import type { ProjectWord } from '../../project/model/transcript';
import type { RemovedRun, RemovedWords } from './removedRuns';
import {
  displayWords,
  layoutTranscriptParagraphs,
  wordKeyMaker,
  type CaptionBlocks,
  type LayoutWord,
  type PlacedWordRef,
} from './paragraphs';
import { segmentTranscript } from '../../project/model/sentences';

/** Words one second apart with the given texts (and speakers, "text|speaker"). */
function wordsOf(...texts: string[]): LayoutWord[] {
  return texts.map((entry, i) => {
    const [text, speaker] = entry.split('|');
    const word: LayoutWord = { text, start: i, end: i + 0.5 };
    if (speaker) word.speaker = speaker;
    return word;
  });
}
const transcriptOf = (words: LayoutWord[]) => ({ words, segments: segmentTranscript(words) });
const idsFor = (count: number) =>
  Array.from({ length: count }, (_, i) => ({
    id: `w${i}`,
    sourceId: 's1',
    sourceStart: i,
    sourceEnd: i + 0.5,
  }));
const spans = (list: { wordStart: number; wordEnd: number }[]) =>
  list.map((p) => [p.wordStart, p.wordEnd]);

const none: RemovedWords = new Map();

describe('display words', () => {
  it('capitalise the new first kept word of a sentence, in the display only', () => {
    const words = wordsOf('Done.', 'so', 'we', 'left.');
    const shown = displayWords(words, [true, false, true, true]);
    expect(shown.map((w) => w.text)).toEqual(['Done.', 'so', 'We', 'left.']);
    expect(words[2].text).toBe('we');
  });
});

describe('caption breaks', () => {
  const words = wordsOf('Hello', 'there.', 'How', 'are', 'you?');
  const layout = (breaks: Record<string, 'paragraph' | 'line' | 'join'>) =>
    layoutTranscriptParagraphs(transcriptOf(words), none, true, idsFor(5), breaks, undefined);

  it.each([
    [
      'no break',
      {},
      [
        [0, 2],
        [2, 5],
      ],
      [],
    ],
    ['"join" on a paragraph start merges it into the one before', { w2: 'join' }, [[0, 5]], []],
    ['"line" on a paragraph start merges it with a line break', { w2: 'line' }, [[0, 5]], [2]],
    [
      '"line" inside a paragraph draws a line break',
      { w3: 'line' },
      [
        [0, 2],
        [2, 5],
      ],
      [3],
    ],
    [
      '"paragraph" splits a paragraph',
      { w1: 'paragraph' },
      [
        [0, 1],
        [1, 2],
        [2, 5],
      ],
      [],
    ],
    [
      'an unknown word id does nothing',
      { zz: 'join' },
      [
        [0, 2],
        [2, 5],
      ],
      [],
    ],
  ] as const)('%s', (_name, breaks, expected, lineBreaks) => {
    const paragraphs = layout(breaks);
    expect(spans(paragraphs)).toEqual(expected);
    expect(paragraphs.flatMap((p) => p.lineBreaks)).toEqual(lineBreaks);
  });

  it('names a split-off piece after its paragraph and the split index', () => {
    const [first, second] = layout({ w1: 'paragraph' });
    expect(second.id).toBe(`${first.id}-1`);
    expect(second.key).toBe('w1');
  });
});

describe('caption blocks', () => {
  const words = wordsOf('One', 'two', 'three', 'four.', 'Five', 'six.');
  const blocks = (tall: [number, number][] = []): CaptionBlocks => ({
    starts: new Set([0, 2, 5]),
    words: new Set([0, 1, 2, 3, 4, 5]),
    tall: new Map(tall),
  });
  const layout = (b: CaptionBlocks, keepLong?: Record<string, number>) =>
    layoutTranscriptParagraphs(transcriptOf(words), none, true, idsFor(6), undefined, b, keepLong);

  it('give one paragraph per caption', () => {
    const paragraphs = layout(blocks());
    expect(spans(paragraphs)).toEqual([
      [0, 2],
      [2, 5],
      [5, 6],
    ]);
    expect(paragraphs[1].id).toBe(`${paragraphs[0].id}-c2`);
  });

  it('mark a caption of 3 lines too tall until 3 rows are accepted for its first word', () => {
    expect(layout(blocks([[2, 3]]))[1].tallRows).toBe(3);
    expect(layout(blocks([[2, 3]]), { w2: 2 })[1].tallRows).toBe(3);
    expect(layout(blocks([[2, 3]]), { w2: 3 })[1].tallRows).toBeUndefined();
  });
});

describe('removed words', () => {
  const words = wordsOf('We', 'came', 'Then', 'rest.');
  const removedWord = (id: string, text: string, start: number): ProjectWord => ({
    id,
    text,
    sourceId: 's1',
    sourceStart: start,
    sourceEnd: start + 0.5,
  });
  const run: RemovedRun = {
    text: 'and left.',
    words: [removedWord('r1', 'and', 1.7), removedWord('r2', 'left.', 1.8)],
    wordOwners: [],
    ids: ['r1', 'r2'],
    edits: [],
    speechRestores: [],
    cutWordIndices: [],
  };
  const runs: RemovedWords = new Map([[2, run]]);
  const layout = (show: boolean) =>
    layoutTranscriptParagraphs(transcriptOf(words), runs, show, idsFor(4), undefined, undefined);

  it('show the run where it was cut, and its sentence end places a paragraph break', () => {
    expect(
      spans(
        layoutTranscriptParagraphs(
          transcriptOf(words),
          none,
          true,
          idsFor(4),
          undefined,
          undefined,
        ),
      ),
    ).toEqual([[0, 4]]);
    const [first, second] = layout(true);
    expect(spans([first, second])).toEqual([
      [0, 2],
      [2, 4],
    ]);
    expect(first.removedWords.get(2)).toEqual({
      text: 'and left.',
      parts: ['and', 'left.'],
      first: 0,
    });
    expect(second.removedWords.size).toBe(0);
    // The run ends the first paragraph, which must draw it: the second does not hold it.
    expect([first.removedAtEnd, second.removedAtEnd]).toEqual([true, false]);
  });

  // "We came and left." with "and left." removed, then "Then rest.": a caption break that joins the
  // two paragraphs or one that splits them again at the run leaves every part drawn exactly once.
  it.each<[string, Record<string, 'join' | 'paragraph'>, [number, number, string | undefined, boolean][]]>([
    ['joined: the run stands before the word it is keyed on', { w2: 'join' }, [[0, 4, 'and left.', false]]],
    ['split at the run: it stays at the end of the first piece', { w1: 'join', w2: 'paragraph' }, [[0, 2, 'and left.', true], [2, 4, undefined, false]]],
  ])('keep a run at a paragraph edge drawn when caption breaks %s', (_name, breaks, expected) => {
    const paragraphs = layoutTranscriptParagraphs(transcriptOf(words), runs, true, idsFor(4), breaks, undefined);
    expect(paragraphs.map((p) => [p.wordStart, p.wordEnd, p.removedWords.get(2)?.text, p.removedAtEnd])).toEqual(expected);
  });

  it('keep both parts of a run that ends one sentence and begins the next when the two are joined', () => {
    const across: RemovedRun = { ...run, text: 'left. So', words: [removedWord('r1', 'left.', 1.7), removedWord('r2', 'So', 1.8)], ids: ['r1', 'r2'] };
    const split = layoutTranscriptParagraphs(transcriptOf(words), new Map([[2, across]]), true, idsFor(4), undefined, undefined);
    expect(split.map((p) => [p.wordStart, p.wordEnd, p.removedWords.get(2)?.parts, p.removedAtEnd])).toEqual([
      [0, 2, ['left.'], true],
      [2, 4, ['So'], false],
    ]);
    const [whole] = layoutTranscriptParagraphs(transcriptOf(words), new Map([[2, across]]), true, idsFor(4), { w2: 'join' }, undefined);
    expect(whole.removedWords.get(2)).toEqual({ text: 'left. So', parts: ['left.', 'So'], first: 0 });
  });

  it('keep the paragraph breaks the removed words placed while they are hidden', () => {
    const paragraphs = layout(false);
    expect(spans(paragraphs)).toEqual([
      [0, 2],
      [2, 4],
    ]);
    expect(paragraphs.every((p) => p.removedWords.size === 0)).toBe(true);
  });

  it('point a cut word in the document to the run that restores it, only while shown', () => {
    const struck: RemovedWords = new Map([
      [1, { ...run, text: '', words: [], ids: ['w1'], cutWordIndices: [1] }],
    ]);
    const shown = layoutTranscriptParagraphs(
      transcriptOf(words),
      struck,
      true,
      idsFor(4),
      undefined,
      undefined,
    );
    expect([...shown[0].restoreTargets]).toEqual([[1, 1]]);
    const hidden = layoutTranscriptParagraphs(
      transcriptOf(words),
      struck,
      false,
      idsFor(4),
      undefined,
      undefined,
    );
    expect(hidden[0].restoreTargets.size).toBe(0);
  });

  it('point cut words to their runs in whichever paragraph holds them', () => {
    const sentences = wordsOf('One.', 'Two', 'more.', 'Three', 'last', 'words.');
    const struck: RemovedWords = new Map([
      [1, { ...run, text: '', words: [], ids: ['w0'], cutWordIndices: [0] }],
      [3, { ...run, text: 'Gone.', words: [removedWord('r1', 'Gone.', 2.7)], ids: ['r1', 'w1', 'w3', 'w5'], cutWordIndices: [1, 3, 5] }],
    ]);
    const paragraphs = layoutTranscriptParagraphs(transcriptOf(sentences), struck, true, idsFor(6), undefined, undefined);
    expect(paragraphs.map((p) => [p.wordStart, p.wordEnd, [...p.restoreTargets]])).toEqual([
      [0, 1, [[0, 1]]],
      [1, 3, [[1, 3]]],
      [3, 3, []],
      [
        3,
        6,
        [
          [3, 3],
          [5, 3],
        ],
      ],
    ]);
    // The sentence "Gone." was wholly removed: its paragraph holds no word and draws the run.
    expect([paragraphs[2].removedWords.get(3)?.text, paragraphs[2].removedAtEnd]).toEqual(['Gone.', true]);
  });

  it('split a long paragraph at its longest pause as its source plays it, speed included', () => {
    // Seventy words without a sentence end: a recording at its own speed, whose words 10 and 11
    // are 1 s apart, then one slowed to a quarter, whose words 50 and 51 are 0.4 s apart there.
    const long: LayoutWord[] = [];
    const refs: PlacedWordRef[] = [];
    for (let i = 0; i < 70; i += 1) {
      const slowed = i >= 35;
      const k = slowed ? i - 35 : i;
      const sourceStart = k * 0.35 + (!slowed && i >= 11 ? 0.95 : 0) + (slowed && i >= 51 ? 0.35 : 0);
      const length = slowed ? 1.2 : 0.3;
      const start = i === 0 ? 0 : long[i - 1].end + 0.05;
      long.push({ text: i === 69 ? 'end.' : 'word', start, end: start + length });
      refs.push({ id: `w${i}`, sourceId: slowed ? 'slow' : 'plain', sourceStart, sourceEnd: sourceStart + 0.3 });
    }
    const aside: RemovedWords = new Map([[0, { ...run, text: 'uh', words: [], ids: ['u'] }]]);
    const paragraphs = layoutTranscriptParagraphs(transcriptOf(long), aside, true, refs, undefined, undefined);
    expect(spans(paragraphs)).toEqual([
      [0, 51],
      [51, 70],
    ]);
  });

  it('mark a run after the last word as shown at the end', () => {
    const atEnd: RemovedWords = new Map([[4, run]]);
    const paragraphs = layoutTranscriptParagraphs(
      transcriptOf(words),
      atEnd,
      true,
      idsFor(4),
      undefined,
      undefined,
    );
    expect(paragraphs[paragraphs.length - 1].removedAtEnd).toBe(true);
  });
});

describe('speakers and keys', () => {
  it('show a speaker on the first paragraph and wherever the speaker changes', () => {
    const words = wordsOf('Hi.|Ann', 'Yes.|Ann', 'No.|Bo');
    const paragraphs = layoutTranscriptParagraphs(
      transcriptOf(words),
      none,
      true,
      idsFor(3),
      undefined,
      undefined,
    );
    expect(paragraphs.map((p) => [p.speaker, p.showSpeaker])).toEqual([
      ['Ann', true],
      ['Ann', false],
      ['Bo', true],
    ]);
  });

  it('give every word a distinct key, its bare id first', () => {
    const keyOf = wordKeyMaker();
    expect([{ id: 'w1' }, { id: 'w1@@c2' }, { id: 'w1@@c2' }, { id: 'w2@@c2' }].map(keyOf)).toEqual([
      'w1',
      'w1@@c2',
      'w1@@c2#2',
      'w2',
    ]);
  });
});
