// Duplicates, copies, deletes, moves and trims that bring, take, carry or trim what plays with the chosen clips,
// and copies paired with their originals.

import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { storylineStarts, type TrackState } from '../../project/model/tracks';
import { copyClips, cutClips, deleteSelection, deleteThreat, duplicateClipsOf, filesOf, pasteClips, rippleTrimAtPlayhead, trimEdge, type CommandContext } from './timelineCommands';
import { clipboardRecord } from './timelineClipboard';
import { moveClipToIndex, moveClipToTime } from './timelineMoves';
import type { ClipLaneRef } from './timelineModel';

/** A two-second clip of "s1". */
const twoSeconds = (id: string): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] });
const upperClip = (id: string, start: number): LiftedClip => ({ ...twoSeconds(id), connectStartSec: start, videoTrack: 1 });
const whole = (...ids: string[]): ClipLaneRef[] => ids.map((clipId) => ({ clipId, lane: null }));
const layout = (state: TrackState) => {
  const starts = storylineStarts(state.clips, state.headGapSec);
  return state.clips.map((c, i) => `${c.id}@${+starts[i]!.toFixed(3)}`).join(' ');
};

describe('duplicateClipsOf with lifted clips selected out of their order', () => {
  it('pairs each original with its own copy', () => {
    const state = { clips: [twoSeconds('c1')], lifted: [upperClip('u1', 0), { ...upperClip('u2', 0), sourceId: 's2', videoTrack: 2 }], headGapSec: 0 };
    const outcome = duplicateClipsOf({ state, magnet: false, selection: whole('u2', 'u1'), fileOf: (id) => id }, null);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing duplicated');
    const sourceOf = (id: string) => outcome.edit.lifted.find((c) => c.id === id)?.sourceId;
    expect([...outcome.copies!].map(([from, to]) => [from, sourceOf(from), sourceOf(to)])).toEqual([['u1', 's1', 's1'], ['u2', 's2', 's2']]);
  });
});

