// The transition at the playhead between two storyline clips, or two clips of one other track, as the
// preview draws it over the live picture.
// The export blends the outgoing clip, holding its last frame after the cut, with the incoming
// one, holding its first frame before it: A × (1 − r) + B × r for a dissolve (and for the kinds it
// blends as one), a moving edge for a wipe, both pictures sliding for a push, both scaling while
// they blend for a zoom. The storyline element always plays the clip whose stretch it is, so the
// preview only has to lay the other clip's held frame over it (the incoming first frame at weight r
// before the cut, the outgoing last frame at 1 − r after it, or the part of the frame the wipe gives
// that clip) and, for a push or a zoom, move or scale each picture as the export does. A whip, blur
// or light leak moves, mixes and lights the pair by the export's own motion model.

import { easeCubic } from '../../project/model/clipLook';
import { transitionMotion, type Motion, type MotionKind } from '../../project/model/transitionMotion';
import type { TimelineSegment } from '../../project/model/timeline';
import type { FittedEdge, FittedTransition, TransitionDirection } from '../../project/model/transitions';

/** A transition's pair is made ready this long before it starts. */
export const WARM_SECONDS = 0.5;
const MEET = 0.001;

/** What the transition reads of a piece: a storyline segment or a clip's piece on another track. */
export type TransitionSpan = Pick<TimelineSegment, 'clipId' | 'sourceIn' | 'sourceOut' | 'timelineIn' | 'timelineOut' | 'transitionOut'>;

/** A clip's held frame: its source time and the timeline time its look is read at. */
export interface HeldFrame<S extends TransitionSpan = TimelineSegment> {
  segment: S;
  sourceTime: number;
  lookTime: number;
}

export interface TransitionOverlay<S extends TransitionSpan = TimelineSegment> {
  /** Both held frames stay ready through the transition, so the cut swaps them without a load. */
  incoming: HeldFrame<S>;
  outgoing: HeldFrame<S>;
  /** Which one lies over the storyline picture: the incoming one before the cut. */
  shown: 'incoming' | 'outgoing';
  /** The held picture's weight, 0..1; 0 while the pair is only being made ready. */
  opacity: number;
  /**
   * Whether the export adds the two pictures up by their weights (every kind but a wipe and a push,
   * which take each pixel from one side), so that where a picture lets what is below show through
   * (a key, a transparent picture, an opacity) each still counts at its own weight only.
   */
  summed: boolean;
  /** The live picture's weight in a summed pair (the rest of the held one's), else 1. */
  liveOpacity: number;
  /** A clip path in frame percentages for a wipe, else "". */
  clip: string;
  /** The live picture's side of a wipe, for a picture that does not cover the frame (on a track), else "". */
  liveClip: string;
  /** The CSS transforms of the held picture and of the storyline picture: "" where neither moves. */
  heldTransform: string;
  liveTransform: string;
  /** A light leak's spots: their strength and horizontal place (0..1); null for none. */
  light: { strength: number; x: number } | null;
  /**
   * Where a zoom shrinks the pictures, the export fills the frame around each one with the other
   * picture as it is: the held picture fills round the live one, the live picture (at the playhead)
   * round the held one at the held one's weight. Null where both pictures cover the frame.
   */
  ring: { live: HeldFrame<S>; aroundLive: string; aroundHeld: string } | null;
}

/** The frame outside the centred box of `scale` times its size, as a clip path. */
function outside(scale: number): string {
  const m = Math.round(((1 - scale) / 2) * 1e4) / 100;
  const n = Math.round((100 - m) * 100) / 100;
  return `polygon(evenodd, 0% 0%, 100% 0%, 100% 100%, 0% 100%, 0% 0%, ${m}% ${m}%, ${m}% ${n}%, ${n}% ${n}%, ${n}% ${m}%, ${m}% ${m}%)`;
}

const isMotionKind = (kind: FittedTransition['kind']): kind is MotionKind => kind === 'whip' || kind === 'blur' || kind === 'lightLeak';

