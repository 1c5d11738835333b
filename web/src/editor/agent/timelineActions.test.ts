import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { DEFAULT_SPOTLIGHT } from '../../project/model/clips';
import { propertyValueAt } from '../clip_ops/appearance';
import { DEFAULT_ZOOM } from '../../project/model/effectMoves';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import { filesOf, type CommandContext } from '../clip_ops/timelineCommands';
import { editRefusal, timelineOutcome } from './timelineActions';

const clip = (id: string, from: number, to: number, gapAfterSec = 0): ProjectClip => ({
  id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...(gapAfterSec > 0 ? { gapAfterSec } : {}),
});
const overlay: LiftedClip = { ...clip('t1', 0, 1), sourceId: 'text', connectStartSec: 1, videoTrack: 1 };
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, frameRate: 25 } }] as ProjectSource[];
// c1 0..2 (a 1-second gap after it), c2 3..5, c3 5..6; an overlay on track 1 at 1 s.
const ctx: CommandContext = { state: { clips: [clip('c1', 0, 2, 1), clip('c2', 4, 6), clip('c3', 8, 9)], lifted: [overlay], headGapSec: 0.5 }, magnet: false, selection: [], fileOf: filesOf(sources) };

const run = (edit: Record<string, unknown>) => {
  const action = { action: String(edit.action), ...edit };
  const refusal = editRefusal(action, ctx);
  if (refusal !== null) return refusal;
  const outcome = timelineOutcome(action, ctx, sources);
  if (outcome === null) return null;
  if ('refused' in outcome) return outcome.refused;
  if ('unchanged' in outcome) return outcome;
  const { clips, lifted, headGapSec } = outcome.edit;
  const starts = storylineStarts(clips, headGapSec);
  const near = (t: number) => +t.toFixed(9);
  return { storyline: clips.map((c, i) => `${c.id} ${near(starts[i]!)}+${near(c.out - c.in)}`), lifted: lifted.map((c) => `${c.id} ${liftedStart(c)}`) };
};

