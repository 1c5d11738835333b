import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { TEXT_SOURCE_ID } from '../../project/model/clips';
import { liftedEnd, liftedStart, OVERLAYS_STAY_ABOVE, storylineStarts, type TrackState } from '../../project/model/tracks';
import { clipboardRecord } from './timelineClipboard';
import { clipboardEntries, closeAllGaps, closeEmptySpaceAt, cutClips, deleteEmptyTrack, deleteLabels, deleteSelection, deleteThreat, detachAudio, duplicateClipsOf, FREEZE_OFF_CLIP, freezeFrameAt, gatheredBlockOf, groupIsBlock, insertGapAt, menuEntries, pasteClips, restoreLane, restoreLaneOf, rippleTrimAtPlayhead, splitAtPlayhead, spokenWordsOf, toggleClipGroup, TRIM_TOO_NEAR, trimEdge, type CommandContext } from './timelineCommands';
import { dropLiftedClip, liftClip, moveClipToIndex, moveClipAudio, moveClipToTime, moveSelectionSlot, moveVideoSelectionToTrack, NO_ROOM_LEFT, nudgeSelection, SELECT_TO_NUDGE, UNGROUP_TO_MOVE } from './timelineMoves';
import type { ClipLaneRef } from './timelineModel';
import { buildSpeechDocument } from '../transcript/speechDocument';

/** Two-second clips "id[:gap][:g<group>][:unlinked]". */
function storyline(line: string): ProjectClip[] {
  return line.split(' ').map((token) => {
    const [id, ...rest] = token.split(':');
    const clip: ProjectClip = { id: id!, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] };
    for (const part of rest) {
      if (part === 'unlinked') clip.linked = false;
      else if (part.startsWith('g')) clip.linkGroupId = part;
      else clip.gapAfterSec = Number(part);
    }
    return clip;
  });
}

// These timelines hold no camera file with sound streams of its own: each source is its own file.
const ownFile = (sourceId: string) => sourceId;

const ctx = (line: string, selection: ClipLaneRef[] = [], magnet = false): CommandContext => ({
  state: { clips: storyline(line), lifted: [], headGapSec: 0 },
  magnet,
  selection,
  fileOf: ownFile,
});

const layout = (state: TrackState) => {
  const starts = storylineStarts(state.clips, state.headGapSec);
  return state.clips.map((c, i) => `${c.id}@${+starts[i]!.toFixed(3)}`).join(' ');
};

const whole = (...ids: string[]): ClipLaneRef[] => ids.map((clipId) => ({ clipId, lane: null }));

/** A two-second clip on video track 1 from `start`, in `group` when given. */
const upperClip = (id: string, group: string | undefined, start: number): LiftedClip => ({ ...storyline(id)[0]!, ...(group ? { linkGroupId: group } : {}), connectStartSec: start, videoTrack: 1 });

describe('deleteSelection', () => {
  it.each([
    ['one clip leaves its place as a gap', 'c1 c2 c3', whole('c2'), false, 'c1@0 c3@4', { key: 'removedClip', values: { clip: 2 } }],
    ['the magnet closes the gap', 'c1 c2 c3', whole('c2'), true, 'c1@0 c3@2', { key: 'removedClip', values: { clip: 2 } }],
    ['one clip of a group takes the group', 'c1 c2:g1 c3:g1', whole('c2'), false, 'c1@0', { key: 'deletedGrouped', values: { count: 2 } }],
    [
      'two whole clips and the sound of a third',
      'c1 c2 c3:unlinked c4',
      [...whole('c1', 'c2'), { clipId: 'c3', lane: 'audio' as const }],
      true,
      'c3@0 c4@2',
      { key: 'deletedPartly', values: { count: 3, partialCount: 1 } },
    ],
    ['several whole clips', 'c1 c2 c3', whole('c1', 'c3', 'gone'), true, 'c2@0', { key: 'deletedCount', values: { count: 2 } }],
  ])('%s', (_, line, selection, magnet, after, notice) => {
    const outcome = deleteSelection(ctx(line, selection, magnet), false);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe(after);
    expect(outcome && 'notice' in outcome && outcome.notice).toEqual(notice);
  });

  it('switches off only the pressed half of an unlinked clip and selects the other half', () => {
    const outcome = deleteSelection(ctx('c1 c2:unlinked', [{ clipId: 'c2', lane: 'audio' }]), false);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing deleted');
    expect(outcome.edit.clips[1]).toMatchObject({ id: 'c2', audioEnabled: false });
    expect(outcome.edit.clips[1]!.videoEnabled).not.toBe(false);
    expect(outcome.notice).toEqual({ key: 'deletedAudioOfClip', values: { clip: 2 } });
    expect(outcome.selection).toEqual([{ clipId: 'c2', lane: 'video' }]);
  });

  it('does nothing without a selection of clips that exist', () => {
    expect(deleteSelection(ctx('c1', whole('gone')), false)).toBeNull();
  });

  it.each([
    ['its own group open: only the clip goes', 'g1', 'c1@0 c3@4', { key: 'removedClip', values: { clip: 2 } }],
    ['another group open: the whole group goes', 'g2', 'c1@0', { key: 'deletedGrouped', values: { count: 2 } }],
  ])('a member of a group with %s', (_, openGroupId, after, notice) => {
    const outcome = deleteSelection({ ...ctx('c1 c2:g1 c3:g1', whole('c2')), openGroupId }, false);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe(after);
    expect(outcome && 'notice' in outcome && outcome.notice).toEqual(notice);
  });
});

describe('deleteThreat', () => {
  const lane = (clipId: string, l: 'video' | 'audio'): ClipLaneRef => ({ clipId, lane: l });
  /** A lifted clip on video track 1 from `start`, `length` seconds long. */
  const over = (id: string, start: number, length = 2): LiftedClip => ({ ...upperClip(id, undefined, start), out: length });
  it.each([
    ['one clip', 'c1 c2 c3', [], whole('c2'), false, false, whole('c2'), {}],
    ['one clip of a group takes the group', 'c1 c2:g1 c3:g1', [], whole('c2'), false, false, whole('c2', 'c3'), {}],
    ['one half of an unlinked clip takes only that half', 'c1 c2:unlinked', [], [lane('c2', 'audio')], true, false, [lane('c2', 'audio')], {}],
    ['whole clips and a half', 'c1 c2:unlinked c3', [], [...whole('c1'), lane('c2', 'video')], false, false, [...whole('c1'), lane('c2', 'video')], {}],
    ['one lifted clip, the clips beneath untouched', 'c1 c2', [over('u1', 1)], whole('u1'), true, false, whole('u1'), {}],
    ['a half of a lifted clip takes the clip', 'c1', [{ ...over('u1', 1), linked: false }], [lane('u1', 'audio')], false, false, whole('u1'), {}],
    ['gaps left open leave the clips above alone', 'c1 c2 c3', [over('u1', 2.5), over('u2', 1)], whole('c2'), false, false, whole('c2'), {}],
    [
      'the magnet takes the clips starting over it and cuts those reaching into it',
      'c1 c2 c3',
      [over('u1', 2.5), over('u2', 1), over('u3', 4)],
      whole('c2'),
      true,
      false,
      whole('c2', 'u1'),
      { u2: [{ start: 2, end: 3 }] },
    ],
    ['closing the gap asked for does the same without the magnet', 'c1 c2 c3', [over('u1', 2.5), over('u2', 1)], whole('c2'), false, true, whole('c2', 'u1'), { u2: [{ start: 2, end: 3 }] }],
    [
      'a long clip above two removed clips is cut twice, its gap after included',
      'c1 c2:1 c3 c4',
      [over('u1', 1.5, 7)],
      whole('c2', 'c4'),
      true,
      false,
      whole('c2', 'c4'),
      { u1: [{ start: 2, end: 5 }, { start: 7, end: 8.5 }] },
    ],
  ])('%s', (_, line, lifted, selection, magnet, closeGap, cards, cut) => {
    const context: CommandContext = { ...ctx(line, selection, magnet), state: { clips: storyline(line), lifted, headGapSec: 0 } };
    const threat = deleteThreat(context, closeGap);
    expect(threat.cards).toEqual(cards);
    expect(Object.fromEntries(threat.cut)).toEqual(cut);
    // The delete itself takes exactly what was shown.
    const outcome = deleteSelection(context, closeGap);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing deleted');
    const after = [...outcome.edit.clips, ...outcome.edit.lifted];
    for (const card of threat.cards) {
      const left = after.find((c) => c.id === card.clipId);
      if (card.lane === null) expect(left, card.clipId).toBeUndefined();
      else expect(left?.[card.lane === 'video' ? 'videoEnabled' : 'audioEnabled']).toBe(false);
    }
    const length = (clips: readonly LiftedClip[]) => clips.reduce((sum, c) => sum + liftedEnd(c) - liftedStart(c), 0);
    const taken = new Set(threat.cards.map((c) => c.clipId));
    const cutSec = [...threat.cut.values()].flat().reduce((sum, r) => sum + r.end - r.start, 0);
    expect(length(outcome.edit.lifted)).toBeCloseTo(length(lifted.filter((c) => !taken.has(c.id))) - cutSec, 6);
  });
});

