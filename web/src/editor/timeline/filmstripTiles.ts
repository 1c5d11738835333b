// The tile ladder of a source's filmstrip: at level L one tile stands for 0.25 × 2^L seconds, so a
// zoom switches levels instead of making pictures again. Which tiles a view wants, nearest the
// centre first; what stands in while a tile is missing; how wanted tiles form one ffmpeg batch; and
// the two ffmpeg command lines that extract a batch.

export const TILE_BASE_SECONDS = 0.25;
export const TILE_HEIGHT_PX = 112;
export const STRIP_HEIGHT_PX = 56;
const MAX_LEVEL = 20;
const EPS = 1e-9;
const SEEK_BATCH = 12;
const WINDOW_SPAN = 24;
const MAX_SLOTS = 600;

export const secondsPerTile = (level: number) => TILE_BASE_SECONDS * 2 ** level;

export function highestLevel(duration: number): number {
  if (!(duration > TILE_BASE_SECONDS)) return 0;
  return Math.min(MAX_LEVEL, Math.max(0, Math.ceil(Math.log2(duration / TILE_BASE_SECONDS) - EPS)));
}

export function tileCount(level: number, duration: number): number {
  if (!(duration > 0)) return 1;
  return Math.max(1, Math.ceil(duration / secondsPerTile(level) - EPS));
}

export function tileIndex(time: number, level: number, duration: number): number {
  const count = tileCount(level, duration);
  return Math.min(count - 1, Math.max(0, Math.floor(Math.max(0, time) / secondsPerTile(level) + EPS)));
}

export const tileKey = (level: number, index: number) => `${level}:${index}`;

/** On-screen tile width for a strip height and a picture aspect (16:9 when unknown). */
export function tileWidthPx(aspect: number | undefined, stripHeight = STRIP_HEIGHT_PX): number {
  const a = aspect !== undefined && Number.isFinite(aspect) && aspect > 0 ? aspect : 16 / 9;
  return Math.round(Math.min(180, Math.max(32, stripHeight * a)));
}

export function tileLevelFor(wantedSeconds: number, duration: number): number {
  if (!(wantedSeconds > TILE_BASE_SECONDS)) return 0;
  return Math.min(highestLevel(duration), Math.max(0, Math.floor(Math.log2(wantedSeconds / TILE_BASE_SECONDS) + EPS)));
}

export interface SlotInput {
  sourceIn: number;
  sourceOut: number;
  pxPerSec: number;
  tileWidthPx: number;
  fromPx: number;
  toPx: number;
  rate: number;
}

export interface TileSlot {
  slot: number;
  leftPx: number;
  /** The source second under the middle of the slot. */
  time: number;
}

/** A card's width on the timeline at a scale, in px. */
export function cardWidthPx(card: { sourceIn: number; sourceOut: number; rate: number }, pxPerSec: number): number {
  return ((card.sourceOut - card.sourceIn) / (card.rate > 0 ? card.rate : 1)) * pxPerSec;
}

/** The tile slots of one card between two x positions inside it. */
export function clipTileSlots(input: SlotInput): TileSlot[] {
  const rate = input.rate > 0 ? input.rate : 1;
  if (!(input.pxPerSec > 0) || !(input.tileWidthPx > 0)) return [];
  const width = cardWidthPx(input, input.pxPerSec);
  if (!(width > 0)) return [];
  const count = Math.ceil(width / input.tileWidthPx);
  const first = Math.max(0, Math.floor(input.fromPx / input.tileWidthPx));
  const last = Math.min(count, Math.ceil(input.toPx / input.tileWidthPx), first + MAX_SLOTS);
  const slots: TileSlot[] = [];
  for (let k = first; k < last; k += 1) {
    const leftPx = k * input.tileWidthPx;
    const time = input.sourceIn + (Math.min(leftPx + input.tileWidthPx / 2, width) / input.pxPerSec) * rate;
    slots.push({ slot: k, leftPx, time: Math.max(input.sourceIn, Math.min(input.sourceOut - 0.001, time)) });
  }
  return slots;
}

export interface TileCard {
  /** Timeline second of the card's start. */
  start: number;
  sourceIn: number;
  sourceOut: number;
  rate: number;
}

export interface TileViewport {
  pxPerSec: number;
  width: number;
  scrollLeft: number;
}

/** The level and tile indices the cards of one source want, nearest the view's centre first. */
export function wantedTiles(input: {
  cards: readonly TileCard[];
  viewport: TileViewport;
  tileWidthPx: number;
  duration: number;
  marginPx: number;
}): { level: number; indices: number[] } {
  const { viewport, tileWidthPx: tile } = input;
  const level = tileLevelFor(tile / viewport.pxPerSec, input.duration);
  const centre = viewport.scrollLeft + viewport.width / 2;
  const distance = new Map<number, number>();
  const fromPx = viewport.scrollLeft - input.marginPx;
  const toPx = viewport.scrollLeft + viewport.width + input.marginPx;
  for (const card of input.cards) {
    const cardLeft = card.start * viewport.pxPerSec;
    // Asked for every card of a long edit at each scroll and edit: those none of whose slots reach
    // the range are passed by (a card's last slot is a whole tile wide, past the card's own end).
    const slotsPx = Math.ceil(cardWidthPx(card, viewport.pxPerSec) / tile) * tile;
    if (cardLeft >= toPx || fromPx - cardLeft >= slotsPx) continue;
    const slots = clipTileSlots({
      sourceIn: card.sourceIn,
      sourceOut: card.sourceOut,
      rate: card.rate,
      pxPerSec: viewport.pxPerSec,
      tileWidthPx: tile,
      fromPx: fromPx - cardLeft,
      toPx: toPx - cardLeft,
    });
    for (const slot of slots) {
      const index = tileIndex(slot.time, level, input.duration);
      const d = Math.abs(cardLeft + slot.leftPx + tile / 2 - centre);
      distance.set(index, Math.min(distance.get(index) ?? Infinity, d));
    }
  }
  const indices = [...distance.keys()].sort((a, b) => distance.get(a)! - distance.get(b)! || a - b);
  return { level, indices };
}

