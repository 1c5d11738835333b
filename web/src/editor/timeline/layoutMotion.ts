// What the timeline plays when its layout changes: deleted cards dissolve as ghosts, the cards that
// stayed slide from where they were (after the dissolve, and with the magnet on after a hold, as a
// glide), and cards that come back fade in. Under reduced motion nothing is played at all.

import type { Lane } from './timelineModel';

export interface LayoutItem {
  key: string;
  clipId: string;
  lane: Lane;
  track: number;
  start: number;
  end: number;
}

export interface Ghost {
  key: string;
  clipId: string;
  lane: Lane;
  track: number;
  leftPx: number;
  widthPx: number;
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

export interface MotionPlan {
  ghosts: Ghost[];
  slides: Slide[];
  /** Cards that were deleted earlier and are back. */
  reappearing: string[];
  timing: Timing;
  /** A magnet closed the gap: the slide is a glide after a hold. */
  magnetGlide: boolean;
  /** The storyline stretches a glide pulls shut (seconds of the old layout), each shown with the magnet. */
  pulls: { start: number; end: number }[];
}

export const DISSOLVE_MS = 300;
export const GHOST_LIFETIME_MS = 360;
export const MAX_GHOSTS = 24;
const MAGNET_HOLD_MS = 540;
const SLIDE: Timing = { delay: 0, duration: 400, easing: 'cubic-bezier(0.22, 1, 0.36, 1)' };
const GLIDE_EASE = 'cubic-bezier(0.6, 0, 0.2, 1)';
const MOVED = 1e-6;
const PX = 0.5;
/** Vacated stretches this close on screen show one pull. */
const JOIN_PX = 1;

const NOTHING: MotionPlan = { ghosts: [], slides: [], reappearing: [], timing: SLIDE, magnetGlide: false, pulls: [] };

export function planLayoutMotion(input: {
  previous: readonly LayoutItem[] | null;
  next: readonly LayoutItem[];
  previousPxPerSec: number;
  pxPerSec: number;
  magnet: boolean;
  reducedMotion: boolean;
  /** Keys of cards that had a mounted node before. */
  mounted: ReadonlySet<string>;
  /** Keys of cards deleted by an earlier change. */
  deletedEarlier: ReadonlySet<string>;
}): MotionPlan {
  if (input.reducedMotion || input.previous === null) return NOTHING;
  const now = new Map(input.next.map((item) => [item.key, item]));
  const before = new Map(input.previous.map((item) => [item.key, item]));
  const ghosts: Ghost[] = [];
  const vacated: LayoutItem[] = [];
  for (const item of input.previous) {
    if (now.has(item.key) || !input.mounted.has(item.key) || ghosts.length >= MAX_GHOSTS) continue;
    if (item.lane === 'video' && item.track === 0) vacated.push(item);
    ghosts.push({
      key: item.key,
      clipId: item.clipId,
      lane: item.lane,
      track: item.track,
      leftPx: item.start * input.previousPxPerSec,
      widthPx: Math.max(3, (item.end - item.start) * input.previousPxPerSec),
    });
  }
  const reappearing = input.next.filter((item) => !before.has(item.key) && input.deletedEarlier.has(item.key)).map((i) => i.key);
  const rippled = input.next.some((item) => {
    const old = before.get(item.key);
    return old !== undefined && (Math.abs(old.start - item.start) > MOVED || Math.abs(old.end - item.end) > MOVED);
  });
  if (ghosts.length === 0 && reappearing.length === 0) return NOTHING;
  const slides: Slide[] = [];
  if (rippled) {
    for (const item of input.next) {
      const old = before.get(item.key);
      if (!old) continue;
      const fromDx = old.start * input.previousPxPerSec - item.start * input.pxPerSec;
      const fromWidth = (old.end - old.start) * input.previousPxPerSec;
      const toWidth = (item.end - item.start) * input.pxPerSec;
      if (Math.abs(fromDx) >= PX || Math.abs(fromWidth - toWidth) >= PX) slides.push({ key: item.key, fromDx, fromWidth, toWidth });
    }
  }
  const dissolve = ghosts.length > 0 ? DISSOLVE_MS : 0;
  const magnetGlide = input.magnet && rippled && ghosts.length > 0;
  const timing: Timing = magnetGlide
    ? { delay: dissolve + MAGNET_HOLD_MS, duration: 560, easing: GLIDE_EASE }
    : { ...SLIDE, delay: dissolve };
  return { ghosts, slides, reappearing, timing, magnetGlide, pulls: magnetGlide ? mergedSpans(vacated, JOIN_PX / input.previousPxPerSec) : [] };
}

/** Spans in start order, those within `join` seconds of each other made one. */
function mergedSpans(items: readonly LayoutItem[], join: number): { start: number; end: number }[] {
  const spans: { start: number; end: number }[] = [];
  for (const item of [...items].sort((a, b) => a.start - b.start)) {
    const last = spans[spans.length - 1];
    if (last && item.start <= last.end + join) last.end = Math.max(last.end, item.end);
    else spans.push({ start: item.start, end: item.end });
  }
  return spans;
}

export const layoutItemsKey = (items: readonly LayoutItem[]) =>
  items.map((i) => `${i.key}@${i.track}:${i.start.toFixed(6)}-${i.end.toFixed(6)}`).join('|');
