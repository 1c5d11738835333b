// The editor's loop for visual plans, beside its request loop: a plan made against the edit as it
// stands replaces the storyline (or adds to it) as one step of the user's own history, so it moves
// the revision on like any change no request made, and is on disk, with that history, before the
// assistant hears it was applied.

import type { BridgeChannel, BridgeReply } from '../../assistant/bridgeLoop';
import { REQUEST_ID } from '../../assistant/bridgeFiles';
import { projectStore } from '../../shell/useProjectStore';
import { shortcutText } from '../../shell/shortcuts/shortcutMap';
import type { EditorAgentInputs } from './editorAgentInputs';
import { checkVisualPlan, planMessage, plannedEdit, PLAN_BUSY, PLAN_LEGACY, PLAN_MOVED_ON } from './visualPlan';
import { landHeldEdit } from '../workspace/editAfterPaint';

export interface VisualPlan {
  requestId: string;
  raw: unknown;
}

export interface PlanDeps {
  inputs(): EditorAgentInputs;
  entryNow(): unknown;
  committed(before: unknown): Promise<boolean>;
  /** Waits until the check holds, for as long as a commit may take; whether it came to hold. */
  until(check: () => boolean): Promise<boolean>;
}

const sameIds = (clips: readonly { id: string }[], ids: readonly string[]) =>
  clips.length === ids.length && clips.every((clip, index) => clip.id === ids[index]);

export function visualPlanChannel(projectId: string, deps: PlanDeps): BridgeChannel<VisualPlan> {
  const handle = async ({ raw }: VisualPlan): Promise<BridgeReply> => {
    landHeldEdit();
    const now = deps.inputs();
    if (now.busy) return { ok: false, message: PLAN_BUSY };
    const { tip } = now.edit;
    if (tip.clips.some((clip) => clip.transcript !== undefined && clip.transcript !== null)) return { ok: false, message: PLAN_LEGACY };
    const checked = checkVisualPlan(raw, { projectId, tip, sources: now.sources, output: now.document().output });
    if (!checked.ok) return { ok: false, message: checked.message };
    const { plan } = checked;
    const edit = plannedEdit(tip, plan);
    const shots = plan.clips.length;
    const before = deps.entryNow();
    now.edit.showUndoable(plan.append ? `Added ${shots} shots after the edit` : `Applied visual rough cut · ${shots} shots`);
    now.edit.applyClips({ clips: edit.clips, headGapSec: edit.headGapSec, lifted: edit.lifted });
    now.setClipSelection(plan.append ? plan.clips.map((clip) => ({ clipId: clip.id, lane: 'video' })) : []);
    const ids = edit.clips.map((clip) => clip.id);
    const onDocument = () => sameIds(deps.inputs().document().clips, ids);
    if (!(await deps.committed(before)) || !(await deps.until(onDocument))) return { ok: false, message: PLAN_MOVED_ON };
    await projectStore().flushWithHistory(projectId);
    if (!onDocument()) return { ok: false, message: PLAN_MOVED_ON };
    return { ok: true, message: planMessage(plan, edit, tip.liftedClips.length, shortcutText('undo') ?? 'Undo') };
  };
  return {
    key: projectId,
    // Only the request id is needed to answer; the rest of the check needs the edit as it is when the plan runs.
    check: (raw) => {
      const requestId = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>).requestId : undefined;
      return typeof requestId === 'string' && REQUEST_ID.test(requestId)
        ? { ok: true, request: { requestId, raw } }
        : { ok: false, error: 'Visual plan has no valid request ID.' };
    },
    handle,
  };
}
