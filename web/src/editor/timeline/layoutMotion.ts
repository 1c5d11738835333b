// What the timeline plays when its layout changes: deleted cards and the stretches a cut removed
// dissolve as ghosts, the cards that stayed slide from where they were (after the dissolve, and with
// the magnet on after a hold, as a glide), the used space glides to its new end, a playhead riding a
// cut moves with its piece, cards that grew back are laid together again and cards that come back
// fade in. Under reduced motion nothing is played at all.

import type { CutLayout } from '../transcript/wordCuts';
import {
  MAX_GHOSTS,
  boxOf,
  cutPieceGhosts,
  grownCards,
  laneKey,
  playheadRide,
  previousBoxes,
  restoreGhosts,
  type Box,
  type Ghost,
  type LayoutItem,
} from './layoutMotionPieces';

export { MAX_GHOSTS, RESTORE_GHOST_MS, RESTORE_HIDE_MS, type Box, type Ghost, type LayoutItem } from './layoutMotionPieces';

export interface LayoutSnapshot {
  items: readonly LayoutItem[];
  pxPerSec: number;
  /** The painted lane width and the x of the used space's end, in px. */
  laneWidth: number;
  spaceEndPx: number;
}

export interface Slide {
  key: string;
  /** Pixels the card starts away from its new place, and its old width. */
  fromDx: number;
  fromWidth: number;
  toWidth: number;
}

export interface Timing {
  delay: number;
  duration: number;
  easing: string;
}

export interface PendingCut {
  layout: CutLayout;
  /** The riding playhead's x when the cut was announced; null when it stays. */
  playheadPx: number | null;
}

export interface MotionInput {
  previous: LayoutSnapshot | null;
  next: LayoutSnapshot;
  /** On-screen boxes of cards caught mid-animation, so new motion continues from there. */
  current: ReadonlyMap<string, Box>;
  /** The used-space end of a glide caught midway. */
  currentSpacePx: number | null;
  /** Keys of cards that had a mounted node before. */
  mounted: ReadonlySet<string>;
  /** Cards deleted by an earlier change, with when. */
  deletedEarlier: ReadonlyMap<string, { item: LayoutItem; at: number }>;
  /** Ghosts still on screen: their keys are not laid again, and cut ones covered again are dropped. */
  shownGhosts: readonly Ghost[];
  /** Pieces of earlier cuts: piece key → the key of the card it came from. */
  pieceOrigins: ReadonlyMap<string, string>;
  cut: PendingCut | null;
  /** Clip ids an insert announced for this layout. */
  inserted: ReadonlySet<string>;
  magnet: boolean;
  /** The magnet was off at the last layout. */
  magnetJustOn: boolean;
  /** A lift gesture just committed: cards it took up are no pull. */
  liftJustCommitted: boolean;
  reducedMotion: boolean;
  now: number;
}

export interface MotionPlan {
  /** New ghosts that dissolve. */
  ghosts: Ghost[];
  /** Ghosts with their own motion that lay grown cards back together. */
  restores: Ghost[];
  /** Grown cards that stay invisible while their restore ghosts play. */
  hidden: string[];
  /** Cut ghosts still shown whose stretch is back. */
  dropped: string[];
  slides: Slide[];
  /** Cards that come back and fade in. */
  reappearing: { key: string; duration: number; delay: number }[];
  timing: Timing;
  /** A magnet closed the gap: the slide is a glide after a hold. */
  magnetGlide: boolean;
  /** The storyline stretches a glide pulls shut (seconds of the old layout), each shown with the magnet. */
  pulls: { start: number; end: number }[];
  /** The used space's end glides from → to (px) with the slide timing; the lane keeps `holdPx` meanwhile. */
  space: { from: number; to: number; holdPx: number | null } | null;
  /** A riding playhead's glide (px), with the slide timing. */
  playhead: { from: number; to: number } | null;
  /** Cards with a node that are gone now, remembered so a card that comes back is known. */
  deleted: LayoutItem[];
  /** Pieces this cut made: piece key → the key of its card. */
  pieceOrigins: [string, string][];
}

export const DISSOLVE_MS = 300;
export const GHOST_LIFETIME_MS = 360;
export const INSERT_WINDOW_MS = 1000;
const MAGNET_HOLD_MS = 540;
const SLIDE: Timing = { delay: 0, duration: 400, easing: 'cubic-bezier(0.22, 1, 0.36, 1)' };
const RESTORE: Timing = { delay: 0, duration: 400, easing: 'cubic-bezier(0.64, 0, 0.78, 0)' };
const GLIDE_EASE = 'cubic-bezier(0.6, 0, 0.2, 1)';
const REAPPEAR_MS = 300;
const MOVED = 1e-6;
const PX = 0.5;
/** Vacated stretches this close on screen show one pull. */
const JOIN_PX = 1;

export const NO_MOTION: MotionPlan = {
  ghosts: [],
  restores: [],
  hidden: [],
  dropped: [],
  slides: [],
  reappearing: [],
  timing: SLIDE,
  magnetGlide: false,
  pulls: [],
  space: null,
  playhead: null,
  deleted: [],
  pieceOrigins: [],
};

