// Where each transition shows on the clip cards: the fades, dips, picture transitions and edge
// transitions of the project gathered per clip and edge, the width and badge of each block, the
// length a drag on a block's inner edge asks for, and the fade ramps a card draws.

import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import type { ProjectClip } from '../../project/model/clips';
import { choiceFromFlags, materializeMirroredExit, type AnimationPart } from '../../project/model/textAnimationModel';
import type { TransitionMark } from '../workspace/transitionsController';
import type { MarkLists } from '../workspace/transitionsController';

export type BlockEdge = 'in' | 'out' | 'pictureIn' | 'pictureOut';

export interface EdgeBlock {
  transition: TransitionMark;
  /** What this card shows of the transition: a half for joins, else all of it. */
  seconds: number;
  /** One half of a transition shared with the neighbouring clip. */
  paired?: boolean;
}

export type TransitionEdges = Partial<Record<BlockEdge, EdgeBlock>>;

export const BLOCK_EDGES: readonly BlockEdge[] = ['in', 'out', 'pictureIn', 'pictureOut'];
export const PICTURE_KINDS: readonly string[] = ['dissolve', 'push', 'wipe', 'zoom', 'whip', 'blur', 'lightLeak'];
const SHORTEST_DRAG = 0.05;
const COMMIT_STEP = 0.005;

export const familyOf = (kind: string): 'picture' | 'fade' => (PICTURE_KINDS.includes(kind) ? 'picture' : 'fade');

/** A join shows half of itself on each of its two clips. */
export const halvedOnCard = (mark: TransitionMark) => mark.kind === 'dip' || ('partnerClipId' in mark && !('edge' in mark));

/** Every clip's blocks, from the storyline's and the upper tracks' marks together. */
export function transitionEdgesOf(marks: MarkLists): Map<string, TransitionEdges> {
  const byClip = new Map<string, TransitionEdges>();
  const put = (clipId: string, edge: BlockEdge, block: EdgeBlock) => {
    const edges = byClip.get(clipId) ?? {};
    edges[edge] = block;
    byClip.set(clipId, edges);
  };
  for (const mark of [...marks.storyline, ...marks.lifted]) {
    if (mark.kind === 'dip') {
      put(mark.outClipId, 'out', { transition: mark, seconds: mark.duration / 2 });
      put(mark.inClipId, 'in', { transition: mark, seconds: mark.duration / 2 });
    } else put(mark.clipId, mark.kind, { transition: mark, seconds: mark.duration });
  }
  for (const mark of [...marks.pictureStoryline, ...marks.pictureLifted]) {
    put(mark.clipId, 'pictureOut', { transition: mark, seconds: mark.duration / 2, paired: true });
    put(mark.partnerClipId, 'pictureIn', { transition: mark, seconds: mark.duration / 2, paired: true });
  }
  for (const mark of [...marks.edgePictureStoryline, ...marks.edgePictureLifted]) {
    put(mark.clipId, mark.edge === 'in' ? 'pictureIn' : 'pictureOut', { transition: mark, seconds: mark.duration });
  }
  return byClip;
}

export const isInEdge = (edge: BlockEdge) => edge === 'in' || edge === 'pictureIn';

/** The seconds a block shows, with a running resize's total in place of the duration. */
export function shownSeconds(block: EdgeBlock, resizeTotal: number | null): number {
  if (resizeTotal === null) return block.seconds;
  return halvedOnCard(block.transition) ? resizeTotal * 0.5 : resizeTotal;
}

/** The block's width in percent of its card. */
export const blockWidthPct = (shown: number, cardSeconds: number) => (cardSeconds > 0 ? Math.min(100, (Math.max(0, shown) / cardSeconds) * 100) : 0);

/**
 * Whether the block carries its duration badge: only while selected or resized, on one half of a
 * join (the outgoing clip's), and only where the text fits.
 */
