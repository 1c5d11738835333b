import { describe, expect, it } from 'vitest';
import {
  ALIGN_ERRORS,
  alignPastedTranscript,
  diffWords,
  readPastedTranscript,
  readRevisionMarker,
} from './alignment';

const words = (text: string) => text.split(' ');

describe('reading a pasted transcript', () => {
  it.each([
    ['a fenced block with a language tag is read from inside', 'Here it is:\n```text\nHello there.\n```\nThanks', ['Hello', 'there.']],
    ['blanks before punctuation join it to the word before', 'Hello , world !', ['Hello,', 'world!']],
    ['opening brackets and quotes go to the next word', 'He said ( quite " loudly', ['He', 'said', '(quite', '"loudly']],
    ['punctuation before the first word leads it', '— well then', ['—well', 'then']],
    ['the revision marker is not a word', '<!-- lumenquill-transcript-revision: AB12 -->\nso it goes', ['so', 'it', 'goes']],
    ['carriage returns are line ends', 'one\r\ntwo\rthree', ['one', 'two', 'three']],
  ])('%s', (_, text, expected) => {
    expect(readPastedTranscript(text)).toEqual(expected);
  });

  it('returns the revision id in lower case, also inside a fence, and null without one', () => {
    expect(readRevisionMarker('  <!--LumenQuill-Transcript-Revision : R9x -->  hi')).toBe('r9x');
    expect(readRevisionMarker('```\n<!-- lumenquill-transcript-revision:abc -->\nhi\n```')).toBe('abc');
    expect(readRevisionMarker('hi <!-- lumenquill-transcript-revision:abc -->')).toBeNull();
  });
});

describe('word difference', () => {
  it.each([
    ['equal lists', 'a b c', 'a b c', []],
    ['one replaced word', 'a b c d', 'a x c d', [{ aFrom: 1, aTo: 2, bFrom: 1, bTo: 2 }]],
    ['an insertion and a deletion', 'a b c d e', 'a c d x e', [
      { aFrom: 1, aTo: 2, bFrom: 1, bTo: 1 },
      { aFrom: 4, aTo: 4, bFrom: 3, bTo: 4 },
    ]],
  ])('%s', (_, a, b, expected) => {
    expect(diffWords(words(a), words(b))).toEqual(expected);
  });

  it('gives up past the edit limit with one hunk between the common ends', () => {
    expect(diffWords(words('s a b c e'), words('s x y z e'), 2)).toEqual([{ aFrom: 1, aTo: 4, bFrom: 1, bTo: 4 }]);
  });
});

const transcript = words(
  'so today we are looking at the new studio and the lights that we set up last week ' +
    'it took a while but the room finally sounds right and the camera angles work',
);

describe('aligning a paste with the document', () => {
  it('reads the whole transcript with two changed words as full with two one-word hunks', () => {
    const pasted = [...transcript];
    pasted[3] = 'were';
    pasted[21] = 'While';
    const result = alignPastedTranscript(transcript, pasted.join(' '));
    expect(result).toEqual({
      ok: true,
      value: expect.objectContaining({
        from: 0,
        to: transcript.length,
        scope: 'full',
        hunks: [
          { aFrom: 3, aTo: 4, bFrom: 3, bTo: 4 },
          { aFrom: 21, aTo: 22, bFrom: 21, bTo: 22 },
        ],
      }),
    });
    // The case-only change still counts as matched.
    expect(result.ok && result.value.matchedWords).toBe(transcript.length - 1);
  });

  it('finds an excerpt and its place', () => {
    const result = alignPastedTranscript(transcript, 'the room finally sounds great and the camera');
    expect(result.ok && result.value).toMatchObject({
      scope: 'excerpt',
      from: 23,
      to: 31,
      hunks: [{ aFrom: 27, aTo: 28, bFrom: 4, bTo: 5 }],
    });
  });

  // so(0) today(1) we(2) are(3) looking(4) at(5) the(6) new(7) studio(8) and(9) the(10) lights(11)
  it.each([
    ['a first word joined to the one before the passage takes it in', 'Todaywe are looking at the new', 1, 8, { aFrom: 1, aTo: 3, bFrom: 0, bTo: 1 }],
    ['a last word joined to the one after the passage takes it in', 'looking at the new studioand', 4, 10, { aFrom: 8, aTo: 10, bFrom: 4, bTo: 5 }],
    ['a first word that only partly spells the words before stays a plain change', 'Daywe are looking at the new', 2, 8, { aFrom: 2, aTo: 3, bFrom: 0, bTo: 1 }],
  ])('%s', (_, paste, from, to, hunk) => {
    expect(alignPastedTranscript(transcript, paste)).toEqual({
      ok: true,
      value: expect.objectContaining({ scope: 'excerpt', from, to, hunks: [hunk] }),
    });
  });

  it.each([
    ['no pasted words', transcript, '  , . ', ALIGN_ERRORS.noPastedWords],
    ['no document words', [], 'hello', ALIGN_ERRORS.noDocumentWords],
    [
      'a sentence that occurs twice',
      words('we start the show now and then we talk a lot and we start the show now again'),
      'we start the show now',
      ALIGN_ERRORS.ambiguous,
    ],
    [
      'only 6 of 10 words matching',
      words('one two three four five six seven eight nine ten'),
      'one two three four five six xa xb xc xd',
      ALIGN_ERRORS.noPassage,
    ],
  ])('reports %s', (_, doc, paste, error) => {
    expect(alignPastedTranscript(doc, paste)).toEqual({ ok: false, error });
  });

  it('aligns a tiny document directly', () => {
    expect(alignPastedTranscript(['hi', 'there'], 'Hi there')).toEqual({
      ok: true,
      value: { from: 0, to: 2, pasted: ['Hi', 'there'], hunks: [{ aFrom: 0, aTo: 1, bFrom: 0, bTo: 1 }], scope: 'full', matchedWords: 2 },
    });
  });

  it('aligns a long paste of the whole transcript stretch by stretch between anchors', () => {
    // 6,000 words, each pair unique, so that neither the direct alignment nor one diff applies.
    const doc = Array.from({ length: 6000 }, (_, i) => `w${i}`);
    const pasted = [...doc];
    pasted[2500] = 'changed';
    const result = alignPastedTranscript(doc, pasted.join(' '));
    expect(result.ok && result.value).toMatchObject({
      scope: 'full',
      from: 0,
      to: 6000,
      hunks: [{ aFrom: 2500, aTo: 2501, bFrom: 2500, bTo: 2501 }],
    });
  });
});
