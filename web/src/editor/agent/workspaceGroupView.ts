// The timeline's group view as an assistant reads and sets it: which group is open for editing
// its members one by one. A view setting of the editor, not an edit of the project; it lives with
// the open project, so it is there whenever the editor answers.

import type { BridgeReply } from '../../assistant/bridgeLoop';

export const GROUP_VIEW_OPERATIONS = new Set(['group_view.get', 'group_view.set']);

const SETTLE_LIMIT_MS = 1_500;
const SETTLE_POLL_MS = 10;

export interface GroupView {
  /** The open group, or null. */
  openGroupId(): string | null;
  open(groupId: string | null): void;
  /** Whether some clip of the timeline belongs to the group. */
  hasGroup(groupId: string): boolean;
}

export async function groupViewOperation(
  operation: string,
  args: Record<string, unknown>,
  view: GroupView,
  sleep: (ms: number) => Promise<unknown>,
): Promise<BridgeReply> {
  if (operation === 'group_view.get') return { ok: true, data: { groupId: view.openGroupId() } };
  const groupId = (args.groupId ?? null) as string | null;
  if (groupId !== null && !view.hasGroup(groupId)) return { ok: false, message: `No group ${groupId}. Read the groups with get_timeline.` };
  view.open(groupId);
  const settled = () => view.openGroupId() === groupId;
  for (let waited = 0; waited < SETTLE_LIMIT_MS && !settled(); waited += SETTLE_POLL_MS) await sleep(SETTLE_POLL_MS);
  return settled() ? { ok: true, data: { groupId } } : { ok: false, message: 'The requested group view did not settle.' };
}