/** A side's shift and scale about the frame centre as a CSS transform, "" for none. */
function motionTransform(m: Motion<number>): string {
  const round = (v: number) => Math.round(v * 1e4) / 1e4;
  const parts = [];
  if (Math.abs(m.x) > 1e-6 || Math.abs(m.y) > 1e-6) parts.push(`translate(${percent(m.x)}, ${percent(m.y)})`);
  if (Math.abs(m.scale - 1) > 1e-6) parts.push(`scale(${round(m.scale)})`);
  return parts.join(' ');
}

const percent = (v: number) => `${Math.round(v * 1e4) / 100}%`;

/** Where a wipe shows the incoming (B) or the outgoing (A) picture at progress r. */
function wipeClip(direction: FittedTransition['direction'], r: number, incoming: boolean): string {
  const b = percent(1 - r);
  const a = percent(r);
  switch (direction) {
    case 'right':
      return incoming ? `inset(0 ${b} 0 0)` : `inset(0 0 0 ${a})`;
    case 'up':
      return incoming ? `inset(${b} 0 0 0)` : `inset(0 0 ${a} 0)`;
    case 'down':
      return incoming ? `inset(0 0 ${b} 0)` : `inset(${a} 0 0 0)`;
    default:
      return incoming ? `inset(0 0 0 ${b})` : `inset(0 ${a} 0 0)`;
  }
}

/**
 * Where a push puts the outgoing (A) and the incoming (B) picture at progress r: A leaves by r of
 * the frame in the push's direction and B follows it in from the other side.
 */
function pushTransforms(direction: FittedTransition['direction'], r: number): { a: string; b: string } {
  const shift = (axis: 'X' | 'Y', v: number) => `translate${axis}(${percent(v)})`;
  switch (direction) {
    case 'right':
      return { a: shift('X', r), b: shift('X', -(1 - r)) };
    case 'up':
      return { a: shift('Y', -r), b: shift('Y', 1 - r) };
    case 'down':
      return { a: shift('Y', r), b: shift('Y', -(1 - r)) };
    default:
      return { a: shift('X', -r), b: shift('X', 1 - r) };
  }
}

/** A zoom's scales: the outgoing picture grows (or shrinks, zooming out) by a fifth as r goes to 1, the incoming one settles from there. */
function zoomScales(direction: FittedTransition['direction'], r: number): { a: number; b: number } {
  const z = direction === 'out' ? -0.2 : 0.2;
  return { a: 1 + z * r, b: 1 + z * (1 - r) };
}

function zoomTransforms(direction: FittedTransition['direction'], r: number): { a: string; b: string } {
  const { a, b } = zoomScales(direction, r);
  const scale = (v: number) => `scale(${Math.round(v * 1e4) / 1e4})`;
  return { a: scale(a), b: scale(b) };
}

