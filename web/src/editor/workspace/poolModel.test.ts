// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import {
  cardsInRect,
  defaultPoolPrefs,
  effectiveFilters,
  kindRowShown,
  maxColumns,
  mediaPoolPrefs,
  nameScrollSeconds,
  poolCounts,
  poolSources,
  revealStep,
  selectPoolCard,
  turnDelta,
  usageCounts,
  usedParts,
  visibleSources,
  type MediaPoolPrefs,
} from './poolModel';

beforeEach(() => localStorage.clear());

interface Made {
  kind?: 'video' | 'audio' | 'image';
  size?: [number, number];
  addedAt?: number;
  fileCreatedAt?: number;
  duration?: number;
}

const source = (id: string, name: string, made: Made = {}): ProjectSource => {
  const kind = made.kind ?? 'video';
  const [width, height] = made.size ?? [1920, 1080];
  return {
    id,
    sourcePath: `/media/${name}`,
    proxyPath: `/media/${name}`,
    info: {
      duration: made.duration ?? 10,
      hasVideo: kind !== 'audio',
      hasAudio: kind !== 'image',
      ...(kind === 'image' ? { isImage: true } : {}),
      ...(kind === 'audio' ? {} : { width, height }),
    },
    ...(made.addedAt !== undefined ? { addedAt: made.addedAt } : {}),
    ...(made.fileCreatedAt !== undefined ? { fileCreatedAt: made.fileCreatedAt } : {}),
  };
};
const clipOf = (id: string, sourceId: string): ProjectClip => ({ id, sourceId, in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [] });

const prefs = (change: Partial<MediaPoolPrefs> = {}): MediaPoolPrefs => ({ ...defaultPoolPrefs(), ...change });
const ids = (list: readonly ProjectSource[]) => list.map((s) => s.id);

describe('the media pool preferences', () => {
  it.each([
    ['nothing stored', null, defaultPoolPrefs()],
    ['12 columns', '{"columns":12}', prefs({ columns: 8 })],
    ['2.6 columns', '{"columns":2.6}', prefs({ columns: 3 })],
    ['columns as text', '{"columns":"5"}', prefs()],
    ['an older compact density', '{"density":"compact"}', prefs({ columns: 4 })],
    ['a density beside columns', '{"density":"compact","columns":2}', prefs({ columns: 2 })],
    ['the older created sort', '{"sort":"createdAt","direction":"desc"}', prefs({ direction: 'desc' })],
    ['unknown choices', '{"sort":"size","filter":"pdf","usage":"some","showName":"yes"}', prefs()],
    ['every field', '{"sort":"name","direction":"desc","filter":"audio","orientation":"vertical","usage":"unused","columns":1,"showName":false,"showSpec":true}',
      { sort: 'name', direction: 'desc', filter: 'audio', orientation: 'vertical', usage: 'unused', columns: 1, showName: false, showSpec: true }],
    ['not JSON', '{columns', defaultPoolPrefs()],
  ])('%s reads as expected', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('ve_media_pool_prefs', stored);
    expect(mediaPoolPrefs.load()).toEqual(expected);
  });
});