describe('timeline actions of an assistant', () => {
  it.each([
    ['move past the last index', { action: 'move', clipId: 'c1', toIndex: 3 }, 'toIndex must be 0 to 2.'],
    ['move a clip of a video track by index', { action: 'move', clipId: 't1', toIndex: 0 }, 't1 is on a video track, which has no storyline order. Only storyline clips move by index.'],
    ['drop a storyline clip into the storyline', { action: 'to_main_track', clipId: 'c1', at: 0 }, 'c1 is not on a video track.'],
    ['close the gap after a clip that is not on the storyline', { action: 'close_gap', afterClipId: 't1' }, 'No storyline clip t1. A gap is named by the storyline clip before it, or null for the space before the first clip.'],
  ])('refuses to %s', (_name, edit, sentence) => {
    expect(run(edit)).toBe(sentence);
  });

  it.each([
    ['moves the last clip first', { action: 'move', clipId: 'c3', toIndex: 0 }, ['c3 0.5+1', 'c1 1.5+2', 'c2 4.5+2']],
    // 4 s shows c2's frame from 4.48 s of its 25 fps file: the cuts of a split or trim go there.
    ['trims what is before a time inside a clip', { action: 'trim', at: 4, side: 'before' }, ['c1 0.5+2', 'c2 3.5+1.52', 'c3 5.02+1']],
    ['trims what is after it', { action: 'trim', at: 4, side: 'after' }, ['c1 0.5+2', 'c2 3.5+0.48', 'c3 3.98+1']],
    ['splits a clip at a time inside it', { action: 'split', at: 4 }, ['c1 0.5+2', 'c2 3.5+0.48', 'c4 3.98+1.52', 'c3 5.5+1']],
    ['trims the end of a clip to a second of its file', { action: 'trim_edge', clipId: 'c2', edge: 'end', sourceTime: 5 }, ['c1 0.5+2', 'c2 3.5+1', 'c3 4.5+1']],
    ['closes the gap after a clip', { action: 'close_gap', afterClipId: 'c1' }, ['c1 0.5+2', 'c2 2.5+2', 'c3 4.5+1']],
    ['closes the space before the first clip', { action: 'close_gap', afterClipId: null }, ['c1 0+2', 'c2 3+2', 'c3 5+1']],
    ['closes every gap', { action: 'close_gaps' }, ['c1 0+2', 'c2 2+2', 'c3 4+1']],
    ['resizes the gap after a clip', { action: 'gap.resize', afterClipId: 'c1', seconds: 0.5 }, ['c1 0.5+2', 'c2 3+2', 'c3 5+1']],
    ['inserts a gap inside a clip', { action: 'gap.insert', at: 4, seconds: 1 }, ['c1 0.5+2', 'c2 3.5+0.48', 'c4 4.98+1.52', 'c3 6.5+1']],
    ['duplicates a clip right after itself', { action: 'duplicate', clipIds: ['c3'] }, ['c1 0.5+2', 'c2 3.5+2', 'c3 5.5+1', 'c4 6.5+1']],
  ])('%s', (_name, edit, storyline) => {
    expect(run(edit)).toMatchObject({ storyline });
  });

  // A camera file whose two microphones play from clips of their own under its picture.
  const cam = [
    { id: 'cam', sourcePath: '/f/cam.mkv', proxyPath: '/f/cam.mkv', info: { duration: 10, hasVideo: true } },
    ...[1, 2].map((n) => ({ id: `cam-audio-${n}`, audioStreamOf: 'cam', sourcePath: '/f/cam.mkv', proxyPath: '/f/cam.mkv', info: { duration: 10, audioStreamOnly: true, audioStreamIndex: n } })),
  ] as ProjectSource[];
  const voice = (id: string, n: number, to = 2): LiftedClip => ({ ...clip(id, 0, to), sourceId: `cam-audio-${n}`, linked: false, videoEnabled: false, connectStartSec: 0, videoTrack: 1, audioTrack: 0 });
  const picture = { ...clip('c1', 0, 2), sourceId: 'cam', linked: false, audioEnabled: false };

  it('duplicates the picture of a file with two sound streams with the stream clips under it', () => {
    const state = { clips: [picture], lifted: [voice('m1', 1), voice('m2', 2)], headGapSec: 0 };
    const outcome = timelineOutcome({ action: 'duplicate', clipIds: ['c1'] }, { state, magnet: false, selection: [], fileOf: filesOf(cam) }, cam);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing duplicated');
    expect(outcome.edit.lifted.map((c) => `${c.sourceId} ${liftedStart(c)}`).sort()).toEqual(['cam-audio-1 0', 'cam-audio-1 2', 'cam-audio-2 0', 'cam-audio-2 2']);
  });

  // A camera file split into two pieces, c1 0..2 and c2 2..4 of its file, with each stream's clip whole under both.
  it.each([
    ['deletes the first piece and closes the gap', { action: 'delete', clipIds: ['c1'], closeGap: true }],
    ['deletes the first piece and leaves its place', { action: 'delete', clipIds: ['c1'] }],
    ['moves the second piece first', { action: 'move', clipId: 'c2', toIndex: 0 }],
    ['moves the first piece to a later time', { action: 'move_to_time', clipId: 'c1', at: 6 }],
    ['trims the second piece to a later second of its file', { action: 'trim_edge', clipId: 'c2', edge: 'start', sourceTime: 3 }],
  ])('keeps a split camera clip’s sound under each piece when it %s', (_name, edit) => {
    const outcome = timelineOutcome(edit, { state: { clips: [{ ...picture, out: 2 }, { ...picture, id: 'c2', in: 2, out: 4 }], lifted: [voice('m1', 1, 4), voice('m2', 2, 4)], headGapSec: 0 }, magnet: true, selection: [], fileOf: filesOf(cam) }, cam);
    if (!outcome || !('edit' in outcome)) throw new Error('nothing changed');
    const { clips, lifted, headGapSec } = outcome.edit;
    const starts = storylineStarts(clips, headGapSec);
    // Each piece hears each microphone from the same second of the file as its picture, over its whole length, and nothing else plays.
    const heard = clips.flatMap((c, i) =>
      [1, 2].map((n) => {
        const under = lifted.filter((m) => m.sourceId === `cam-audio-${n}` && liftedStart(m) < starts[i]! + c.out - c.in - 1e-9 && liftedStart(m) + m.out - m.in > starts[i]! + 1e-9);
        return under.map((m) => [+(m.in - liftedStart(m)).toFixed(6), +(liftedStart(m) + m.out - m.in).toFixed(6)]);
      }).map((spans) => [c.id, spans]),
    );
    expect(heard).toEqual(clips.flatMap((c, i) => [1, 2].map(() => [c.id, [[+(c.in - starts[i]!).toFixed(6), +(starts[i]! + c.out - c.in).toFixed(6)]]])));
    expect(lifted.length).toBe(2 * clips.length);
  });

  it('moves a clip of a video track along its track, and a storyline clip to a time', () => {
    expect(run({ action: 'move_to_time', clipId: 't1', at: 4.25 })).toMatchObject({ lifted: ['t1 4.25'] });
    expect(run({ action: 'move_to_time', clipId: 'c1', at: 7 })).toMatchObject({ storyline: ['c2 1.5+2', 'c3 3.5+1', 'c1 7+2'] });
    expect(run({ action: 'close_gap', afterClipId: 'c2' })).toEqual({ key: 'gapAlreadyClosed' });
  });

  it('puts a clip on another video track, at its own start unless told, and back into the storyline', () => {
    expect(run({ action: 'set_video_track', clipId: 't1', videoTrack: 2 })).toMatchObject({ lifted: ['t1 1'] });
    const lifted = run({ action: 'set_video_track', clipId: 'c2', videoTrack: 1, at: 7 });
    // Off the magnetic timeline the lifted clip leaves its place as a gap.
    expect(lifted).toMatchObject({ storyline: ['c1 0.5+2', 'c3 5.5+1'] });
    expect((lifted as { lifted: string[] }).lifted).toContain('c2 7');
    expect(run({ action: 'to_main_track', clipId: 't1', at: 0.5 })).toMatchObject({ storyline: expect.arrayContaining([expect.stringMatching(/^t1 /)]) });
  });
});

