import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import type { CommandContext } from '../timeline/timelineCommands';
import { editRefusal, timelineOutcome } from './timelineActions';

const clip = (id: string, from: number, to: number, gapAfterSec = 0): ProjectClip => ({
  id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...(gapAfterSec > 0 ? { gapAfterSec } : {}),
});
const overlay: LiftedClip = { ...clip('t1', 0, 1), sourceId: 'text', connectStartSec: 1, videoTrack: 1 };
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, frameRate: 25 } }] as ProjectSource[];
// c1 0..2 (a 1-second gap after it), c2 3..5, c3 5..6; an overlay on track 1 at 1 s.
const ctx: CommandContext = { state: { clips: [clip('c1', 0, 2, 1), clip('c2', 4, 6), clip('c3', 8, 9)], lifted: [overlay], headGapSec: 0.5 }, magnet: false, selection: [] };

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
  return { storyline: clips.map((c, i) => `${c.id} ${starts[i]}+${c.out - c.in}`), lifted: lifted.map((c) => `${c.id} ${liftedStart(c)}`) };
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
    ['trims what is before a time inside a clip', { action: 'trim', at: 4, side: 'before' }, ['c1 0.5+2', 'c2 3.5+1.5', 'c3 5+1']],
    ['trims what is after it', { action: 'trim', at: 4, side: 'after' }, ['c1 0.5+2', 'c2 3.5+0.5', 'c3 4+1']],
    ['trims the end of a clip to a second of its file', { action: 'trim_edge', clipId: 'c2', edge: 'end', sourceTime: 5 }, ['c1 0.5+2', 'c2 3.5+1', 'c3 4.5+1']],
    ['closes the gap after a clip', { action: 'close_gap', afterClipId: 'c1' }, ['c1 0.5+2', 'c2 2.5+2', 'c3 4.5+1']],
    ['closes the space before the first clip', { action: 'close_gap', afterClipId: null }, ['c1 0+2', 'c2 3+2', 'c3 5+1']],
    ['closes every gap', { action: 'close_gaps' }, ['c1 0+2', 'c2 2+2', 'c3 4+1']],
    ['resizes the gap after a clip', { action: 'gap.resize', afterClipId: 'c1', seconds: 0.5 }, ['c1 0.5+2', 'c2 3+2', 'c3 5+1']],
    ['inserts a gap inside a clip', { action: 'gap.insert', at: 4, seconds: 1 }, ['c1 0.5+2', 'c2 3.5+0.5', 'c4 5+1.5', 'c3 6.5+1']],
    ['duplicates a clip right after itself', { action: 'duplicate', clipIds: ['c3'] }, ['c1 0.5+2', 'c2 3.5+2', 'c3 5.5+1', 'c4 6.5+1']],
  ])('%s', (_name, edit, storyline) => {
    expect(run(edit)).toMatchObject({ storyline });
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
