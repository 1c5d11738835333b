// The media pool's model: which sources it lists, their kind, orientation and use, the view
// preferences with their repairs, the visible list after filters and sorting, the columns that fit
// a width, and the card selection rules. Pure: the panel only reads it.

import { createPrefsStore } from '../../prefs/createPrefsStore';
import { captureKeyTime } from '../../media/probe';
import { asRecord, boolField, choiceField } from '../../prefs/fields';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { fileBaseName } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { nameOrder, type NameOrder } from '../../project/model/nameOrder';

export const POOL_SORTS = ['addedAt', 'recordedAt', 'name', 'duration'] as const;
export const POOL_KINDS = ['video', 'audio', 'image'] as const;
export const POOL_ORIENTATIONS = ['horizontal', 'vertical', 'square'] as const;
export const POOL_USAGES = ['used', 'unused'] as const;

export type PoolSort = (typeof POOL_SORTS)[number];
export type PoolKind = (typeof POOL_KINDS)[number];
export type PoolOrientation = (typeof POOL_ORIENTATIONS)[number];
export type PoolUsage = (typeof POOL_USAGES)[number];

export interface MediaPoolPrefs {
  sort: PoolSort;
  direction: 'asc' | 'desc';
  filter: 'all' | PoolKind;
  orientation: 'all' | PoolOrientation;
  usage: 'all' | PoolUsage;
  columns: number;
  showName: boolean;
  showSpec: boolean;
}

const DEFAULT_COLUMNS = 3;
export const MAX_POOL_COLUMNS = 8;

export const defaultPoolPrefs = (): MediaPoolPrefs => ({
  sort: 'recordedAt',
  direction: 'asc',
  filter: 'all',
  orientation: 'all',
  usage: 'all',
  columns: DEFAULT_COLUMNS,
  // A card without its name leaves the file to be told by its picture alone, or by a tooltip.
  showName: true,
  showSpec: false,
});

function poolColumns(record: Record<string, unknown>): number {
  const value = record.columns;
  // Older pools stored a density instead of a column count.
  if (value === undefined && record.density === 'compact') return 4;
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_COLUMNS;
  return Math.min(MAX_POOL_COLUMNS, Math.max(1, Math.round(value)));
}

export function parsePoolPrefs(raw: unknown): MediaPoolPrefs {
  const r = asRecord(raw);
  const sort = r.sort === 'createdAt' ? 'recordedAt' : r.sort;
  return {
    sort: choiceField(sort, POOL_SORTS, 'recordedAt'),
    direction: choiceField(r.direction, ['asc', 'desc'] as const, 'asc'),
    filter: choiceField(r.filter, ['all', ...POOL_KINDS] as const, 'all'),
    orientation: choiceField(r.orientation, ['all', ...POOL_ORIENTATIONS] as const, 'all'),
    usage: choiceField(r.usage, ['all', ...POOL_USAGES] as const, 'all'),
    columns: poolColumns(r),
    showName: boolField(r.showName, true),
    showSpec: boolField(r.showSpec, false),
  };
}

export const mediaPoolPrefs = createPrefsStore<MediaPoolPrefs>({
  key: STORAGE_KEYS.mediaPoolPrefs,
  tag: 'media pool prefs',
  defaults: defaultPoolPrefs,
  parse: parsePoolPrefs,
});

// ---- what the pool lists --------------------------------------------------------------------

const isMadeSource = (source: ProjectSource) =>
  source.solidColor !== undefined ||
  source.gradient !== undefined ||
  source.elementGraphic !== undefined ||
  source.stillLook !== undefined;

/** The project's files: made pictures and the extra sound streams of a listed file left out. */
export function poolSources(sources: readonly ProjectSource[]): ProjectSource[] {
  const ids = new Set(sources.map((s) => s.id));
  return sources.filter(
    (source) => !isMadeSource(source) && !(source.audioStreamOf !== undefined && ids.has(source.audioStreamOf)),
  );
}

export function sourceKind(source: ProjectSource): PoolKind {
  if (source.info.isImage) return 'image';
  return source.info.hasVideo ? 'video' : 'audio';
}

export function sourceOrientation(source: ProjectSource): PoolOrientation | 'unknown' {
  const { width, height } = source.info;
  if (!(typeof width === 'number' && width > 0 && typeof height === 'number' && height > 0)) return 'unknown';
  // The stored size is already that of the turned picture.
  return width > height ? 'horizontal' : width < height ? 'vertical' : 'square';
}

export const displayName = (source: ProjectSource) => fileBaseName(source.sourcePath);

/** How many storyline and upper-track clips use each source. */
export function usageCounts(clips: readonly ProjectClip[], lifted: readonly LiftedClip[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const clip of [...clips, ...lifted]) counts.set(clip.sourceId, (counts.get(clip.sourceId) ?? 0) + 1);
  return counts;
}

export interface UsedPart {
  start: number;
  end: number;
}