describe('an assistant rewriting the keyframes of a setting', () => {
  // c2 starts at 3.5 s on the timeline and shows its file from 4 s; it carries a scale track.
  const keyed = { ...ctx.state.clips[1]!, keyframes: { scale: [{ t: 4, v: 100 }, { t: 5, v: 150 }] } };
  const zoom: LiftedClip = { ...overlay, id: 'z1', sourceId: 'effect', effect: 'zoomIn' };
  const keyedCtx: CommandContext = { ...ctx, state: { ...ctx.state, clips: [ctx.state.clips[0]!, keyed, ctx.state.clips[2]!], lifted: [overlay, zoom] } };
  const keyframes = (edit: Record<string, unknown>) => {
    const outcome = timelineOutcome({ action: 'keyframes', ...edit }, keyedCtx, sources);
    if (outcome === null || 'refused' in outcome || 'unchanged' in outcome) return outcome;
    return { notice: outcome.notice, c2: outcome.edit.clips[1]!.keyframes ?? null };
  };

  it.each([
    ['an empty list removes the track with a notice', { clipId: 'c2', setting: 'scale', keyframes: [] },
      { notice: { reason: 'Removed the Scale keyframes' }, c2: null }],
    ['timeline times become times in the file, beside the other tracks', { clipId: 'c2', setting: 'positionX', keyframes: [{ at: 5.5, value: 20 }, { at: 3.5, value: 10, ease: 'easeIn' }] },
      { notice: { reason: 'Set 2 Position X keyframes' }, c2: { scale: keyed.keyframes.scale, x: [{ t: 4, v: 10, ease: 'easeIn' }, { t: 6, v: 20 }] } }],
    ['removing a track the clip does not have changes nothing', { clipId: 'c2', setting: 'opacity', keyframes: [] }, null],
    ['a time off the clip is refused', { clipId: 'c2', setting: 'scale', keyframes: [{ at: 6, value: 120 }] },
      { refused: { reason: 'Keyframe at 6s is not over c2. Keep every at between its start and end from get_timeline.' } }],
    ['a blur setting on a media clip is refused', { clipId: 'c2', setting: 'blurStrength', keyframes: [] },
      { refused: { reason: expect.stringMatching(/^blurStrength does not apply to c2 \(a media clip\)\. It takes positionX, positionY, scale, rotation, opacity, volume, brightness,/) } }],
    ['a zoom effect has no look settings', { clipId: 'z1', setting: 'scale', keyframes: [] },
      { refused: { reason: 'z1 is a zoomIn effect, which has no look settings; use set_effect for its own settings.' } }],
  ])('%s', (_name, edit, expected) => {
    expect(keyframes(edit)).toEqual(expected);
  });
});