describe('insertGapAt', () => {
  it('does nothing with the magnet on and inserts the gap with it off', () => {
    expect(insertGapAt(ctx('c1 c2', [], true), 2, 1)).toBeNull();
    const outcome = insertGapAt(ctx('c1 c2'), 2, 1);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe('c1@0 c2@3');
  });

  // c1 c2 ends at 4 s: a gap there has nothing after it to move, so there is no step to take.
  it.each([
    ['at the end of the last clip', 4],
    ['past the end', 10],
    ['far past the end', 500],
  ])('changes nothing %s', (_, time) => {
    expect(insertGapAt(ctx('c1 c2'), time, 2)).toBeNull();
  });

  it('moves what starts after the storyline ends: a clip on an upper track, and sound played late', () => {
    const lifted = { ...ctx('c1 c2'), state: { ...ctx('c1 c2').state, lifted: [upperClip('u1', undefined, 6)] } };
    const moved = insertGapAt(lifted, 5, 2);
    expect(moved && 'edit' in moved && moved.edit.lifted.map(liftedStart)).toEqual([8]);
    const late = ctx('c1 c2:unlinked');
    late.state.clips[1]!.audioOffsetSec = 3;
    const sound = insertGapAt(late, 4.5, 2);
    expect(sound && 'edit' in sound && [layout(sound.edit), sound.edit.clips[1]!.audioOffsetSec]).toEqual(['c1@0 c2@2', 5]);
  });
});

describe('moving clips', () => {
  it('moves a clip along the storyline with the magnet closing the place it left', () => {
    const outcome = moveClipToTime(ctx('c1 c2 c3', [], true), 'c1', 4, 0, 0, []);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe('c2@0 c3@2 c1@4');
    expect(outcome && 'notice' in outcome && outcome.notice).toEqual({ key: 'movedClipOf', values: { index: 3, total: 3 } });
  });

  it.each<[string, string, string | null, string, number, string]>([
    ['a closed group moves whole', 'c1:g1 c2:g1 c3', null, 'c1', 2, 'c3@0 c1@2 c2@4'],
    ['a member of the open group moves alone', 'c1:g1 c2:g1 c3', 'g1', 'c1', 4, 'c2@0 c3@2 c1@4'],
    ['a member of the open group moves between its fellow members', 'c1:g1 c2:g1 c3:g1 c4', 'g1', 'c1', 2, 'c2@0 c1@2 c3@4 c4@6'],
    ['another group stays closed to a member of the open group', 'c1:g1 c2 c3:g2 c4:g2', 'g1', 'c1', 4, 'c2@0 c3@2 c4@4 c1@6'],
  ])('%s', (_, line, open, clipId, blockStart, after) => {
    const outcome = moveClipToTime({ ...ctx(line, [], true), openGroupId: open }, clipId, blockStart, 0, 0, []);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe(after);
  });

  it.each<[string, string, boolean, string, number, string]>([
    ['a group moved apart is pulled together behind its first clip in place', 'c1:g1 c2 c3:g1', true, 'c1', 0, 'c1@0 c3@2 c2@4'],
    ['then moves on as one block', 'c1:g1 c2 c3:g1', true, 'c1', 6, 'c2@0 c1@2 c3@4'],
    ['dragged by its later member, the block starts that far before it', 'c1:g1 c2 c3:g1', true, 'c3', 8, 'c2@0 c1@2 c3@4'],
    ['the gap the pulling leaves at the end goes', 'c1:g1 c2:1 c3:g1', false, 'c1', 0, 'c1@0 c3@2 c2@4'],
    ['gaps inside the pulled group stay', 'c1:g1:1 c2 c3:g1', false, 'c1', 0, 'c1@0 c3@3 c2@5'],
  ])('%s', (_, line, magnet, clipId, blockStart, after) => {
    const outcome = moveClipToTime(ctx(line, [], magnet), clipId, blockStart, 0, 0, []);
    if (!outcome || !('edit' in outcome)) throw new Error(`not moved: ${JSON.stringify(outcome)}`);
    expect(layout(outcome.edit)).toBe(after);
    expect(outcome.edit.clips.at(-1)!.gapAfterSec ?? 0).toBe(0);
  });

  it.each<[string, string, ClipLaneRef[], string, number, string]>([
    ['selected clips move as one block, pulled together', 'c1 c2 c3 c4', whole('c1', 'c3'), 'c3', 4, 'c2@0 c4@2 c1@4 c3@6'],
    ['a selected clip brings its whole group', 'c1 c2:g1 c3:g1 c4', whole('c1', 'c2', 'c3'), 'c1', 2, 'c4@0 c1@2 c2@4 c3@6'],
    ['the sound of an unlinked clip is no picture to move', 'c1 c2:unlinked c3', [{ clipId: 'c1', lane: null }, { clipId: 'c2', lane: 'audio' }], 'c1', 4, 'c2@0 c3@2 c1@4'],
    ['a clip pressed outside the selection moves alone', 'c1 c2 c3', whole('c1', 'c2'), 'c3', 0, 'c3@0 c1@2 c2@4'],
  ])('by the selection, %s', (_, line, selection, clipId, blockStart, after) => {
    const outcome = moveClipToTime(ctx(line, selection, true), clipId, blockStart, 0, 0, [], true);
    if (!outcome || !('edit' in outcome)) throw new Error(`not moved: ${JSON.stringify(outcome)}`);
    expect(layout(outcome.edit)).toBe(after);
  });

  it('moves the selected detached sounds and lifted clips by the shift of the selected block', () => {
    const selection: ClipLaneRef[] = [...whole('c1', 'c2'), { clipId: 'c3', lane: 'audio' }, { clipId: 'u1', lane: null }];
    const start: CommandContext = { ...ctx('c1 c2 c3:unlinked c4', selection, true), state: { clips: storyline('c1 c2 c3:unlinked c4'), lifted: [upperClip('u1', undefined, 6.5)], headGapSec: 0 } };
    const outcome = moveClipToTime(start, 'c1', 2, 0, 0, [], true);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c3@0 c1@2 c2@4 c4@6');
    // The sound played at 4 s and plays 2 s later, now 6 s after its picture; the clip above goes 2 s on too.
    expect(outcome.edit.clips.find((c) => c.id === 'c3')!.audioOffsetSec).toBe(6);
    expect(liftedStart(outcome.edit.lifted[0]!)).toBe(8.5);
  });

  it('moves only the pressed clip when not asked to move the selection', () => {
    const outcome = moveClipToTime(ctx('c1 c2 c3 c4', whole('c1', 'c3'), true), 'c3', 6, 0, 0, []);
    expect(outcome && 'edit' in outcome && layout(outcome.edit)).toBe('c1@0 c2@2 c4@4 c3@6');
  });

  it('tells how far the pressed member lies into the pulled-together block', () => {
    const block = gatheredBlockOf(ctx('c1:g1:1 c2 c3:g1 c4:g1'), 'c4');
    expect(block.ids).toEqual(['c1', 'c3', 'c4']);
    expect(layout({ clips: block.clips, lifted: [], headGapSec: 0 })).toBe('c1@0 c3@3 c4@5 c2@7');
    expect(block.offset).toBe(5);
  });

  it('snaps the pulled group to a target of a clip the pulling moved, where that clip then is', () => {
    // c2's detached sound ends at 5 s; pulled behind the group, c2 starts at 4 s, so its sound ends at 7 s.
    const state = ctx('c1:g1 c2:4:unlinked c3:g1').state;
    state.clips[1]!.audioOffsetSec = 1;
    const outcome = moveClipToTime({ state, fileOf: ownFile, magnet: false, selection: [] }, 'c1', 3.1, 0.2, 0, [{ at: 5, clipId: 'c2' }]);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c2@0 c1@3 c3@5');
  });

  it.each<[string, string, LiftedClip[], number, number[]]>([
    [
      'a member over a clip outside the group moves with the group, one over a member stays over it',
      'c1:g1 c2:g1 c3',
      [upperClip('u1', 'g1', 4.5), upperClip('u2', 'g1', 0.5), upperClip('u3', undefined, 4.5)],
      2,
      [6.5, 2.5, 0.5],
    ],
    [
      'members of a group pulled together: one over the clip between them moves with the block, one over a member follows it',
      'c1:g1 c2 c3:g1',
      [upperClip('u1', 'g1', 2.5), upperClip('u2', 'g1', 4.5), upperClip('u3', undefined, 2.5)],
      6,
      // c1 moves on by 2 s; c3 lands where it stood; c2 goes back to the start.
      [4.5, 4.5, 0.5],
    ],
  ])('%s', (_, line, lifted, blockStart, starts) => {
    const outcome = moveClipToTime({ ...ctx(line, [], true), state: { clips: storyline(line), lifted, headGapSec: 0 } }, 'c1', blockStart, 0, 0, []);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(outcome.edit.lifted.map(liftedStart)).toEqual(starts);
  });

  it('leaves the upper-track members of the open group where they are over the storyline', () => {
    const lifted = [upperClip('u1', 'g1', 4.5)];
    const outcome = moveClipToTime({ state: { clips: storyline('c1:g1 c2:g1 c3'), lifted, headGapSec: 0 }, fileOf: ownFile, magnet: true, selection: [], openGroupId: 'g1' }, 'c1', 4, 0, 0, []);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c2@0 c3@2 c1@4');
    // It stays over c3, which moved back to 2 s.
    expect(outcome.edit.lifted.map(liftedStart)).toEqual([2.5]);
  });

  it('grows a head gap from the dwell with the magnet off only', () => {
    const off = moveClipToTime(ctx('c1 c2'), 'c1', 0, 0, 14, []);
    expect(off && 'edit' in off && layout(off.edit)).toBe('c1@14 c2@16');
    expect(moveClipToTime(ctx('c1 c2', [], true), 'c1', 0, 0, 14, [])).toBeNull();
  });

  it.each<[string, string, string | null, string, number, string | null]>([
    ['a clip to another place', 'c1 c2 c3', null, 'c1', 2, 'c2 c3 c1'],
    ['a closed group as one block', 'c1:g1 c2:g1 c3', null, 'c2', 1, 'c3 c1 c2'],
    ['a member of the open group alone', 'c1:g1 c2:g1 c3', 'g1', 'c2', 0, 'c2 c1 c3'],
    ['the only clip: nothing', 'c1', null, 'c1', 0, null],
    ['a group to where it stands: nothing', 'c1 c2:g1 c3:g1', null, 'c3', 1, null],
    ['a group past the last place it fits: nothing', 'c1:g1 c2:g1 c3', null, 'c1', 2, null],
  ])('moves by index %s', (_, line, open, clipId, toIndex, order) => {
    const outcome = moveClipToIndex({ ...ctx(line), openGroupId: open }, clipId, toIndex);
    if (order === null) return expect(outcome).toBeNull();
    if (!outcome || !('edit' in outcome)) throw new Error(`not moved: ${JSON.stringify(outcome)}`);
    expect(outcome.edit.clips.map((c) => c.id).join(' ')).toBe(order);
  });

  it('refuses to move by index a closed group whose clips stand apart, changing nothing', () => {
    expect(moveClipToIndex(ctx('c1:g1 c2 c3:g1 c4'), 'c3', 1)).toEqual({ refused: { reason: UNGROUP_TO_MOVE } });
    expect(UNGROUP_TO_MOVE).toBe('Ungroup the clips to move them separately.');
  });

  it('moves a group by index with its detached sound kept in time, and selects the whole group', () => {
    const state = { clips: storyline('c1 c2:g1:unlinked c3:g1'), lifted: [upperClip('u1', 'g1', 2.5)], headGapSec: 0 };
    state.clips[1]!.audioOffsetSec = 0.5;
    const outcome = moveClipToIndex({ state, fileOf: ownFile, magnet: false, selection: [] }, 'c3', 0);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c2@0 c3@2 c1@4');
    // Its sound played from 2.5 s and still does, its picture now starting at 0.
    expect(outcome.edit.clips[0]!.audioOffsetSec).toBeCloseTo(2.5, 9);
    expect(outcome.selection).toEqual(whole('c2', 'c3', 'u1'));
    expect(outcome.notice).toEqual({ key: 'movedClipOf', values: { index: 2, total: 3 } });
  });

  it.each<[string, string, ClipLaneRef[], -1 | 1, string | null]>([
    ['the selected clip one place later', 'c1 c2 c3', whole('c1'), 1, 'c2 c1 c3'],
    ['the selected clip one place earlier', 'c1 c2 c3', whole('c3'), -1, 'c1 c3 c2'],
    ['a clip selected by its picture', 'c1 c2:unlinked c3', [{ clipId: 'c2', lane: 'video' }], -1, 'c2 c1 c3'],
    ['a closed group selected whole, as one place', 'c1:g1 c2:g1 c3 c4', whole('c1', 'c2'), 1, 'c3 c1 c2 c4'],
    ['a clip past a closed group, never into it', 'c1 c2:g1 c3:g1', whole('c1'), 1, 'c2 c3 c1'],
    ['the first clip earlier: nothing', 'c1 c2', whole('c1'), -1, null],
    ['the last clip later: nothing', 'c1 c2', whole('c2'), 1, null],
    ['the only clip: nothing', 'c1', whole('c1'), 1, null],
    ['no selection: nothing', 'c1 c2', [], 1, null],
  ])('moves by the keys %s', (_, line, selection, direction, order) => {
    const outcome = moveSelectionSlot(ctx(line, selection), direction);
    if (order === null) return expect(outcome).toBeNull();
    if (!outcome || !('edit' in outcome)) throw new Error(`not moved: ${JSON.stringify(outcome)}`);
    expect(outcome.edit.clips.map((c) => c.id).join(' ')).toBe(order);
    const moved = selection[0]!.clipId;
    expect(outcome.notice).toEqual({ key: 'movedClipOf', values: { index: order.split(' ').indexOf(moved) + 1, total: order.split(' ').length } });
  });

  it.each<[string, string, ClipLaneRef[], unknown]>([
    ['two clips', 'c1 c2 c3', whole('c1', 'c3'), { refused: { key: 'selectOneToMove' } }],
    ['a clip and a group', 'c1:g1 c2:g1 c3', whole('c1', 'c2', 'c3'), { refused: { key: 'selectOneToMove' } }],
    ['a detached sound alone', 'c1 c2:unlinked', [{ clipId: 'c2', lane: 'audio' }], { refused: { key: 'dragAudioToMove' } }],
    ['a closed group apart', 'c1:g1 c2 c3:g1', whole('c1', 'c3'), { refused: { reason: UNGROUP_TO_MOVE } }],
  ])('refuses to move by the keys %s', (_, line, selection, refusal) => {
    expect(moveSelectionSlot(ctx(line, selection), 1)).toEqual(refusal);
  });

  it('moves a closed group reaching onto an upper track by its storyline clip, its upper member staying over it', () => {
    const state = { clips: storyline('c1 c2:g1'), lifted: [upperClip('u1', 'g1', 2.5)], headGapSec: 0 };
    const outcome = moveSelectionSlot({ state, fileOf: ownFile, magnet: false, selection: whole('c2', 'u1') }, -1);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c2@0 c1@2');
    expect(liftedStart(outcome.edit.lifted[0]!)).toBeCloseTo(0.5, 9);
  });

  it('lifts a clip to track 1 and drops it back where it was', () => {
    const start = ctx('c1 c2 c3', [], true);
    const lifted = liftClip(start, 'c2', 1, 1);
    if (!lifted || !('edit' in lifted)) throw new Error('not lifted');
    expect(layout(lifted.edit)).toBe('c1@0 c3@2');
    expect(lifted.edit.lifted).toMatchObject([{ id: 'c2', videoTrack: 1, connectStartSec: 1 }]);
    const dropped = dropLiftedClip({ ...start, state: lifted.edit }, 'c2', 2, 0.1);
    if (!dropped || !('edit' in dropped)) throw new Error('not dropped');
    expect(layout(dropped.edit)).toBe('c1@0 c2@2 c3@4');
    expect(dropped.edit.lifted).toEqual([]);
    expect(dropped.notice).toEqual({ key: 'droppedBack', values: { index: 2, total: 3 } });
  });
});