describe('what the pool lists', () => {
  it('leaves out made pictures and the extra sound streams of a listed file', () => {
    const film = source('s1', 'film.mp4');
    const list = poolSources([
      film,
      { ...source('s2', 'film.mp4', { kind: 'audio' }), audioStreamOf: 's1' },
      { ...source('s3', 'orphan.mp4', { kind: 'audio' }), audioStreamOf: 's9' },
      { ...source('s4', 'red.png', { kind: 'image' }), solidColor: '#ff0000' },
    ]);
    expect(ids(list)).toEqual(['s1', 's3']);
  });

  it('shows the type row only with two kinds, and a stored kind nobody has acts as all', () => {
    const videos = [source('s1', 'a.mp4'), source('s2', 'b.mp4')];
    const none = new Map<string, number>();
    expect(kindRowShown(poolCounts(videos, none))).toBe(false);
    const mixed = [...videos, source('s3', 'c.wav', { kind: 'audio' })];
    expect(kindRowShown(poolCounts(mixed, none))).toBe(true);
    expect(poolCounts(mixed, none).kinds).toEqual({ video: 2, audio: 1, image: 0 });

    expect(ids(visibleSources({ sources: mixed, usage: none, prefs: prefs({ filter: 'image' }), query: '' }))).toEqual(['s1', 's2', 's3']);
    expect(ids(visibleSources({ sources: mixed, usage: none, prefs: prefs({ filter: 'audio' }), query: '' }))).toEqual(['s3']);
  });

  it('filters by orientation only when two orientations exist, and by use', () => {
    const wide = source('s1', 'wide.mp4');
    const tall = source('s2', 'tall.mp4', { size: [1080, 1920] });
    const usage = usageCounts([clipOf('c1', 's2')], []);
    const vertical = prefs({ orientation: 'vertical' });
    expect(ids(visibleSources({ sources: [wide, tall], usage, prefs: vertical, query: '' }))).toEqual(['s2']);
    expect(effectiveFilters(vertical, poolCounts([wide], usage)).orientation).toBe('all');
    expect(ids(visibleSources({ sources: [wide, tall], usage, prefs: prefs({ usage: 'unused' }), query: '' }))).toEqual(['s1']);
  });

  it('matches the query against the name without extension, ignoring case and spaces around it', () => {
    const list = [source('s1', 'Beach Walk.mp4'), source('s2', 'mp4 notes.wav', { kind: 'audio' })];
    const none = new Map<string, number>();
    expect(ids(visibleSources({ sources: list, usage: none, prefs: prefs(), query: '  beach ' }))).toEqual(['s1']);
    expect(ids(visibleSources({ sources: list, usage: none, prefs: prefs(), query: 'mp4' }))).toEqual(['s2']);
  });

  it('sorts by recorded date either way with undated files last, and by name numerically', () => {
    const list = [
      source('s1', 'none.mp4'),
      source('s2', 'old.mp4', { fileCreatedAt: 100 }),
      source('s3', 'new.mp4', { addedAt: 300 }),
      source('s4', 'mid.mp4', { fileCreatedAt: 200, addedAt: 900 }),
    ];
    const none = new Map<string, number>();
    expect(ids(visibleSources({ sources: list, usage: none, prefs: prefs(), query: '' }))).toEqual(['s2', 's4', 's3', 's1']);
    expect(ids(visibleSources({ sources: list, usage: none, prefs: prefs({ direction: 'desc' }), query: '' }))).toEqual(['s3', 's4', 's2', 's1']);
    const named = [source('a', 'take 10.mp4'), source('b', 'Take 9.mp4'), source('c', 'take 1.mp4')];
    expect(ids(visibleSources({ sources: named, usage: none, prefs: prefs({ sort: 'name' }), query: '' }))).toEqual(['c', 'b', 'a']);
  });
});

describe('the columns that fit', () => {
  it.each([
    [300, 3],
    [80, 1],
    [160, 2],
    [2000, 8],
  ])('a grid %i px wide fits %i columns', (width, columns) => {
    expect(maxColumns(width)).toBe(columns);
  });
});

describe('selecting cards', () => {
  const visible = ['a', 'b', 'c', 'd'];
  it.each([
    ['a plain click selects only the card', { ids: ['a', 'b'], anchor: 'a' }, 'c', 'plain', { ids: ['c'], anchor: 'c' }],
    ['an additive click adds the card', { ids: ['a'], anchor: 'a' }, 'c', 'additive', { ids: ['a', 'c'], anchor: 'c' }],
    ['an additive click removes a selected card', { ids: ['a', 'c'], anchor: 'a' }, 'a', 'additive', { ids: ['c'], anchor: 'a' }],
    ['a range runs from the anchor in visible order', { ids: ['d'], anchor: 'd' }, 'b', 'range', { ids: ['b', 'c', 'd'], anchor: 'd' }],
    ['a range from a filtered-out anchor selects only the card', { ids: ['x'], anchor: 'x' }, 'c', 'range', { ids: ['c'], anchor: 'x' }],
  ] as const)('%s', (_name, before, card, mode, after) => {
    expect(selectPoolCard({ ids: [...before.ids], anchor: before.anchor }, card, mode, visible)).toEqual(after);
  });
});