/** What to show while a tile is missing, best first. */
export function tileFallbacks(level: number, index: number, top: number): [number, number][] {
  const list: [number, number][] = [[level, index]];
  let i = index;
  for (let l = level + 1; l <= top; l += 1) {
    i = Math.floor(i / 2);
    list.push([l, i]);
  }
  if (level > 0) list.push([level - 1, index * 2]);
  if (index > 0) list.push([level, index - 1]);
  return list;
}

export type BatchMode = 'keyframe' | 'seek' | 'window';

export interface TileBatch {
  level: number;
  mode: BatchMode;
  indices: number[];
}

export function batchMode(level: number, keyframeInterval: number | null): BatchMode {
  const t = secondsPerTile(level);
  if (keyframeInterval === null || !(keyframeInterval > 0)) return t <= 1 ? 'window' : 'seek';
  if (t >= 2 * keyframeInterval) return 'keyframe';
  return t <= keyframeInterval ? 'window' : 'seek';
}

/** The next batch of wanted indices (already filtered to those that still need a picture). */
export function nextBatch(wanted: readonly number[], level: number, keyframeInterval: number | null): TileBatch | null {
  if (wanted.length === 0) return null;
  const mode = batchMode(level, keyframeInterval);
  if (mode !== 'window') return { level, mode, indices: wanted.slice(0, SEEK_BATCH) };
  const want = new Set(wanted);
  let lo = wanted[0]!;
  let hi = lo;
  const grow = (from: number, step: 1 | -1): number | null => {
    for (const d of [1, 2]) {
      const at = from + step * d;
      if (want.has(at) && Math.max(hi, at) - Math.min(lo, at) + 1 <= WINDOW_SPAN) return at;
    }
    return null;
  };
  for (let moved = true; moved && hi - lo + 1 < WINDOW_SPAN; ) {
    moved = false;
    const right = grow(hi, 1);
    if (right !== null) {
      hi = right;
      moved = true;
    }
    const left = hi - lo + 1 < WINDOW_SPAN ? grow(lo, -1) : null;
    if (left !== null) {
      lo = left;
      moved = true;
    }
  }
  const indices: number[] = [];
  for (let i = lo; i <= hi; i += 1) indices.push(i);
  return { level, mode, indices };
}

// ---- ffmpeg command lines -------------------------------------------------------------------

export interface TileInput {
  videoStreamIndex?: number;
  /** Input options that turn the picture upright, placed before "-i". */
  turnArgs?: readonly string[];
}

const SCALE_CHAIN = ['scale=trunc(iw*sar/2)*2:ih,setsar=1', `scale=-2:${TILE_HEIGHT_PX},format=yuvj420p`];
const fixed6 = (n: number) => n.toFixed(6);

export const SEEK_BATCH_EMPTY = 'filmstrip seek batch needs at least one frame.';
export const WINDOW_BATCH_INVALID = 'filmstrip window needs a positive spacing and an ordered index range.';

export function seekBatchArgs(
  path: string,
  frames: readonly { timeSec: number; outputPath: string }[],
  keyframesOnly: boolean,
  input: TileInput,
  toneMap?: string,
): string[] {
  if (frames.length === 0) throw new Error(SEEK_BATCH_EMPTY);
  const stream = input.videoStreamIndex !== undefined ? String(input.videoStreamIndex) : 'V:0';
  const filter = [...(toneMap ? [toneMap] : []), ...SCALE_CHAIN].join(',');
  const inputs = frames.flatMap((f) => [
    '-ss',
    fixed6(Math.max(0, f.timeSec)),
    ...(keyframesOnly ? ['-skip_frame', 'nokey'] : []),
    ...(input.turnArgs ?? []),
    '-i',
    path,
  ]);
  const outputs = frames.flatMap((f, i) => ['-map', `${i}:${stream}`, '-frames:v', '1', '-vf', filter, '-q:v', '5', f.outputPath]);
  return ['-hide_banner', '-y', ...inputs, ...outputs];
}

export function windowBatchArgs(
  path: string,
  folder: string,
  spacing: number,
  timeBase: string,
  first: number,
  last: number,
  input: TileInput,
  toneMap?: string,
): string[] {
  if (!(spacing > 0) || !Number.isInteger(first) || !Number.isInteger(last) || first < 0 || last < first) {
    throw new Error(WINDOW_BATCH_INVALID);
  }
  const c = first * spacing;
  const u = 1 / spacing;
  const idx = (x: string) => `floor((${x}+${c})*${u}+0.0001)`;
  const chain = [
    `select='isnan(prev_selected_t)+gt(${idx('t')}\\,${idx('prev_selected_t')})'`,
    `settb=${timeBase}`,
    `setpts='${idx('T')}'`,
    ...(toneMap ? [toneMap] : []),
    ...SCALE_CHAIN,
  ].join(',');
  return [
    '-hide_banner', '-y',
    '-ss', fixed6(c),
    '-t', fixed6((last - first + 1) * spacing),
    ...(input.turnArgs ?? []),
    '-i', path,
    '-map', `0:${input.videoStreamIndex !== undefined ? input.videoStreamIndex : 'V:0'}`,
    '-an', '-sn', '-dn',
    '-vf', chain,
    '-fps_mode', 'passthrough',
    '-enc_time_base:v', timeBase,
    '-frame_pts', '1',
    '-q:v', '5',
    `${folder}/%d.jpg`,
  ];
}