describe('the clip menu', () => {
  it.each([
    ['a linked clip', 'c1 c2', [], 'c1', 'video', true, { key: 'menu.deleteClip' }, { key: 'menu.deleteCloseGap' }],
    ['with the magnet on', 'c1 c2', [], 'c1', 'video', false, { key: 'menu.deleteClip' }, null],
    ['the sound of an unlinked clip', 'c1 c2:unlinked', [], 'c2', 'audio', true, { key: 'menu.deleteAudio' }, null],
    ['a selection of two', 'c1 c2 c3', whole('c1', 'c3'), 'c3', 'video', true, { key: 'menu.deleteCount', values: { count: 2 } }, { key: 'menu.deleteCountCloseGaps', values: { count: 2 } }],
    ['two whole clips and a half', 'c1 c2 c3:unlinked', [...whole('c1', 'c2'), { clipId: 'c3', lane: 'video' as const }], 'c1', 'video', true, { key: 'menu.deleteSelection' }, { key: 'menu.deleteSelectionCloseGaps' }],
    ['halves of both lanes', 'c1:unlinked c2:unlinked', [{ clipId: 'c1', lane: 'video' as const }, { clipId: 'c2', lane: 'audio' as const }], 'c1', 'video', true, { key: 'menu.deleteFrom', values: { count: 2 } }, null],
  ])('labels Delete for %s', (_, line, selection, clipId, lane, magnetOff, remove, closeGap) => {
    const state = ctx(line).state;
    const entries = menuEntries(state, selection, clipId, lane as 'video' | 'audio');
    expect(deleteLabels(state, entries, null, !magnetOff)).toEqual({ remove, closeGap });
  });

  it('offers the lane to restore and restores it unlinked', () => {
    const start = ctx('c1 c2:unlinked');
    const clips = start.state.clips.map((c) => (c.id === 'c2' ? { ...c, audioEnabled: false } : c));
    expect(restoreLaneOf(clips[1], true)).toBe('audio');
    expect(restoreLaneOf(clips[1], false)).toBeNull();
    expect(restoreLaneOf(clips[0], true)).toBeNull();
    const outcome = restoreLane({ ...start, state: { ...start.state, clips } }, 'c2', 'audio');
    if (!outcome || !('edit' in outcome)) throw new Error('not restored');
    expect(outcome.edit.clips[1]!.audioEnabled).toBeUndefined();
    expect(outcome.edit.clips[1]!.linked).toBe(false);
    expect(outcome.notice).toEqual({ key: 'restoredAudio', values: { clip: 2 } });
  });
});

