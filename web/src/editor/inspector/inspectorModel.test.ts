import { describe, expect, it } from 'vitest';
import { clip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectSource } from '../../project/model/sources';
import {
  classifyInspectorSelection,
  cropSideMax,
  mediaClipFacts,
  mediaClipTabs,
  shortDuration,
} from './inspectorModel';

const source = (id: string, info: Partial<ProjectSource['info']>): ProjectSource =>
  ({ id, sourcePath: `/m/${id}.mp4`, proxyPath: `/m/${id}.mp4`, info: { duration: 10, hasVideo: true, hasAudio: true, ...info } }) as ProjectSource;

const sources = [source('s1', {}), source('still', { isImage: true, hasVideo: true, hasAudio: false }), source('s9', {})];
const g = { linkGroupId: 'g1' };
const storyline = [clip('a', 0, 2, g), clip('b', 2, 4, g), clip('c', 4, 6)];
const upper = [lifted('t', 1, 2, 1, { ...g, sourceId: 's9' })];
const entries = (...ids: string[]) => ids.map((clipId) => ({ clipId, lane: null }));

describe('classifyInspectorSelection', () => {
  it.each([
    ['nothing', [], 'none'],
    ['a clip that is gone', entries('zz'), 'none'],
    ['every member of a closed group', entries('a', 'b', 't'), 'group'],
    ['two of the three members', entries('a', 'b'), 'multi'],
    ['a member and a loose clip', entries('a', 'c'), 'multi'],
    ['one clip', entries('c'), 'clip'],
  ] as const)('%s is %s', (_, selected, type) => {
    expect(classifyInspectorSelection(selected, storyline, sources, upper, null).type).toBe(type);
  });

  it('treats a group opened for editing as loose clips and tells a group what it shows', () => {
    expect(classifyInspectorSelection(entries('a', 'b', 't'), storyline, sources, upper, 'g1')).toEqual({ type: 'multi', clipIds: ['a', 'b', 't'] });
    expect(classifyInspectorSelection(entries('a', 'b', 't'), storyline, sources, upper, null)).toMatchObject({ hasPicture: true, hasSound: true });
  });

  it('keeps the one lane a clip was picked on, and none when both were', () => {
    const one = classifyInspectorSelection([{ clipId: 'c', lane: 'audio' }], storyline, sources, upper, null);
    const both = classifyInspectorSelection([{ clipId: 'c', lane: 'audio' }, { clipId: 'c', lane: 'video' }], storyline, sources, upper, null);
    expect(one).toMatchObject({ type: 'clip', lane: 'audio', kind: 'video', lifted: false });
    expect(both).toMatchObject({ lane: null });
  });
});

describe('mediaClipTabs', () => {
  const still = sources[1];
  it.each([
    ['a video with sound', clip('v', 0, 2), sources[0], null, false, ['video', 'audio', 'effects']],
    ['a still on the storyline', clip('p', 0, 2, {}, 'still'), still, null, false, ['video', 'effects']],
    ['a still on an upper track', clip('p', 0, 2, {}, 'still'), still, null, true, ['video', 'animation', 'effects']],
    ['the audio lane of a video', clip('v', 0, 2), sources[0], 'audio', false, []],
    ['a video whose sound is off', clip('v', 0, 2, { audioEnabled: false }), sources[0], null, false, ['video', 'effects']],
  ] as const)('%s gets %j', (_, c, s, lane, onTrack, tabs) => {
    expect(mediaClipTabs(mediaClipFacts(c, s, lane, onTrack))).toEqual(tabs);
  });
});

describe('crop and duration rules', () => {
  it('caps a crop side by what its opposite side takes', () => {
    expect(cropSideMax(60)).toBe(35);
    expect(cropSideMax(0)).toBe(95);
    expect(cropSideMax(99)).toBe(0);
  });

  it.each([
    [0, '0s'],
    [4.5, '4.5s'],
    [42.4, '42s'],
    [125, '2m 05s'],
    [3840, '1h 04m'],
  ])('%d seconds reads %s', (seconds, text) => {
    expect(shortDuration(seconds)).toBe(text);
  });
});
