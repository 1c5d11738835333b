// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { filesOf, type CommandContext } from '../clip_ops/timelineCommands';
import { saveTextStyle, SAVED_TEXT_STYLES_KEY } from '../workspace/savedTextStyles';
import { checkEditorRequest } from './editorRequestCheck';
import { timelineOutcome } from './timelineActions';

const envelope = { version: 1 as const, requestId: 'r1', projectId: 'p' };
const refusalOf = (edit: Record<string, unknown>) => {
  const checked = checkEditorRequest({ ...envelope, command: 'timeline_edit', edit }, 'p');
  return checked.ok ? null : checked.error;
};
const checkedEdit = (edit: Record<string, unknown>) => {
  const checked = checkEditorRequest({ ...envelope, command: 'timeline_edit', edit }, 'p');
  if (!checked.ok) throw new Error(checked.error);
  return checked.request.edit!;
};

const media = (id: string, extra: Record<string, unknown> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], ...extra });
const title: LiftedClip = { ...media('t1'), sourceId: 'text', connectStartSec: 1, videoTrack: 1, text: { content: 'Hi', x: 50, y: 50 } } as LiftedClip;
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, hasAudio: true, frameRate: 25 } }] as ProjectSource[];
// c1 at 0..4 and c2 at 4..8 grouped as g1; c3 at 8..12 with an animated left crop; the title over 1..5.
const ctx: CommandContext = {
  state: {
    clips: [media('c1', { linkGroupId: 'g1' }), media('c2', { linkGroupId: 'g1' }), media('c3', { keyframes: { cropLeft: [{ t: 0, v: 0 }, { t: 4, v: 20 }] } })],
    lifted: [title],
    headGapSec: 0,
  },
  magnet: false,
  selection: [],
  fileOf: filesOf(sources),
};

const outcomeOf = (edit: Record<string, unknown>) => timelineOutcome(checkedEdit(edit), ctx, sources);
const clipAfter = (edit: Record<string, unknown>, id: string) => {
  const outcome = outcomeOf(edit);
  if (!outcome || !('edit' in outcome)) throw new Error(JSON.stringify(outcome));
  return [...outcome.edit.clips, ...outcome.edit.lifted].find((c) => c.id === id)!;
};
const refusedWith = (edit: Record<string, unknown>) => {
  const outcome = outcomeOf(edit);
  return outcome && 'refused' in outcome && 'reason' in outcome.refused ? outcome.refused.reason : outcome;
};

