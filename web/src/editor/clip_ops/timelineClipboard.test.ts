import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import type { ProjectSource } from '../../project/model/sources';
import { clip, lifted } from './__fixtures__/timelineClips';
import {
  FREEZE_PASTE_EDGE,
  MEDIA_UNAVAILABLE,
  UNSUPPORTED_CLIPBOARD,
  copiedClipsRecord,
  insertClipsAtTime,
  parseTimelineClipboard,
  pasteTimelineClipboard,
  pathKey,
  shiftLiftedForInsert,
  TimelineClipboardStore,
} from './timelineClipboard';

const source = (id: string, sourcePath: string, info: Partial<ProjectSource['info']> = {}) =>
  ({
    id,
    sourcePath,
    proxyPath: sourcePath,
    info: { duration: 60, hasVideo: true, hasAudio: true, ...info },
  }) as ProjectSource;

const record = (entries: unknown[], sources: unknown[] = [source('s1', 'C:/Media/a.mp4')]) =>
  JSON.stringify({ version: 1, projectId: 'p1', sources, entries });

const entry = (originalId: string, startSec: number, extra = {}) => ({
  originalId,
  startSec,
  clip: clip(originalId, 0, 2, extra),
});

describe('parseTimelineClipboard', () => {
  let core: FakeCore;
  beforeAll(() => {
    core = installFakeCore({ pathLimit: 300 });
  });
  afterAll(() => core.uninstall());

  it('reads a record with its sources normalised', () => {
    const parsed = parseTimelineClipboard(record([entry('c1', 0)]));
    expect(parsed.entries).toHaveLength(1);
    expect(parsed.sources[0]).toMatchObject({ id: 's1', sourcePath: 'C:/Media/a.mp4' });
  });

  it.each([
    ['text that is not JSON', '{'],
    ['another version', JSON.stringify({ version: 2, entries: [], sources: [] })],
    ['missing sources', JSON.stringify({ version: 1, entries: [] })],
    ['an entry without id', record([entry('', 0)])],
    ['an entry without a start', record([{ originalId: 'c1', clip: clip('c1', 0, 1) }])],
    ['a clip with a bad offset', record([entry('c1', 0, { audioOffsetSec: 'x' })])],
    ['a path with ".."', record([entry('c1', 0)], [source('s1', 'C:/Media/../secret.mp4')])],
    ['a proxy with ".."', record([], [{ ...source('s1', 'C:/a.mp4'), proxyPath: '../p.mp4' }])],
    ['a network path', record([], [source('s1', '//server/share/a.mp4')])],
    ['a device path', record([], [source('s1', '\\\\?\\C:\\a.mp4')])],
    ['a control character', record([], [source('s1', 'C:/a\u0007.mp4')])],
    ['a path longer than the system opens', record([], [source('s1', `C:/${'a'.repeat(300)}.mp4`)])],
    ['a source without id', record([], [source('', 'C:/a.mp4')])],
  ])('refuses %s', (_name, text) => {
    expect(() => parseTimelineClipboard(text)).toThrow(UNSUPPORTED_CLIPBOARD);
  });

  it.each([
    ['C:/Media/A.mp4', 'c:\\media\\a.mp4'],
    ['\\\\Server\\Share\\A.mp4', '\\\\server\\share\\a.mp4'],
    ['/home/Me/A.mp4', '/home/Me/A.mp4'],
  ])('compares %s as %s', (path, key) => {
    expect(pathKey(path)).toBe(key);
  });
});