describe('the rectangle drawn over the grid', () => {
  const card = (id: string, left: number, top: number) => ({ id, box: { left, top, right: left + 100, bottom: top + 60 } });
  const cards = [card('a', 0, 0), card('b', 110, 0), card('c', 0, 70), card('d', 110, 70)];
  it.each([
    ['inside the gap between cards touches none', { left: 101, top: 10, right: 109, bottom: 50 }, []],
    ['an edge that reaches a card touches it', { left: 100, top: 10, right: 105, bottom: 20 }, ['a']],
    ['one over the corner of four cards touches them all, in visible order', { left: 90, top: 50, right: 120, bottom: 80 }, ['a', 'b', 'c', 'd']],
    ['a wide one touches the row it crosses', { left: 50, top: 80, right: 150, bottom: 90 }, ['c', 'd']],
    ['a tall one touches the column it crosses', { left: 20, top: 10, right: 30, bottom: 100 }, ['a', 'c']],
  ])('%s', (_name, rect, expected) => {
    expect(cardsInRect(rect, cards)).toEqual(expected);
  });
});

describe('revealing files that filters hide', () => {
  const all = { filter: 'all', orientation: 'all', usage: 'all' } as const;
  it.each([
    ['the search first', 'beach', { filter: 'audio', orientation: 'vertical', usage: 'used' }, { clearQuery: true }],
    ['a search of spaces is no search', '  ', { ...all, filter: 'audio' }, { patch: { filter: 'all' } }],
    ['then the type', '', { filter: 'audio', orientation: 'vertical', usage: 'used' }, { patch: { filter: 'all' } }],
    ['then the orientation', '', { ...all, orientation: 'vertical', usage: 'used' }, { patch: { orientation: 'all' } }],
    ['then the usage', '', { ...all, usage: 'unused' }, { patch: { usage: 'all' } }],
    ['nothing left to undo', '', all, null],
  ] as const)('undoes %s', (_name, query, effective, expected) => {
    expect(revealStep(query, effective)).toEqual(expected);
  });
});

describe('card motion', () => {
  it.each([
    [80, 5],
    [400, 10],
    [2000, 16],
  ])('a missing name %i px wide slides by in %i s a loop', (width, seconds) => {
    expect(nameScrollSeconds(width)).toBe(seconds);
  });

  it.each([
    [0, 90, 90],
    [90, 0, -90],
    [270, 0, 90],
    [0, 270, -90],
    [90, 270, 180],
  ])('a turn from %i to %i degrees swings by %i', (from, to, delta) => {
    expect(turnDelta(from, to)).toBe(delta);
  });
});

describe('the parts of a file the edit uses', () => {
  const span = (id: string, sourceId: string, from: number, to: number): ProjectClip => ({ ...clipOf(id, sourceId), in: from, out: to });
  it('joins overlapping and touching clips of one file, keeps apart the gaps, and skips empty clips', () => {
    const parts = usedParts(
      [span('c1', 's1', 4, 6), span('c2', 's1', 0, 2), span('c3', 's1', 1, 3), span('c4', 's2', 5, 5)],
      [{ ...span('l1', 's1', 6, 7), connectStartSec: 0, videoTrack: 1 }],
    );
    expect(Object.fromEntries(parts)).toEqual({
      s1: [
        { start: 0, end: 3 },
        { start: 4, end: 7 },
      ],
    });
  });
});