describe('checks of the clip settings and text actions', () => {
  it.each([
    [{ action: 'clip_audio', clipId: 'c1', settings: {} }, 'Give at least one audio setting.'],
    [{ action: 'clip_audio', clipId: 'c1', settings: { echo: 1 } }, 'Unknown audio setting echo.'],
    [{ action: 'clip_audio', clipId: 'c1', settings: { pan: 140 } }, 'pan must be from -100 to 100.'],
    [{ action: 'clip_audio', clipId: 'c1', settings: { fadeIn: 61 } }, 'fadeIn must be from 0 to 60 seconds.'],
    [{ action: 'clip_audio', clipId: 'c1', settings: { channels: 'mono' } }, 'channels must be both, left or right.'],
    [{ action: 'clip_audio', clipId: 'c1', at: -1, settings: { muted: true } }, 'at must be a nonnegative timeline time from get_timeline.'],
    [{ action: 'clip_crop', clipId: 'c1' }, 'Give crop, flipH, flipV or reset:true.'],
    [{ action: 'clip_crop', clipId: 'c1', crop: { middle: 3 } }, 'crop edges must be left, right, top or bottom percentages from 0 to 99.'],
    [{ action: 'chroma_key', clipId: 'c1', settings: { glow: 2 } }, 'Unknown chroma key setting glow.'],
    [{ action: 'text_animation', clipId: 't1', edge: 'in', durationSec: 1, animation: { kind: 'wipe' } }, 'wipe animations need a direction.'],
    [{ action: 'group_look', groupId: 'g1' }, 'Give at least one setting: positionX, positionY, scale, rotation, opacity, volume, fadeInSec, fadeOutSec, speedPercent, keepPitch.'],
    [{ action: 'group_look', scale: 50 }, 'groupId is required (from get_timeline groups).'],
    [{ action: 'add_text', at: 1 }, 'Give text settings or presetId.'],
    [{ action: 'add_text', at: 1, wobble: true }, 'Unknown text setting wobble.'],
    [{ action: 'add_text', at: 1, color: 'red' }, 'color must be a hex color like "#ffffff".'],
    [{ action: 'add_text', at: 1, lineHeight: 3 }, 'lineHeight must be from 0.8 to 2.5.'],
    [{ action: 'add_text', at: 1, text: 'x'.repeat(2001) }, 'text must be at most 2000 characters.'],
    [{ action: 'add_text', at: 1, colorRanges: [{ start: 3, end: 3, color: '#fff' }] }, 'colorRanges[].start and end must be whole numbers from 0, end above start.'],
    [{ action: 'set_text', clipId: 't1' }, 'Give a style setting or presetId.'],
  ])('refuses %j', (edit, sentence) => {
    expect(refusalOf(edit)).toBe(sentence);
  });

  it('passes a text style on as the text record, the words as its content', () => {
    expect(checkedEdit({ action: 'add_text', at: 2, text: 'Hello', fontSize: 80, slideIn: 'up', customFont: null })).toEqual({
      action: 'add_text',
      at: 2,
      durationSec: 5,
      style: { content: 'Hello', fontSize: 80, slideIn: 'up', customFont: null },
    });
  });
});