describe('nudgeSelection', () => {
  const nudge = (line: string, ids: string[], frames: number, fps?: number) => nudgeSelection(ctx(line, whole(...ids)), frames, fps);
  it.each([
    ['3 frames right at 25 fps into a gap', 'c1:1 c2:1 c3', ['c2'], 3, 25, 'c1@0 c2@3.12 c3@6', 3, ''],
    ['3 frames at an unknown rate are 30 fps frames', 'c1:1 c2 c3', ['c2'], -3, undefined, 'c1@0 c2@2.9 c3@5', 3, ''],
  ])('%s', (_, line, ids, frames, fps, after, count, trimmed) => {
    const outcome = nudge(line, ids, frames, fps);
    if (!outcome || !('edit' in outcome)) throw new Error('not nudged');
    expect(layout(outcome.edit)).toBe(after);
    expect(outcome.notice).toMatchObject({ values: { distance: { key: 'workspaceFeedback.frameDistance', values: { count } }, trimmed } });
  });

  it('trims the start of a clip that follows directly, and stops where it cannot lose more', () => {
    const into = nudge('c1 c2', ['c1'], 6, 30);
    if (!into || !('edit' in into)) throw new Error('not nudged');
    expect(into.edit.clips[1]!.in).toBeCloseTo(0.2, 9);
    expect(layout(into.edit)).toBe('c1@0.2 c2@2.2');
    expect(into.notice).toMatchObject({ key: 'workspaceFeedback.nudgedOneRight', values: { trimmed: { key: 'workspaceFeedback.nudgeTrimmingOne' } } });
    const far = nudge('c1 c2', ['c1'], 600, 30);
    if (!far || !('edit' in far)) throw new Error('not nudged');
    expect(far.edit.clips[1]!.out - far.edit.clips[1]!.in).toBeCloseTo(1 / 60, 9);
  });

  // Three 30 fps frames are two and a half frames of 25 fps footage: the trimmed edge goes to the
  // third of its frames and the half frame it gave up beyond the nudge stays empty beside it, so
  // nothing after the edge moves.
  it.each([
    ['right, into the start of the clip after', 'c1 c2 c3', 'c2', 3, 'c1@0 c2@2.1 c3@4.12', [2, 0.12, 2]],
    ['left, into the end of the clip before', 'c1 c2 c3', 'c2', -3, 'c1@0 c2@1.9 c3@4', [0, 0, 1.88]],
  ])('a nudge %s trims it on the frames of its own footage', (_, line, id, frames, after, [neighbour, edgeIn, edgeOut]) => {
    const outcome = nudgeSelection(ctx(line, whole(id)), frames, 30, undefined, () => 25);
    if (!outcome || !('edit' in outcome)) throw new Error(`not nudged: ${JSON.stringify(outcome)}`);
    expect(layout(outcome.edit)).toBe(after);
    const trimmedClip = outcome.edit.clips[neighbour]!;
    expect([trimmedClip.in, trimmedClip.out].map((t) => +t.toFixed(9))).toEqual([edgeIn, edgeOut]);
  });

  // The upper-track member u1 stands over a clip that does not move, so only the group carries it.
  it.each<[string, string, string | null, string, number, string, [number, number]]>([
    // c2 sits between the members: c1 trims into it, c3 goes on after it.
    ['a closed group apart moves every member by the same time', 'c1:g1 c2 c3:g1', null, 'c1', 3, 'c1@0.1 c2@2.1 c3@4.1', [2.5, 2.6]],
    ['a member of the open group moves alone', 'c1:g1:1 c2:g1', 'g1', 'c1', 3, 'c1@0.1 c2@3', [3.5, 3.5]],
  ])('nudges %s, its upper-track members with the group only', (_, line, open, id, frames, after, [from, to]) => {
    const state = { clips: storyline(line), lifted: [upperClip('u1', 'g1', from)], headGapSec: 0 };
    const outcome = nudgeSelection({ state, fileOf: ownFile, magnet: false, selection: whole(id), openGroupId: open }, frames, 30);
    if (!outcome || !('edit' in outcome)) throw new Error(`not nudged: ${JSON.stringify(outcome)}`);
    expect(layout(outcome.edit)).toBe(after);
    expect(outcome.edit.lifted.map(liftedStart)[0]).toBeCloseTo(to, 6);
  });

  it.each([
    ['nothing selected', 'c1 c2', [], -1, SELECT_TO_NUDGE],
    ['the first clip left at the start', 'c1 c2', ['c1'], -1, NO_ROOM_LEFT],
  ])('refuses with %s', (_, line, ids, frames, reason) => {
    expect(nudge(line, ids, frames, 25)).toEqual({ refused: { reason } });
  });
});

describe('freezeFrameAt', () => {
  const at25 = () => 25;
  const pieces = (outcome: ReturnType<typeof freezeFrameAt>) =>
    outcome && 'edit' in outcome
      ? outcome.edit.clips.map((c, i) => `${c.id}${c.freezeSec ? `*${c.freezeSec}` : ''}:${+c.in.toFixed(3)}-${+c.out.toFixed(3)}@${+storylineStarts(outcome.edit.clips, outcome.edit.headGapSec)[i]!.toFixed(3)}`).join(' ')
      : outcome;
  it.each([
    ['splits the clip around a frame held 2 s', 'c1 c2', 'c2', 3.03, 2, 'c1:0-2@0 c2:0-1@2 c3*2:1-1.04@3 c4:1-2@5'],
    ['puts the frame before the clip at its start', 'c1 c2', 'c2', 2, 1.5, 'c1:0-2@0 c3*1.5:0-0.04@2 c2:0-2@3.5'],
  ])('%s', (_, line, clipId, time, hold, after) => {
    const outcome = freezeFrameAt(ctx(line), clipId, time, hold, at25);
    expect(pieces(outcome)).toBe(after);
    expect(outcome && 'notice' in outcome && outcome.notice).toEqual({ key: 'freezeAdded' });
    expect(outcome && 'selection' in outcome && outcome.selection).toEqual(whole('c3'));
  });

  it.each([
    ['the playhead over another clip', 'c1 c2', 'c1', 3, FREEZE_OFF_CLIP],
    ['the playhead in the gap after the clip', 'c1:1 c2', 'c1', 2.5, FREEZE_OFF_CLIP],
    ['the playhead at the end of the edit', 'c1 c2', 'c2', 4, FREEZE_OFF_CLIP],
  ])('refuses with %s', (_, line, clipId, time, reason) => {
    expect(freezeFrameAt(ctx(line), clipId, time, 2, at25)).toEqual({ refused: { reason } });
  });

  it('refuses to freeze a freeze frame and keeps the new id clear of lifted clips', () => {
    const base = ctx('c1 c2');
    const frozen = freezeFrameAt(base, 'c2', 3, 2, at25);
    if (!frozen || !('edit' in frozen)) throw new Error('not frozen');
    expect(freezeFrameAt({ ...base, state: frozen.edit }, 'c3', 3.5, 2, at25)).toEqual({ refused: { reason: 'That is already a freeze frame.' } });
    const upper = { ...storyline('c3')[0]!, connectStartSec: 0, videoTrack: 1 };
    const withLifted = freezeFrameAt({ ...base, state: { ...base.state, lifted: [upper] } }, 'c2', 2, 2, at25);
    expect(withLifted && 'selection' in withLifted && withLifted.selection?.[0]?.clipId).not.toBe('c3');
  });
});

