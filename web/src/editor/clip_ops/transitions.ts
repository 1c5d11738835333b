// Picture transitions between two clips that meet, and edge transitions at a clip's own start or
// end. A transition takes half its length from each clip it joins; an edge is held by at most one of
// a fade, a transition half or an edge transition, and every length stays within the room its clips
// leave for it.

import { timelineDuration } from './clipFields';
import type { Ease } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import {
  TRANSITION_DEFAULT_SECONDS,
  edgeTransitionsDisabled,
  normalizeEdgeTransitions,
  normalizeTransition,
  type EdgeTransition,
  type Transition,
  type TransitionDirection,
  type TransitionKind,
} from '../../project/model/transitions';
import { canonicalJson, isFiniteNumber, roundTo } from '../../project/model/values';
import type { Edge } from './fadeFields';
import { fadeInOf, fadeOutOf, moveLoneFadesToEffects, withoutOwnFade } from './fadeMarks';
import {
  isElement,
  isGrouped,
  neighbourhood,
  pictureOn,
  sourceHasPicture,
  type Neighbourhood,
  type SourceFacts,
} from './layers';

const LONGEST_TRANSITION = 30;
const SHORTEST_TRANSITION = 0.001;

export interface TransitionPatch {
  duration?: number;
  direction?: TransitionDirection;
  ease?: Ease;
  audioCrossfade?: boolean;
}

const transitionOf = (clip: ProjectClip | undefined) =>
  clip ? normalizeTransition(clip.transition) : undefined;

const edgesOf = (clip: ProjectClip) =>
  normalizeEdgeTransitions(clip.edgeTransitions, edgeTransitionsDisabled(clip)) ?? {};

const fadeAt = (clip: ProjectClip, edge: Edge) =>
  edge === 'in' ? fadeInOf(clip) : fadeOutOf(clip);

const other = (edge: Edge): Edge => (edge === 'in' ? 'out' : 'in');

/** A clip a picture or edge transition may play on. */
function eligible(clip: ProjectClip | undefined, sources?: readonly SourceFacts[]) {
  return (
    clip !== undefined &&
    pictureOn(clip) &&
    !isGrouped(clip) &&
    !isElement(clip) &&
    sourceHasPicture(clip, sources)
  );
}

/** The facts of one list that the room rules read, worked out once. */
export class RoomLayout {
  readonly around: Neighbourhood;
  constructor(readonly clips: readonly ProjectClip[]) {
    this.around = neighbourhood(clips);
  }

  at(id: string) {
    return this.around.indexOf(id);
  }

  /** The transition coming into clip i from the clip that meets it. */
  incoming(i: number): Transition | undefined {
    const b = this.around.before(i);
    const t = b === undefined ? undefined : transitionOf(this.clips[b]);
    return t && t.partnerClipId === this.clips[i].id ? t : undefined;
  }

  /** Clip i's own transition into the clip that meets it. */
  outgoing(i: number): Transition | undefined {
    const a = this.around.after(i);
    const t = transitionOf(this.clips[i]);
    return t && a !== undefined && t.partnerClipId === this.clips[a].id ? t : undefined;
  }

  half(i: number, edge: Edge): number {
    const t = edge === 'in' ? this.incoming(i) : this.outgoing(i);
    return t ? t.duration / 2 : 0;
  }

  /** What holds an edge: a transition half, else nothing beside a fade, else an edge transition. */
  occupancy(i: number, edge: Edge): number {
    const half = this.half(i, edge);
    if (half > 0) return half;
    if (fadeAt(this.clips[i], edge) > 0) return 0;
    return edgesOf(this.clips[i])[edge]?.duration ?? 0;
  }

  length(i: number) {
    return timelineDuration(this.clips[i]);
  }