/** The ids of an insert, while the layout that shows it is still to come. */
export function insertedIds(pending: { ids: readonly string[]; at: number } | null, now: number): ReadonlySet<string> {
  return new Set(pending && now - pending.at <= INSERT_WINDOW_MS ? pending.ids : []);
}

/** Whether two layouts hold the same cards at the same times and tracks, at whatever scale. */
export function sameItems(a: LayoutSnapshot, b: LayoutSnapshot): boolean {
  if (a.items.length !== b.items.length) return false;
  return a.items.every((item, i) => {
    const other = b.items[i];
    return other.key === item.key && other.start === item.start && other.end === item.end && other.track === item.track;
  });
}

/** Whether two layouts draw the same cards at the same places. */
export function sameLayout(a: LayoutSnapshot, b: LayoutSnapshot, sameNodes: boolean): boolean {
  return a.pxPerSec === b.pxPerSec && a.laneWidth === b.laneWidth && a.spaceEndPx === b.spaceEndPx && sameNodes && sameItems(a, b);
}

export function planLayoutMotion(input: MotionInput): MotionPlan {
  const { previous, next, cut } = input;
  if (input.reducedMotion || previous === null) return NO_MOTION;
  const now = new Map(next.items.map((item) => [item.key, item]));
  const before = new Map(previous.items.map((item) => [item.key, item]));
  const oldBox = (item: LayoutItem) => input.current.get(item.key) ?? boxOf(item, previous.pxPerSec);
  const newBox = (item: LayoutItem) => boxOf(item, next.pxPerSec);

  // ---- what became of the previous cards ----
  const { grown, merged } = grownCards(previous.items, next.items, input.pieceOrigins);
  const cutClips = new Set(cut?.layout.removed.map((r) => r.clipId) ?? []);
  const deleted = previous.items.filter((item) => !now.has(item.key) && !merged.has(item.key));
  const shownKeys = new Set(input.shownGhosts.map((g) => g.key));
  const dropped = input.shownGhosts
    .filter((g) => g.sourceIn !== undefined && g.sourceOut !== undefined)
    .filter((g) => {
      const card = now.get(laneKey(g.lane, g.clipId));
      return card !== undefined && card.sourceIn <= g.sourceIn! + MOVED && card.sourceOut >= g.sourceOut! - MOVED;
    })
    .map((g) => g.key);
  const pieceClips = new Map((cut?.layout.pieces ?? []).map((p) => [p.clipId, p.originClipId]));
  const grownKeys = new Set(grown.map((g) => g.item.key));
  const reappearing = next.items
    .filter((item) => !before.has(item.key) && !grownKeys.has(item.key) && !pieceClips.has(item.clipId))
    .filter((item) => input.inserted.has(item.clipId) || unchanged(input.deletedEarlier.get(item.key)?.item, item));

  // ---- ghosts ----
  const ghosts: Ghost[] = [];
  const vacated: LayoutItem[] = [];
  for (const item of deleted) {
    if (cutClips.has(item.clipId) || !input.mounted.has(item.key) || shownKeys.has(item.key) || ghosts.length >= MAX_GHOSTS) continue;
    if (item.lane === 'video' && item.track === 0) vacated.push(item);
    ghosts.push({ key: item.key, clipId: item.clipId, lane: item.lane, track: item.track, leftPx: oldBox(item).leftPx, widthPx: Math.max(3, oldBox(item).widthPx), text: item.text, effect: item.effect, visualKey: item.key });
  }
  if (cut) ghosts.push(...cutPieceGhosts(cut.layout.removed, before, oldBox, input.mounted, shownKeys).slice(0, MAX_GHOSTS - ghosts.length));
  const restores = restoreGhosts(grown, oldBox, next.pxPerSec, MAX_GHOSTS - ghosts.length);
  const rippled = next.items.some((item) => {
    const old = before.get(item.key);
    return old !== undefined && (Math.abs(old.start - item.start) > MOVED || Math.abs(old.end - item.end) > MOVED);
  });

  // ---- magnet strips ----
  const strips = !cut && ghosts.length === 0 ? magnetStrips(input, previous.items, now, before) : [];

  // Only a card that was seen going can be seen coming back: a drop's own preview card, never mounted, is none.
  const remembered = { deleted: deleted.filter((item) => input.mounted.has(item.key)), pieceOrigins: pieceOriginsOf(cut, next.items) };
  if (ghosts.length === 0 && reappearing.length === 0 && grown.length === 0 && dropped.length === 0 && strips.length === 0) return { ...NO_MOTION, ...remembered };

  // ---- timing ----
  const restoring = reappearing.length > 0 || grown.length > 0 || dropped.length > 0;
  const dissolve = ghosts.length > 0 ? DISSOLVE_MS : 0;
  const magnetGlide = !restoring && !cut && ((input.magnet && rippled && ghosts.length > 0) || strips.length > 0);
  const timing: Timing = restoring
    ? RESTORE
    : magnetGlide
      ? { delay: dissolve + MAGNET_HOLD_MS, duration: 560, easing: GLIDE_EASE }
      : { ...SLIDE, delay: dissolve };

  // ---- slides, the used space and the playhead ----
  const olds = previousBoxes(next.items, before, oldBox, pieceClips);
  const slides: Slide[] = [];
  for (const item of next.items) {
    const from = olds.get(item.key);
    if (!from || grownKeys.has(item.key)) continue;
    const to = newBox(item);
    const fromDx = from.leftPx - to.leftPx;
    if (Math.abs(fromDx) >= PX || Math.abs(from.widthPx - to.widthPx) >= PX) slides.push({ key: item.key, fromDx, fromWidth: from.widthPx, toWidth: to.widthPx });
  }
  const spaceFrom = input.currentSpacePx ?? previous.spaceEndPx;
  const space =
    Math.abs(spaceFrom - next.spaceEndPx) >= PX
      ? { from: spaceFrom, to: next.spaceEndPx, holdPx: previous.laneWidth > next.laneWidth ? previous.laneWidth : null }
      : null;
  let playhead: MotionPlan['playhead'] = null;
  if (cut?.playheadPx !== null && cut?.playheadPx !== undefined) {
    const story = next.items.filter((item) => item.lane === 'video' && item.track === 0 && olds.has(item.key));
    const to = playheadRide(cut.playheadPx, story.map((item) => ({ from: olds.get(item.key)!, to: newBox(item) })));
    if (to !== null && Math.abs(to - cut.playheadPx) >= PX) playhead = { from: cut.playheadPx, to };
  }
  const pulls = magnetGlide ? (strips.length > 0 ? strips : mergedSpans(vacated, JOIN_PX / previous.pxPerSec)) : [];
  return {
    ghosts,
    restores,
    hidden: grown.map((g) => g.item.key),
    dropped,
    slides,
    reappearing: reappearing.map((item) => {
      const gone = input.deletedEarlier.get(item.key);
      return {
        key: item.key,
        duration: gone && !input.inserted.has(item.clipId) ? Math.min(REAPPEAR_MS, Math.max(0, input.now - gone.at)) : REAPPEAR_MS,
        delay: slides.length > 0 ? 400 : 0,
      };
    }),
    timing,
    magnetGlide,
    pulls,
    space,
    playhead,
    ...remembered,
  };
}

