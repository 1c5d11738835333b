// The editor's titles of the timeline toolbar read as sentences: where the playhead stands, what is
// selected, what closing the gaps would delete, and a running job.

import { beforeAll, describe, expect, it } from 'vitest';
import type { i18n } from 'i18next';
import english from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { closeAllGaps } from '../clip_ops/timelineCommands';
import type { ClipLaneRef, TimelineClipRange } from '../clip_ops/timelineModel';
import { splitSpot, toolbarTitles, type ToolbarTitleInputs } from './toolbarTitles';
import { noticeText } from '../workspace/noticeText';
import type { ProjectClip } from '../../project/model/clips';

let texts: i18n;
beforeAll(async () => {
  texts = await englishTexts('editor', english);
});

const t = (key: string, values?: Record<string, unknown>) => texts.t(key, values);
const titles = (inputs: ToolbarTitleInputs) => toolbarTitles(inputs, t, (notice) => noticeText(t, notice));
const range = (start: number, end: number) => ({ start, end }) as TimelineClipRange;
const whole = (clipId: string): ClipLaneRef => ({ clipId, lane: null });
const idle: ToolbarTitleInputs = { busy: false, spot: 'inside', selection: [], closable: null };

describe('where the playhead stands for a split', () => {
  const ranges = [range(0, 2), range(2, 5), range(6, 8)];
  it.each([
    [1, 'inside'],
    [2, 'join'],
    [0, 'outside'],
    [5.5, 'outside'],
    [8, 'outside'],
  ] as const)('at %s s it is %s', (time, spot) => {
    expect(splitSpot(ranges, time)).toBe(spot);
  });
});

describe('the toolbar titles', () => {
  it.each<[string, Partial<ToolbarTitleInputs>, string]>([
    ['inside a clip, with the split keys', {}, 'Split clip at the playhead (Ctrl+B or S)'],
    ['inside a clip while busy', { busy: true }, 'Splitting is unavailable while busy'],
    ['at a join', { spot: 'join' }, 'Already split at the playhead — move it to split again'],
    ['in a gap', { spot: 'outside' }, 'Put the playhead inside a clip to split it'],
    ['outside the selected clips', { spot: 'outside', selection: [whole('c1')] }, 'Put the playhead inside a selected clip to split it'],
  ])('Split %s', (_, change, title) => {
    expect(titles({ ...idle, ...change }).split).toBe(title);
  });

  it.each<[string, readonly ClipLaneRef[], boolean, string]>([
    ['nothing selected', [], false, 'Select a clip on the timeline to delete it'],
    ['while busy', [whole('c1')], true, 'Deleting is unavailable while busy'],
    ['one clip', [whole('c1')], false, 'Delete selected clip (Delete)'],
    ['three clips', [whole('c1'), whole('c2'), whole('c3')], false, 'Delete 3 selected clips (Delete)'],
    ['a clip and the sound of another', [whole('c1'), { clipId: 'c2', lane: 'audio' }], false, 'Delete selection (Delete)'],
  ])('Delete with %s', (_, selection, busy, title) => {
    expect(titles({ ...idle, selection, busy }).delete).toBe(title);
  });

  it('close gaps names what it would delete, from the command itself', () => {
    const clip = (id: string, gapAfterSec: number): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, gapAfterSec, transcript: null, mask: null, trimmedGaps: [] });
    const closing = closeAllGaps({ state: { clips: [clip('c1', 1.5), clip('c2', 0)], lifted: [], headGapSec: 0 }, magnet: false, selection: [], fileOf: (id) => id });
    const notice = closing && 'edit' in closing ? (closing.notice ?? null) : null;
    expect(notice).not.toBeNull();
    expect(titles({ ...idle, closable: notice }).closeGaps).toBe('Delete gap (1.5s)');
    expect(titles({ ...idle, closable: null }).closeGaps).toBe('No gaps or empty tracks to delete');
    expect(titles({ ...idle, busy: true, closable: notice }).closeGaps).toBe('Cleanup is unavailable while busy');
  });

  it('Text says when a job holds the edit', () => {
    expect(titles(idle).addText).toBe('Add text at the playhead');
    expect(titles({ ...idle, busy: true }).addText).toBe('Adding text is unavailable while busy');
  });
});
