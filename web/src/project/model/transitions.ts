// Transitions: partner transitions from a clip's end into the next clip and edge transitions from or to
// nothing at a clip's start or end. The stored records with their defaults, and the fitting that turns
// a requested transition into the stretch it covers once the clips it joins are laid out.

import { isEase, type Ease } from './clipLook';
import { clampNumber, isPlainObject, roundTo, safeText, type JsonRecord } from './values';

export const TRANSITION_KINDS = [
  'dissolve',
  'push',
  'wipe',
  'zoom',
  'whip',
  'blur',
  'lightLeak',
] as const;
export type TransitionKind = (typeof TRANSITION_KINDS)[number];
export type TransitionDirection = 'in' | 'out' | 'left' | 'right' | 'up' | 'down';

export const TRANSITION_DEFAULT_SECONDS: Record<TransitionKind, number> = {
  dissolve: 2,
  push: 2,
  wipe: 2,
  zoom: 2,
  whip: 0.4,
  blur: 0.6,
  lightLeak: 0.8,
};

const isKind = (value: unknown): value is TransitionKind =>
  TRANSITION_KINDS.includes(value as TransitionKind);

export const directionsOf = (kind: TransitionKind): readonly TransitionDirection[] =>
  kind === 'zoom'
    ? ['in', 'out']
    : kind === 'push' || kind === 'wipe' || kind === 'whip'
      ? ['left', 'right', 'up', 'down']
      : [];

/** The direction a kind takes when none is stored, or undefined for kinds without one. */
export const defaultDirection = (kind: TransitionKind): TransitionDirection | undefined =>
  directionsOf(kind)[0];

const linearKind = (kind: TransitionKind) =>
  kind === 'dissolve' || kind === 'blur' || kind === 'lightLeak';

export function partnerDefaultEase(kind: TransitionKind): Ease {
  return linearKind(kind) ? 'linear' : 'easeInOut';
}

export function edgeDefaultEase(kind: TransitionKind, side: 'in' | 'out'): Ease {
  if (linearKind(kind)) return 'linear';
  if (kind === 'zoom') return 'easeInOut';
  return side === 'in' ? 'easeOut' : 'easeIn';
}

export interface EdgeTransition {
  kind: TransitionKind;
  duration: number;
  direction?: TransitionDirection;
  ease?: Ease;
  audioCrossfade?: true;
}

export interface Transition extends EdgeTransition {
  partnerClipId: string;
}

export interface EdgeTransitions {
  in?: EdgeTransition;
  out?: EdgeTransition;
}

function readTransitionBody(value: unknown, defaultEaseOf: (kind: TransitionKind) => Ease) {
  if (!isPlainObject(value) || !isKind(value.kind)) return undefined;
  const kind = value.kind;
  const body: EdgeTransition = {
    kind,
    duration: clampNumber(value.duration, 0.001, 30, TRANSITION_DEFAULT_SECONDS[kind]),
  };
  const directions = directionsOf(kind);
  const direction = value.direction as TransitionDirection;
  if (directions.includes(direction) && direction !== directions[0]) body.direction = direction;
  if (isEase(value.ease) && value.ease !== defaultEaseOf(kind)) body.ease = value.ease;
  if (value.audioCrossfade === true) body.audioCrossfade = true;
  return body;
}

/** A stored partner transition; undefined without a known kind or a partner clip id. */
export function normalizeTransition(value: unknown): Transition | undefined {
  const body = readTransitionBody(value, partnerDefaultEase);
  const partner = isPlainObject(value) ? safeText(value.partnerClipId, 256) : '';
  return body && partner ? { ...body, partnerClipId: partner } : undefined;
}

/** Stored edge transitions; undefined when empty or when the clip's edge transitions are disabled. */
export function normalizeEdgeTransitions(
  value: unknown,
  disabled = false,
): EdgeTransitions | undefined {
  if (disabled || !isPlainObject(value)) return undefined;
  const out: EdgeTransitions = {};
  const start = readTransitionBody(value.in, (kind) => edgeDefaultEase(kind, 'in'));
  const end = readTransitionBody(value.out, (kind) => edgeDefaultEase(kind, 'out'));
  if (start) out.in = start;
  if (end) out.out = end;
  return out.in || out.out ? out : undefined;
}

