// Edits of zoom blocks: the framing a block ends on (Zoom In: its own record; Zoom Out: its target),
// the amount its move starts from (the final view of the latest earlier zoom), and the automatic
// length that follows how far it zooms. Changing a block's framing re-times it and the next block
// while they are in automatic length; trimming a block by hand takes it out of automatic length.

import type { LiftedClip } from '../../project/model/clips';
import { DEFAULT_ZOOM, normalizeZoom, zoomLength, type Zoom } from '../../project/model/effectMoves';
import { liftedStart, videoTrackOf, type TrackState } from '../../project/model/tracks';
import type { Ease } from '../../project/model/clipLook';
import { isFreezeFrame } from './clipFields';
import { trimClipEdge } from './edgeTrim';

export const SHORTEST_ZOOM = 0.1;
const FRAME_TOLERANCE = 1 / 60;

export type ZoomEffect = 'zoomIn' | 'zoomOut';

export interface ZoomFraming {
  amount: number;
  x: number;
  y: number;
  ease: Ease;
}

export interface ZoomPatch {
  amount?: number;
  x?: number;
  y?: number;
  ease?: Ease;
  autoDuration?: boolean;
}

export const isZoomBlock = (clip: LiftedClip): clip is LiftedClip & { effect: ZoomEffect } =>
  clip.effect === 'zoomIn' || clip.effect === 'zoomOut';

const zoomOf = (clip: LiftedClip): Zoom => normalizeZoom(clip.zoom) ?? DEFAULT_ZOOM;
const lengthOf = (clip: LiftedClip) => Math.max(0, clip.out - clip.in);

/** The view a block ends on, which the framing control shows and edits. */
export function finalView(clip: LiftedClip): ZoomFraming {
  const zoom = zoomOf(clip);
  if (clip.effect === 'zoomIn') return { amount: zoom.amount, x: zoom.x, y: zoom.y, ease: zoom.ease };
  const target = zoom.target ?? { amount: 100, x: 50, y: 50 };
  return { ...target, ease: zoom.ease };
}

/** Zoom blocks with a length, in start then track order. */
const zoomBlocks = (lifted: readonly LiftedClip[]) =>
  lifted
    .filter((c) => isZoomBlock(c) && lengthOf(c) > 0)
    .sort((a, b) => liftedStart(a) - liftedStart(b) || videoTrackOf(a) - videoTrackOf(b));

/** Whether an earlier zoom block leads into this one. */
export const continuesZoom = (lifted: readonly LiftedClip[], clip: LiftedClip) => {
  const blocks = zoomBlocks(lifted);
  return blocks.length > 0 && blocks[0].id !== clip.id;
};

/** The amount a block's move starts from. */
export function startAmount(lifted: readonly LiftedClip[], clip: LiftedClip): number {
  const earlier = lifted
    .filter((c) => c.id !== clip.id && isZoomBlock(c) && c.videoEnabled !== false && liftedStart(c) < liftedStart(clip))
    .sort((a, b) => liftedStart(b) - liftedStart(a));
  if (earlier[0]) return finalView(earlier[0]).amount;
  return clip.effect === 'zoomIn' ? 100 : zoomOf(clip).amount;
}

export const autoLength = (lifted: readonly LiftedClip[], clip: LiftedClip) =>
  zoomLength(startAmount(lifted, clip), finalView(clip).amount);

export function isAutoLength(lifted: readonly LiftedClip[], clip: LiftedClip): boolean {
  const zoom = zoomOf(clip);
  if (zoom.autoDuration !== undefined) return zoom.autoDuration;
  const length = lengthOf(clip);
  return Math.abs(length - autoLength(lifted, clip)) <= FRAME_TOLERANCE || Math.abs(length - 1) <= FRAME_TOLERANCE;
}

