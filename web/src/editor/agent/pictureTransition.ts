// An assistant's picture transition on one clip: at its start or end edge (from or to nothing), or
// into the clip it touches on its track. Asking for exactly the transition that is there does
// nothing, so a repeated request leaves no step in the history.

import type { Ease } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import type { TrackState } from '../../project/model/tracks';
import {
  defaultDirection,
  directionsOf,
  edgeDefaultEase,
  normalizeEdgeTransitions,
  normalizeTransition,
  partnerDefaultEase,
  type EdgeTransition,
  type TransitionDirection,
  type TransitionKind,
} from '../../project/model/transitions';
import {
  addEdgeTransition,
  addPictureTransition,
  removeEdgeTransition,
  removePictureTransition,
  transitionPartner,
  updateEdgeTransition,
  updatePictureTransition,
  type TransitionPatch,
} from '../clip_ops/transitions';
import type { CommandOutcome } from '../clip_ops/timelineCommands';
import type { TimelineEdit } from './requestShapes';

type Edge = 'in' | 'out';

/** Which of two clips a transition between them leaves from, when they touch on their track. */
function pairOrder(list: readonly ProjectClip[], id: string, partner: string | undefined): { out: string; into: string } | null {
  if (partner === undefined) {
    const next = transitionPartner(list, id);
    return next ? { out: id, into: next.partner.id } : null;
  }
  if (transitionPartner(list, id)?.partner.id === partner) return { out: id, into: partner };
  if (transitionPartner(list, partner)?.partner.id === id) return { out: partner, into: id };
  return null;
}

/** The transition between the clip and its partner (any partner when none is named), with its ends. */
function existingPair(list: readonly ProjectClip[], id: string, partner: string | undefined) {
  for (const clip of list) {
    const transition = normalizeTransition(clip.transition);
    if (!transition) continue;
    const ends = [clip.id, transition.partnerClipId];
    if (ends.includes(id) && (partner === undefined || ends.includes(partner))) return { out: clip.id, into: transition.partnerClipId, transition };
  }
  return null;
}

export function pictureTransitionEdit(edit: TimelineEdit, state: TrackState): CommandOutcome {
  const id = edit.clipId as string;
  const edge = edit.edge as Edge | undefined;
  const kind = edit.kind as TransitionKind | undefined;
  const partner = edit.partnerClipId as string | undefined;
  const duration = edit.durationSec as number | undefined;
  const direction = edit.direction as TransitionDirection | undefined;
  const ease = edit.ease as Ease | undefined;
  const crossfade = edit.audioCrossfade as boolean | undefined;
  if (edge === undefined && kind !== undefined && partner === undefined) return { refused: { reason: 'partnerClipId is required for a transition between clips.' } };

  const upper = !state.clips.some((c) => c.id === id) && state.lifted.some((c) => c.id === id);
  const list: readonly ProjectClip[] = upper ? state.lifted : state.clips;
  const clip = list.find((c) => c.id === id);
  const pair = edge === undefined ? existingPair(list, id, partner) : null;
  const existing: EdgeTransition | undefined = edge !== undefined ? normalizeEdgeTransitions(clip?.edgeTransitions)?.[edge] : pair?.transition;

  const shownKind = kind ?? existing?.kind;
  const currentDirection = existing?.direction ?? (shownKind ? defaultDirection(shownKind) : undefined);
  const wantedDirection =
    direction !== undefined && kind !== undefined ? (directionsOf(kind).includes(direction) ? direction : defaultDirection(kind)) : direction;
  const defaultEase = shownKind === undefined ? undefined : edge !== undefined ? edgeDefaultEase(shownKind, edge) : partnerDefaultEase(shownKind);
  const currentEase = existing?.ease ?? defaultEase;

  if (edit.remove === true && !existing) return null;
  if (
    edit.remove !== true &&
    existing &&
    (kind === undefined || kind === existing.kind) &&
    (duration === undefined || Math.abs(existing.duration - duration) <= 0.0005) &&
    (wantedDirection === undefined || wantedDirection === currentDirection) &&
    (ease === undefined || ease === currentEase) &&
    (crossfade === undefined || crossfade === (existing.audioCrossfade === true))
  )
    return null;

  const patch: TransitionPatch = {
    ...(duration !== undefined ? { duration } : {}),
    ...(wantedDirection !== undefined ? { direction: wantedDirection } : {}),
    ...(ease !== undefined ? { ease } : {}),
    ...(crossfade !== undefined ? { audioCrossfade: crossfade } : {}),
  };
  const settingGiven = Object.keys(patch).length > 0;
  let next = list;
  if (edge !== undefined) {
    if (edit.remove === true) next = removeEdgeTransition(list, id, edge);
    else if (kind !== undefined && kind !== existing?.kind) {
      next = addEdgeTransition(list, id, edge, kind, wantedDirection);
      if (next !== list && settingGiven) next = updateEdgeTransition(next, id, edge, patch);
    } else next = updateEdgeTransition(list, id, edge, patch);
  } else if (edit.remove === true) next = removePictureTransition(list, pair!.out);
  else if (kind !== undefined && kind !== existing?.kind) {
    const order = pair ?? pairOrder(list, id, partner);
    if (order) {
      next = addPictureTransition(list, order.out, order.into, kind, wantedDirection);
      if (next !== list && settingGiven) next = updatePictureTransition(next, order.out, patch);
    }
  } else if (pair) next = updatePictureTransition(list, pair.out, patch);

  if (next === list)
    return {
      refused: {
        reason:
          edge !== undefined
            ? `No transition could be changed on ${id} at its ${edge} edge.`
            : `No transition could be changed on ${id}; make sure the named clips touch on the same video track.`,
      },
    };
  const changed = upper ? { ...state, lifted: next as TrackState['lifted'] } : { ...state, clips: [...next] };
  return { edit: changed, notice: { reason: edit.remove === true ? 'Removed picture transition' : 'Set picture transition' } };
}