describe('clip settings and group looks an assistant edits', () => {
  beforeEach(() => localStorage.removeItem(SAVED_TEXT_STYLES_KEY));

  it.each([
    [{ action: 'clip_audio', clipId: 't1', settings: { muted: true } }, 't1 has no direct audio clip settings.'],
    [{ action: 'clip_crop', clipId: 't1', flipH: true }, 't1 has no picture to crop or flip.'],
    [{ action: 'chroma_key', clipId: 't1', settings: { target: 'blue' } }, 't1 has no picture to key.'],
    [{ action: 'clip_crop', clipId: 'c3', crop: { left: 5 } }, 'cropLeft is animated on c3. Pass at (a time over the clip) to set its keyframe there, or rewrite them with set_keyframes.'],
    [{ action: 'clip_crop', clipId: 'c3', at: 20, crop: { left: 5 } }, 'at 20s is not over c3. Pick a time between its start and end from get_timeline.'],
    [{ action: 'text_animation', clipId: 'c1', edge: 'in', durationSec: 1, animation: { kind: 'typewriter' } }, 'typewriter animates text only. A picture plays fade, slide, slideReveal, wipe, pop, blur, zoom.'],
    [{ action: 'set_text', clipId: 'c1', text: 'Hi' }, 'c1 is not a text clip.'],
    [{ action: 'set_text', clipId: 't1', presetId: 'gone' }, 'No text preset gone. Read available presets with list_text_presets.'],
    [{ action: 'group_look', groupId: 'g9', opacity: 50 }, 'No group g9. Read the groups with get_timeline.'],
    [{ action: 'group_look', groupId: 'g1', at: 9, opacity: 50 }, 'at 9s is not over group g1. Pick a time between its start and end from get_timeline.'],
    [{ action: 'group_keyframes', groupId: 'g1', setting: 'scale', keyframes: [{ at: 8.5, value: 120 }] }, 'Keyframe at 8.5s is not over group g1. Keep every at between its start and end from get_timeline.'],
  ])('refuses %j', (edit, sentence) => {
    expect(refusedWith(edit)).toBe(sentence);
  });

  it('sets sound switches and numbers, and crop sides with flips, on the one clip', () => {
    const sound = clipAfter({ action: 'clip_audio', clipId: 'c1', settings: { compressor: true, pan: -30, fadeOut: 1.5 } }, 'c1');
    expect(sound).toMatchObject({ audioSettings: { compressor: true, pan: -30 }, audioFadeOutSec: 1.5 });
    const cropped = clipAfter({ action: 'clip_crop', clipId: 'c3', at: 10, crop: { left: 10 }, flipV: true }, 'c3');
    expect(cropped.flipV).toBe(true);
    expect((cropped.keyframes as Record<string, { t: number; v: number }[]>).cropLeft).toContainEqual(expect.objectContaining({ t: 2, v: 10 }));
    const reset = clipAfter({ action: 'clip_crop', clipId: 'c3', reset: true }, 'c3');
    expect(reset.keyframes).toBeUndefined();
  });

  it.each([
    ['blur', { blurIn: true }],
    ['zoom', { zoomIn: true }],
  ])('gives a picture a %s entrance', (kind, flags) => {
    const animated = clipAfter({ action: 'text_animation', clipId: 'c1', edge: 'in', durationSec: 0.8, animation: { kind } }, 'c1');
    expect(animated.animation).toMatchObject(flags);
    expect(animated.fadeEffects).toMatchObject({ fadeInSec: 0.8 });
  });

  it('keys a clip to blue and takes the key off again', () => {
    expect(clipAfter({ action: 'chroma_key', clipId: 'c1', settings: { target: 'blue' } }, 'c1').chromaKey).toMatchObject({ enabled: true, target: 'blue', color: '#0000ff' });
    expect(outcomeOf({ action: 'chroma_key', clipId: 'c1', reset: true })).toBeNull();
  });

  it.each([1e308, 1e6])('refuses a title at %d s, past the end of the timeline', (at) => {
    expect(refusedWith({ action: 'add_text', at, text: 'Late' })).toMatch(/^at must be within the timeline, from 0 to [\d.]+ seconds\.$/);
  });

  it('adds a title from a saved style with the given words, and selects it', () => {
    const saved = saveTextStyle('Loud', { content: 'Saved', color: '#ff0000', fontSize: 140 });
    const outcome = outcomeOf({ action: 'add_text', at: 6, durationSec: 2, presetId: saved.id, text: 'Hello' });
    if (!outcome || !('edit' in outcome)) throw new Error('no edit');
    const made = outcome.edit.lifted.find((c) => c.id !== 't1')!;
    expect(made).toMatchObject({ connectStartSec: 6, text: { content: 'Hello', color: '#ff0000', fontSize: 140 } });
    expect(made.out - made.in).toBe(2);
    expect(outcome.selection).toEqual([{ clipId: made.id, lane: null }]);
  });

  it('gives a group its look, a keyframe where the setting is animated, and resets it', () => {
    const looked = clipAfter({ action: 'group_look', groupId: 'g1', opacity: 40, scale: 80, fadeInSec: 1 }, 'c2');
    expect(looked.groupLook).toMatchObject({ opacity: 40, transform: { scale: 80 }, fadeInSec: 1 });
    const keyed = clipAfter({ action: 'group_keyframes', groupId: 'g1', setting: 'volume', keyframes: [{ at: 6, value: 20 }, { at: 1, value: 100 }] }, 'c1');
    expect((keyed.groupLook as { keyframes: Record<string, { t: number }[]> }).keyframes.volume.map((k) => k.t)).toEqual([1, 6]);
    const state = { ...ctx, state: { ...ctx.state, clips: ctx.state.clips.map((c) => (c.linkGroupId === 'g1' ? { ...c, groupLook: keyed.groupLook } : c)) } };
    const refused = timelineOutcome(checkedEdit({ action: 'group_look', groupId: 'g1', volume: 50 }), state, sources);
    expect(refused).toEqual({ refused: { reason: 'volume is animated on group g1. Pass at (a time over the group) to set its keyframe there, or rewrite them with set_group_keyframes.' } });
    const reset = timelineOutcome(checkedEdit({ action: 'group_reset_look', groupId: 'g1' }), state, sources);
    expect(reset && 'edit' in reset && reset.edit.clips[0]!.groupLook).toBeUndefined();
  });
});