/** The parts of each source the edit plays (in source seconds), overlaps joined, in order. */
export function usedParts(clips: readonly ProjectClip[], lifted: readonly LiftedClip[]): Map<string, UsedPart[]> {
  const spans = new Map<string, UsedPart[]>();
  for (const clip of [...clips, ...lifted]) {
    if (!(Number.isFinite(clip.in) && Number.isFinite(clip.out) && clip.out > clip.in)) continue;
    spans.set(clip.sourceId, [...(spans.get(clip.sourceId) ?? []), { start: clip.in, end: clip.out }]);
  }
  const joined = new Map<string, UsedPart[]>();
  for (const [id, list] of spans) {
    const parts: UsedPart[] = [];
    for (const span of [...list].sort((a, b) => a.start - b.start)) {
      const last = parts[parts.length - 1];
      if (last && span.start <= last.end) last.end = Math.max(last.end, span.end);
      else parts.push({ ...span });
    }
    joined.set(id, parts);
  }
  return joined;
}

export interface PoolCounts {
  kinds: Record<PoolKind, number>;
  orientations: Record<PoolOrientation, number>;
  usages: Record<PoolUsage, number>;
}

export function poolCounts(sources: readonly ProjectSource[], usage: ReadonlyMap<string, number>): PoolCounts {
  const counts: PoolCounts = {
    kinds: { video: 0, audio: 0, image: 0 },
    orientations: { horizontal: 0, vertical: 0, square: 0 },
    usages: { used: 0, unused: 0 },
  };
  for (const source of sources) {
    counts.kinds[sourceKind(source)] += 1;
    const orientation = sourceOrientation(source);
    if (orientation !== 'unknown') counts.orientations[orientation] += 1;
    counts.usages[(usage.get(source.id) ?? 0) > 0 ? 'used' : 'unused'] += 1;
  }
  return counts;
}

const present = (record: Record<string, number>) => Object.values(record).filter((n) => n > 0).length;

export interface EffectiveFilters {
  filter: MediaPoolPrefs['filter'];
  orientation: MediaPoolPrefs['orientation'];
  usage: MediaPoolPrefs['usage'];
}

/** A stored choice that no file matches acts as "all"; orientations filter only when two exist. */
export function effectiveFilters(prefs: EffectiveFilters, counts: PoolCounts): EffectiveFilters {
  const orientationShown = present(counts.orientations) >= 2;
  return {
    filter: prefs.filter !== 'all' && counts.kinds[prefs.filter] > 0 ? prefs.filter : 'all',
    orientation:
      orientationShown && prefs.orientation !== 'all' && counts.orientations[prefs.orientation] > 0
        ? prefs.orientation
        : 'all',
    usage: prefs.usage !== 'all' && counts.usages[prefs.usage] > 0 ? prefs.usage : 'all',
  };
}

export const kindRowShown = (counts: PoolCounts) => present(counts.kinds) >= 2;
export const orientationRowShown = (counts: PoolCounts) => present(counts.orientations) >= 2;

/** When the footage was captured, as far as its file tells. */
export const capturedAt = (source: ProjectSource): number | undefined =>
  source.captureOrderKey !== undefined
    ? captureKeyTime({ key: source.captureOrderKey, source: source.captureTimeSource ?? 'embedded' })
    : undefined;

const recordedAt = (source: ProjectSource): number | undefined =>
  capturedAt(source) ?? source.fileCreatedAt ?? source.addedAt;

/** The width-to-height ratio of a card's picture (as shown, turned), kept between 9:21 and 21:9. */
export function thumbAspect(source: ProjectSource): number {
  const { width, height } = source.info;
  if (!width || !height || width <= 0 || height <= 0) return 16 / 9;
  return Math.min(21 / 9, Math.max(9 / 21, width / height));
}

/** Whether a quarter turn applies: moving pictures, not stills nor extra sound streams. */
export const canTurn = (source: ProjectSource): boolean =>
  source.info.hasVideo && source.info.isImage !== true && source.info.audioStreamOnly !== true && source.audioStreamOf === undefined;

/** Whether the original-clip view can play a file: one with a length and a picture or sound, not a still. */
export const canWatch = (source: ProjectSource): boolean =>
  source.info.isImage !== true && source.info.duration > 0 && (source.info.hasVideo || source.info.hasAudio === true);

const nameCollator = nameOrder({ sensitivity: 'base', numeric: true });

export interface VisibleInput {
  sources: readonly ProjectSource[];
  usage: ReadonlyMap<string, number>;
  prefs: MediaPoolPrefs;
  query: string;
  collator?: NameOrder;
}