/** The zoom record after a framing patch: a Zoom Out writes its framing into its target. */
function patchedZoom(clip: LiftedClip, patch: ZoomPatch): Zoom | undefined {
  const zoom = zoomOf(clip);
  const { ease, autoDuration, ...framing } = patch;
  const next: Record<string, unknown> = { ...zoom };
  if (ease !== undefined) next.ease = ease;
  if (autoDuration !== undefined) next.autoDuration = autoDuration;
  if (clip.effect === 'zoomIn') Object.assign(next, framing);
  else next.target = { ...finalView(clip), ...framing };
  return normalizeZoom(next);
}

/** A block showing a framing still being chosen: its record patched, its length left as it is. */
export function withPreviewFraming(clip: LiftedClip, framing: Pick<ZoomPatch, 'amount' | 'x' | 'y'>): LiftedClip {
  if (!isZoomBlock(clip)) return clip;
  const zoom = patchedZoom(clip, framing);
  const shown: LiftedClip = { ...clip };
  if (zoom) shown.zoom = zoom;
  else delete shown.zoom;
  return shown;
}

/** The block with the length its automatic rule gives, kept short of the next block on its track. */
function retimed(lifted: readonly LiftedClip[], clip: LiftedClip): LiftedClip {
  const start = liftedStart(clip);
  const next = lifted
    .filter((c) => c.id !== clip.id && videoTrackOf(c) === videoTrackOf(clip) && liftedStart(c) >= start)
    .map(liftedStart);
  const room = next.length > 0 ? Math.min(...next) - start : Infinity;
  const length = Math.max(SHORTEST_ZOOM, Math.min(room, autoLength(lifted, clip)));
  return Math.abs(length - lengthOf(clip)) < 1e-9 ? clip : { ...clip, out: clip.in + length };
}

const replace = (lifted: readonly LiftedClip[], clip: LiftedClip) => lifted.map((c) => (c.id === clip.id ? clip : c));

/** Sets a block's framing, ease or automatic-length choice; the same list when nothing changes. */
export function setEffectZoom(lifted: readonly LiftedClip[], clipId: string, patch: ZoomPatch): readonly LiftedClip[] {
  const clip = lifted.find((c) => c.id === clipId);
  if (!clip || !isZoomBlock(clip)) return lifted;
  const wasAuto = isAutoLength(lifted, clip);
  const before = finalView(clip).amount;
  const zoom = patchedZoom(clip, patch);
  const changed: LiftedClip = { ...clip };
  if (zoom) changed.zoom = zoom;
  else delete changed.zoom;
  let result = replace(lifted, changed);
  const auto = patch.autoDuration ?? wasAuto;
  const amountMoved = Math.abs(finalView(changed).amount - before) > 1e-9;
  if (auto && (amountMoved || patch.autoDuration === true)) result = replace(result, retimed(result, changed));
  if (amountMoved) {
    const following = zoomBlocks(result).find((c) => c.id !== clipId && liftedStart(c) > liftedStart(changed));
    if (following && isAutoLength(lifted, following)) result = replace(result, retimed(result, following));
  }
  const same = result.every((c, i) => JSON.stringify(c) === JSON.stringify(lifted[i]));
  return same ? lifted : result;
}

/** A block trimmed by hand leaves automatic length. */
export function withManualLength(clip: LiftedClip): LiftedClip {
  if (!isZoomBlock(clip) || isFreezeFrame(clip)) return clip;
  return { ...clip, zoom: normalizeZoom({ ...zoomOf(clip), autoDuration: false }) };
}

/** A block's out edge moved to give it `seconds` (at least 0.1 s); it leaves automatic length. */
export function trimZoomLength(state: TrackState, clipId: string, seconds: number): TrackState | undefined {
  const clip = state.lifted.find((c) => c.id === clipId);
  if (!clip || !isZoomBlock(clip)) return undefined;
  const trim = trimClipEdge(state, clipId, 'out', clip.in + seconds, { minDuration: SHORTEST_ZOOM });
  if (trim === null || 'refused' in trim) return undefined;
  return { ...trim.state, lifted: trim.state.lifted.map((c) => (c.id === clipId ? withManualLength(c) : c)) };
}