describe('splitAtPlayhead', () => {
  const withLifted = (selection: ClipLaneRef[]): CommandContext => {
    const base = ctx('c1 c2', selection);
    const upper = { ...storyline('u1')[0]!, connectStartSec: 2.5, videoTrack: 1 };
    return { ...base, state: { ...base.state, lifted: [upper] } };
  };
  const ids = (outcome: ReturnType<typeof splitAtPlayhead>) =>
    outcome && 'edit' in outcome ? [...outcome.edit.clips, ...outcome.edit.lifted].map((c) => `${c.id}:${c.in}-${c.out}`).join(' ') : outcome;
  it.each([
    ['splits everything under the playhead without a selection among it', [], 'c1:0-2 c2:0-1 c3:1-2 u1:0-0.5 c4:0.5-2', { key: 'splitCount', values: { count: 2 } }],
    ['splits only the selected clip under it', whole('u1', 'c1'), 'c1:0-2 c2:0-2 u1:0-0.5 c3:0.5-2', { key: 'clipSplit' }],
  ])('%s', (_, selection, after, notice) => {
    const outcome = splitAtPlayhead(withLifted(selection), 3);
    expect(ids(outcome)).toBe(after);
    expect(outcome && 'notice' in outcome && outcome.notice).toEqual(notice);
  });

  it('moves a split inside a word of the project transcript to a word gap, so the word stays', () => {
    // Words of a project-wide transcript: the clips carry none of their own. The playhead is in the
    // middle of "two" (1.5 to 2.5 s), which goes to the gap after it.
    const sources = [{ id: 's1', sourcePath: '/v/a.mp4', proxyPath: '/v/a.mp4', info: { duration: 10, hasAudio: true, hasVideo: true } }];
    const words = ['one', 'two', 'three'].map((text, i) => ({
      id: `w${i}`,
      text,
      sourceId: 's1',
      sourceStart: [0.5, 1.5, 2.7][i]!,
      sourceEnd: [1.4, 2.5, 3.5][i]!,
      originClipId: 'c1',
    }));
    const clips = [{ ...storyline('c1')[0]!, out: 10 }];
    const heard = (state: TrackState) =>
      buildSpeechDocument(state.clips, state.lifted, state.headGapSec, sources, { words }, []).words.map((w) => w.text);
    const before = buildSpeechDocument(clips, [], 0, sources, { words }, []);
    const context: CommandContext = { ...ctx('c1'), state: { clips, lifted: [], headGapSec: 0 }, spokenWords: spokenWordsOf(before.words, before.owners) };
    const outcome = splitAtPlayhead(context, 2);
    if (!outcome || !('edit' in outcome)) throw new Error('no split');
    expect(outcome.edit.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 2.6],
      ['c2', 2.6, 10],
    ]);
    expect(heard(outcome.edit)).toEqual(['one', 'two', 'three']);
    // On footage of a frame rate the split goes to the frame shown at the gap's middle (2.6 s), or
    // to the next frame when that one starts inside "two".
    for (const [rate, at] of [[24, 62 / 24], [3, 8 / 3]] as const) {
      const framed = splitAtPlayhead(context, 2, undefined, () => rate);
      if (!framed || !('edit' in framed)) throw new Error('no split');
      expect(framed.edit.clips[0]!.out).toBeCloseTo(at, 9);
      expect(heard(framed.edit)).toEqual(['one', 'two', 'three']);
    }
    // Without the words the split stays where the playhead is, and the word is lost.
    const blind = splitAtPlayhead({ ...context, spokenWords: undefined }, 2);
    if (!blind || !('edit' in blind)) throw new Error('no split');
    expect(heard(blind.edit)).toEqual(['one', 'three']);
  });

  it('cuts each clip under a playhead between two frames of its 25 fps footage at the frame shown there', () => {
    // The playhead at 3.01 s shows c2's frame from 1.0 s and u1's from 0.48 s.
    expect(ids(splitAtPlayhead(withLifted([]), 3.01, undefined, () => 25))).toBe('c1:0-2 c2:0-1 c3:1-2 u1:0-0.48 c4:0.48-2');
    const { outcome } = rippleTrimAtPlayhead(withLifted([]), 3.01, 'right', undefined, () => 25);
    expect(outcome && 'edit' in outcome && [...outcome.edit.clips, ...outcome.edit.lifted].map((c) => `${c.id}:${c.in}-${c.out}`).join(' ')).toBe('c1:0-2 c2:0-1 u1:0-0.48');
  });

  it('does nothing in a gap or exactly at a cut', () => {
    expect(splitAtPlayhead(ctx('c1:1 c2'), 2.5)).toBeNull();
    expect(splitAtPlayhead(ctx('c1 c2'), 2)).toBeNull();
  });
});

describe('rippleTrimAtPlayhead', () => {
  // c1 0-2 s, c2 2-4 s on the storyline; u1 on track 1 from 2.5 s to 4.5 s.
  const withLifted = (line = 'c1 c2'): CommandContext => {
    const base = ctx(line);
    const upper = { ...storyline('u1')[0]!, connectStartSec: 2.5, videoTrack: 1 };
    return { ...base, state: { ...base.state, lifted: [upper] } };
  };
  const placed = (state: TrackState) =>
    [layout(state), ...state.lifted.map((c) => `${c.id}:${c.in}-${c.out}@${+liftedStart(c).toFixed(3)}`)].join(' ');
  it.each([
    ['the head of the storyline clip and the lifted clip under the playhead', 3, 'left' as const, 'c1@0 c2@2 u1:0.5-2@2', 'c2:1-2', { key: 'removedBeforeCount', values: { count: 2 } }, 2],
    ['the tail of both, the playhead staying', 3, 'right' as const, 'c1@0 c2@2 u1:0-0.5@2.5', 'c2:0-1', { key: 'removedAfterCount', values: { count: 2 } }, 3],
    ['the head of the first clip, the rest closing up behind it', 1, 'left' as const, 'c1@0 c2@1 u1:0-2@1.5', 'c1:1-2', { key: 'removedBefore' }, 0],
  ])('removes %s', (_, time, side, after, trimmed, notice, playhead) => {
    const { outcome, playhead: next } = rippleTrimAtPlayhead(withLifted(), time, side);
    if (!outcome || !('edit' in outcome)) throw new Error('no trim');
    expect(placed(outcome.edit)).toBe(after);
    expect(outcome.edit.clips.map((c) => `${c.id}:${c.in}-${c.out}`)).toContain(trimmed);
    expect(outcome.notice).toEqual(notice);
    expect(outcome.selection).toEqual([]);
    expect(next).toBe(playhead);
  });

  it('takes a lifted clip too near its edge away with the storyline trim, and alone refuses', () => {
    const both = rippleTrimAtPlayhead(withLifted(), 2.505, 'left').outcome;
    if (!both || !('edit' in both)) throw new Error('no trim');
    expect(placed(both.edit)).toBe('c1@0 c2@2');
    expect(both.notice).toEqual({ key: 'removedBefore' });
    expect(rippleTrimAtPlayhead(withLifted('c1'), 2.505, 'right').outcome).toEqual({ refused: { reason: TRIM_TOO_NEAR } });
  });

  it('refuses a point too near a clip edge with its reason, and does nothing in a gap', () => {
    const near = rippleTrimAtPlayhead(ctx('c1 c2'), 2.005, 'left').outcome;
    expect(near && 'refused' in near && 'reason' in near.refused && near.refused.reason).toMatch(/further into the clip/);
    expect(rippleTrimAtPlayhead(ctx('c1:1 c2'), 2.5, 'right')).toEqual({ outcome: null, playhead: 2.5 });
  });
});

describe('closeAllGaps', () => {
  const upper = (start: number, track: number) => ({ ...storyline('u1')[0]!, connectStartSec: start, videoTrack: track });
  const gap = (duration: number) => ({ key: 'closeAll.gap', values: { duration } });
  it.each([
    ['one gap', 'c1:1 c2', 0, [], 'c1@0 c2@2', '', { key: 'closeAll.deleted', values: { summary: gap(1) } }],
    ['the head gap and a gap after a clip', 'c1:0.5 c2', 1, [], 'c1@0 c2@2', '', { key: 'closeAll.deleted', values: { summary: { key: 'closeAll.gaps', values: { count: 2, duration: 1.5 } } } }],
    ['the part of a gap no lifted clip covers and the empty track below one', 'c1:1 c2', 0, [upper(0.5, 2)], 'c1@0 c2@2.5', 'u1/v1', { key: 'closeAll.deletedBoth', values: { gaps: gap(0.5), tracks: { key: 'closeAll.track' } } }],
    ['two empty tracks alone, a gap under a lifted clip kept', 'c1:1 c2', 0, [upper(2, 3)], 'c1@0 c2@3', 'u1/v1', { key: 'closeAll.deleted', values: { summary: { key: 'closeAll.tracks', values: { count: 2 } } } }],
  ])('deletes %s in one step', (_, line, head, lifted, after, tracks, notice) => {
    const base = ctx(line);
    const outcome = closeAllGaps({ ...base, state: { ...base.state, headGapSec: head, lifted } });
    if (!outcome || !('edit' in outcome)) throw new Error('nothing closed');
    expect(layout(outcome.edit)).toBe(after);
    expect(outcome.edit.lifted.map((c) => `${c.id}/v${c.videoTrack}`).join(' ')).toBe(tracks);
    expect(outcome.notice).toEqual(notice);
  });

  it('refuses a timeline without gaps or empty tracks', () => {
    expect(closeAllGaps(ctx('c1 c2'))).toEqual({ refused: { key: 'timeline.closeGapsDisabled' } });
  });
});