/** The cards shown, in order: the effective filters and the query applied, then the chosen sort. */
export function visibleSources(input: VisibleInput): ProjectSource[] {
  const { sources, usage, prefs } = input;
  const effective = effectiveFilters(prefs, poolCounts(sources, usage));
  const query = input.query.trim().toLowerCase();
  const kept = sources.filter((source) => {
    if (effective.filter !== 'all' && sourceKind(source) !== effective.filter) return false;
    if (effective.orientation !== 'all' && sourceOrientation(source) !== effective.orientation) return false;
    const used = (usage.get(source.id) ?? 0) > 0;
    if (effective.usage === 'used' && !used) return false;
    if (effective.usage === 'unused' && used) return false;
    return query === '' || displayName(source).toLowerCase().includes(query);
  });
  const flip = prefs.direction === 'desc' ? -1 : 1;
  const collator = input.collator ?? nameCollator;
  const order = new Map(sources.map((s, i) => [s.id, i]));
  const timed = (key: (s: ProjectSource) => number | undefined) => (a: ProjectSource, b: ProjectSource) => {
    const x = key(a);
    const y = key(b);
    // Files without a time go last whichever the direction.
    if (x === undefined || y === undefined) return x === y ? 0 : x === undefined ? 1 : -1;
    return flip * (x - y);
  };
  const compare: Record<PoolSort, (a: ProjectSource, b: ProjectSource) => number> = {
    recordedAt: timed(recordedAt),
    addedAt: timed((s) => s.addedAt),
    name: (a, b) => flip * collator.compare(displayName(a), displayName(b)),
    duration: (a, b) => {
      const d = (s: ProjectSource) => (Number.isFinite(s.info.duration) && s.info.duration > 0 ? s.info.duration : -1);
      return flip * (d(a) - d(b));
    },
  };
  return kept.sort((a, b) => compare[prefs.sort](a, b) || order.get(a.id)! - order.get(b.id)!);
}

// ---- grid -----------------------------------------------------------------------------------

export const MIN_CARD_PX = 72;
export const gridGap = (columns: number) => Math.max(8, 20 - 2 * columns);

/** The most columns whose cards stay at least 72 px wide in a grid of that width. */
export function maxColumns(width: number): number {
  for (let n = MAX_POOL_COLUMNS; n >= 2; n -= 1) {
    if ((width - (n - 1) * gridGap(n)) / n >= MIN_CARD_PX) return n;
  }
  return 1;
}

// ---- selection ------------------------------------------------------------------------------

/** Of the selected files, those that are there, and the one missing file when it is the whole selection. */
export function selectionFiles(selected: readonly ProjectSource[], missing: ReadonlySet<string>): { present: ProjectSource[]; missingOne: ProjectSource | null } {
  const only = selected.length === 1 ? selected[0]! : null;
  return { present: selected.filter((s) => !missing.has(s.id)), missingOne: only && missing.has(only.id) ? only : null };
}

export interface PoolSelection {
  ids: string[];
  anchor: string | null;
}

export type SelectMode = 'plain' | 'additive' | 'range';

/** The selection after a click on a card in the visible order. */
export function selectPoolCard(
  selection: PoolSelection,
  id: string,
  mode: SelectMode,
  visible: readonly string[],
): PoolSelection {
  if (mode === 'range') {
    const from = selection.anchor === null ? -1 : visible.indexOf(selection.anchor);
    const to = visible.indexOf(id);
    if (from < 0 || to < 0) return { ids: [id], anchor: selection.anchor };
    const [lo, hi] = from <= to ? [from, to] : [to, from];
    return { ids: visible.slice(lo, hi + 1), anchor: selection.anchor };
  }
  if (mode === 'additive') {
    const has = selection.ids.includes(id);
    return { ids: has ? selection.ids.filter((x) => x !== id) : [...selection.ids, id], anchor: id };
  }
  return { ids: [id], anchor: id };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The cards a rectangle drawn over the grid touches, in the order given (the visible order). */
export function cardsInRect(rect: Box, cards: readonly { id: string; box: Box }[]): string[] {
  return cards
    .filter(({ box }) => box.left <= rect.right && box.right >= rect.left && box.top <= rect.bottom && box.bottom >= rect.top)
    .map((card) => card.id);
}

// ---- reveal requests ------------------------------------------------------------------------

/** A request to show some sources in the pool: from an import or the assistant. */
export interface PoolReveal {
  at: number;
  ids: readonly string[];
}

export const REVEAL_FRESH_MS = 5_000;

/**
 * The next thing to undo so that revealed cards become visible: the search first, then the type,
 * the orientation and the usage filter, one at a time; null when nothing more can be undone.
 */
export function revealStep(
  query: string,
  effective: EffectiveFilters,
): { clearQuery: true } | { patch: Partial<EffectiveFilters> } | null {
  if (query.trim() !== '') return { clearQuery: true };
  if (effective.filter !== 'all') return { patch: { filter: 'all' } };
  if (effective.orientation !== 'all') return { patch: { orientation: 'all' } };
  if (effective.usage !== 'all') return { patch: { usage: 'all' } };
  return null;
}

// ---- motion ---------------------------------------------------------------------------------

/** Seconds of one loop of a missing file's name sliding by: its width at 40 px/s, 5 to 16 s. */
export const nameScrollSeconds = (widthPx: number) => Math.min(16, Math.max(5, widthPx / 40));

/** The shortest signed angle from one quarter turn to another, in degrees. */
export function turnDelta(from: number, to: number): number {
  const delta = (((to - from) % 360) + 540) % 360 - 180;
  return delta === -180 ? 180 : delta;
}
