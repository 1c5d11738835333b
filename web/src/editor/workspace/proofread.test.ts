import { describe, expect, it } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { parseNumberedReply, type NumberedReply } from '../transcript/transcriptForAi';
import { proofSource, spokenWords } from '../ai_text/__fixtures__/proofSource';
import {
  PROOFREAD_ERRORS,
  PROOFREAD_WARNINGS,
  applyProofreadPlan,
  bigramSimilarity,
  checkNumberedFixes,
  checkPastedProofread,
  checkSelectionCorrection,
  estimateWordTimes,
  proofreadViewSource,
  widenHunks,
  type ProofreadPlan,
} from './proofread';

const TALK = ['we', 'use', 'open', 'a', 'i', 'for', 'this', 'demo', 'today.'];
const accept = (plan: ProofreadPlan) => new Set(plan.changes.map((c) => c.key));
const reply = (text: string): NumberedReply => {
  const parsed = parseNumberedReply(text);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.value;
};

describe('helpers', () => {
  it.each([
    ['night', 'nacht', 0.25],
    ['Hello!', 'hello', 1],
    ['a', 'b', 0],
  ])('bigram similarity of %s and %s', (a, b, value) => {
    expect(bigramSimilarity(a, b)).toBeCloseTo(value);
  });

  it('widens a pure insertion backwards, or forwards at word 0, and merges hunks that meet', () => {
    expect(widenHunks([{ aFrom: 2, aTo: 2, bFrom: 2, bTo: 3 }], 5, 6)).toEqual([{ aFrom: 1, aTo: 2, bFrom: 1, bTo: 3, added: true, dropped: false }]);
    expect(widenHunks([{ aFrom: 0, aTo: 1, bFrom: 0, bTo: 0 }], 5, 4)).toEqual([{ aFrom: 0, aTo: 2, bFrom: 0, bTo: 1, added: false, dropped: true }]);
    expect(
      widenHunks(
        [
          { aFrom: 1, aTo: 2, bFrom: 1, bTo: 2 },
          { aFrom: 2, aTo: 2, bFrom: 2, bTo: 3 },
        ],
        5,
        6,
      ),
    ).toEqual([{ aFrom: 1, aTo: 2, bFrom: 1, bTo: 3, added: true, dropped: false }]);
  });

  it('estimates times: matched tokens keep theirs, others share the replaced time by length', () => {
    const old = [
      { text: 'open', start: 1, end: 1.5 },
      { text: 'a', start: 2, end: 2.5 },
      { text: 'i', start: 3, end: 3.5 },
    ];
    expect(estimateWordTimes(['OpenAI'], old)).toEqual([{ text: 'OpenAI', start: 1, end: 3.5, matched: -1 }]);
    expect(estimateWordTimes(['Open', 'AI'], old.slice(0, 1).concat({ text: 'ai', start: 2, end: 3 }))).toEqual([
      { text: 'Open', start: 1, end: 1.5, matched: 0 },
      { text: 'AI', start: 2, end: 3, matched: 1 },
    ]);
  });
});

describe('a correction that adds a word where there is no pause for it', () => {
  // Words spoken back to back, each 0.5 s long.
  const touching = ['she', 'put', 'the', 'file'].map((text, k) => ({
    ...spokenWords([text])[0]!,
    id: `c1:${k}`,
    sourceStart: 1 + k * 0.5,
    sourceEnd: 1.5 + k * 0.5,
  }));
  it.each([
    ['between two words that touch', 1, 3, 'put on the', ['put', 'on']],
    ['after the last word', 3, 4, 'file now', ['file', 'now']],
  ])('gives the added word a share of its neighbours: %s', (_name, from, to, draft, texts) => {
    const source = proofSource(touching);
    const plan = checkSelectionCorrection(source, from, to, draft);
    const result = applyProofreadPlan(source, plan, accept(plan))!;
    const stays = (id: string) => result.words.some((w) => w.id === id);
    const gone = touching.filter((w) => !stays(w.id));
    const fresh = result.words.filter((w) => !touching.some((t) => t.id === w.id));
    fresh.sort((x, y) => x.sourceStart - y.sourceStart);
    expect(fresh.map((w) => w.text)).toEqual(texts);
    // Together they span exactly the words they replace, each with a time of its own, in order.
    expect(fresh[0]!.sourceStart).toBeCloseTo(gone[0]!.sourceStart, 9);
    expect(fresh.at(-1)!.sourceEnd).toBeCloseTo(gone.at(-1)!.sourceEnd, 9);
    fresh.forEach((w, k) => {
      expect(w.sourceEnd).toBeGreaterThan(w.sourceStart + 0.1);
      if (k > 0) expect(w.sourceStart).toBeCloseTo(fresh[k - 1]!.sourceEnd, 9);
    });
  });
});