/** Clips of a link group have no edge transitions of their own. */
export const edgeTransitionsDisabled = (clip: JsonRecord) =>
  typeof clip.linkGroupId === 'string' && clip.linkGroupId !== '';

// ---- fitting --------------------------------------------------------------------------------

/** One timeline piece of a clip as the fitting sees it (a storyline segment or a track piece). */
export interface TransitionPiece {
  clipId: string;
  timelineIn: number;
  timelineOut: number;
  /** The clip's picture fades as laid over its run of pieces. */
  fadeInSec?: number;
  fadeOutSec?: number;
  transition?: Transition;
  frameRate?: number;
}

export interface FittedTransition {
  kind: TransitionKind;
  direction?: TransitionDirection;
  ease: Ease;
  fromClipId: string;
  toClipId: string;
  start: number;
  end: number;
  duration: number;
  audioCrossfade: boolean;
  fromFrameRate?: number;
  toFrameRate?: number;
}

const MEET = 0.001;

interface ClipRun {
  clipId: string;
  first: TransitionPiece;
  last: TransitionPiece;
  start: number;
  end: number;
}

function runsOf(pieces: readonly TransitionPiece[]): ClipRun[] {
  const runs = new Map<string, ClipRun>();
  for (const piece of pieces) {
    const run = runs.get(piece.clipId);
    if (!run) {
      runs.set(piece.clipId, {
        clipId: piece.clipId,
        first: piece,
        last: piece,
        start: piece.timelineIn,
        end: piece.timelineOut,
      });
      continue;
    }
    if (piece.timelineIn < run.first.timelineIn) run.first = piece;
    if (piece.timelineOut >= run.last.timelineOut) run.last = piece;
    run.start = Math.min(run.start, piece.timelineIn);
    run.end = Math.max(run.end, piece.timelineOut);
  }
  return [...runs.values()].sort((a, b) => a.first.timelineIn - b.first.timelineIn);
}

const pieceLength = (piece: TransitionPiece) => piece.timelineOut - piece.timelineIn;

/**
 * The partner transitions of one track's pieces that apply, each centred on its cut. A transition
 * applies when its partner is the next clip, the two meet, and neither side has a fade at the cut.
 */
export function fitPartnerTransitions(pieces: readonly TransitionPiece[]): FittedTransition[] {
  const runs = runsOf(pieces);
  interface Pending {
    from: ClipRun;
    to: ClipRun;
    transition: Transition;
    length: number;
  }
  const pending: Pending[] = [];
  runs.forEach((run, index) => {
    const transition = run.last.transition;
    const next = runs[index + 1];
    if (!transition || !next || transition.partnerClipId !== next.clipId) return;
    if (Math.abs(run.end - next.start) > MEET) return;
    if (!(run.end - run.start > 0) || !(next.end - next.start > 0)) return;
    if ((run.last.fadeOutSec ?? 0) > 0 || (next.first.fadeInSec ?? 0) > 0) return;
    const length = Math.min(
      transition.duration,
      2 * (pieceLength(run.last) - (run.last.fadeInSec ?? 0)),
      2 * (pieceLength(next.first) - (next.first.fadeOutSec ?? 0)),
    );
    pending.push({ from: run, to: next, transition, length: Math.max(0, length) });
  });
  // A clip that receives one transition and starts another must hold both within its length.
  for (let changed = true; changed;) {
    changed = false;
    for (let i = 0; i + 1 < pending.length; i += 1) {
      const into = pending[i];
      const out = pending[i + 1];
      if (into.to !== out.from) continue;
      const room = 2 * (into.to.end - into.to.start);
      const total = into.length + out.length;
      if (total > room + 1e-9 && total > 0) {
        into.length *= room / total;
        out.length *= room / total;
        changed = true;
      }
    }
  }
  return pending.flatMap(({ from, to, transition, length }) => {
    const duration = roundTo(length, 3);
    if (duration <= 0) return [];
    const cut = from.end;
    const fitted: FittedTransition = {
      kind: transition.kind,
      ease: transition.ease ?? partnerDefaultEase(transition.kind),
      fromClipId: from.clipId,
      toClipId: to.clipId,
      start: cut - duration / 2,
      end: cut + duration / 2,
      duration,
      audioCrossfade: transition.audioCrossfade === true,
    };
    const direction = transition.direction ?? defaultDirection(transition.kind);
    if (direction) fitted.direction = direction;
    if (from.last.frameRate) fitted.fromFrameRate = from.last.frameRate;
    if (to.first.frameRate) fitted.toFrameRate = to.first.frameRate;
    return [fitted];
  });
}

