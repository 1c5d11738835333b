import { describe, expect, it } from 'vitest';
import { acceptedKeys, buildComparePanes, charPieces, formatPreciseTime, isSmallChange, placeWordTiming, toggleGroup } from './compareModel';
import type { CompareChange, CompareSource } from '../workspace/proofread';
import { replyFileRefusal } from './replyFile';

const words = ['so', 'um', 'we', 'go.', 'and', 'then', 'stop.'].map((text, i) => ({ i, text, start: i, end: i + 0.5 }));
const change = (key: string, docFrom: number, docTo: number, after: string | null, extra: Partial<CompareChange> = {}): CompareChange => ({
  key,
  time: docFrom,
  docFrom,
  docTo,
  before: words.slice(docFrom, docTo).map((w) => w.text).join(' '),
  after,
  note: null,
  error: null,
  ...extra,
});
const texts = (pieces: { kind: string; text: string }[]) => pieces.map((p) => (p.kind === 'mark' ? `[${p.text}]` : p.text)).join(' ');

describe('the panes', () => {
  const segments = [
    { id: 's1', wordStart: 0, wordEnd: 4 },
    { id: 's2', wordStart: 4, wordEnd: 7 },
  ];

  it('shows a removal across a paragraph break in both before paragraphs and once after', () => {
    const source: CompareSource = { words, segments, changes: [change('3', 3, 5, null)] };
    const panes = buildComparePanes(source, new Set(['3']));
    expect(panes.paragraphs.map((p) => texts(p.before))).toEqual(['so um we [go.]', '[and] then stop.']);
    expect(panes.paragraphs.map((p) => texts(p.after))).toEqual(['so um we []', 'then stop.']);
  });

  it('shows the old words of a change left out, lists errors apart and trims a removal overlapping an earlier one', () => {
    const source: CompareSource = {
      words,
      segments,
      changes: [change('a', 0, 2, 'So'), change('b', 1, 3, null), change('x', 5, 6, 'than', { error: 'It crosses a clip boundary.', time: 5 })],
    };
    const panes = buildComparePanes(source, new Set(['b']));
    expect(panes.blocked.map((c) => c.key)).toEqual(['x']);
    expect(panes.shown.map((c) => [c.key, c.docFrom, c.before])).toEqual([
      ['a', 0, 'so um'],
      ['b', 2, 'we'],
    ]);
    expect(texts(panes.paragraphs[0]!.after)).toBe('[so um] [] go.');
  });
});

describe('ticks', () => {
  const items = [
    { key: 'a', groupKey: 'g', time: 0, error: null },
    { key: 'a@5', groupKey: 'g', time: 5, error: null },
    { key: 'b', time: 1, error: null },
    { key: 'c', time: 2, error: 'no' },
  ];
  it('unticks and ticks a group as one, and never offers an errored item', () => {
    const unticked = toggleGroup(items, new Set(), 'a@5');
    expect([...acceptedKeys(items, unticked)]).toEqual(['b']);
    expect([...acceptedKeys(items, toggleGroup(items, unticked, 'a'))]).toEqual(['a', 'a@5', 'b']);
  });
});

describe('texts', () => {
  it.each([
    ['hello', 'Hello', true],
    ['its', 'it’s', true],
    ['Hi there', 'hi There', false],
    ['cat', 'cap', false],
  ])('%s → %s is small: %s', (before, after, small) => {
    expect(isSmallChange(before, after)).toBe(small);
  });

  it('highlights the changed letters', () => {
    expect(charPieces('its', "it's")).toEqual({
      before: [{ text: 'its', changed: false }],
      after: [
        { text: 'it', changed: false },
        { text: "'", changed: true },
        { text: 's', changed: false },
      ],
    });
  });

  it.each([
    [61.2345, '1:01.235'],
    [3725.5, '1:02:05.500'],
  ])('word time %d reads %s', (seconds, text) => {
    expect(formatPreciseTime(seconds)).toBe(text);
  });

  it.each([
    ['reply.pdf', 10, { key: 'notText', file: 'reply.pdf' }],
    ['reply.TXT', 30 * 1024 * 1024, { key: 'tooLarge', file: 'reply.TXT' }],
    ['reply.md', 1000, null],
  ])('a reply file %s of %d bytes', (name, size, refusal) => {
    expect(replyFileRefusal(name, size)).toEqual(refusal);
  });
});

describe('placing the word timing', () => {
  const viewport = { width: 1200, height: 800 };
  it('goes right of the anchor where it fits, else left, else below', () => {
    expect(placeWordTiming({ left: 100, top: 100, width: 50, height: 20 }, viewport, 200)).toMatchObject({ left: 160, width: 440 });
    expect(placeWordTiming({ left: 1000, top: 100, width: 50, height: 20 }, viewport, 200)).toMatchObject({ left: 550, width: 440 });
    expect(placeWordTiming({ left: 300, top: 100, width: 600, height: 20 }, viewport, 200)).toMatchObject({ top: 130 });
  });
});
