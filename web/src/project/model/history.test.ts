import { describe, expect, it, vi } from 'vitest';
import { normalizeDocument } from './document';
import {
  decodeHistory,
  documentFingerprint,
  encodeHistory,
  encodeRuns,
  projectTextFingerprint,
  type UndoHistory,
} from './history';
import { serializeDocument } from './projectFile';
import type { JsonRecord } from './values';
import { appendAiChange, parseAiHistory, serializeAiHistory, type AiChange } from './aiHistory';

function documentOf(value: unknown) {
  return normalizeDocument(value);
}

// A document whose clips still carry per-clip transcripts, and its converted words.
const legacyDoc = documentOf({
  sources: [
    { id: 's1', sourcePath: '/v/a.mp4', info: { duration: 10, hasAudio: true, hasVideo: true } },
  ],
  clips: [
    {
      id: 'c1',
      sourceId: 's1',
      in: 0,
      out: 4,
      transcript: {
        words: [
          { text: 'Hi', start: 1, end: 1.5, speaker: 'A' },
          { text: 'there.', start: 1.6, end: 2 },
        ],
      },
    },
    { id: 'c2', sourceId: 's1', in: 5, out: 8, volume: 50 },
  ],
  liftedClips: [{ id: 't1', in: 0, out: 2, text: { content: 'Title' }, connectStartSec: 1 }],
});
const words = legacyDoc.projectTranscript!;
const hidden = {
  ...words,
  words: [
    ...words.words,
    {
      id: 'x',
      text: 'um',
      sourceId: 's1',
      sourceStart: 3,
      sourceEnd: 3.2,
      originClipId: 'c1',
      hidden: true as const,
    },
  ],
};
const documentText = serializeDocument(legacyDoc);
const fp = documentFingerprint(documentText);

function sampleHistory(): UndoHistory {
  const legacyStack = [
    { clips: legacyDoc.clips, liftedClips: [], mask: [true, false], trimmed: [-1], headGapSec: 0 },
    {
      clips: legacyDoc.clips,
      liftedClips: legacyDoc.liftedClips ?? [],
      mask: [true, true],
      trimmed: [],
      headGapSec: 0.5,
    },
  ];
  return {
    legacy: { stack: legacyStack, pos: 1 },
    anchored: {
      stack: [
        {
          clips: legacyDoc.clips,
          liftedClips: [],
          cuts: [],
          trims: [],
          transcript: words,
          headGapSec: 0,
        },
        {
          clips: [legacyDoc.clips[1]],
          liftedClips: [],
          cuts: ['c1:0'],
          trims: ['__v6_leading__'],
          transcript: hidden,
          headGapSec: 0,
          captions: { enabled: true },
        },
      ],
      pos: 0,
      legacyBase: { stack: legacyStack, pos: 0 },
    },
    retiredSources: legacyDoc.sources,
  };
}