/** The partner picture to lay over the live one (the storyline's, or a track's) at timeline time t, or null. */
export function transitionOverlayAt<S extends TransitionSpan>(segments: readonly S[], t: number): TransitionOverlay<S> | null {
  for (let i = 0; i < segments.length; i += 1) {
    const from = segments[i]!;
    const transition = from.transitionOut;
    if (!transition) continue;
    if (!(t >= transition.start - WARM_SECONDS && t < transition.end)) continue;
    const to = segments.slice(i + 1).find((s) => s.clipId === transition.toClipId && s.timelineIn >= from.timelineOut - MEET);
    if (!to) continue;
    const span = transition.end - transition.start;
    const r = t < transition.start || !(span > 0) ? 0 : easeCubic(transition.ease, (t - transition.start) / span);
    const incoming = t < to.timelineIn;
    const warming = t < transition.start;
    const wipe = transition.kind === 'wipe';
    const push = transition.kind === 'push';
    const kind = transition.kind;
    // The incoming side's motion carries the mix and the light of the blended pair.
    const motion = !warming && isMotionKind(kind) ? { a: transitionMotion(kind, r, false, transition.direction), b: transitionMotion(kind, r, true, transition.direction) } : null;
    const mix = motion ? motion.b.mix : r;
    const opacity = warming ? 0 : wipe || push ? 1 : incoming ? mix : 1 - mix;
    const summed = !warming && !wipe && !push;
    const clip = wipe && !warming ? wipeClip(transition.direction, r, incoming) : '';
    const liveClip = wipe && !warming ? wipeClip(transition.direction, r, !incoming) : '';
    const moves = warming
      ? null
      : push
        ? pushTransforms(transition.direction, r)
        : kind === 'zoom'
          ? zoomTransforms(transition.direction, r)
          : motion
            ? { a: motionTransform(motion.a), b: motionTransform(motion.b) }
            : null;
    const frame = 1 / (transition.fromFrameRate && transition.fromFrameRate > 0 ? transition.fromFrameRate : 30);
    const scales = kind === 'zoom' && transition.direction === 'out' && !warming ? zoomScales(transition.direction, r) : null;
    const live = incoming ? from : to;
    const liveRate = live.timelineOut > live.timelineIn ? (live.sourceOut - live.sourceIn) / (live.timelineOut - live.timelineIn) : 1;
    const liveTime = Math.min(live.sourceOut, Math.max(live.sourceIn, live.sourceIn + (t - live.timelineIn) * liveRate));
    return {
      incoming: { segment: to, sourceTime: to.sourceIn, lookTime: to.timelineIn },
      outgoing: { segment: from, sourceTime: Math.max(from.sourceIn, from.sourceOut - frame), lookTime: Math.max(from.timelineIn, from.timelineOut - frame) },
      shown: incoming ? 'incoming' : 'outgoing',
      opacity,
      summed,
      liveOpacity: summed ? 1 - opacity : 1,
      clip,
      liveClip,
      heldTransform: moves ? (incoming ? moves.b : moves.a) : '',
      liveTransform: moves ? (incoming ? moves.a : moves.b) : '',
      light: motion && motion.b.light > 1e-6 ? { strength: motion.b.light, x: motion.b.lightX } : null,
      ring: scales
        ? {
            live: { segment: live, sourceTime: liveTime, lookTime: t },
            aroundLive: outside(incoming ? scales.a : scales.b),
            aroundHeld: outside(incoming ? scales.b : scales.a),
          }
        : null,
    };
  }
  return null;
}

/** What a clip's own entrance or exit does to its picture at a moment. */
export interface EdgeLook {
  /** 0..1. */
  opacity: number;
  /** A clip path in frame percentages for a wipe, else "". */
  clip: string;
  /** A CSS transform for a push or a zoom, else "". */
  transform: string;
}

const MIRROR: Partial<Record<TransitionDirection, TransitionDirection>> = { left: 'right', right: 'left', up: 'down', down: 'up' };

/**
 * The look of the clip's edge transition that runs at timeline time t, as the export draws it: the
 * picture shows a share s of itself (the eased progress coming in, the rest of it going out); a
 * wipe reveals s of the frame from its side (an exit wipes the mirrored way), a push slides the
 * picture in from or out towards its side, and every other kind fades it by s, a zoom scaling it
 * by a fifth as well. Null outside every edge.
 */
export function edgeLookAt(edges: readonly FittedEdge[] | undefined, t: number): EdgeLook | null {
  const edge = edges?.find((e) => t >= e.start && t < e.end);
  if (!edge) return null;
  const span = edge.end - edge.start;
  const r = span > 0 ? easeCubic(edge.ease, (t - edge.start) / span) : 1;
  const shown = edge.side === 'in' ? r : 1 - r;
  if (edge.kind === 'wipe') {
    const d = edge.side === 'in' ? edge.direction : MIRROR[edge.direction ?? 'left'];
    // The incoming picture of a wipe between two clips shows exactly this share from that side.
    return { opacity: 1, clip: wipeClip(d, shown, true), transform: '' };
  }
  if (edge.kind === 'push') {
    const moves = pushTransforms(edge.direction, r);
    return { opacity: 1, clip: '', transform: edge.side === 'in' ? moves.b : moves.a };
  }
  const step = edge.direction === 'out' ? -0.2 : 0.2;
  const scale = edge.kind === 'zoom' ? (edge.side === 'in' ? 1 - step : 1) + step * r : 1;
  return { opacity: Math.round(shown * 1000) / 1000, clip: '', transform: scale === 1 ? '' : `scale(${Math.round(scale * 1e4) / 1e4})` };
}