describe('insertClipsAtTime', () => {
  // c1 0..4 then a 2 s gap, c2 6..8; the block is one 1 s clip.
  const storyline = [clip('c1', 0, 4, { gapAfterSec: 2 }), clip('c2', 0, 2)];
  const block = [clip('x', 0, 1)];
  const layout = (clips: { id: string; gapAfterSec?: unknown }[]) =>
    clips.map((c) => [c.id, c.gapAfterSec ?? 0]);

  it.each([
    [
      'in the head gap',
      3,
      1,
      [
        ['c3', 2],
        ['c1', 2],
        ['c2', 0],
      ],
      1,
    ],
    [
      'before a clip',
      0,
      6,
      [
        ['c1', 2],
        ['c3', 0],
        ['c2', 0],
      ],
      0,
    ],
    [
      'in the middle of a gap',
      0,
      5,
      [
        ['c1', 1],
        ['c3', 1],
        ['c2', 0],
      ],
      0,
    ],
    [
      'after the end',
      0,
      10,
      [
        ['c1', 2],
        ['c2', 2],
        ['c3', 0],
      ],
      0,
    ],
  ])('%s', (_name, headGap, time, expected, head) => {
    const result = insertClipsAtTime(storyline, headGap, block, time);
    if ('reason' in result) throw new Error(result.reason);
    expect(layout(result.clips)).toEqual(expected);
    expect(result.headGap).toBe(head);
    expect(result.newIds).toEqual(['c3']);
  });

  it('splits a clip it lands inside, the right half keeping the gap', () => {
    const result = insertClipsAtTime(storyline, 0, block, 1.5, [], true);
    if ('reason' in result) throw new Error(result.reason);
    expect(result.clips.map((c) => [c.id, c.in, c.out, c.gapAfterSec ?? 0])).toEqual([
      ['c1', 0, 1.5, 0],
      ['x', 0, 1, 0],
      ['c3', 1.5, 4, 2],
      ['c2', 0, 2, 0],
    ]);
    expect(result.split).toEqual({ originalId: 'c1', newId: 'c3' });
  });

  // c1 plays source 0..4 at 25 fps, a frame being 0.04 s; the 2 s gap after it follows the block.
  it.each([
    ['0.01 s before its end, after it', 3.99, 4, [['c1', 0], ['x', 2], ['c2', 0]], [[0, 4]]],
    ['0.03 s after its start, before it', 0.03, 0, [['x', 0], ['c1', 2], ['c2', 0]], [[0, 4]]],
    ['a frame before its end, between its halves', 3.96, 3.96, [['c1', 0], ['x', 0], ['c3', 2], ['c2', 0]], [[0, 3.96], [3.96, 4]]],
  ])('puts a block within a frame of a clip edge %s, never leaving a sliver of it', (_name, time, at, order, pieces) => {
    const result = insertClipsAtTime(storyline, 0, block, time, [], true, () => 1 / 25);
    if ('reason' in result) throw new Error(result.reason);
    expect(layout(result.clips)).toEqual(order);
    const ofC1 = result.clips.filter((c) => c.id === 'c1' || c.id === 'c3');
    expect(ofC1.map((c) => [c.in, c.out])).toEqual(pieces.map(([from, to]) => [expect.closeTo(from, 9), expect.closeTo(to, 9)]));
    expect(result.at).toBeCloseTo(at, 9);
  });

  it.each([
    [0.05, null],
    [0.1, [0.1, 1.9]],
    [1.95, null],
  ])('pasting %s s into a 2 s freeze frame gives %j', (time, lengths) => {
    const frozen = [clip('f1', 0, 0.04, { freezeSec: 2 })];
    const result = insertClipsAtTime(frozen, 0, block, time);
    if (lengths === null) expect(result).toEqual({ reason: FREEZE_PASTE_EDGE });
    else if ('reason' in result) throw new Error(result.reason);
    else expect([result.clips[0].freezeSec, result.clips[2].freezeSec]).toEqual(lengths);
  });

  it('shifts lifted clips after the insertion and splits one across it', () => {
    const layers = [lifted('l1', 1, 2), lifted('l2', 3, 1), lifted('l3', 0, 0.5)];
    const moved = shiftLiftedForInsert(layers, [clip('c1', 0, 4)], 2, 5);
    expect(moved.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual([
      ['l1', 0, 1, 1],
      ['c2', 1, 2, 7],
      ['l2', 0, 1, 8],
      ['l3', 0, 0.5, 0],
    ]);
    expect(shiftLiftedForInsert(layers, [], 2, 0)).toEqual(layers);
  });
});

describe('pasteTimelineClipboard', () => {
  const project = [source('s1', 'c:\\media\\A.MP4'), source('s2', 'C:/other.mp4')];
  const paste = (
    text: string,
    time = 0,
    storyline = [clip('c1', 0, 4)],
    layers = [lifted('c2', 0, 4)],
  ) =>
    pasteTimelineClipboard(
      parseTimelineClipboard(text),
      storyline,
      layers,
      0,
      project,
      ['s3'],
      time,
    );

  it('reuses a project source with the same path and adds the others under free ids', () => {
    const text = record(
      [entry('a', 10), { ...entry('b', 13), clip: clip('b', 0, 1, {}, 'sx') }],
      [source('s1', 'C:/Media/a.mp4'), source('sx', 'D:/new.mov')],
    );
    const result = paste(text, 4);
    expect(result.sourceMap).toEqual({ s1: 's1', sx: 's4' });
    expect(result.addedSources.map((s) => s.id)).toEqual(['s4']);
    // The pasted block keeps its 1 s spacing and lands after c1.
    expect(result.clips.map((c) => [c.id, c.sourceId, c.gapAfterSec ?? 0])).toEqual([
      ['c1', 's1', 0],
      ['c3', 's1', 1],
      ['c4', 's4', 0],
    ]);
    expect(result.newIds).toEqual(['c3', 'c4']);
    expect(result.clipIds).toEqual({ a: 'c3', b: 'c4' });
    // The lifted clip ends where the block goes in, so it stays.
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([0]);
  });

  it('pastes within a frame of its source (0.03 s at 25 fps) before a clip end after the clip, a pasted layer going with the block', () => {
    const layer = { ...entry('u', 10), clip: { ...clip('u', 0, 1), videoTrack: 1, connectStartSec: 10 } };
    const framed = [source('s1', 'c:\\media\\A.MP4', { frameRate: 25 })];
    const text = record([entry('a', 10), layer]);
    const result = pasteTimelineClipboard(parseTimelineClipboard(text), [clip('c1', 0, 4)], [], 0, framed, [], 3.97);
    expect(result.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 4],
      [result.clipIds.a, 0, 2],
    ]);
    expect(result.lifted.map((c) => [c.id, c.connectStartSec])).toEqual([[result.clipIds.u, 4]]);
  });

  it('pastes text without media, gives groups fresh ids and lifts pasted layers clear', () => {
    const textClip = {
      originalId: 't',
      startSec: 0,
      clip: {
        ...clip('t', 3600, 3602, { text: { content: 'Hi' }, linkGroupId: 'g7' }, 'text'),
        videoTrack: 1,
        connectStartSec: 0,
      },
    };
    const result = paste(record([textClip], []), 1, [clip('c1', 0, 4, { linkGroupId: 'g1' })]);
    const pasted = result.lifted.find((c) => c.id === result.newIds[0])!;
    expect(pasted).toMatchObject({ connectStartSec: 1, videoTrack: 2, linkGroupId: 'g2' });
  });

  it('points an added audio stream at the new id of its owner', () => {
    const owner = source('v', 'D:/cam.mov');
    const stream = {
      ...source('a', 'D:/cam.mov', { audioStreamOnly: true, audioStreamIndex: 1 }),
      audioStreamOf: 'v',
    };
    const result = paste(
      record([{ ...entry('x', 0), clip: clip('x', 0, 1, {}, 'a') }], [owner, stream]),
    );
    expect(result.addedSources.map((s) => [s.id, s.audioStreamOf])).toEqual([
      ['s4', undefined],
      ['s5', 's4'],
    ]);
  });

  it.each([
    [
      'a position that is not a number',
      record([entry('a', 0)]),
      Number.NaN,
      'Invalid paste position.',
    ],
    ['no entries', record([]), 0, 'Nothing to paste.'],
    [
      'media that is not in the record',
      record([{ ...entry('a', 0), clip: clip('a', 0, 1, {}, 'zz') }]),
      0,
      MEDIA_UNAVAILABLE,
    ],
  ])('refuses %s', (_name, text, time, message) => {
    expect(() => paste(text, time)).toThrow(message);
  });

  it('keeps a detached sound that starts before its clip from landing before the paste point', () => {
    const soundFirst = entry('a', 5, { linked: false, audioOffsetSec: -1 });
    const result = paste(record([soundFirst]), 4);
    // The earliest point is the sound's start (4); the clip itself goes 1 s after the paste point.
    expect(result.clips.map((c) => [c.id, c.gapAfterSec ?? 0])).toEqual([
      ['c1', 1],
      ['c3', 0],
    ]);
  });
});

