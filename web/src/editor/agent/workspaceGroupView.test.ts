import { describe, expect, it } from 'vitest';
import { groupViewOperation, type GroupView } from './workspaceGroupView';

/** A view whose open group follows a request only when `follows` lets it. */
function view(groups: string[], follows = true): GroupView & { opened: (string | null)[] } {
  let open: string | null = null;
  const opened: (string | null)[] = [];
  return {
    opened,
    openGroupId: () => open,
    open: (id) => {
      opened.push(id);
      if (follows) open = id;
    },
    hasGroup: (id) => groups.includes(id),
  };
}
const noWait = () => Promise.resolve();

describe('groupViewOperation', () => {
  it('opens a group, reads it back and closes it with null', async () => {
    const v = view(['g1']);
    expect(await groupViewOperation('group_view.get', {}, v, noWait)).toEqual({ ok: true, data: { groupId: null } });
    expect(await groupViewOperation('group_view.set', { groupId: 'g1' }, v, noWait)).toEqual({ ok: true, data: { groupId: 'g1' } });
    expect(await groupViewOperation('group_view.get', {}, v, noWait)).toEqual({ ok: true, data: { groupId: 'g1' } });
    expect(await groupViewOperation('group_view.set', { groupId: null }, v, noWait)).toEqual({ ok: true, data: { groupId: null } });
    expect(v.opened).toEqual(['g1', null]);
  });

  it('refuses a group no clip belongs to, and opens nothing', async () => {
    const v = view(['g1']);
    expect(await groupViewOperation('group_view.set', { groupId: 'g7' }, v, noWait)).toEqual({ ok: false, message: 'No group g7. Read the groups with get_timeline.' });
    expect(v.opened).toEqual([]);
  });

  it('says so when the view does not follow within its wait', async () => {
    let waited = 0;
    const answer = await groupViewOperation('group_view.set', { groupId: 'g1' }, view(['g1'], false), async (ms) => {
      waited += ms;
    });
    expect(answer).toEqual({ ok: false, message: 'The requested group view did not settle.' });
    expect(waited).toBeGreaterThanOrEqual(1_500);
  });
});