  /** Seconds of a picture transition from clip o into clip p. */
  pictureRoom(o: number, p: number): number {
    const into = this.incoming(o);
    const own = this.outgoing(p);
    const a = this.clips[o];
    const b = this.clips[p];
    const outRoom =
      2 * (this.length(o) - fadeInOf(a) - (into ? 0 : this.occupancy(o, 'in'))) -
      (into?.duration ?? 0);
    const inRoom =
      2 * (this.length(p) - fadeOutOf(b) - (own ? 0 : this.occupancy(p, 'out'))) -
      (own?.duration ?? 0);
    return Math.max(0, Math.min(LONGEST_TRANSITION, outRoom, inRoom));
  }

  allowed(o: number, inId: string, sources?: readonly SourceFacts[]): boolean {
    const p = this.around.partner(o);
    if (p === undefined || this.clips[p].id !== inId) return false;
    if (!eligible(this.clips[o], sources) || !eligible(this.clips[p], sources)) return false;
    return this.around.after(o) === p;
  }

  edgeRoom(i: number, edge: Edge): number {
    const clip = this.clips[i];
    if (!eligible(clip) || this.half(i, edge) > 0) return 0;
    const far = other(edge);
    const farEdge = edgesOf(clip)[far]?.duration ?? 0;
    const room = this.length(i) - fadeAt(clip, far) - this.half(i, far) - farEdge;
    return Math.max(0, Math.min(LONGEST_TRANSITION, room));
  }
}

function replaced(clips: readonly ProjectClip[], index: number, clip: ProjectClip) {
  const result = [...clips];
  result[index] = clip;
  return result;
}

function withEdge(clip: ProjectClip, edge: Edge, value: EdgeTransition | undefined): ProjectClip {
  const edges: Record<string, unknown> = { ...edgesOf(clip) };
  if (value) edges[edge] = value;
  else delete edges[edge];
  const copy: ProjectClip = { ...clip, edgeTransitions: edges };
  if (Object.keys(edges).length === 0) delete copy.edgeTransitions;
  return copy;
}

function withoutTransition(clip: ProjectClip): ProjectClip {
  const copy = { ...clip };
  delete copy.transition;
  return copy;
}

// ---- picture transitions --------------------------------------------------------------------

/** The clip a picture transition from this clip would go into. */
export function transitionPartner(
  clips: readonly ProjectClip[],
  id: string,
): { outgoing: ProjectClip; partner: ProjectClip; index: number; row: string } | undefined {
  const layout = new RoomLayout(clips);
  const index = layout.at(id);
  const p = index === undefined ? undefined : layout.around.partner(index);
  if (index === undefined || p === undefined) return undefined;
  return { outgoing: clips[index], partner: clips[p], index, row: layout.around.layer(index) };
}

export function canPictureTransition(
  clips: readonly ProjectClip[],
  outId: string,
  inId: string,
  sources?: readonly SourceFacts[],
): boolean {
  const layout = new RoomLayout(clips);
  const o = layout.at(outId);
  return o !== undefined && layout.allowed(o, inId, sources);
}

export function pictureTransitionRoom(
  clips: readonly ProjectClip[],
  outId: string,
  inId: string,
): number {
  const layout = new RoomLayout(clips);
  const o = layout.at(outId);
  const p = layout.at(inId);
  return o === undefined || p === undefined ? 0 : layout.pictureRoom(o, p);
}

export function addPictureTransition(
  clips: readonly ProjectClip[],
  outId: string,
  inId: string,
  kind: TransitionKind,
  direction?: TransitionDirection,
): readonly ProjectClip[] {
  if (!canPictureTransition(clips, outId, inId)) return clips;
  const moved = moveLoneFadesToEffects(moveLoneFadesToEffects(clips, outId), inId);
  const layout = new RoomLayout(moved);
  const o = layout.at(outId) as number;
  const p = layout.at(inId) as number;
  const duration = Math.min(TRANSITION_DEFAULT_SECONDS[kind], layout.pictureRoom(o, p));
  if (!(duration > 0)) return clips;
  const transition = normalizeTransition({ kind, duration, direction, partnerClipId: inId });
  let result = replaced(moved, o, {
    ...withEdge(withoutOwnFade(moved[o], 'out'), 'out', undefined),
    transition,
  });
  result = replaced(result, p, withEdge(withoutOwnFade(result[p], 'in'), 'in', undefined));
  return normalisePictureTransitions(result);
}