describe('closing one empty space and one empty track', () => {
  const upper = (id: string, start: number, track: number, extra: Partial<LiftedClip> = {}): LiftedClip => ({
    ...storyline(id)[0]!,
    connectStartSec: start,
    videoTrack: track,
    ...extra,
  });
  // c1 0..2, an empty second, c2 3..5; u1 on video track 2 over c1, nothing on track 1.
  const base = ctx('c1:1 c2');
  const stacked: CommandContext = { ...base, state: { ...base.state, lifted: [upper('u1', 0.5, 2)] } };

  it('closes the space on every track, moving the clips after it', () => {
    const outcome = closeEmptySpaceAt({ ...stacked, state: { ...stacked.state, lifted: [upper('u1', 4, 2)] } }, 2, 3);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing closed');
    expect(layout(outcome.edit)).toBe('c1@0 c2@2');
    expect(outcome.edit.lifted.map((c) => c.connectStartSec)).toEqual([3]);
    expect(outcome.notice).toEqual({ key: 'closedGapOf', values: { duration: 1 } });
  });

  it('refuses a space something now plays in', () => {
    const covered = { ...stacked, state: { ...stacked.state, lifted: [upper('u1', 2.2, 2)] } };
    expect(closeEmptySpaceAt(covered, 2, 3)).toEqual({ refused: { key: 'spaceGone' } });
  });

  it.each([
    ['video track 1 under the track-2 clip', stacked, 'video' as const, 1, 'u1/v1', { key: 'deletedTrack', values: { track: { key: 'timeline.trackNames.videoNumber', values: { number: 2 } } } }],
    [
      'audio track 2, moving the sound beyond it one row up',
      { ...stacked, state: { ...stacked.state, lifted: [upper('u1', 0.5, 2, { videoEnabled: false, audioTrack: 2 })] } },
      'audio' as const,
      1,
      'u1/a1',
      { key: 'deletedTrack', values: { track: { key: 'timeline.trackNames.audioNumber', values: { number: 2 } } } },
    ],
  ])('deletes %s', (_name, context, lane, track, after, notice) => {
    const outcome = deleteEmptyTrack(context, lane, track);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing deleted');
    const c = outcome.edit.lifted[0]!;
    expect(`${c.id}/${lane === 'video' ? `v${c.videoTrack}` : `a${c.audioTrack}`}`).toBe(after);
    expect(layout(outcome.edit)).toBe('c1@0 c2@3');
    expect(outcome.notice).toEqual(notice);
  });

  it.each([
    ['the storyline track', 'video' as const, 0, 'trackNotEmpty'],
    ['a track that holds a clip', 'video' as const, 2, 'trackNotEmpty'],
    ['a track beyond every clip', 'video' as const, 4, 'trackGone'],
  ])('refuses %s', (_name, lane, track, key) => {
    expect(deleteEmptyTrack(stacked, lane, track)).toEqual({ refused: { key } });
  });
});

describe('the timeline clipboard', () => {
  const withUpper = (line: string, selection: ClipLaneRef[], magnet = false): CommandContext => {
    const base = ctx(line, selection, magnet);
    // No track number: a lifted clip without one stands on track 1.
    const upper = { ...storyline('u1')[0]!, connectStartSec: 2.5 } as LiftedClip;
    return { ...base, state: { ...base.state, lifted: [upper] } };
  };
  const taken = (entries: ReturnType<typeof clipboardEntries>['entries']) =>
    entries.map((e) => `${e.originalId}@${e.startSec}${e.clip.videoTrack === undefined ? '' : `/v${e.clip.videoTrack}`}${e.clip.linked === false ? (e.clip.videoEnabled === false ? ':sound' : e.clip.audioEnabled === false ? ':picture' : '') : ''}`).join(' ');

  it.each([
    ['the clicked clip when it is not selected', 'c1 c2 c3', whole('c1', 'c3'), 'c2', false, 'c2@2'],
    ['the selection the clicked clip is part of', 'c1 c2 c3', whole('c1', 'c3'), 'c3', false, 'c1@0 c3@4'],
    ['a clip with its whole link group', 'c1 c2:g1 c3:g1', [], 'c3', false, 'c2@2 c3@4'],
    ['the lifted clip over a copied storyline clip, on its track', 'c1 c2', [], 'c2', true, 'c2@2 u1@2.5/v1'],
    ['no lifted clip when the copy leaves them', 'c1 c2', [], 'c2', false, 'c2@2'],
  ])('takes %s', (_, line, selection, clipId, attached, after) => {
    const state = withUpper(line, selection).state;
    expect(taken(clipboardEntries(state, selection, clipId, 'video', attached, ownFile).entries)).toBe(after);
  });

  it('copies one half of an unlinked clip alone, the sound from where it plays onto an upper track', () => {
    const c = ctx('c1 c2:unlinked');
    const clips = c.state.clips.map((x) => (x.id === 'c2' ? { ...x, audioOffsetSec: 0.5 } : x));
    const state = { ...c.state, clips };
    expect(taken(clipboardEntries(state, [], 'c2', 'audio', true, ownFile).entries)).toBe('c2@2.5/v1:sound');
    const picture = clipboardEntries(state, [], 'c2', 'video', true, ownFile).entries[0]!;
    expect(taken([picture])).toBe('c2@2:picture');
    expect(picture.clip.audioOffsetSec).toBeUndefined();
  });

  it('cuts with the lifted clips that go with the storyline clip and says which clip', () => {
    const cut = cutClips(withUpper('c1 c2 c3', [], true), 'c2');
    if (!cut || !cut.outcome || !('edit' in cut.outcome)) throw new Error('nothing cut');
    expect(layout(cut.outcome.edit)).toBe('c1@0 c3@2');
    expect(cut.outcome.edit.lifted).toEqual([]);
    expect(taken(cut.take.entries)).toBe('c2@2 u1@2.5/v1');
    expect(cut.take.notice).toEqual({ key: 'workspaceFeedback.cutClips', values: { count: 2 } });
    const alone = cutClips(ctx('c1 c2 c3'), 'c3');
    expect(alone?.take.notice).toEqual({ key: 'cutClip', values: { clip: 3 } });
  });

  it('pastes a copy at the playhead as new selected clips and refuses a damaged record', () => {
    const start = ctx('c1 c2:1 c3');
    const source = { id: 's1', sourcePath: '/m/a.mp4', proxyPath: '/m/a.mp4', info: { duration: 2, hasVideo: true, hasAudio: true } };
    const record = clipboardRecord('p1', [source], clipboardEntries(start.state, [], 'c1', 'video', true, ownFile).entries);
    // Into the middle of the 1 s gap: the rest of the gap stays after the pasted clip.
    const pasted = pasteClips(start, record, [source], 4.5);
    if (!pasted || !('edit' in pasted)) throw new Error('not pasted');
    expect(layout(pasted.edit)).toBe('c1@0 c2@2 c4@4.5 c3@7');
    expect(pasted.selection).toEqual([{ clipId: 'c4', lane: null }]);
    expect(pasted.addedSources).toEqual([]);
    expect(pasted.notice).toEqual({ key: 'pastedClip' });
    const damaged = { ...record, entries: [{ ...record.entries[0]!, startSec: Number.NaN }] };
    expect(pasteClips(start, damaged, [source], 3)).toEqual({ refused: { reason: 'Unsupported timeline clipboard.' } });
  });
});