export function showsBadge(input: {
  edge: BlockEdge;
  block: EdgeBlock;
  emphasised: boolean;
  shown: number;
  cardSeconds: number;
  pxPerSec: number;
  label: string;
  /** A text's entrance or exit strip always tells its length, where it fits. */
  strip?: boolean;
}): boolean {
  if (!input.emphasised && !input.strip) return false;
  if (halvedOnCard(input.block.transition) && isInEdge(input.edge)) return false;
  return Math.min(input.cardSeconds, input.shown) * input.pxPerSec >= input.label.length * 7 + 12;
}

/** The total a drag of the inner edge asks for, from the horizontal travel since the press. */
export function resizedTotal(input: { duration: number; dx: number; pxPerSec: number; edge: BlockEdge; halved: boolean; max: number }): number {
  const { duration, dx, pxPerSec, edge, halved, max } = input;
  if (!(pxPerSec > 0)) return duration;
  const travel = isInEdge(edge) ? dx : -dx;
  const total = duration + travel / pxPerSec / (halved ? 0.5 : 1);
  const least = Math.min(SHORTEST_DRAG, max);
  return Math.min(max, Math.max(least, total));
}

/** A drag commits only a length that differs from the current one by a visible step. */
export const resizeChanges = (duration: number, total: number) => Math.abs(total - duration) >= COMMIT_STEP - 1e-9;

/** The fade-in and fade-out ramps, each held to the card and both scaled down when they overlap. */
export function fadeRamps(fadeIn: number, fadeOut: number, cardSeconds: number): { fadeIn: number; fadeOut: number } {
  const length = Math.max(0, cardSeconds);
  let a = Math.min(Math.max(0, fadeIn), length);
  let b = Math.min(Math.max(0, fadeOut), length);
  if (a + b > length && a + b > 0) {
    const k = length / (a + b);
    a *= k;
    b *= k;
  }
  return { fadeIn: a, fadeOut: b };
}

export interface GroupedSpan {
  clipId: string;
  groupId: string;
  track: number;
  start: number;
  end: number;
}

const MEET = 0.002;

/**
 * The blocks with those on the sides where a card meets a card of its own link group taken away:
 * a closed group reads as one block, so nothing is drawn inside it. Unchanged clips keep their record.
 */
export function withoutGroupJoins(byClip: ReadonlyMap<string, TransitionEdges>, grouped: readonly GroupedSpan[]): ReadonlyMap<string, TransitionEdges> {
  const sorted = [...grouped].sort((a, b) => a.track - b.track || a.start - b.start || a.end - b.end);
  const joined = new Map<string, { in: boolean; out: boolean }>();
  const side = (id: string) => joined.get(id) ?? joined.set(id, { in: false, out: false }).get(id)!;
  for (let i = 0; i + 1 < sorted.length; i++) {
    const a = sorted[i]!;
    const b = sorted[i + 1]!;
    if (a.track !== b.track || a.groupId !== b.groupId || Math.abs(b.start - a.end) > MEET) continue;
    side(a.clipId).out = true;
    side(b.clipId).in = true;
  }
  let result: Map<string, TransitionEdges> | null = null;
  for (const [clipId, sides] of joined) {
    const edges = byClip.get(clipId);
    if (!edges) continue;
    const kept: TransitionEdges = {};
    for (const edge of BLOCK_EDGES) if (edges[edge] && !(isInEdge(edge) ? sides.in : sides.out)) kept[edge] = edges[edge];
    result ??= new Map(byClip);
    if (Object.keys(kept).length === 0) result.delete(clipId);
    else result.set(clipId, kept);
  }
  return result ?? byClip;
}

/** What a text clip's entrance and exit strips are named by: the animation's name, and its direction when it has one. */
export interface TextStrips {
  in: string;
  out: string;
}

/** The strip names of a text clip, from its animation settings (a mirrored exit named as it plays). */
export function textStripNames(clip: ProjectClip, t: (key: string) => string): TextStrips {
  const flags = normalizeAnimationFlags(materializeMirroredExit(clip).text);
  const name = (part: AnimationPart) => {
    const choice = choiceFromFlags(flags, part);
    const kind = t(`textAnimation.kinds.${choice.kind}`);
    return choice.direction ? `${kind}, ${t(`textAnimation.directionsLower.${choice.direction}`)}` : kind;
  };
  return { in: name('in'), out: name('out') };
}
