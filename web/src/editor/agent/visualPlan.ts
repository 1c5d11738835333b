// An assistant's visual plan (a rough cut of footage ranges) against the open edit: the state it
// must have been made against, the checks of its ranges, the clips it makes, and the storyline it
// leaves with the clips on video tracks following the moments they sat over.

import { REQUEST_ID } from '../../assistant/bridgeFiles';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { EFFECT_SOURCE_ID, TEXT_SOURCE_ID } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, newClipIds, reanchorLifted, videoTrackOf } from '../../project/model/tracks';
import { canonicalJson, roundTo } from '../../project/model/values';
import type { TimelineTip } from './timelineReport';

export const MAX_SELECTIONS = 300;
export const MAX_PLAN_SEC = 14_400;
const MIN_RANGE_SEC = 0.1;
const DURATION_SLACK_SEC = 0.001;
const TURNS = new Set([0, 90, -90, 180]);
const DEFAULT_CANVAS = { width: 1920, height: 1080 };

export const PLAN_BUSY = 'The project is busy. Retry the visual plan after the current operation finishes.';
export const PLAN_LEGACY = 'This visual editor does not support legacy clip transcripts.';
export const PLAN_MOVED_ON = 'The timeline changed before the visual plan could be saved.';

/** The edit as a plan's "base" describes it. */
export function planSnapshot(tip: TimelineTip, sources: readonly ProjectSource[]): Record<string, unknown> {
  return {
    sources: sources.map((source) => ({ id: source.id, sourcePath: source.sourcePath, duration: source.info.duration })),
    clips: tip.clips.map((clip) => ({
      id: clip.id,
      sourceId: clip.sourceId,
      in: clip.in,
      out: clip.out,
      gapAfterSec: typeof clip.gapAfterSec === 'number' ? clip.gapAfterSec : 0,
    })),
    headGapSec: tip.headGapSec,
  };
}

const rounded = (value: unknown): unknown => {
  if (typeof value === 'number') return roundTo(value, 6);
  if (Array.isArray(value)) return value.map(rounded);
  if (typeof value === 'object' && value !== null)
    return Object.fromEntries(Object.entries(value).map(([key, v]) => [key, rounded(v)]));
  return value;
};

/** Numbers to 6 decimals, keys sorted, no white space: two states that agree read the same. */
export const planText = (value: unknown): string => canonicalJson(rounded(value));

export interface Canvas {
  width?: number | undefined;
  height?: number | undefined;
}

/** The picture of a turned clip filling as much of the canvas as it can. */
export function turnTransform(turn: number, source: ProjectSource, output: Canvas): Record<string, number> {
  const canvas = (output.width ?? 0) > 0 && (output.height ?? 0) > 0 ? output : DEFAULT_CANVAS;
  const { width: cw = 0, height: ch = 0 } = canvas;
  const { width: sw = 0, height: sh = 0 } = source.info;
  let scale = 100;
  if (turn !== 180 && sw > 0 && sh > 0 && cw > 0 && ch > 0) {
    const fit = Math.min(cw / sw, ch / sh);
    const fitted = { width: sw * fit, height: sh * fit };
    scale = roundTo(Math.min(cw / fitted.height, ch / fitted.width) * 100, 2);
  }
  return { x: 0, y: 0, scale, rotation: turn };
}

export interface PlanInputs {
  projectId: string;
  tip: TimelineTip;
  sources: readonly ProjectSource[];
  output: Canvas;
}