describe('an assistant grouping clips and deleting tracks', () => {
  const lifted = (id: string, at: number, videoTrack: number): LiftedClip => ({ ...clip(id, 0, 1), connectStartSec: at, videoTrack });
  // u1 on track 1 over c1, u3 on track 3 over c2; track 2 stands empty between them.
  const tracked: CommandContext = { ...ctx, state: { ...ctx.state, lifted: [lifted('u1', 0.5, 1), lifted('u3', 4, 3)] } };
  const outcomeOf = (edit: Record<string, unknown>, on: CommandContext = tracked) => timelineOutcome({ action: String(edit.action), ...edit }, on, sources);
  const tracksOf = (outcome: ReturnType<typeof outcomeOf>) => (outcome && 'edit' in outcome ? outcome.edit.lifted.map((c) => `${c.id}@${c.videoTrack}`) : outcome);

  it.each([
    ['an empty track between two', { kind: 'video', track: 2 }, ['u1@1', 'u3@2']],
    ['a track that holds a clip', { kind: 'video', track: 3 }, { refused: { reason: 'Video track 3 is not empty. Move or delete its clips first; only an empty track can be deleted.' } }],
    ['a track beyond the last', { kind: 'video', track: 4 }, { refused: { reason: 'There is no video track 4 on the timeline. Read the tracks with get_timeline.' } }],
    ['a track below the storyline when none is', { kind: 'video', track: -1 }, { refused: { reason: 'There is no video track -1 on the timeline. Read the tracks with get_timeline.' } }],
    ['an audio track when the storyline plays alone', { kind: 'audio', track: 1 }, { refused: { reason: 'There is no audio track 1 on the timeline. Read the tracks with get_timeline.' } }],
  ])('deletes %s', (_name, fields, expected) => {
    expect(tracksOf(outcomeOf({ action: 'delete_track', ...fields }))).toEqual(expected);
  });

  it('deletes an empty sound row and moves the rows beyond it up', () => {
    const below = (id: string, audioTrack: number) => ({ ...clip(id, 0, 1), linked: false, audioTrack });
    const rows: CommandContext = { ...ctx, state: { clips: [clip('c1', 0, 2), below('c2', 3)], lifted: [], headGapSec: 0 } };
    const outcome = outcomeOf({ action: 'delete_track', kind: 'audio', track: 2 }, rows);
    expect(outcome && 'edit' in outcome ? outcome.edit.clips.map((c) => c.audioTrack ?? null) : outcome).toEqual([null, 2]);
    expect(outcomeOf({ action: 'delete_track', kind: 'audio', track: 3 }, rows)).toMatchObject({ refused: { reason: expect.stringMatching(/^Audio track 3 is not empty/) } });
  });

  it('groups clips that stand together, refuses grouped ones and a clip inside them, and ungroups', () => {
    const grouped = outcomeOf({ action: 'group', clipIds: ['c1', 'c2'] });
    expect(grouped && 'edit' in grouped ? grouped.edit.clips.map((c) => c.linkGroupId ?? null) : grouped).toEqual(['g1', 'g1', null]);
    if (!grouped || !('edit' in grouped)) return;
    const after: CommandContext = { ...tracked, state: grouped.edit };
    expect(outcomeOf({ action: 'group', clipIds: ['c2', 'c3'] }, after)).toEqual({ refused: { reason: 'c2 is already grouped. Ungroup first.' } });
    expect(outcomeOf({ action: 'group', clipIds: ['c1', 'c3'] })).toEqual({
      refused: {
        reason:
          'Another clip sits inside these — a group becomes one block, so only clips that are together can be grouped. Move the clips together first (move_clip), then group them.',
      },
    });
    const ungrouped = outcomeOf({ action: 'ungroup', clipIds: ['c2', 'c1'] }, after);
    expect(ungrouped && 'edit' in ungrouped ? ungrouped.edit.clips.map((c) => c.linkGroupId ?? null) : ungrouped).toEqual([null, null, null]);
    expect(outcomeOf({ action: 'ungroup', clipIds: ['c3'] }, after)).toBeNull();
  });
});

