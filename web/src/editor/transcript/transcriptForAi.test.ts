import { describe, expect, it } from 'vitest';
import type { LegacyWord } from '../../project/model/transcript';
import {
  REPLY_ERRORS,
  buildTranscriptLines,
  formatRevisionMarker,
  hashTranscriptRevision,
  parseNumberedReply,
  transcriptForAi,
  visiblePlainText,
  type TranscriptState,
} from './transcriptForAi';

/** Words one second apart, each 0.5 s long. */
const spoken = (texts: readonly string[]): LegacyWord[] => texts.map((text, i) => ({ i, text, start: i, end: i + 0.5 }));
const lineTexts = (texts: readonly string[]) => buildTranscriptLines(spoken(texts)).map((line) => line.text);

describe('numbered lines', () => {
  it.each([
    ['a capital after an abbreviation ends the sentence', ['We', 'meet', 'at', '5', 'p.m.', 'Then', 'we', 'eat.'], ['We meet at 5 p.m.', 'Then we eat.']],
    ['a lower-case word after it does not', ['We', 'meet', 'at', '5', 'p.m.', 'then', 'we', 'eat.'], ['We meet at 5 p.m. then we eat.']],
  ])('%s', (_name, texts, lines) => {
    expect(lineTexts(texts)).toEqual(lines);
  });

  it('splits a sentence of more than 60 words at its widest pauses', () => {
    const words = Array.from({ length: 150 }, (_, i): LegacyWord => ({ i, text: `w${i}`, start: i, end: i + 0.5 }));
    const lines = buildTranscriptLines(words);
    expect(lines.map((line) => line.wordEnd - line.wordStart)).toEqual([37, 38, 37, 38]);
    expect(lines.map((line) => line.n)).toEqual([1, 2, 3, 4]);
  });

  it.each([
    ['the pronoun I ends a sentence', ['I', 'said', 'I.', 'am', 'here.'], 'I said I.\nAm here.'],
    ['an initial does not', ['Ask', 'J.', 'smith', 'now.'], 'Ask J.\nsmith now.'],
  ])('the plain copy capitalises sentence starts: %s', (_name, texts, text) => {
    expect(visiblePlainText(spoken(texts))).toBe(text);
  });

  it('the plain copy leaves out cut and hidden words', () => {
    const words = spoken(['keep', 'cut', 'quiet', 'this.']);
    words[2]!.hidden = true;
    expect(visiblePlainText(words, [true, false, true, true])).toBe('keep this.');
  });
});

describe('the revision', () => {
  const state = (end: number): TranscriptState => ({
    words: [
      { i: 0, text: 'hello', start: 0, end: 0.5 },
      { i: 1, text: 'world', start: 1, end },
    ],
    anchoredWords: [{ id: 'c1:0', text: 'hello', sourceId: 's1', sourceStart: 0, sourceEnd: 0.5 }],
    spans: [{ clipId: 'c1', sourceId: 's1', timelineStart: 0, wordStart: 0, wordEnd: 2, in: 0, out: 2 }],
    cuts: ['b', 'a'],
  });

  it('is 16 hex digits, the same for the same state and new for a 1 ms change of an end time', () => {
    const revision = hashTranscriptRevision(state(1.5));
    expect(revision).toMatch(/^[0-9a-f]{16}$/);
    expect(hashTranscriptRevision(state(1.5))).toBe(revision);
    expect(hashTranscriptRevision(state(1.501))).not.toBe(revision);
    expect(hashTranscriptRevision({ ...state(1.5), cuts: ['a', 'b'] })).toBe(revision);
    expect(hashTranscriptRevision({ ...state(1.5), trims: ['a'] })).not.toBe(revision);
  });

  it('the readers give the marker with numbered lines, the plain lines, and nothing without words', () => {
    const reader = transcriptForAi(state(1.5));
    expect(reader.text()).toBe(`${formatRevisionMarker(reader.revision()!)}\n1| hello world`);
    expect(reader.proofreadText()).toBe('hello world');
    const empty = transcriptForAi({ words: [] });
    expect([empty.revision(), empty.text(), empty.proofreadText()]).toEqual([null, '', '']);
  });
});

describe('parseNumberedReply', () => {
  const MARK = '<!-- lumenquill-transcript-revision: 00aa11bb22cc33dd -->';

  it.each(['12| Fixed line.', '12: Fixed line.', '12. Fixed line.', '12) Fixed line.', '- 12| Fixed line.', '* 12: Fixed line.'])(
    '%s is line 12',
    (line) => {
      const reply = parseNumberedReply(`${MARK}\n${line}`);
      expect(reply).toEqual({ ok: true, value: { lines: new Map([[12, 'Fixed line.']]), repeated: [], revision: '00aa11bb22cc33dd' } });
    },
  );

  it.each([
    ['a fence tagged at its close', '```text\n1| a\n```text', REPLY_ERRORS.closingFence],
    ['text glued to a fence', `${MARK}\n\`\`\`text 1| a\n\`\`\``, REPLY_ERRORS.standaloneFence],
    ['a line twice with different texts', '1| a\n1| b', 'Line 1 appears more than once with different text.'],
    ['two blocks with different markers', `\`\`\`\n${MARK}\n1| a\n\`\`\`\n\`\`\`\n<!-- lumenquill-transcript-revision: ff -->\n2| b\n\`\`\``, REPLY_ERRORS.conflictingMarkers],
    ['one block without its marker', `\`\`\`\n${MARK}\n1| a\n\`\`\`\n\`\`\`\n2| b\n\`\`\``, REPLY_ERRORS.missingMarkers],
    ['a marker after the lines', `1| a\n${MARK}`, REPLY_ERRORS.markerLate],
    ['a line broken in two', `\`\`\`\n${MARK}\n1| a\nrest of it\n\`\`\``, REPLY_ERRORS.textInFence],
    ['none beside numbered lines', `${MARK}\n1| a\nnone`, REPLY_ERRORS.noneInBlock],
    ['an unclosed fence', '```\n1| a', REPLY_ERRORS.unclosedFence],
    ['no lines at all', 'Sure, here you go!', REPLY_ERRORS.noLines],
    ['an empty reply', '  \n ', REPLY_ERRORS.empty],
  ])('fails on %s', (_name, text, error) => {
    expect(parseNumberedReply(text)).toEqual({ ok: false, error });
  });

  it('reads a tagged fence closed by a bare fence, with the marker standing before it and a preamble skipped', () => {
    const reply = parseNumberedReply(`Here are the fixes:\n${MARK}\n\`\`\`text\n3| Third.\n3| Third.\n\`\`\``);
    expect(reply).toEqual({ ok: true, value: { lines: new Map([[3, 'Third.']]), repeated: [3], revision: '00aa11bb22cc33dd' } });
  });

  it('takes a marker and "none" as a reply without changes', () => {
    expect(parseNumberedReply(`\`\`\`\n${MARK}\nNone.\n\`\`\``)).toEqual({ ok: true, value: { lines: new Map(), repeated: [], revision: '00aa11bb22cc33dd' } });
  });
});