export function updatePictureTransition(
  clips: readonly ProjectClip[],
  outId: string,
  patch: TransitionPatch,
): readonly ProjectClip[] {
  const layout = new RoomLayout(clips);
  const o = layout.at(outId);
  const current = transitionOf(o === undefined ? undefined : clips[o]);
  if (o === undefined || !current || !layout.allowed(o, current.partnerClipId)) return clips;
  const room = layout.pictureRoom(o, layout.at(current.partnerClipId) as number);
  const wanted = isFiniteNumber(patch.duration)
    ? Math.max(SHORTEST_TRANSITION, patch.duration)
    : current.duration;
  const next = normalizeTransition({
    ...current,
    duration: roundTo(Math.min(wanted, room), 3),
    direction: patch.direction ?? current.direction,
    ease: patch.ease ?? current.ease,
    audioCrossfade: patch.audioCrossfade ?? current.audioCrossfade,
  });
  if (canonicalJson(next) === canonicalJson(current)) return clips;
  return normalisePictureTransitions(replaced(clips, o, { ...clips[o], transition: next }));
}

export function removePictureTransition(
  clips: readonly ProjectClip[],
  outId: string,
): readonly ProjectClip[] {
  const o = clips.findIndex((c) => c.id === outId);
  if (o < 0 || !('transition' in clips[o])) return clips;
  return replaced(clips, o, withoutTransition(clips[o]));
}

export interface ListedTransition extends Transition {
  key: string;
  clipId: string;
}

export function listPictureTransitions(
  clips: readonly ProjectClip[],
  sources?: readonly SourceFacts[],
): ListedTransition[] {
  // Most clips carry no transition: the room is worked out only for a list that has one.
  let layout: RoomLayout | undefined;
  const listed: ListedTransition[] = [];
  clips.forEach((clip, o) => {
    const t = transitionOf(clip);
    if (!t) return;
    layout ??= new RoomLayout(clips);
    if (layout.allowed(o, t.partnerClipId, sources)) listed.push({ key: `picture:${clip.id}:${t.partnerClipId}`, clipId: clip.id, ...t });
  });
  return listed;
}

/**
 * Fits every picture transition to its clips: transitions that no longer apply go, the others keep
 * within the room of both clips (and the caller's limit per clip), and two transitions that meet in
 * one clip share it in proportion. Edge transitions are fitted afterwards.
 */
export function normalisePictureTransitions(
  clips: readonly ProjectClip[],
  limits: Readonly<Record<string, number>> = {},
): readonly ProjectClip[] {
  const layout = new RoomLayout(clips);
  const lengths = new Map<number, number>();
  const partners = new Map<number, number>();
  let result = clips;
  clips.forEach((clip, o) => {
    const t = transitionOf(clip);
    if (!t) return;
    const p = layout.at(t.partnerClipId);
    const keep =
      p !== undefined &&
      layout.allowed(o, t.partnerClipId) &&
      fadeOutOf(clip) <= 0 &&
      fadeInOf(clips[p]) <= 0;
    const limit = limits[clip.id];
    const length = keep
      ? Math.min(
          t.duration,
          2 *
            (layout.length(o) -
              fadeInOf(clip) -
              (layout.incoming(o) ? 0 : layout.occupancy(o, 'in'))),
          2 *
            (layout.length(p) -
              fadeOutOf(clips[p]) -
              (layout.outgoing(p) ? 0 : layout.occupancy(p, 'out'))),
          LONGEST_TRANSITION,
          isFiniteNumber(limit) ? limit : Infinity,
        )
      : 0;
    if (length >= SHORTEST_TRANSITION) {
      lengths.set(o, length);
      partners.set(o, p as number);
    } else result = replaced(result, o, withoutTransition(result[o]));
  });
  // A clip that receives one transition and starts the next holds both within its length.
  for (let pass = 0; pass <= lengths.size; pass += 1) {
    let changed = false;
    for (const [o, p] of partners) {
      const next = lengths.get(p);
      if (next === undefined) continue;
      const total = (lengths.get(o) as number) + next;
      const room = 2 * (layout.length(p) - fadeInOf(clips[p]) - fadeOutOf(clips[p]));
      if (total > room + 1e-9) {
        const scale = Math.max(0, room) / total;
        lengths.set(o, (lengths.get(o) as number) * scale);
        lengths.set(p, next * scale);
        changed = true;
      }
    }
    if (!changed) break;
  }
  for (const [o, length] of lengths) {
    const t = transitionOf(result[o]) as Transition;
    const duration = roundTo(length, 3);
    if (duration < SHORTEST_TRANSITION) result = replaced(result, o, withoutTransition(result[o]));
    else if (Math.abs(duration - t.duration) > 0.0005)
      result = replaced(result, o, { ...result[o], transition: { ...t, duration } });
  }
  return normaliseEdgeTransitions(result);
}