export interface CheckedPlan {
  requestId: string;
  append: boolean;
  clips: ProjectClip[];
  totalSec: number;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The clips a plan makes, or the sentence of the first check it fails. */
export function checkVisualPlan(raw: unknown, inputs: PlanInputs): { ok: true; plan: CheckedPlan } | { ok: false; message: string } {
  const refuse = (message: string) => ({ ok: false as const, message });
  if (!isRecord(raw)) return refuse('Invalid visual plan.');
  const { requestId } = raw;
  if (raw.version !== 1 || typeof requestId !== 'string' || !REQUEST_ID.test(requestId) || raw.projectId !== inputs.projectId)
    return refuse('This visual plan is for a different project or format.');
  if (planText(raw.base) !== planText(planSnapshot(inputs.tip, inputs.sources)))
    return refuse('The project changed since the visual scan. Scan it again before applying.');
  const { selections } = raw;
  if (!Array.isArray(selections) || selections.length < 1 || selections.length > MAX_SELECTIONS)
    return refuse('A visual plan needs 1 to 300 selected ranges.');
  const bySource = new Map(inputs.sources.map((s) => [s.id, s]));
  const taken = [...inputs.tip.clips, ...inputs.tip.liftedClips].map((c) => c.id);
  const ids = newClipIds(taken, selections.length);
  const clips: ProjectClip[] = [];
  let totalSec = 0;
  for (const [index, selection] of selections.entries()) {
    if (!isRecord(selection)) return refuse('Invalid selected range.');
    const { sourceId, in: from, out: to } = selection;
    const source = typeof sourceId === 'string' ? bySource.get(sourceId) : undefined;
    const usable =
      source !== undefined &&
      source.info.hasVideo &&
      source.info.isImage !== true &&
      typeof from === 'number' &&
      typeof to === 'number' &&
      Number.isFinite(from) &&
      Number.isFinite(to) &&
      from >= 0 &&
      to <= source.info.duration + DURATION_SLACK_SEC &&
      to - from >= MIN_RANGE_SEC;
    if (!usable) return refuse(`Invalid range for source ${String(sourceId)}.`);
    const turn = selection.turnClockwise ?? 0;
    if (typeof turn !== 'number' || !TURNS.has(turn)) return refuse(`Invalid turn for source ${String(sourceId)}; use 90, -90 or 180.`);
    totalSec += (to as number) - (from as number);
    if (totalSec > MAX_PLAN_SEC) return refuse('The proposed cut is longer than four hours.');
    const clip: ProjectClip = { id: ids[index]!, sourceId: source.id, in: from as number, out: to as number, transcript: null, mask: null, trimmedGaps: [] };
    if (turn !== 0) clip.transform = turnTransform(turn, source, inputs.output);
    clips.push(clip);
  }
  return { ok: true, plan: { requestId, append: raw.mode === 'append', clips, totalSec } };
}

export interface PlannedEdit {
  clips: ProjectClip[];
  headGapSec: number;
  lifted: LiftedClip[];
  /** The clips on video tracks whose moment the plan cut: they stay where they were. */
  stranded: LiftedClip[];
}

/** The edit after the plan: appended after the storyline, or in its place. */
export function plannedEdit(tip: TimelineTip, plan: CheckedPlan): PlannedEdit {
  if (plan.append) return { clips: [...tip.clips, ...plan.clips], headGapSec: tip.headGapSec, lifted: [...tip.liftedClips], stranded: [] };
  const moved = reanchorLifted(tip.clips, tip.headGapSec, plan.clips, 0, tip.liftedClips);
  const unplaced = new Set(moved.unplaced);
  return { clips: plan.clips, headGapSec: 0, lifted: moved.lifted, stranded: moved.lifted.filter((c) => unplaced.has(c.id)) };
}

const kindOf = (clip: ProjectClip) => (clip.sourceId === EFFECT_SOURCE_ID ? 'effect' : clip.sourceId === TEXT_SOURCE_ID ? 'text' : 'media');

/** The plan's answer to the assistant; `undo` is the undo command's keys as the user reads them. */
export function planMessage(plan: CheckedPlan, edit: PlannedEdit, lifted: number, undo: string): string {
  const shots = plan.clips.length;
  const total = plan.totalSec.toFixed(1);
  if (plan.append)
    return `Added ${shots} shots (${total}s) after the clips already on the timeline. Review the timeline before export; ${undo} takes them out again.`;
  let message = `Applied ${shots} shots (${total}s). Review the timeline before export; ${undo} restores the previous edit.`;
  if (lifted > 0) message += ` ${lifted - edit.stranded.length} of ${lifted} extra-track clips followed their moment.`;
  if (edit.stranded.length > 0) {
    const list = edit.stranded.map((c) => `${c.id} (${kindOf(c)}, video track ${videoTrackOf(c)}, at ${liftedStart(c).toFixed(2)}s)`);
    message += ` The plan cut the moment under these, so they stayed where they were; move or delete them with move_clip_to_time or delete_clips: ${list.join('; ')}.`;
  }
  return message;
}
