import { describe, expect, it } from 'vitest';
import type { LegacyWord } from '../../project/model/transcript';
import { checkCleanup, cleanupMask, parseMarkedLine, parseMarkedReply } from './cleanupCuts';
import { buildTranscriptLines, hashTranscriptRevision, parseNumberedReply, REPLY_ERRORS } from './transcriptForAi';

const TEXTS = ['So', 'um', 'we', 'build.', 'Then', 'we', 'test', 'it.'];
const words: LegacyWord[] = TEXTS.map((text, i) => ({ i, text, start: i, end: i + 0.5 }));
const REV = hashTranscriptRevision({ words });
const MARKER = `<!-- lumenquill-transcript-revision: ${REV} -->`;
const kept = () => words.map(() => true);

interface Read {
  lines: [number, string][];
  repeated?: number[];
  revision?: string;
}

describe('numbered replies', () => {
  it.each<[string, string, Read]>([
    ['a fenced reply after a preamble, marker carried into the fence', `Here you go:\n${MARKER}\n\`\`\`text\n1| a\n2: b\n\`\`\``, { lines: [[1, 'a'], [2, 'b']], revision: REV }],
    ['a repeated line with the same text', '1| a\n1| a', { lines: [[1, 'a']], repeated: [1] }],
    ['a none reply', '```\nnone\n```', { lines: [] }],
  ])('%s', (_, text, expected) => {
    const result = parseNumberedReply(text);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect([...result.value.lines.entries()]).toEqual(expected.lines);
    expect(result.value.repeated).toEqual(expected.repeated ?? []);
    expect(result.value.revision).toBe(expected.revision);
  });

  it.each([
    ['', REPLY_ERRORS.empty],
    ['1| a\n1| b', 'Line 1 appears more than once with different text.'],
    ['```\n1| a', REPLY_ERRORS.unclosedFence],
    ['1| a\nnone', REPLY_ERRORS.noneInBlock],
    ['1| a\nand more', REPLY_ERRORS.textAfterLine],
    [`1| a\n${MARKER}`, REPLY_ERRORS.markerLate],
    ['```\n1| a\n```py', REPLY_ERRORS.closingFence],
    [`\`\`\`\n${MARKER}\n1| a\n\`\`\`\n\`\`\`\n2| b\n\`\`\``, REPLY_ERRORS.missingMarkers],
    ['just prose', REPLY_ERRORS.noLines],
  ])('refuses %j', (text, error) => {
    expect(parseNumberedReply(text)).toEqual({ ok: false, error });
  });
});

describe('marked lines', () => {
  it.each([
    ['So [[um]]{hesitation filler} we build.', ['So', 'um', 'we', 'build.'], [null, 'hesitation filler', null, null], null],
    ['[[So um,]] we', ['So', 'um,', 'we'], ['', '', null], null],
    ['"[[Um]]" yes', ['"Um"', 'yes'], ['', null], null],
    ['[[Re]]configure', [], [], 'Line 3 marks only part of the word "Reconfigure". Wrap the whole word in one [[ ]] pair.'],
    ['a ]] b', [], [], 'Line 3 closes a ]] that was never opened.'],
    ['[[a [[b]]', [], [], 'Line 3 opens a [[ inside another one.'],
    ['[[a b', [], [], 'Line 3 opens a [[ that is never closed.'],
  ])('%j', (text, tokens, marks, error) => {
    const line = parseMarkedLine(3, text);
    expect(line.error).toBe(error);
    if (error === null) expect([line.tokens, line.marks]).toEqual([tokens, marks]);
  });
});

const plan = (reply: string, mask = kept()) => {
  const parsed = parseMarkedReply(reply);
  if (!parsed.ok) throw new Error(parsed.error);
  return checkCleanup(parsed.value, REV, words, mask);
};

describe('checking cuts against the transcript', () => {
  it('cuts into lines by sentence', () => {
    expect(buildTranscriptLines(words).map((l) => [l.n, l.text])).toEqual([[1, 'So um we build.'], [2, 'Then we test it.']]);
  });

  it('joins a run across a line break, keeps the reasons and offers it by its first word', () => {
    const result = plan(`${MARKER}\n1| So um we [[build.]]{false start}\n2| [[Then]]{stutter} we test it.\n`);
    expect(result.errors).toEqual([]);
    expect(result.removals).toEqual([
      { key: '3', time: 3, text: 'build. Then', reason: 'false start, stutter', error: null, warning: null, docFrom: 3, docTo: 5 },
    ]);
    const mask = cleanupMask(result, new Set(['3']), kept());
    expect(mask).toEqual([true, true, true, false, false, true, true, true]);
    expect(cleanupMask(result, new Set(), kept())).toBeNull();
  });

  it('refuses a changed line and the run touching it; warns when only punctuation changed', () => {
    const result = plan(`${MARKER}\n1| So um we [[built.]]\n2| [[Then]] we test it.\n`);
    expect(result.removals.map((r) => [r.key, r.error])).toEqual([
      ['L1', "Line 1 doesn't read like the transcript's line 1 with only [[ ]] added — the AI changed words, or the transcript changed since it was copied."],
      ['4', 'This connected cut touches line 1, which could not be validated. Review the adjoining lines and try again.'],
    ]);
    expect(plan(`${MARKER}\n1| so [[um]] we build`).removals[0]!.warning).toBe(
      'The AI changed punctuation or capitals on line 1 — check these are the right words.',
    );
    expect(plan(`${MARKER}\n7| [[x]]`).removals[0]!.error).toBe("Line 7 isn't in the transcript, which has 2 lines.");
  });

  it('counts a run already cut apart and refuses another revision or no marker', () => {
    const cut = kept();
    cut[1] = false;
    expect(plan(`${MARKER}\n1| So [[um]] we build.`, cut)).toMatchObject({ removals: [], alreadyRemoved: [{ time: 1, text: 'um' }] });
    const stale = parseMarkedReply('<!-- lumenquill-transcript-revision: 00ff -->\n1| So [[um]] we build.');
    const unmarked = parseMarkedReply('1| So [[um]] we build.');
    if (!stale.ok || !unmarked.ok) throw new Error('parse');
    expect(checkCleanup(stale.value, REV, words, kept()).errors).toEqual([
      'This reply was made for a different transcript revision. Copy the current transcript and ask the AI again.',
    ]);
    expect(checkCleanup(unmarked.value, REV, words, kept()).errors[0]).toMatch(/^This reply has no transcript revision marker/);
  });

  it('gives every change of the state a new revision', () => {
    const states = [
      { words },
      { words, cuts: ['w1'] },
      { words, trims: ['g1'] },
      { words: words.map((w, i) => (i === 2 ? { ...w, end: 2.6 } : w)) },
      { words, spans: [{ clipId: 'c1', sourceId: 's1', timelineStart: 0, wordStart: 0, wordEnd: 8, in: 0, out: 8 }] },
    ];
    expect(new Set(states.map(hashTranscriptRevision)).size).toBe(states.length);
    expect(REV).toMatch(/^[0-9a-f]{16}$/);
  });
});