// ---- edge transitions -----------------------------------------------------------------------

export function edgeRoom(clips: readonly ProjectClip[], id: string, edge: Edge): number {
  const layout = new RoomLayout(clips);
  const i = layout.at(id);
  return i === undefined ? 0 : layout.edgeRoom(i, edge);
}

export function canAddEdgeTransition(
  clips: readonly ProjectClip[],
  id: string,
  sources?: readonly SourceFacts[],
): boolean {
  const layout = new RoomLayout(clips);
  const i = layout.at(id);
  if (i === undefined || !eligible(clips[i], sources)) return false;
  return Math.max(layout.edgeRoom(i, 'in'), layout.edgeRoom(i, 'out')) >= SHORTEST_TRANSITION;
}

export function addEdgeTransition(
  clips: readonly ProjectClip[],
  id: string,
  edge: Edge,
  kind: TransitionKind,
  direction?: TransitionDirection,
): readonly ProjectClip[] {
  const first = new RoomLayout(clips);
  const i = first.at(id);
  if (i === undefined || !eligible(clips[i])) return clips;
  // The picture transition on that edge gives way.
  let result = clips;
  const holder = edge === 'out' ? i : first.around.before(i);
  const held =
    holder === undefined ? undefined : edge === 'out' ? first.outgoing(i) : first.incoming(i);
  if (holder !== undefined && held)
    result = replaced(result, holder, withoutTransition(result[holder]));
  const layout = new RoomLayout(result);
  const room = layout.edgeRoom(i, edge);
  if (room < SHORTEST_TRANSITION) return clips;
  const duration = Math.min(TRANSITION_DEFAULT_SECONDS[kind] ?? 2, room);
  const wanted = normalizeEdgeTransitions({ [edge]: { kind, duration, direction } })?.[edge];
  const clip = result[i];
  if (
    result === clips &&
    Object.keys(withoutOwnFade(clip, edge)).length === Object.keys(clip).length &&
    canonicalJson(edgesOf(clip)[edge]) === canonicalJson(wanted)
  )
    return clips;
  result = replaced(result, i, withEdge(withoutOwnFade(clip, edge), edge, wanted));
  return normaliseEdgeTransitions(result);
}

export function updateEdgeTransition(
  clips: readonly ProjectClip[],
  id: string,
  edge: Edge,
  patch: TransitionPatch,
): readonly ProjectClip[] {
  const layout = new RoomLayout(clips);
  const i = layout.at(id);
  const current = i === undefined ? undefined : edgesOf(clips[i])[edge];
  if (i === undefined || !current) return clips;
  const room = layout.edgeRoom(i, edge);
  const wanted = isFiniteNumber(patch.duration)
    ? Math.max(SHORTEST_TRANSITION, patch.duration)
    : current.duration;
  const duration = roundTo(Math.min(wanted, room), 3);
  if (room < SHORTEST_TRANSITION || duration < SHORTEST_TRANSITION)
    return replaced(clips, i, withEdge(clips[i], edge, undefined));
  const next = normalizeEdgeTransitions({
    [edge]: {
      ...current,
      duration,
      direction: patch.direction ?? current.direction,
      ease: patch.ease ?? current.ease,
      audioCrossfade: patch.audioCrossfade ?? current.audioCrossfade,
    },
  })?.[edge];
  if (canonicalJson(next) === canonicalJson(current)) return clips;
  return normaliseEdgeTransitions(replaced(clips, i, withEdge(clips[i], edge, next)));
}