describe('a pasted corrected transcript', () => {
  it('turns "open a i" into one fix "OpenAI" that spans the first start to the last end, and applies it', () => {
    const source = proofSource(spokenWords(TALK));
    const plan = checkPastedProofread(source, 'We use OpenAI for this demo today.');
    expect(plan.errors).toEqual([]);
    expect(plan.match).toEqual({ scope: 'full', from: 0, to: 9, matchedWords: 6 });
    const fix = plan.changes.find((c) => c.before === 'open a i')!;
    expect(fix).toMatchObject({ after: 'OpenAI', error: null, docFrom: 2, docTo: 5, words: [{ text: 'OpenAI', start: 5, end: 9.5 }] });
    expect(plan.changes.map((c) => [c.before, c.after])).toEqual([
      ['we', 'We'],
      ['open a i', 'OpenAI'],
    ]);
    const result = applyProofreadPlan(source, plan, accept(plan))!;
    expect(result.applied).toBe(2);
    const openAi = result.words.find((w) => w.text === 'OpenAI')!;
    expect(openAi).toMatchObject({ sourceStart: 5, sourceEnd: 9.5, id: 'c1:10', originClipId: 'c1' });
    expect(result.words.map((w) => w.text).sort()).toEqual(['OpenAI', 'We', 'demo', 'for', 'this', 'today.', 'use'].sort());
  });

  it('matches an excerpt and leaves the words outside alone; a changed transcript applies nothing', () => {
    const texts = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten', 'eleven', 'twelve'];
    const source = proofSource(spokenWords(texts));
    const plan = checkPastedProofread(source, 'five sicks seven eight');
    expect(plan.match).toEqual({ scope: 'excerpt', from: 4, to: 8, matchedWords: 3 });
    expect(plan.changes.map((c) => [c.docFrom, c.before, c.after])).toEqual([[5, 'six', 'sicks']]);
    expect(proofreadViewSource(plan).words.map((w) => w.text)).toEqual(['five', 'six', 'seven', 'eight']);
    expect(proofreadViewSource(plan).changes[0]).toMatchObject({ docFrom: 1, docTo: 2 });
    const edited = proofSource(spokenWords(texts), { cuts: ['c1:0'] });
    expect(applyProofreadPlan(edited, plan, accept(plan))).toBeNull();
  });

  it('refuses a count-changing fix over cut and kept words while the other fixes still apply', () => {
    const source = proofSource(spokenWords(TALK), { cuts: ['c1:3'] });
    const plan = checkPastedProofread(source, 'We use OpenAI for this demo today.');
    const fix = plan.changes.find((c) => c.after === 'OpenAI')!;
    expect(fix.error).toBe(PROOFREAD_ERRORS.keptAndCut);
    const result = applyProofreadPlan(source, plan, accept(plan))!;
    expect(result.applied).toBe(1);
    expect(result.words.map((w) => w.text)).toContain('We');
    expect(result.words.map((w) => w.text)).toContain('open');
    expect(result.cuts).toEqual(['c1:3']);
  });

  it('copies a fix to a clip that plays the same words, refuses it when shared only in part', () => {
    const words = spokenWords(['say', 'helo', 'there', 'friend']);
    const twice = proofSource(words, { clips: [clip('c1', 0, 9), clip('c2', 0, 9)] });
    const plan = checkPastedProofread(twice, 'say hello there friend say helo there friend');
    const fixes = plan.changes.filter((c) => c.after === 'hello');
    expect(fixes.map((c) => [c.docFrom, c.error])).toEqual([
      [1, null],
      [5, null],
    ]);
    expect(new Set(fixes.map((c) => c.groupKey)).size).toBe(1);
    const result = applyProofreadPlan(twice, plan, new Set([fixes[0]!.key]))!;
    expect(result.applied).toBe(1);
    expect(result.words.filter((w) => w.text === 'hello')).toHaveLength(1);

    // The second clip plays only "helo": the two-word fix "helo there" → "hallo thar"
    // would land half in it.
    const partly = proofSource(words, { clips: [clip('c1', 0, 9), clip('c2', 2.5, 4)] });
    const rewrite = checkSelectionCorrection(partly, 0, 3, 'say hallo thar');
    expect(rewrite.changes.every((c) => c.error === PROOFREAD_ERRORS.unsafeGroup)).toBe(true);
  });

  it('carries a cut and a trimmed gap onto the replacement words', () => {
    const source = proofSource(spokenWords(['the', 'teh', 'end']), { cuts: ['c1:1'], trims: ['c1:1'] });
    const plan = checkSelectionCorrection(source, 1, 2, 'the');
    const result = applyProofreadPlan(source, plan, accept(plan))!;
    expect(result.cuts).toEqual(['c1:3']);
    expect(result.trims).toEqual(['c1:3']);
  });

  it.each([
    ['a lone paste of punctuation', '… !', 'Paste a proofread transcript containing words.'],
    ['a paste from another recording', 'completely different words nobody said here at all', 'Could not find a passage with at least 70% matching words. Paste more of the sentence or check that it belongs to this recording.'],
  ])('fails as a whole on %s', (_name, text, error) => {
    const plan = checkPastedProofread(proofSource(spokenWords(TALK)), text);
    expect(plan.errors).toEqual([error]);
    expect(plan.changes).toEqual([]);
  });
});