describe('an assistant on transitions and separated sound', () => {
  const joined: CommandContext = { ...ctx, state: { clips: [clip('c1', 0, 4), clip('c2', 4, 8), clip('c3', 8, 9)], lifted: [], headGapSec: 0 } };
  const outcomeOf = (edit: Record<string, unknown>, on: CommandContext = joined) => timelineOutcome({ action: String(edit.action), ...edit }, on, sources);
  const landed = (edit: Record<string, unknown>, on: CommandContext = joined): CommandContext => {
    const outcome = outcomeOf(edit, on);
    if (!outcome || !('edit' in outcome)) throw new Error(JSON.stringify(outcome));
    return { ...on, state: outcome.edit };
  };

  it('sets fades on clips with a notice and the list, and answers the same list when they are there already', () => {
    const set = outcomeOf({ action: 'transition', kind: 'in', clipIds: ['c1', 'c2'], durationSec: 1 });
    expect(set).toMatchObject({ notice: { reason: 'Set fade in on 2 clips' }, data: { transitions: [{ kind: 'in', clipId: 'c1', durationSec: 1 }, { kind: 'in', clipId: 'c2', durationSec: 1 }] } });
    const faded = landed({ action: 'transition', kind: 'in', clipIds: ['c1', 'c2'], durationSec: 1 });
    expect(outcomeOf({ action: 'transition', kind: 'in', clipIds: ['c1', 'c2'], durationSec: 1 }, faded)).toEqual({
      unchanged: { transitions: [{ kind: 'in', clipId: 'c1', durationSec: 1 }, { kind: 'in', clipId: 'c2', durationSec: 1 }] },
    });
    expect(outcomeOf({ action: 'transition', kind: 'dip', clipIds: ['c1'], durationSec: 1 })).toMatchObject({ notice: { reason: 'Set fade' } });
  });

  it.each([
    ['a kind between clips without a partner', { clipId: 'c1', kind: 'dissolve' }, { refused: { reason: 'partnerClipId is required for a transition between clips.' } }],
    ['a partner that does not touch the clip', { clipId: 'c1', partnerClipId: 'c3', kind: 'dissolve' },
      { refused: { reason: 'No transition could be changed on c1; make sure the named clips touch on the same video track.' } }],
    ['a setting on an edge with no transition', { clipId: 'c1', edge: 'in', durationSec: 1 }, { refused: { reason: 'No transition could be changed on c1 at its in edge.' } }],
    ['removing what is not there', { clipId: 'c1', edge: 'out', remove: true }, null],
  ])('answers %s', (_name, fields, expected) => {
    expect(outcomeOf({ action: 'picture_transition', ...fields })).toEqual(expected);
  });

  it('adds a picture transition between clips from either one, and asking for it again changes nothing', () => {
    const outcome = outcomeOf({ action: 'picture_transition', clipId: 'c2', partnerClipId: 'c1', kind: 'push', durationSec: 1, direction: 'up' });
    expect(outcome).toMatchObject({ notice: { reason: 'Set picture transition' } });
    const pushed = landed({ action: 'picture_transition', clipId: 'c2', partnerClipId: 'c1', kind: 'push', durationSec: 1, direction: 'up' });
    expect(pushed.state.clips[0]!.transition).toEqual({ kind: 'push', duration: 1, direction: 'up', partnerClipId: 'c2' });
    for (const again of [
      { clipId: 'c1', partnerClipId: 'c2', kind: 'push', durationSec: 1.0004, direction: 'up' },
      { clipId: 'c2', kind: 'push', partnerClipId: 'c1', ease: 'easeInOut' },
      { clipId: 'c1', audioCrossfade: false },
    ])
      expect(outcomeOf({ action: 'picture_transition', ...again }, pushed)).toBeNull();
    const longer = landed({ action: 'picture_transition', clipId: 'c1', durationSec: 1.5 }, pushed);
    expect(longer.state.clips[0]!.transition).toMatchObject({ kind: 'push', duration: 1.5, direction: 'up' });
    const removed = landed({ action: 'picture_transition', clipId: 'c2', partnerClipId: 'c1', remove: true }, longer);
    expect(removed.state.clips[0]!.transition).toBeUndefined();
  });

  it('puts a transition on an edge and changes its kind', () => {
    const edged = landed({ action: 'picture_transition', clipId: 'c1', edge: 'in', kind: 'blur' });
    expect(edged.state.clips[0]!.edgeTransitions).toEqual({ in: { kind: 'blur', duration: 0.6 } });
    expect(outcomeOf({ action: 'picture_transition', clipId: 'c1', edge: 'in', kind: 'blur', durationSec: 0.6 }, edged)).toBeNull();
    const zoomed = landed({ action: 'picture_transition', clipId: 'c1', edge: 'in', kind: 'zoom', direction: 'left', durationSec: 1 }, edged);
    // "left" is no zoom direction: the zoom takes its own.
    expect(zoomed.state.clips[0]!.edgeTransitions).toEqual({ in: { kind: 'zoom', duration: 1 } });
  });

  it('detaches a linked clip’s sound before moving it, and refuses a clip off the storyline', () => {
    const withSound = [{ ...sources[0]!, info: { ...sources[0]!.info, hasAudio: true } }] as ProjectSource[];
    const moved = timelineOutcome({ action: 'move_audio', clipId: 'c2', offsetSec: 0.5, audioTrack: 1 }, joined, withSound);
    expect(moved && 'edit' in moved ? moved.edit.clips[1] : moved).toMatchObject({ id: 'c2', linked: false, audioOffsetSec: 0.5, audioTrack: 1 });
    expect(timelineOutcome({ action: 'move_audio', clipId: 't1', offsetSec: 0 }, ctx, withSound)).toEqual({
      refused: { reason: "t1 is not a storyline clip. Separated sound is placed relative to a storyline clip's picture; for a clip on a video track use set_video_track." },
    });
  });
});