describe('duplicating, copying, deleting, moving and trimming with the sound clips of a file with several streams', () => {
  // A camera file "cam" whose two microphones play from clips of their own under its picture.
  const files = filesOf([
    { id: 'cam', sourcePath: '/m/cam.mkv', proxyPath: '/m/cam.mkv', info: { duration: 9 } },
    { id: 'cam-audio-1', audioStreamOf: 'cam', sourcePath: '/m/cam.mkv', proxyPath: '/m/cam.mkv', info: { duration: 9, audioStreamOnly: true } },
    { id: 'cam-audio-2', audioStreamOf: 'cam', sourcePath: '/m/cam.mkv', proxyPath: '/m/cam.mkv', info: { duration: 9, audioStreamOnly: true } },
  ] as ProjectSource[]);
  const sound = (id: string, sourceId: string, start: number, extra: object = {}): LiftedClip => ({
    ...twoSeconds(id), sourceId, linked: false, videoEnabled: false, connectStartSec: start, videoTrack: 1, audioTrack: 0, ...extra,
  });
  const picture = (id: string, extra: object = {}): ProjectClip => ({ ...twoSeconds(id), sourceId: 'cam', linked: false, audioEnabled: false, ...extra });
  const cameraAt = (start: number) => [sound('m1', 'cam-audio-1', start), sound('m2', 'cam-audio-2', start)];
  const run = (clips: ProjectClip[], lifted: LiftedClip[], clipId: string, fileOf: CommandContext['fileOf'] = files) => {
    const lane = lifted.some((c) => c.id === clipId && c.videoEnabled === false) ? 'audio' : 'video';
    const outcome = duplicateClipsOf({ state: { clips, lifted, headGapSec: 0 }, magnet: false, selection: [], fileOf }, clipId, lane);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing duplicated');
    const placed = outcome.edit.lifted.map((c) => `${c.id}:${c.sourceId}@${c.connectStartSec}`).sort().join(' ');
    return { outcome, story: layout(outcome.edit), placed };
  };

  it.each([
    ['a storyline picture: its streams follow its copy', [twoSeconds('c0'), picture('c1')], cameraAt(2), 'c1', 'c0@0 c1@2 c2@4',
      'c3:cam-audio-1@4 c4:cam-audio-2@4 m1:cam-audio-1@2 m2:cam-audio-2@2', [['c1', 'c2'], ['m1', 'c3'], ['m2', 'c4']]],
    ['a lifted picture: its streams come after its span with it', [twoSeconds('c0')], [{ ...picture('p1'), connectStartSec: 1, videoTrack: 1 } as LiftedClip, ...cameraAt(1)], 'p1', 'c0@0',
      'c1:cam@3 c2:cam-audio-1@3 c3:cam-audio-2@3 m1:cam-audio-1@1 m2:cam-audio-2@1 p1:cam@1', [['p1', 'c1'], ['m1', 'c2'], ['m2', 'c3']]],
    ['a sound-only clip of the first stream: the second stream follows it', [twoSeconds('c1')], [sound('m1', 'cam', 0, { audioStreamIndex: 1 }), sound('m2', 'cam-audio-2', 0)], 'm1', 'c1@0',
      'c2:cam@2 c3:cam-audio-2@2 m1:cam@0 m2:cam-audio-2@0', [['m1', 'c2'], ['m2', 'c3']]],
  ])('%s', (_, clips, lifted, clipId, story, placed, copies) => {
    const result = run(clips, lifted, clipId);
    expect(result.story).toBe(story);
    expect(result.placed).toBe(placed);
    // The sound copies take their originals' cuts; the notice and the selection name the chosen clip alone.
    expect([...result.outcome.copies!]).toEqual(copies);
    expect(result.outcome.selection?.map((e) => e.clipId)).toEqual([copies[0]![1]]);
  });

  // A split picture leaves the clips of its streams whole: a piece's copy takes the part of each under the piece.
  const fourSeconds = (extra: object) => ({ in: 0, out: 4, ...extra });
  const spoken = { transcript: { words: [0.5, 1.5, 2.5, 3.5].map((start, i) => ({ text: `w${i}`, start, end: start + 0.4 })) }, mask: 'x', trimmedGaps: [] };
  it.each([
    // The copy goes in before the second piece, which takes the rest of the sound clip on with it.
    ['the first piece of a storyline picture', [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], [sound('m1', 'cam-audio-1', 0, fourSeconds(spoken))], 'a',
      'c1:cam-audio-1@4[2,4] c3:cam-audio-1@2[0,2] m1:cam-audio-1@0[0,2]', ['w0', 'w1']],
    ['the second piece of a storyline picture', [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], [sound('m1', 'cam-audio-1', 0, fourSeconds(spoken))], 'b',
      'c2:cam-audio-1@4[2,4] m1:cam-audio-1@0[0,4]', ['w2', 'w3']],
    ['the second piece of a lifted picture', [twoSeconds('c0')], [{ ...picture('a', { out: 2 }), connectStartSec: 1, videoTrack: 1 } as LiftedClip,
      { ...picture('b', { in: 2, out: 4 }), connectStartSec: 3, videoTrack: 1 } as LiftedClip, sound('m1', 'cam-audio-1', 1, fourSeconds(spoken))], 'b',
      'a:cam@1[0,2] b:cam@3[2,4] c1:cam@5[2,4] c2:cam-audio-1@5[2,4] m1:cam-audio-1@1[0,4]', ['w2', 'w3']],
    ['a sound clip that ends inside the picture', [twoSeconds('c0'), picture('p', { out: 4 })], [sound('m1', 'cam-audio-1', 1, { in: 5, out: 8 })], 'p',
      'c2:cam-audio-1@6[6,8] m1:cam-audio-1@1[5,8]', []],
  ])('%s', (_, clips, lifted, clipId, placed, words) => {
    const { outcome } = run(clips, lifted, clipId);
    const all = [...outcome.edit.clips, ...outcome.edit.lifted] as LiftedClip[];
    expect(outcome.edit.lifted.map((c) => `${c.id}:${c.sourceId}@${c.connectStartSec}[${c.in},${c.out}]`).sort().join(' ')).toBe(placed);
    const copy = all.find((c) => c.id === outcome.copies!.find(([from]) => from === 'm1')?.[1])!;
    expect(copy.transcript?.words.map((w) => w.text) ?? []).toEqual(words);
  });

  it('gives both pieces of a split picture duplicated together the part of the sound clip under each, under their copies', () => {
    const clips = [twoSeconds('c0'), picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })];
    const state = { clips, lifted: [sound('m1', 'cam-audio-1', 2, fourSeconds(spoken))], headGapSec: 0 };
    const outcome = duplicateClipsOf({ state, magnet: false, selection: whole('a', 'b'), fileOf: files }, null);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing duplicated');
    expect(layout(outcome.edit)).toBe('c0@0 a@2 c2@4 b@6 c3@8');
    // Each piece plays its own part of the sound, and so does each copy: the same source under the same picture.
    const starts = storylineStarts(outcome.edit.clips, 0);
    const under = outcome.edit.clips.slice(1).map((c, i) => {
      const sounds = outcome.edit.lifted.filter((l) => Math.abs(l.connectStartSec - starts[i + 1]!) < 1e-9);
      return `${c.id}[${c.in},${c.out}]: ${sounds.map((l) => `[${l.in},${l.out}] ${l.transcript?.words.map((w) => w.text).join(' ')}`).join(' ')}`;
    });
    expect(under).toEqual(['a[0,2]: [0,2] w0 w1', 'c2[0,2]: [0,2] w0 w1', 'b[2,4]: [2,4] w2 w3', 'c3[2,4]: [2,4] w2 w3']);
    expect(outcome.edit.lifted).toHaveLength(4);
    // Both copies of the one sound clip take its cuts.
    const soundCopies = outcome.copies!.filter(([from]) => from === 'm1').map(([, to]) => outcome.edit.lifted.find((l) => l.id === to)?.in);
    expect(soundCopies).toEqual([0, 2]);
  });

  // Copied and pasted at the end, each piece of the split picture plays over the part of the sound under it.
  it.each([
    ['the second piece', ['b'], ['[2,4]@4 over [2,4]@4']],
    ['the first piece', ['a'], ['[0,2]@4 over [0,2]@4']],
    ['both pieces', ['a', 'b'], ['[0,2]@4 over [0,2]@4', '[2,4]@6 over [2,4]@6']],
  ])('a copy of %s of a split picture brings the sound under it', (_, chosen, heard) => {
    const cameraSources = [
      { id: 'cam', sourcePath: '/m/cam.mkv', proxyPath: '/m/cam.mkv', info: { duration: 9, hasVideo: true, hasAudio: true } },
      { id: 'cam-audio-1', audioStreamOf: 'cam', sourcePath: '/m/cam.mkv', proxyPath: '/m/cam.mkv', info: { duration: 9, hasAudio: true, audioStreamOnly: true } },
    ] as ProjectSource[];
    const state = { clips: [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], lifted: [sound('m1', 'cam-audio-1', 0, { in: 0, out: 4 })], headGapSec: 0 };
    const ctx: CommandContext = { state, magnet: false, selection: chosen.map((clipId) => ({ clipId, lane: null })), fileOf: filesOf(cameraSources) };
    const take = copyClips(ctx, null)!;
    const pasted = pasteClips(ctx, clipboardRecord('p1', cameraSources, take.entries), cameraSources, 4);
    if (!pasted || !('edit' in pasted)) throw new Error('not pasted');
    const starts = storylineStarts(pasted.edit.clips, 0);
    const fresh = pasted.edit.clips.flatMap((c, i) => (c.id === 'a' || c.id === 'b' ? [] : [[c, starts[i]!] as const]));
    expect(fresh.map(([c, at]) => {
      const under = pasted.edit.lifted.filter((l) => Math.abs(l.connectStartSec - at) < 1e-9 && l.sourceId === 'cam-audio-1');
      return `[${c.in},${c.out}]@${at} over ${under.map((l) => `[${l.in},${l.out}]@${l.connectStartSec}`).join(' ')}`;
    })).toEqual(heard);
  });

  // A piece of a split picture deleted (or cut) takes its part of the sound clip under both pieces, and leaves the other's.
  it.each([
    ['the first piece, the gap closing', 'a', true, 'b[2,4]@0', 'c1:cam-audio-1@0[2,4]'],
    ['the first piece, leaving its gap', 'a', false, 'b[2,4]@2', 'c1:cam-audio-1@2[2,4]'],
    ['the second piece, leaving its gap', 'b', false, 'a[0,2]@0', 'm1:cam-audio-1@0[0,2]'],
  ])('deleting %s', (_, id, magnet, story, placed) => {
    const state = { clips: [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], lifted: [sound('m1', 'cam-audio-1', 0, { in: 0, out: 4 })], headGapSec: 0 };
    const ctx: CommandContext = { state, magnet, selection: [{ clipId: id, lane: null }], fileOf: files };
    const shown = (edit: typeof state) => {
      const starts = storylineStarts(edit.clips, edit.headGapSec);
      return [edit.clips.map((c, i) => `${c.id}[${c.in},${c.out}]@${starts[i]}`).join(' '), edit.lifted.map((c) => `${c.id}:${c.sourceId}@${c.connectStartSec}[${c.in},${c.out}]`).join(' ')];
    };
    const deleted = deleteSelection(ctx, false);
    if (!deleted || !('edit' in deleted)) throw new Error('nothing deleted');
    expect(shown(deleted.edit)).toEqual([story, placed]);
    // What the delete is shown to take before it is pressed: the piece, and that part of the sound.
    const threat = deleteThreat(ctx, false);
    expect([threat.cards.map((c) => c.clipId), [...threat.cut]]).toEqual([[id], [['m1', [id === 'a' ? { start: 0, end: 2 } : { start: 2, end: 4 }]]]]);
    // Cut takes the piece with the part of the sound under it, not the whole sound clip.
    const cut = cutClips(ctx, null)!;
    expect(cut.take.entries.map((e) => `${e.clip.sourceId}[${e.clip.in},${e.clip.out}]@${e.startSec}`).sort()).toEqual(id === 'a' ? ['cam-audio-1[0,2]@0', 'cam[0,2]@0'] : ['cam-audio-1[2,4]@2', 'cam[2,4]@2']);
  });

  // A piece of a split picture moved takes the part of the sound clip under it along.
  it.each([
    ['put first by its place', (ctx: CommandContext) => moveClipToIndex(ctx, 'b', 0), ['b[2,4]@0 over [2,4]', 'a[0,2]@2 over [0,2]']],
    ['dragged on past a gap', (ctx: CommandContext) => moveClipToTime({ ...ctx, magnet: false }, 'b', 6, 0.1, 0, []), ['a[0,2]@0 over [0,2]', 'b[2,4]@6 over [2,4]']],
  ])('the second piece %s', (_, move, heard) => {
    const state = { clips: [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], lifted: [sound('m1', 'cam-audio-1', 0, { in: 0, out: 4 })], headGapSec: 0 };
    const moved = move({ state, magnet: true, selection: [{ clipId: 'b', lane: null }], fileOf: files });
    if (!moved || !('edit' in moved)) throw new Error('not moved');
    const starts = storylineStarts(moved.edit.clips, moved.edit.headGapSec);
    expect(moved.edit.clips.map((c, i) => {
      const under = moved.edit.lifted.filter((l) => Math.abs(l.connectStartSec - starts[i]!) < 1e-9);
      return `${c.id}[${c.in},${c.out}]@${starts[i]} over ${under.map((l) => `[${l.in},${l.out}]`).join(' ')}`;
    })).toEqual(heard);
    expect(moved.edit.lifted).toHaveLength(2);
  });

  // An edge of a picture trimmed or restored trims its streams' clips the same way, and the sound
  // under the pictures after it moves as far as they do; a sound clip trimmed alone takes nothing along.
  it.each([
    ['the start of a whole picture trimmed', [picture('a', { out: 4 })], cameraAt(0).map((c) => ({ ...c, out: 4 })), 'a', 'in', 1,
      ['a[1,4]@0 over [1,4] [1,4]'], 'm1:cam-audio-1@0[1,4] m2:cam-audio-2@0[1,4]'],
    ['the start of a trimmed picture restored', [picture('a', { in: 2, out: 4 })], cameraAt(0).map((c) => ({ ...c, in: 2, out: 4 })), 'a', 'in', 0.5,
      ['a[0.5,4]@0 over [0.5,4] [0.5,4]'], 'm1:cam-audio-1@0[0.5,4] m2:cam-audio-2@0[0.5,4]'],
    ['the end of the first piece of a split picture trimmed', [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], [sound('m1', 'cam-audio-1', 0, { out: 4 })], 'a', 'out', 1.5,
      ['a[0,1.5]@0 over [0,1.5]', 'b[2,4]@1.5 over [2,4]'], 'c1:cam-audio-1@1.5[2,4] m1:cam-audio-1@0[0,1.5]'],
    ['the start of the second piece trimmed', [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], [sound('m1', 'cam-audio-1', 0, { out: 4 })], 'b', 'in', 3,
      ['a[0,2]@0 over [0,2]', 'b[3,4]@2 over [3,4]'], 'c1:cam-audio-1@2[3,4] m1:cam-audio-1@0[0,2]'],
    ['the end of a lifted picture restored', [twoSeconds('c0')], [{ ...picture('p', { out: 1 }), connectStartSec: 1, videoTrack: 1 } as LiftedClip, sound('m1', 'cam-audio-1', 1, { out: 1 })], 'p', 'out', 2,
      ['c0[0,2]@0 over '], 'm1:cam-audio-1@1[0,2] p:cam@1[0,2]'],
    ['the start of a sound clip alone', [picture('a', { out: 4 })], cameraAt(0).map((c) => ({ ...c, out: 4 })), 'm1', 'in', 1,
      ['a[0,4]@0 over [0,4]'], 'm1:cam-audio-1@1[1,4] m2:cam-audio-2@0[0,4]'],
  ] as const)('%s', (_, clips, lifted, id, edge, time, heard, placed) => {
    const trimmed = trimEdge({ state: { clips: [...clips], lifted: [...lifted], headGapSec: 0 }, magnet: true, selection: [], fileOf: files }, id, edge, time, {});
    if (!trimmed || !('edit' in trimmed)) throw new Error('not trimmed');
    const { edit } = trimmed;
    const starts = storylineStarts(edit.clips, 0);
    // The sound that starts with each storyline picture plays from the same moment of the file as it.
    expect(edit.clips.map((c, i) => {
      const under = edit.lifted.filter((l) => l.videoEnabled === false && Math.abs(l.connectStartSec - starts[i]!) < 1e-9);
      return `${c.id}[${c.in},${c.out}]@${starts[i]} over ${under.map((l) => `[${l.in},${l.out}]`).join(' ')}`;
    })).toEqual(heard);
    expect(edit.lifted.map((c) => `${c.id}:${c.sourceId}@${c.connectStartSec}[${c.in},${c.out}]`).sort().join(' ')).toBe(placed);
  });

  // Everything before or after the playhead removed from one piece of a split picture leaves the other piece its sound.
  it.each([
    ['before the playhead in the second piece', 3, 'left', ['a[0,2]@0 over [0,2]', 'b[3,4]@2 over [3,4]']],
    ['after the playhead in the first piece', 1, 'right', ['a[0,1]@0 over [0,1]', 'b[2,4]@1 over [2,4]']],
  ] as const)('removing what lies %s', (_, at, side, heard) => {
    const state = { clips: [picture('a', { out: 2 }), picture('b', { in: 2, out: 4 })], lifted: [sound('m1', 'cam-audio-1', 0, { in: 0, out: 4 })], headGapSec: 0 };
    const { outcome } = rippleTrimAtPlayhead({ state, magnet: true, selection: [], fileOf: files }, at, side);
    if (!outcome || !('edit' in outcome)) throw new Error('not trimmed');
    const starts = storylineStarts(outcome.edit.clips, 0);
    expect(outcome.edit.clips.map((c, i) => {
      const under = outcome.edit.lifted.filter((l) => Math.abs(l.connectStartSec - starts[i]!) < 1e-9);
      return `${c.id}[${c.in},${c.out}]@${starts[i]} over ${under.map((l) => `[${l.in},${l.out}]`).join(' ')}`;
    })).toEqual(heard);
    expect(outcome.edit.lifted).toHaveLength(2);
  });

  it('leaves alone the sound of another file, a sound after the clip, and the same stream a picture plays itself', () => {
    const others = [sound('o1', 'other', 2), sound('late', 'cam-audio-1', 4), sound('own', 'cam', 2)];
    expect(run([twoSeconds('c0'), picture('c1', { audioEnabled: true })], others, 'c1').placed).toBe(
      'late:cam-audio-1@4 o1:other@2 own:cam@2',
    );
    // Without knowing which sources are streams of one file, only the clip itself is copied.
    expect(run([twoSeconds('c0'), picture('c1')], cameraAt(2), 'c1', (id) => id).placed).toBe('m1:cam-audio-1@2 m2:cam-audio-2@2');
  });
});