const unchanged = (old: LayoutItem | undefined, item: LayoutItem) =>
  old !== undefined &&
  Math.abs(old.start - item.start) <= MOVED &&
  Math.abs(old.end - item.end) <= MOVED &&
  old.track === item.track &&
  old.sourceId === item.sourceId &&
  Math.abs(old.sourceIn - item.sourceIn) <= MOVED &&
  Math.abs(old.sourceOut - item.sourceOut) <= MOVED;

function pieceOriginsOf(cut: PendingCut | null, next: readonly LayoutItem[]): [string, string][] {
  if (!cut) return [];
  const origins = new Map(cut.layout.pieces.filter((p) => p.clipId !== p.originClipId).map((p) => [p.clipId, p.originClipId]));
  return next.filter((item) => origins.has(item.clipId)).map((item) => [item.key, laneKey(item.lane, origins.get(item.clipId)!)]);
}

/**
 * The stretches a magnet pulls shut without a deletion: just switched on, the storyline gaps that
 * closed; on, the places where cards came down onto the storyline as a later card moved left.
 */
function magnetStrips(
  input: MotionInput,
  previous: readonly LayoutItem[],
  now: ReadonlyMap<string, LayoutItem>,
  before: ReadonlyMap<string, LayoutItem>,
): { start: number; end: number }[] {
  if (!input.magnet) return [];
  const story = (item: LayoutItem) => item.lane === 'video' && item.track === 0;
  const movedLeft = (item: LayoutItem) => {
    const old = before.get(item.key);
    return old !== undefined && story(old) && item.start < old.start - MOVED;
  };
  const join = JOIN_PX / (input.previous?.pxPerSec || 1);
  if (input.magnetJustOn) {
    const closed: { start: number; end: number }[] = [];
    let end = 0;
    for (const old of previous.filter(story).sort((a, b) => a.start - b.start)) {
      const item = now.get(old.key);
      if (item && movedLeft(item) && old.start - end > MOVED) closed.push({ start: end, end: old.start });
      end = Math.max(end, old.end);
    }
    return mergedSpans(closed, join);
  }
  if (input.liftJustCommitted) return [];
  const current = [...now.values()];
  const cameDown = current.filter((item) => {
    const old = before.get(item.key);
    return story(item) && old !== undefined && old.lane === 'video' && old.track > 0 && current.some((later) => later.start > item.start && story(later) && movedLeft(later));
  });
  return mergedSpans(cameDown, join);
}

/** Spans in start order, those within `join` seconds of each other made one. */
function mergedSpans(items: readonly { start: number; end: number }[], join: number): { start: number; end: number }[] {
  const spans: { start: number; end: number }[] = [];
  for (const item of [...items].sort((a, b) => a.start - b.start)) {
    const last = spans[spans.length - 1];
    if (last && item.start <= last.end + join) last.end = Math.max(last.end, item.end);
    else spans.push({ start: item.start, end: item.end });
  }
  return spans;
}