describe('an assistant adding and changing effects', () => {
  const effect = (id: string, kind: string, extra: Record<string, unknown> = {}): LiftedClip =>
    ({ ...clip(id, 0, 2), sourceId: 'effect', effect: kind, connectStartSec: 1, videoTrack: 2, audioEnabled: false, ...extra }) as LiftedClip;
  const zoom = effect('z1', 'zoomIn');
  const blurred = effect('b1', 'blur', { blur: { strength: 40, shape: 'rect', x: 50, y: 50, w: 30, h: 40 }, keyframes: { blur: [{ t: 0, v: 10 }, { t: 2, v: 90 }] } });
  const withEffects: CommandContext = { ...ctx, state: { ...ctx.state, lifted: [overlay, zoom, blurred] } };
  const outcomeOf = (edit: Record<string, unknown>, on: CommandContext = withEffects) => timelineOutcome({ action: String(edit.action), ...edit }, on, sources);
  const added = (edit: Record<string, unknown>) => {
    const outcome = outcomeOf({ action: 'add_effect', ...edit });
    return outcome && 'edit' in outcome ? { clip: outcome.edit.lifted.at(-1), notice: outcome.notice, selection: outcome.selection } : outcome;
  };

  it.each([
    ['blur settings on a zoom', { action: 'add_effect', kind: 'zoomIn', at: 1, blur: { strength: 5 } }, 'blur settings apply to Blur effects only.'],
    ['zoom settings before blur ones on a spotlight', { action: 'add_effect', kind: 'spotlight', at: 1, blur: {}, zoom: {} }, 'zoom settings apply to Zoom In and Zoom Out effects only.'],
    ['colour settings on a blur clip', { action: 'set_effect', clipId: 'b1', colorGrade: { tint: 2 } }, 'colorGrade settings apply to Color Grading effects only.'],
    ['a media clip', { action: 'set_effect', clipId: 'c1', zoom: { amount: 150 } }, 'c1 is not an effect clip.'],
    ['an animated blur strength without a time', { action: 'set_effect', clipId: 'b1', blur: { strength: 20 } },
      'blurStrength is animated on b1. Pass at (a time over the clip) to set its keyframe there, or rewrite them with set_keyframes.'],
    ['a time off the blur clip', { action: 'set_effect', clipId: 'b1', at: 9, blur: { strength: 20 } }, 'at 9s is not over b1. Pick a time between its start and end from get_timeline.'],
  ])('refuses %s', (_name, edit, reason) => {
    expect(outcomeOf(edit)).toEqual({ refused: { reason } });
  });

  it('adds an effect above the media with its settings and selects it, and refuses an empty timeline', () => {
    expect(added({ kind: 'spotlight', at: 2, durationSec: 4, spotlight: { width: 30, shape: 'rect' } })).toEqual({
      clip: expect.objectContaining({ id: 'c4', effect: 'spotlight', connectStartSec: 2, out: 4, spotlight: { ...DEFAULT_SPOTLIGHT, w: 30, shape: 'rect' } }),
      notice: { reason: 'Added Spotlight' },
      selection: [{ clipId: 'c4', lane: null }],
    });
    // A zoom given its own length keeps it.
    expect(added({ kind: 'zoomIn', at: 0, durationSec: 5, zoom: { amount: 150 } })).toMatchObject({ clip: { out: 5, zoom: { amount: 150, autoDuration: false } } });
    const empty: CommandContext = { ...ctx, state: { clips: [], lifted: [], headGapSec: 0 } };
    expect(outcomeOf({ action: 'add_effect', kind: 'blur', at: 0 }, empty)).toEqual({ refused: { reason: 'Add media to the timeline first: effects apply to it.' } });
  });

  it('changes an effect’s settings, keys an animated blur at the time given, and answers nothing changed for the same values', () => {
    const changed = outcomeOf({ action: 'set_effect', clipId: 'b1', at: 2, blur: { strength: 30, shape: 'ellipse', mode: 'mosaic' } });
    const b1 = changed && 'edit' in changed ? changed.edit.lifted.find((c) => c.id === 'b1') : changed;
    expect(b1).toMatchObject({ blur: { shape: 'ellipse', mode: 'mosaic', strength: 40 }, keyframes: { blur: [{ t: 0, v: 10 }, { t: 1, v: 30 }, { t: 2, v: 90 }] } });
    expect(outcomeOf({ action: 'set_effect', clipId: 'b1', blur: { shape: 'rect' } })).toBeNull();
    const zoomed = outcomeOf({ action: 'set_effect', clipId: 'z1', zoom: { amount: 180, ease: 'linear' } });
    expect(zoomed && 'edit' in zoomed ? zoomed.edit.lifted.find((c) => c.id === 'z1')?.zoom : zoomed).toEqual({ ...DEFAULT_ZOOM, amount: 180, ease: 'linear' });
  });
});