describe('undo history file', () => {
  it('writes every distinct clip and word once and reads the history back', () => {
    const history = sampleHistory();
    const text = encodeHistory(history, fp);
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual([
      'v',
      'fp',
      'words',
      'aw',
      'ct',
      'v6',
      'clips',
      'lists',
      'ids',
      'le',
      'ae',
      'legacy',
      'anchored',
      'retired',
    ]);
    expect(file.fp).toBe(`${documentText.length}:${file.fp.split(':')[1]}`);
    // c1, c2 and the lifted t1, although they appear in several entries.
    expect(file.clips.map((c: { id: string }) => c.id)).toEqual(['c1', 'c2', 't1']);
    expect(file.words).toEqual([
      [0, 'Hi', 1, 1.5, 'A'],
      [1, 'there.', 1.6, 2],
    ]);
    expect(file.aw.at(-1)).toEqual(['x', 'um', 's1', 3, 3.2, null, 'c1', 1]);
    expect(file.anchored.baseShared).toBe(true);
    const decoded = decodeHistory(text, fp);
    expect(decoded).toEqual(history);
    expect(decoded?.anchored.legacyBase?.stack).toBe(decoded?.legacy.stack);
  });

  it('tells clips apart by their content, from one save to the next', () => {
    const history = sampleHistory();
    const [c1, c2] = legacyDoc.clips;
    const muted = { ...c1, keyframes: { volume: [{ t: 0.5, value: 0 }] } };
    const halved = { ...c1, keyframes: { volume: [{ t: 0.5, value: 50 }] } };
    const quieter = { ...c2, volume: 40 };
    history.anchored.stack[1] = { ...history.anchored.stack[1], clips: [structuredClone(c1), muted, halved, quieter] };
    const first = encodeHistory(history, fp);
    // A copy of c1 is c1's row; a clip that differs in a nested value or in one field has its own.
    const rows = JSON.parse(first).clips.map((c: JsonRecord) => [c.id, c.volume ?? null, JSON.stringify(c.keyframes ?? null)]);
    expect(rows).toEqual([
      ['c1', null, 'null'],
      ['c2', 50, 'null'],
      ['t1', null, 'null'],
      ['c1', null, '{"volume":[{"t":0.5,"value":0}]}'],
      ['c1', null, '{"volume":[{"t":0.5,"value":50}]}'],
      ['c2', 40, 'null'],
    ]);
    expect(decodeHistory(first, fp)).toEqual(history);
    expect(encodeHistory(history, fp)).toBe(first);
    expect(encodeHistory(structuredClone(history), fp)).toBe(first);
  });

  it('writes consecutive rows as runs', () => {
    expect(encodeRuns([4, 5, 6, 9])).toEqual([4, 3, 9, 1]);
    expect(encodeRuns([])).toEqual([]);
  });

  it('belongs only to the document it was saved with', () => {
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    const text = encodeHistory(sampleHistory(), fp);
    const project = JSON.stringify({
      id: 'p',
      name: 'n',
      createdAt: 1,
      updatedAt: 1,
      version: 5,
      transcript: legacyDoc,
    });
    expect(projectTextFingerprint(project)).toBe(fp);
    // Another writer (the tool server) rewrote the project in key-name order: same edit, other text.
    const rewritten = JSON.stringify({
      createdAt: 1,
      id: 'p',
      transcript: { ...legacyDoc, kind: 'audio' },
    });
    const otherFp = projectTextFingerprint(rewritten)!;
    expect(otherFp).not.toBe(fp);
    expect(decodeHistory(text, otherFp)).toBeUndefined();
    expect(projectTextFingerprint('not json')).toBeUndefined();
  });

  it.each<[string, (file: Record<string, any>) => void]>([
    ['another version', (f) => (f.v = 2)],
    ['a clip row pointing past the transcript table', (f) => (f.clips[0].t = f.ct.length)],
    ['a clip row without a string id', (f) => (f.clips[0].id = 5)],
    ['a run past the end of the words', (f) => (f.ct[0].w = [0, f.words.length + 1])],
    ['a run of zero rows', (f) => (f.ct[0].w = [0, 0])],
    ['a word row with a time that is not a number', (f) => (f.words[0][2] = 'x')],
    ['a project word whose hidden mark is not 1', (f) => (f.aw.at(-1)[7] = true)],
    ['a mask of another length', (f) => (f.le[0].n = 3)],
    [
      'a mask longer than the words of its clips',
      (f) => {
        f.le[0].n = 9;
        f.le[0].m = '9';
      },
    ],
    ['an empty legacy stack', (f) => (f.legacy.s = [])],
    ['a position outside its stack', (f) => (f.anchored.p = 2)],
    ['a transcript row out of range', (f) => (f.ae[0].x = f.v6.length)],
    ['retired sources that are not a list', (f) => (f.retired = {})],
  ])('is unreadable with %s', (_name, spoil) => {
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    const file = JSON.parse(encodeHistory(sampleHistory(), fp));
    spoil(file);
    expect(decodeHistory(JSON.stringify(file), fp)).toBeUndefined();
  });

  it('keeps a retired source whose path the application will not open, as stored', () => {
    const file = JSON.parse(encodeHistory(sampleHistory(), fp));
    file.retired[0].sourcePath = '/a/../b\n.mp4';
    expect(decodeHistory(JSON.stringify(file), fp)?.retiredSources[0]?.sourcePath).toBe('/a/../b\n.mp4');
  });

  it('is unreadable when the text is not JSON', () => {
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    expect(decodeHistory('{', fp)).toBeUndefined();
    expect(debug).toHaveBeenCalledWith(
      '[projects] saved undo history does not match the project; starting fresh',
    );
  });
});

describe('AI history', () => {
  const change = (n: number): AiChange => ({ label: `Change ${n}`, at: 1000 + n, clipIds: ['c1'] });

  it('keeps the last 500 changes when reading and appending', () => {
    const text = JSON.stringify({
      version: 1,
      changes: Array.from({ length: 600 }, (_, n) => change(n)),
    });
    const history = parseAiHistory(text);
    expect(history.changes).toHaveLength(500);
    expect(history.changes[0].label).toBe('Change 100');
    const more = appendAiChange(history, change(600));
    expect(more.changes).toHaveLength(500);
    expect(more.changes.at(-1)?.label).toBe('Change 600');
    expect(more.changes[0].label).toBe('Change 101');
  });

  it.each<[string, unknown, AiChange[]]>([
    ['a blank label is dropped', { label: '   ', at: 5, clipIds: [] }, []],
    ['a time that is not positive is dropped', { label: 'x', at: 0, clipIds: [] }, []],
    [
      'labels, app names and clip lists are cut',
      {
        label: ` ${'L'.repeat(200)} `,
        at: 5,
        clipIds: ['a', '', 3, ...Array.from({ length: 250 }, (_, i) => `c${i}`)],
        app: `  ${'A'.repeat(90)}`,
      },
      [
        {
          label: 'L'.repeat(160),
          at: 5,
          clipIds: ['a', ...Array.from({ length: 199 }, (_, i) => `c${i}`)],
          app: 'A'.repeat(80),
        },
      ],
    ],
    [
      'a blank app name leaves the key out',
      { label: 'Cut', at: 7, clipIds: ['c1'], app: '  ' },
      [{ label: 'Cut', at: 7, clipIds: ['c1'] }],
    ],
  ])('%s', (_name, stored, changes) => {
    expect(parseAiHistory(JSON.stringify({ version: 1, changes: [stored] })).changes).toEqual(
      changes,
    );
  });

  it.each([undefined, 'nope', '[]', '{"version":2,"changes":[]}', '{"version":1}'])(
    'reads %j as empty',
    (text) => {
      expect(parseAiHistory(text)).toEqual({ changes: [] });
    },
  );

  it('writes compact JSON in its key order', () => {
    expect(
      serializeAiHistory({ changes: [{ label: 'Cut', at: 7, clipIds: ['c1'], app: 'Helper' }] }),
    ).toBe('{"version":1,"changes":[{"label":"Cut","at":7,"clipIds":["c1"],"app":"Helper"}]}');
  });
});