/** The sound fades a fitted partner transition with audioCrossfade gives its two clips. */
export function transitionSoundFades(fitted: FittedTransition): {
  fromFadeOutSec: number;
  toFadeInSec: number;
} {
  if (!fitted.audioCrossfade) return { fromFadeOutSec: 0, toFadeInSec: 0 };
  return { fromFadeOutSec: fitted.duration / 2, toFadeInSec: fitted.duration / 2 };
}

/** The clip facts the edge fitting needs. */
export interface EdgeClip {
  clipId: string;
  start: number;
  end: number;
  pictureOn: boolean;
  /** Text, effect or styled-group clips, and clips whose edge transitions are disabled. */
  excluded: boolean;
  fadeInSec: number;
  fadeOutSec: number;
  edgeTransitions?: EdgeTransitions;
}

export interface FittedEdge {
  side: 'in' | 'out';
  kind: TransitionKind;
  direction?: TransitionDirection;
  ease: Ease;
  start: number;
  end: number;
  duration: number;
  /** The sound fade the edge gives the clip on its side (0 without audioCrossfade). */
  soundFadeSec: number;
}

/**
 * The edge transitions of one clip, given the partner transitions already fitted. Both are scaled
 * down together to fit the clip's length less its fades and half of any partner transition.
 */
export function fitEdgeTransitions(
  clip: EdgeClip,
  partners: readonly FittedTransition[],
  existingSoundFade: { in: number; out: number } = { in: 0, out: 0 },
): FittedEdge[] {
  const edges = clip.edgeTransitions;
  if (!edges || !clip.pictureOn || clip.excluded) return [];
  const into = partners.find((p) => p.toClipId === clip.clipId);
  const out = partners.find((p) => p.fromClipId === clip.clipId);
  const wanted: { side: 'in' | 'out'; edge: EdgeTransition }[] = [];
  if (edges.in && clip.fadeInSec <= 0 && !into) wanted.push({ side: 'in', edge: edges.in });
  if (edges.out && clip.fadeOutSec <= 0 && !out) wanted.push({ side: 'out', edge: edges.out });
  if (wanted.length === 0) return [];
  const room = Math.max(
    0,
    clip.end -
      clip.start -
      clip.fadeInSec -
      clip.fadeOutSec -
      (into ? into.duration / 2 : 0) -
      (out ? out.duration / 2 : 0),
  );
  const total = wanted.reduce((sum, w) => sum + w.edge.duration, 0);
  const scale = total > room ? room / total : 1;
  return wanted.flatMap(({ side, edge }) => {
    const duration = roundTo(edge.duration * scale, 3);
    if (!(duration > 0)) return [];
    const fitted: FittedEdge = {
      side,
      kind: edge.kind,
      ease: edge.ease ?? edgeDefaultEase(edge.kind, side),
      start: side === 'in' ? clip.start : clip.end - duration,
      end: side === 'in' ? clip.start + duration : clip.end,
      duration,
      soundFadeSec: edge.audioCrossfade
        ? Math.max(duration, side === 'in' ? existingSoundFade.in : existingSoundFade.out)
        : 0,
    };
    const direction = edge.direction ?? defaultDirection(edge.kind);
    if (direction) fitted.direction = direction;
    return [fitted];
  });
}

/** The fitted edges that overlap one piece of the clip. */
export const edgesOverlapping = (
  edges: readonly FittedEdge[],
  piece: { timelineIn: number; timelineOut: number },
) => edges.filter((e) => e.start < piece.timelineOut && e.end > piece.timelineIn);