describe('groups', () => {
  const upper = (id: string, start: number, track: number): LiftedClip => ({ ...storyline(id)[0]!, connectStartSec: start, videoTrack: track });
  const state = (line: string, lifted: LiftedClip[] = []): TrackState => ({ clips: storyline(line), lifted, headGapSec: 0 });
  it.each([
    ['two storyline neighbours', state('c1 c2 c3'), ['c1', 'c2'], true],
    ['storyline clips with another between them', state('c1 c2 c3'), ['c1', 'c3'], false],
    ['clips with only empty space between them', state('c1:3 c2'), ['c1', 'c2'], true],
    ['clips on tracks 1 and 3 with a picture on track 2 over their time', state('c1', [upper('u1', 0, 1), upper('u2', 0.5, 2), upper('u3', 1, 3)]), ['u1', 'u3'], false],
    ['clips on tracks 1 and 3 with track 2 empty over their time', state('c1', [upper('u1', 0, 1), upper('u2', 5, 2), upper('u3', 1, 3)]), ['u1', 'u3'], true],
  ])('%s: a block %s', (_, s, ids, block) => {
    expect(groupIsBlock(s, ids)).toBe(block);
  });

  it('groups selected neighbours under the next group id and ungroups the whole group from one member', () => {
    const grouped = toggleClipGroup({ state: { ...state('c1 c2 c3:g4 c4:g4'), lifted: [] }, fileOf: ownFile, magnet: false, selection: whole('c1', 'c2') }, 'c2');
    if (!grouped || !('edit' in grouped)) throw new Error('not grouped');
    expect(grouped.edit.clips.map((c) => c.linkGroupId ?? '-')).toEqual(['g5', 'g5', 'g4', 'g4']);
    expect(grouped.notice).toEqual({ key: 'grouped', values: { count: 2 } });
    expect(grouped.selection).toEqual(whole('c1', 'c2'));
    const ungrouped = toggleClipGroup({ state: grouped.edit, fileOf: ownFile, magnet: false, selection: [] }, 'c3');
    if (!ungrouped || !('edit' in ungrouped)) throw new Error('not ungrouped');
    expect(ungrouped.edit.clips.map((c) => c.linkGroupId ?? '-')).toEqual(['g5', 'g5', '-', '-']);
    expect(ungrouped.notice).toEqual({ key: 'ungroupedCount', values: { count: 2 } });
  });

  it('bakes the look into the members it ungroups and counts those it could only match closely', () => {
    const look = { opacity: 50, transform: { x: 0, y: 0, scale: 100, rotation: 30 } };
    const members = state('c1:g1 c2:g1 c3').clips.map((c) => (c.linkGroupId ? { ...c, groupLook: look, opacity: 80 } : c));
    const outcome = toggleClipGroup({ state: { clips: members, lifted: [], headGapSec: 0 }, fileOf: ownFile, magnet: false, selection: [], aspect: 1 }, 'c2');
    if (!outcome || !('edit' in outcome)) throw new Error('not ungrouped');
    expect(outcome.edit.clips.map((c) => [c.linkGroupId, c.groupLook, c.opacity, c.transform])).toEqual([
      [undefined, undefined, 40, { x: 0, y: 0, scale: 100, rotation: 30 }],
      [undefined, undefined, 40, { x: 0, y: 0, scale: 100, rotation: 30 }],
      [undefined, undefined, undefined, undefined],
    ]);
    expect(outcome.lookLost).toBe(0);
    const faded = members.map((c) => (c.linkGroupId ? { ...c, groupLook: { fadeInSec: 3 } } : c));
    const close = toggleClipGroup({ state: { clips: faded, lifted: [], headGapSec: 0 }, fileOf: ownFile, magnet: false, selection: [] }, 'c1');
    if (!close || !('edit' in close)) throw new Error('not ungrouped');
    expect(close.edit.clips[0]!.fadeInSec).toBe(3);
    expect(close.lookLost).toBe(1);
  });

  it('refuses to group clips with another between them', () => {
    expect(toggleClipGroup(ctx('c1 c2 c3', whole('c1', 'c3')), 'c1')).toEqual({ refused: { key: 'groupNotContiguous' } });
  });
});

describe('duplicateClipsOf', () => {
  const withUpper = (selection: ClipLaneRef[]): CommandContext => {
    const base = ctx('c1 c2', selection);
    return { ...base, state: { ...base.state, lifted: [{ ...storyline('u1')[0]!, connectStartSec: 1, videoTrack: 1 }] } };
  };
  it.each([
    ['a storyline clip right after itself', whole(), 'c1', 'c1@0 c3@2 c2@4', 'u1@1', { key: 'duplicatedClip', values: { clip: 1 } }, ['c3']],
    ['a lifted clip after its own span', whole(), 'u1', 'c1@0 c2@2', 'u1@1 c3@3', { key: 'duplicatedTheClip' }, ['c3']],
    ['the selection the clip is part of', whole('c2', 'u1'), 'c2', 'c1@0 c2@2 c3@4', 'u1@1 c4@3', { key: 'duplicatedCount', values: { count: 2 } }, ['c3', 'c4']],
  ])('duplicates %s', (_, selection, clipId, story, lifted, notice, chosen) => {
    const outcome = duplicateClipsOf(withUpper(selection), clipId);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing duplicated');
    expect(layout(outcome.edit)).toBe(story);
    expect(outcome.edit.lifted.map((c) => `${c.id}@${c.connectStartSec}`).join(' ')).toBe(lifted);
    expect(outcome.notice).toEqual(notice);
    expect(outcome.selection).toEqual(whole(...chosen));
  });
});

describe('detachAudio', () => {
  const both = new Set(['s1']);
  it('detaches every selected clip the clicked one is part of and selects their sound lanes', () => {
    const outcome = detachAudio(ctx('c1 c2 c3', whole('c1', 'c2')), 'c2', both);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing detached');
    expect(outcome.edit.clips.map((c) => c.linked ?? true)).toEqual([false, false, true]);
    expect(outcome.notice).toEqual({ key: 'detachCount', values: { count: 2 } });
    expect(outcome.selection).toEqual([
      { clipId: 'c1', lane: 'audio' },
      { clipId: 'c2', lane: 'audio' },
    ]);
  });

  it('detaches the clicked clip alone outside the selection, and refuses a clip without picture and sound', () => {
    const single = detachAudio(ctx('c1 c2 c3', whole('c1', 'c2')), 'c3', both);
    expect(single && 'notice' in single && single.notice).toEqual({ key: 'detachSingle' });
    expect(single && 'edit' in single && single.selection).toEqual([...whole('c1', 'c2'), { clipId: 'c3', lane: 'audio' }]);
    expect(detachAudio(ctx('c1'), 'c1', new Set())).toEqual({ refused: { key: 'audioDetachRequiresSound' } });
  });

  const sound = (id: string, start: number, track: number): LiftedClip => ({ ...upperClip(id, undefined, start), linked: false, videoEnabled: false, audioTrack: track });
  const audioName = (number: number) => ({ key: 'timeline.trackNames.audioNumber', values: { number } });
  it.each<[string, LiftedClip[], unknown]>([
    ['a free first audio track', [], { key: 'detachTrackOne' }],
    ['a sound in the way there', [sound('a1', 1, 0)], { key: 'detachTrackOccupied', values: { track: audioName(2) } }],
    ['sounds in the way on the first two tracks', [sound('a1', 1, 0), sound('a2', 0, 1)], { key: 'detachTrackOccupied', values: { track: audioName(3) } }],
    ['a sound on the first track at another time', [sound('a1', 2.5, 0)], { key: 'detachTrackOne' }],
  ])('splits an upper-track clip into its picture and a sound clip, naming the track the sound lands on: %s', (_, others, notice) => {
    const state = { clips: storyline('c1 c2'), lifted: [upperClip('u1', undefined, 0.5), ...others], headGapSec: 0 };
    const outcome = detachAudio({ state, fileOf: ownFile, magnet: false, selection: whole('u1') }, 'u1', both);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing detached');
    expect(outcome.notice).toEqual(notice);
    const [picture, made] = outcome.edit.lifted;
    expect(picture).toMatchObject({ id: 'u1', linked: false, audioEnabled: false, videoTrack: 1, connectStartSec: 0.5 });
    expect(picture!.audioTrack).toBeUndefined();
    expect(made).toMatchObject({ linked: false, videoEnabled: false, connectStartSec: 0.5, in: 0, out: 2 });
    expect(made!.id).not.toBe('u1');
    expect(outcome.selection).toEqual([{ clipId: made!.id, lane: 'audio' }]);
    expect(outcome.edit.clips).toEqual(state.clips);
    // The sounds that were there keep their tracks.
    expect(outcome.edit.lifted.slice(2).map((c) => c.audioTrack)).toEqual(others.map((c) => c.audioTrack));
  });

  it('detaches a selected storyline clip and upper-track clip together, and leaves an upper clip of a source without both alone', () => {
    const state = { clips: storyline('c1 c2'), lifted: [upperClip('u1', undefined, 0.5)], headGapSec: 0 };
    const outcome = detachAudio({ state, fileOf: ownFile, magnet: false, selection: whole('c2', 'u1') }, 'u1', both);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing detached');
    expect(outcome.notice).toEqual({ key: 'detachCount', values: { count: 2 } });
    expect(outcome.edit.clips.map((c) => c.linked ?? true)).toEqual([true, false]);
    expect(outcome.edit.lifted).toHaveLength(2);
    expect(outcome.selection!.map((e) => e.lane)).toEqual(['audio', 'audio']);
    expect(detachAudio({ state, fileOf: ownFile, magnet: false, selection: whole('u1') }, 'u1', new Set())).toEqual({ refused: { key: 'audioDetachRequiresSound' } });
  });
});

describe('trimEdge', () => {
  it('takes a zoom block trimmed by hand out of its automatic length', () => {
    const zoom: LiftedClip = { id: 'z1', sourceId: 'effect', in: 0, out: 1.581, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0, videoTrack: 1, effect: 'zoomIn' };
    const context: CommandContext = { state: { clips: storyline('c1'), lifted: [zoom], headGapSec: 0 }, fileOf: ownFile, magnet: false, selection: [] };
    const outcome = trimEdge(context, 'z1', 'out', 3, {});
    expect(outcome && 'edit' in outcome && outcome.edit.lifted?.[0]).toMatchObject({ out: 3, zoom: { autoDuration: false } });
  });
});

