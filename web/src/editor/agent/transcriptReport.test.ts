import { describe, expect, it } from 'vitest';
import type { SpeechDocument } from '../transcript/speechDocument';
import type { CleanupPlan } from '../transcript/cleanupCuts';
import type { RemovedWords } from '../transcript/removedRuns';
import { aiTranscript, cleanupKeys, cutRunsReport, sourceWordsPage, transcriptLinesPage } from './transcriptReport';

const words = ['One.', 'Two', 'more.', 'Three.'].map((text, i) => ({ i, text, start: i + 0.0004, end: i + 0.5 }));
const document = { transcript: { words }, clipSpans: [] } as unknown as SpeechDocument;
const view = aiTranscript(document, { words: [] }, [], [])!;

describe('transcript pages', () => {
  it.each([
    [{}, 1, 3, '1| One.\n2| Two more.\n3| Three.'],
    [{ fromLine: 0, toLine: 1 }, 1, 1, '1| One.'],
    [{ fromLine: 2, toLine: 9 }, 2, 3, '2| Two more.\n3| Three.'],
    [{ fromLine: 4 }, 0, 0, ''],
  ])('%j', (ask, fromLine, toLine, text) => {
    expect(transcriptLinesPage(view, ask)).toEqual({ revisionMarker: view.marker, totalLines: 3, fromLine, toLine, text });
  });

  it('gives each line its first start and last end with times asked', () => {
    expect(transcriptLinesPage(view, { fromLine: 2, withTimes: true }).lineTimes).toEqual([
      { n: 2, start: 1, end: 2.5 },
      { n: 3, start: 3, end: 3.5 },
    ]);
  });
});

describe('cut runs', () => {
  it('name the cut words still shown struck in the text as well as those taken out', () => {
    const run = (text: string, away: number, struck: number[]) => ({ text, words: Array.from({ length: away }, () => ({})), cutWordIndices: struck });
    const removed = new Map([
      [1, run('', 0, [1])],
      [3, run('four five', 2, [3])],
    ]) as unknown as RemovedWords;
    expect((cutRunsReport(view, removed).runs as { text: string; words: number }[]).map((r) => [r.text, r.words])).toEqual([
      ['Two', 1],
      ['Three. four five', 3],
    ]);
  });
});

describe('skipping cuts', () => {
  const removal = (key: string, error: string | null = null) => ({ key, time: 0, text: '', reason: null, error, warning: null, docFrom: 0, docTo: 0 });
  const plan: CleanupPlan = { revision: 'r', errors: [], removals: [removal('3'), removal('7'), removal('L2', 'bad')], alreadyRemoved: [] };
  it.each([
    [[], { ok: true, keys: new Set(['3', '7']) }],
    [['7'], { ok: true, keys: new Set(['3']) }],
    [['L2'], { ok: false, error: 'Unknown skip key L2. Preview again and use its keys.' }],
    [['x', 'y', 'x'], { ok: false, error: 'Unknown skip keys x, y. Preview again and use its keys.' }],
  ])('%j', (skip, expected) => {
    expect(cleanupKeys(plan, skip)).toEqual(expected);
  });
});

describe('source word pages', () => {
  const transcript = {
    words: Array.from({ length: 450 }, (_, k) => ({ id: `w${k}`, text: `w${k}`, sourceId: k % 2 ? 's2' : 's1', sourceStart: 900 - k, sourceEnd: 900.5 - k })),
    coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 901 }, { sourceId: 's2', sourceStart: 5, sourceEnd: 6 }],
  };
  it.each([
    [0, 200, 200],
    [200, 25, null],
    [225, 0, null],
  ])('from %i', (start, count, next) => {
    const page = sourceWordsPage('s1', transcript, start);
    expect([page.totalWords, (page.words as unknown[]).length, page.nextStartIndex]).toEqual([225, count, next]);
    expect(page.coverage).toEqual([{ sourceStart: 0, sourceEnd: 901 }]);
  });

  it('orders the words by their time in the source', () => {
    const words = sourceWordsPage('s1', transcript, 0).words as { sourceStart: number }[];
    expect(words.every((w, k) => k === 0 || words[k - 1]!.sourceStart < w.sourceStart)).toBe(true);
    expect(sourceWordsPage('s9', null, 0)).toMatchObject({ totalWords: 0, words: [], coverage: [], nextStartIndex: null });
  });
});