describe('copiedClipsRecord', () => {
  it('copies the chosen storyline and lifted clips in timeline order with their sources, and pastes back as they were', () => {
    const storyline = [clip('c1', 0, 4, { gapAfterSec: 1 }), clip('c2', 10, 12, {}, 's2'), clip('c3', 0, 3)];
    const layers = [lifted('l1', 5.5, 2, 1, { sourceId: 's2-audio-1' }), lifted('l2', 0, 1)];
    const sources = [
      source('s1', 'C:/Media/a.mp4'),
      source('s2', 'C:/Media/b.mov'),
      { ...source('s2-audio-1', 'C:/Media/b.mov', { hasVideo: false, audioStreamOnly: true, audioStreamIndex: 1 }), audioStreamOf: 's2' },
      source('s9', 'C:/Media/other.mp4'),
    ];
    const copied = copiedClipsRecord('p1', storyline, 0.5, layers, sources, ['c3', 'l1', 'c2']);
    expect(copied.entries.map((e) => [e.originalId, e.startSec])).toEqual([
      ['c2', 5.5],
      ['l1', 5.5],
      ['c3', 7.5],
    ]);
    expect(copied.sources.map((s) => s.id)).toEqual(['s1', 's2', 's2-audio-1']);
    // The record owns its copies: a later edit of the project does not change what was copied.
    storyline[1]!.out = 11;
    expect(copied.entries[0]!.clip.out).toBe(12);

    const pasted = pasteTimelineClipboard(parseTimelineClipboard(JSON.stringify(copied)), [], [], 0, sources, [], 20);
    expect(pasted.clips.map((c) => [c.sourceId, c.in, c.out, c.gapAfterSec ?? 0])).toEqual([
      ['s2', 10, 12, 0],
      ['s1', 0, 3, 0],
    ]);
    expect(pasted.lifted.map((c) => [c.sourceId, c.connectStartSec])).toEqual([['s2-audio-1', 20]]);
    expect(pasted.addedSources).toEqual([]);
  });
});

describe('TimelineClipboardStore', () => {
  it('keeps one record with its files and tells every subscriber when it is written', () => {
    const store = new TimelineClipboardStore();
    const heard: string[] = [];
    const stopFirst = store.subscribe(() => heard.push('first'));
    store.subscribe(() => heard.push('second'));
    expect([store.read(), store.copiedClipCount()]).toEqual([null, 0]);
    const parsed = parseTimelineClipboard(record([entry('a', 0), entry('b', 2)]));
    const file = new File(['x'], 'a.mp4');
    store.write(parsed, [{ sourceId: 's1', file }]);
    expect(heard).toEqual(['first', 'second']);
    expect(store.copiedClipCount()).toBe(2);
    expect(store.read()).toEqual(parsed);
    expect(store.files()).toEqual([{ sourceId: 's1', file }]);
    stopFirst();
    store.write(parsed);
    expect(heard).toEqual(['first', 'second', 'second']);
    expect(store.files()).toEqual([]);
  });
});