describe('moveVideoSelectionToTrack', () => {
  const on = (id: string, start: number, track: number): LiftedClip => ({ ...upperClip(id, 'g1', start), videoTrack: track });
  const context = (lifted: LiftedClip[], line = 'c1 c2 c3', magnet = false): CommandContext => ({ state: { clips: storyline(line), lifted, headGapSec: 0 }, magnet, selection: [], fileOf: ownFile });
  const placed = (state: TrackState) =>
    [...state.lifted].sort((a, b) => a.id.localeCompare(b.id)).map((c) => `${c.id}@${+liftedStart(c).toFixed(3)}/${c.videoTrack}`).join(' ');

  it.each([
    ['one track up by a track and in time', [on('u1', 0, 1), on('u2', 2, 1)], 1, 2, 1, 'u1@1/2 u2@3/2', { key: 'movedClipsTo', values: { count: 2, track: { key: 'timeline.trackNames.videoNumber', values: { number: 3 } } } }],
    [
      'two tracks together, keeping their distance',
      [on('u1', 0, 1), on('u2', 0, 2)],
      0,
      3,
      2,
      'u1@0/2 u2@0/3',
      { key: 'movedClipsTrackDelta', values: { count: 2, direction: { key: 'tracksUp' }, tracks: { key: 'trackCount', values: { count: 1 } } } },
    ],
    ['two tracks in time alone', [on('u1', 0, 1), on('u2', 1, 2)], 0.5, 2, 2, 'u1@0.5/1 u2@1.5/2', { key: 'movedClips', values: { count: 2 } }],
    [
      'two tracks down past the storyline',
      [on('u1', 0, 1), on('u2', 0, 3)],
      0,
      1,
      3,
      'u1@0/-1 u2@0/1',
      { key: 'movedClipsTrackDelta', values: { count: 2, direction: { key: 'tracksDown' }, tracks: { key: 'trackCount', values: { count: 2 } } } },
    ],
  ])('moves lifted clips %s', (_, lifted, shift, target, source, want, notice) => {
    const outcome = moveVideoSelectionToTrack(context(lifted), ['u1', 'u2'], shift, target, source, 0.1);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(placed(outcome.edit)).toBe(want);
    expect(outcome.edit.clips.map((c) => c.id)).toEqual(['c1', 'c2', 'c3']);
    expect(outcome.notice).toEqual(notice);
    expect(outcome.selection).toEqual(whole('u1', 'u2'));
  });

  it('drops the clips that reach the storyline track into it, the others moving down by as much', () => {
    const outcome = moveVideoSelectionToTrack(context([on('u1', 2, 1), on('u2', 2, 2), upperClip('x', undefined, 5)], 'c1 c2 c3', true), ['u1', 'u2'], 0, 0, 1, 0.1);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(layout(outcome.edit)).toBe('c1@0 u1@2 c2@4 c3@6');
    // The clip left on the tracks keeps its place over the storyline that grew under it.
    expect(placed(outcome.edit)).toBe('u2@2/1 x@7/1');
  });

  it.each([
    ['one track up, its upper members rising above it', 0, 1, 'c2@2/1 u1@2.5/2 u2@5/3', { key: 'movedClipsTrackDelta', values: { count: 3, direction: { key: 'tracksUp' }, tracks: { key: 'trackCount', values: { count: 1 } } } }],
    ['two tracks up and later', 0.5, 2, 'c2@2.5/2 u1@3/3 u2@5.5/4', { key: 'movedClipsTrackDelta', values: { count: 3, direction: { key: 'tracksUp' }, tracks: { key: 'trackCount', values: { count: 2 } } } }],
  ])('takes a closed group reaching from the storyline onto upper tracks up whole: %s', (_, shift, target, want, notice) => {
    const group = [on('u1', 2.5, 1), on('u2', 5, 2)];
    const outcome = moveVideoSelectionToTrack(context(group, 'c1 c2:g1 c3', true), ['c2', 'u1', 'u2'], shift, target, 0, 0.1);
    if (!outcome || !('edit' in outcome)) throw new Error('not lifted');
    // The storyline closes behind the group; the members keep their times and rows against each other.
    expect(layout(outcome.edit)).toBe('c1@0 c3@2');
    const members = outcome.edit.lifted.filter((c) => c.linkGroupId === 'g1');
    expect(placed({ ...outcome.edit, lifted: members })).toBe(want);
    expect(outcome.notice).toEqual(notice);
    expect(outcome.selection).toEqual(whole('c2', 'u1', 'u2'));
  });

  it('names the one track a group reaching onto upper tracks lands on when its upper members only follow in time', () => {
    const sound: LiftedClip = { ...on('u1', 2.5, 1), linked: false, videoEnabled: false, audioTrack: 1 };
    const outcome = moveVideoSelectionToTrack(context([sound], 'c1 c2:g1 c3'), ['c2', 'u1'], 1, 1, 0, 0.1);
    if (!outcome || !('edit' in outcome)) throw new Error('not lifted');
    expect(placed(outcome.edit)).toBe('c2@3/1 u1@3.5/1');
    expect(outcome.notice).toEqual({ key: 'movedClipsTo', values: { count: 2, track: { key: 'timeline.trackNames.videoNumber', values: { number: 2 } } } });
  });

  it('lifts storyline clips together onto a track, keeping their distance, and selects them there', () => {
    const outcome = moveVideoSelectionToTrack(context([], 'c1 c2 c3', true), ['c2', 'c3'], 1, 1, 0, 0.1);
    if (!outcome || !('edit' in outcome)) throw new Error('not lifted');
    expect(layout(outcome.edit)).toBe('c1@0');
    expect(placed(outcome.edit)).toBe('c2@3/1 c3@5/1');
    expect(outcome.notice).toEqual({ key: 'movedClipsTo', values: { count: 2, track: { key: 'timeline.trackNames.videoNumber', values: { number: 2 } } } });
    expect(outcome.selection).toEqual(whole('c2', 'c3'));
  });

  it.each([
    ['a single clip', ['u1'], 1, 2, 1],
    ['no change at all', ['u1', 'u2'], 0, 1, 1],
    ['storyline clips kept on the storyline', ['c1', 'c2'], 1, 0, 0],
    ['a clip that is gone', ['u1', 'gone'], 1, 2, 1],
    ['storyline and lifted clips mixed, from an upper track', ['c1', 'u1'], 1, 2, 1],
    ['storyline and lifted clips mixed, down below the storyline', ['c1', 'u1'], 0, -1, 0],
  ])('does nothing for %s', (_, ids, shift, target, source) => {
    expect(moveVideoSelectionToTrack(context([on('u1', 0, 1), on('u2', 2, 1)]), ids, shift, target, source, 0.1)).toBeNull();
  });

  it('refuses to drop a text into the storyline with the reason', () => {
    const text: LiftedClip = { ...on('u2', 3, 1), sourceId: TEXT_SOURCE_ID, text: { content: 'Hi' } };
    const outcome = moveVideoSelectionToTrack(context([on('u1', 0, 1), text]), ['u1', 'u2'], 0, 0, 1, 0.1);
    expect(outcome).toEqual({ refused: { reason: OVERLAYS_STAY_ABOVE } });
  });
});

describe('moveClipAudio', () => {
  const sound = (line: string, soundOnly: string[] = []): CommandContext => ({ ...ctx(line), soundOnly: new Set(soundOnly) });
  it.each([
    ['to another track', 'c1 c2:unlinked', 0.5, 1, { key: 'moveAudioToTrack', values: { clip: 2, track: { key: 'timeline.trackNames.audioNumber', values: { number: 2 } } } }],
    ['in time on its own track', 'c1 c2:unlinked', 0.5, 0, { key: 'moveAudio', values: { clip: 2 } }],
    ['back under its picture', 'c1 c2:unlinked', 0, 0, { key: 'moveAudioUnderVideo', values: { clip: 2 } }],
  ])('moves a detached sound %s and says so', (_, line, offset, track, notice) => {
    const start = ctx(line);
    const moved = offset === 0 ? { ...start, state: { ...start.state, clips: start.state.clips.map((c) => (c.id === 'c2' ? { ...c, audioOffsetSec: 1 } : c)) } } : start;
    const outcome = moveClipAudio(moved, 'c2', offset, track);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(outcome.notice).toEqual(notice);
    expect(outcome.selection).toEqual([{ clipId: 'c2', lane: 'audio' }]);
  });

  it('takes the sound of a clip that is only sound off the storyline row, unlinking it with no picture', () => {
    const outcome = moveClipAudio(sound('c1 c2', ['s1']), 'c2', 0.25, 1);
    if (!outcome || !('edit' in outcome)) throw new Error('not moved');
    expect(outcome.edit.clips[1]).toMatchObject({ linked: false, videoEnabled: false, audioOffsetSec: 0.25, audioTrack: 1 });
    expect(outcome.notice).toMatchObject({ key: 'moveAudioToTrack', values: { clip: 2 } });
  });

  it.each([
    ['a linked clip with a picture', sound('c1 c2'), 'c2', 1],
    ['a clip that is only sound kept on the storyline row', sound('c1 c2', ['s1']), 'c2', 0],
    ['a clip that is not on the storyline', sound('c1 c2:unlinked'), 'gone', 1],
  ])('leaves %s alone', (_, context, id, track) => {
    expect(moveClipAudio(context, id, 0.5, track)).toBeNull();
  });
});
