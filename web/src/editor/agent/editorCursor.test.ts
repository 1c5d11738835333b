import { describe, expect, it } from 'vitest';
import { cursorTarget, nextPace, STREAK_MS } from './editorCursor';
import type { EditorRequest } from './editorRequestCheck';

const envelope = { version: 1 as const, requestId: 'r1', projectId: 'walk' };
const edit = (fields: Record<string, unknown>): EditorRequest => ({ ...envelope, command: 'timeline_edit', edit: { action: String(fields.action), ...fields } });

describe('where the assistant cursor goes for a command', () => {
  it.each([
    ['a split, at its time', edit({ action: 'split', at: 3 }), { kind: 'time', at: 3 }],
    ['an effect, at its time', edit({ action: 'add_effect', kind: 'blur', at: 1.5 }), { kind: 'time', at: 1.5 }],
    ['a delete, on its first clip', edit({ action: 'delete', clipIds: ['c2', 'c1'] }), { kind: 'clip', clipId: 'c2' }],
    ['an edge trim, on that edge', edit({ action: 'trim_edge', clipId: 'c1', edge: 'start', sourceTime: 1 }), { kind: 'edge', clipId: 'c1', edge: 'start' }],
    ['a gap, on the clip before it', edit({ action: 'close_gap', afterClipId: 'c4' }), { kind: 'clip', clipId: 'c4' }],
    ['a look, on its clip', edit({ action: 'picture_transition', clipId: 'c3', edge: 'in', kind: 'blur' }), { kind: 'clip', clipId: 'c3' }],
    ['applied cuts, on the whole timeline', { ...envelope, command: 'cut_words', args: { apply: true } }, { kind: 'timeline' }],
    ['a cut preview, nowhere', { ...envelope, command: 'cut_words', args: { apply: false } }, null],
    ['a track deletion, nowhere', edit({ action: 'delete_track', kind: 'video', track: 1 }), null],
    ['a group look, nowhere', edit({ action: 'group_look', groupId: 'g1' }), null],
    ['a reading command, nowhere', { ...envelope, command: 'get_timeline' }, null],
  ])('%s', (_name, request, target) => {
    expect(cursorTarget(request as EditorRequest)).toEqual(target);
  });

  it('moves at full pace, then at half for the next two of a quick run, then not at all, and starts again after a pause', () => {
    let streak = { endedAt: -Infinity, length: 0 };
    const scales: (number | null)[] = [];
    for (const at of [0, 500, 1000, 1500, 2000, 2000 + STREAK_MS + 1]) {
      const pace = nextPace(streak, at);
      scales.push(pace.scale);
      streak = { endedAt: at, length: pace.length };
    }
    expect(scales).toEqual([1, 0.5, 0.5, null, null, 1]);
  });
});