describe('numbered fixes', () => {
  const texts = ['so', 'we', 'start.', 'then', 'we', 'stop.'];

  it('compares each returned line with its own; an unknown line is an error item and the rest is examined', () => {
    const source = proofSource(spokenWords(texts));
    const plan = checkNumberedFixes(source, reply(`<!-- lumenquill-transcript-revision: ${source.revision} -->\n1| So we start.\n2| then we stop.\n7| Extra.`));
    expect(plan.errors).toEqual([]);
    expect(plan.unchanged).toBe(1);
    expect(plan.changes.map((c) => [c.key, c.before, c.after, c.error])).toEqual([
      ['7:x', '', 'Extra.', "Line 7 isn't in the transcript, which has 2 lines."],
      ['1:0', 'so', 'So', null],
    ]);
  });

  it('warns on an added word and refuses another revision', () => {
    const source = proofSource(spokenWords(texts));
    const added = checkNumberedFixes(source, reply('2| then we really stop.'));
    expect(added.changes).toMatchObject([{ before: 'we', after: 'we really', warning: PROOFREAD_WARNINGS.added }]);
    const stale = checkNumberedFixes(source, reply('<!-- lumenquill-transcript-revision: 0000000000000000 -->\n1| So we start.'));
    expect(stale.errors).toEqual([PROOFREAD_ERRORS.otherRevision]);
  });
});

describe('a selection correction', () => {
  it.each([
    [0, 0, 'x', PROOFREAD_ERRORS.selectWords],
    [0, 2, ' ', PROOFREAD_ERRORS.enterWords],
    [1.5, 2, 'x', PROOFREAD_ERRORS.selectWords],
  ])('refuses the range %d..%d with %j', (from, to, text, error) => {
    expect(checkSelectionCorrection(proofSource(spokenWords(TALK)), from, to, text).errors).toEqual([error]);
  });

  it('refuses a change that crosses two clips', () => {
    const words = spokenWords(['left', 'right']);
    const source = proofSource(words, { clips: [clip('c1', 0, 2), clip('c2', 2, 4)] });
    const plan = checkSelectionCorrection(source, 0, 2, 'leftright');
    expect(plan.changes.map((c) => c.error)).toEqual([PROOFREAD_ERRORS.crossesClip]);
  });
});