export function removeEdgeTransition(
  clips: readonly ProjectClip[],
  id: string,
  edge: Edge,
): readonly ProjectClip[] {
  const i = clips.findIndex((c) => c.id === id);
  if (i < 0 || !edgesOf(clips[i])[edge]) return clips;
  return replaced(clips, i, withEdge(clips[i], edge, undefined));
}

export interface ListedEdgeTransition extends EdgeTransition {
  key: string;
  clipId: string;
  edge: Edge;
}

export function listEdgeTransitions(
  clips: readonly ProjectClip[],
  sources?: readonly SourceFacts[],
): ListedEdgeTransition[] {
  let layout: RoomLayout | undefined;
  const listed: ListedEdgeTransition[] = [];
  clips.forEach((clip, i) => {
    const edges = edgesOf(clip);
    if ((!edges.in && !edges.out) || !eligible(clip, sources)) return;
    layout ??= new RoomLayout(clips);
    for (const edge of ['in', 'out'] as const) {
      const t = edges[edge];
      if (!t || layout.half(i, edge) > 0 || fadeAt(clip, edge) > 0) continue;
      const room = layout.edgeRoom(i, edge);
      if (room < SHORTEST_TRANSITION) continue;
      listed.push({ key: `picture:${edge}:${clip.id}`, clipId: clip.id, edge, ...t, duration: Math.min(t.duration, room) });
    }
  });
  return listed;
}

/** Fits the edge transitions of every clip into what its fades and transition halves leave. */
export function normaliseEdgeTransitions(clips: readonly ProjectClip[]): readonly ProjectClip[] {
  const layout = new RoomLayout(clips);
  let result = clips;
  clips.forEach((clip, i) => {
    if (!eligible(clip) || !('edgeTransitions' in clip)) return;
    const edges = edgesOf(clip);
    const kept = (['in', 'out'] as const).filter(
      (edge) => edges[edge] && fadeAt(clip, edge) <= 0 && layout.half(i, edge) <= 0,
    );
    const room = Math.max(
      0,
      layout.length(i) -
        fadeInOf(clip) -
        fadeOutOf(clip) -
        layout.half(i, 'in') -
        layout.half(i, 'out'),
    );
    const total = kept.reduce((sum, edge) => sum + (edges[edge] as EdgeTransition).duration, 0);
    const lengths = new Map<Edge, number>();
    if (total > room) {
      const roomMs = Math.floor(room * 1000 + 1e-9);
      const inMs =
        kept.includes('in') && kept.includes('out')
          ? Math.min(roomMs, Math.round((roomMs * (edges.in as EdgeTransition).duration) / total))
          : kept.includes('in')
            ? roomMs
            : 0;
      if (kept.includes('in')) lengths.set('in', inMs / 1000);
      if (kept.includes('out')) lengths.set('out', (roomMs - inMs) / 1000);
    } else {
      for (const edge of kept)
        lengths.set(
          edge,
          roundTo(Math.min(LONGEST_TRANSITION, (edges[edge] as EdgeTransition).duration), 3),
        );
    }
    const next: Record<string, EdgeTransition> = {};
    for (const edge of kept) {
      const t = edges[edge] as EdgeTransition;
      const length = lengths.get(edge) as number;
      if (length < SHORTEST_TRANSITION) continue;
      next[edge] = Math.abs(length - t.duration) < 0.0005 ? t : { ...t, duration: length };
    }
    if (canonicalJson(next) === canonicalJson(clip.edgeTransitions)) return;
    const copy: ProjectClip = { ...result[i], edgeTransitions: next };
    if (Object.keys(next).length === 0) delete copy.edgeTransitions;
    result = replaced(result, i, copy);
  });
  return result;
}