describe('an assistant editing a clip’s look and timing', () => {
  const keyed = { ...ctx.state.clips[1]!, keyframes: { opacity: [{ t: 4, v: 100 }, { t: 5, v: 50 }] } };
  const frozen = { ...clip('f1', 1, 1), freezeSec: 2 };
  const text: LiftedClip = { ...overlay, text: { content: 'Hi' } };
  const looks: CommandContext = { ...ctx, state: { ...ctx.state, clips: [ctx.state.clips[0]!, keyed, ctx.state.clips[2]!, frozen], lifted: [text] } };
  const outcomeOf = (edit: Record<string, unknown>) => timelineOutcome({ action: String(edit.action), ...edit }, looks, sources);
  const c2Of = (outcome: ReturnType<typeof outcomeOf>) => (outcome && 'edit' in outcome ? outcome.edit.clips.find((c) => c.id === 'c2') : outcome);

  it.each([
    ['freezeSec on a clip that plays', { action: 'speed', clipId: 'c1', freezeSec: 3 }, "c1 is not a freeze frame. freezeSec sets a freeze frame's length; use speedPercent for this clip."],
    ['a speed on a freeze frame', { action: 'speed', clipId: 'f1', speedPercent: 200 }, 'f1 is a freeze frame, which has no speed. Set its length with freezeSec.'],
    ['a speed on text', { action: 'speed', clipId: 't1', speedPercent: 200 }, 't1 is a text or effect clip, which has no speed.'],
    ['an animated setting without a time', { action: 'look', clipId: 'c2', values: { opacity: 20 } },
      'opacity is animated on c2. Pass at (a time over the clip) to set its keyframe there, or rewrite them with set_keyframes.'],
    ['a time off the clip', { action: 'look', clipId: 'c2', at: 9, values: { scale: 120 } }, 'at 9s is not over c2. Pick a time between its start and end from get_timeline.'],
    ['a setting text does not take', { action: 'look', clipId: 't1', values: { volume: 20 } }, expect.stringMatching(/^volume does not apply to t1 \(a text clip\)\. It takes positionX, positionY, opacity, textFontSize/)],
    ['fit on text', { action: 'framing', clipIds: ['c1', 't1'], fit: 'fill' }, 't1 is a text or effect clip, which has no Fit / Fill.'],
    ['a freeze over the gap', { action: 'freeze', at: 3, holdSec: 2 }, 'No storyline clip at 3s. A freeze frame holds a frame of the main track.'],
  ])('refuses %s', (_name, edit, reason) => {
    expect(outcomeOf(edit)).toEqual({ refused: { reason } });
  });

  it('sets a keyframe of an animated setting at the time given, a static one without, and resets them', () => {
    const looked = c2Of(outcomeOf({ action: 'look', clipId: 'c2', at: 4, values: { opacity: 80, scale: 150 } })) as ProjectClip;
    expect(looked.keyframes).toEqual({ opacity: [{ t: 4, v: 100 }, { t: 4.5, v: 80 }, { t: 5, v: 50 }] });
    expect([propertyValueAt(looked, 'scale', 4.5), propertyValueAt(looked, 'scale', 5.5)]).toEqual([150, 150]);
    expect(c2Of(outcomeOf({ action: 'reset_look', clipId: 'c2', settings: [] }))).not.toHaveProperty('keyframes.opacity');
    expect(outcomeOf({ action: 'reset_look', clipId: 'c1', settings: ['scale'] })).toBeNull();
  });

  it('sets a speed, keeps the pitch unless told, and moves the later clips', () => {
    const outcome = outcomeOf({ action: 'speed', clipId: 'c1', speedPercent: 200 });
    if (!outcome || !('edit' in outcome)) throw new Error(JSON.stringify(outcome));
    const starts = storylineStarts(outcome.edit.clips, outcome.edit.headGapSec);
    expect([outcome.edit.clips[0]!.speed, outcome.edit.clips[0]!.keepPitch ?? true, starts[1]]).toEqual([200, true, 2.5]);
    expect(outcomeOf({ action: 'speed', clipId: 'f1', freezeSec: 2 })).toBeNull();
  });
});
