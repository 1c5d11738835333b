// A row's painted cards: at far-out zooms most cards are too narrow to show more than their frame,
// and a little closer no more than a sliver of their first picture and their sound; as elements a
// thousand of them were laid out, pre-painted and painted one by one at every zoom step, and a zoom
// mounted and unmounted them by the hundred. Here they are painted together on one canvas as wide
// as the view, which follows the view without a render (every row has one, hidden while it paints
// nothing), and so are wider cards while a zoom or a scroll runs; a press, double click or menu on
// it goes to the card under the pointer through the same handlers as a card's own. A card that
// shows anything else (selected, focused, dragged, marked, missing, a name, a badge…) stays an
// element; the pane decides which are painted here.

import { memo, useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { TFunction } from 'i18next';
import type { WaveformData } from '../../media/previewCache';
import { subscribeAppearance } from '../../theme/appearance';
import { cardTexts, LEAN_CARD_MAX_PX, waveColour, type CardHandlers } from './ClipCard';
import { tileWidthPx } from './filmstripTiles';
import { slotPictures, type FilmstripFrameStore } from './frameStore';
import type { CardPlace, Lane, TimelineClipCard } from '../clip_ops/timelineModel';
import { ColumnBand, STRIP_WAVE_HEIGHT, WAVE_HEIGHT, waveColumns } from './waveformPaint';
import type { Viewport, TimelineViewportStore } from './viewportStore';

/** One painted card: where it stands on this lane, whether its sound rides inside it, and what it shows. */
export interface LeanCard {
  card: TimelineClipCard;
  place: CardPlace;
  combined: boolean;
  /** The filmstrip of a picture card on the picture lane. */
  strip?: FilmstripFrameStore;
  /** The overview of the sound it shows: in its bottom band when combined, across it on the sound lane. */
  wave?: { waveform: WaveformData; sourceDuration: number };
}

/** Cards narrower than this are drawn as elements at this width, and painted so here. */
const MIN_CARD_PX = 3;
/** The card's border, inside which its picture and sound are drawn. */
const BORDER_PX = 1;

interface Colours {
  fill: string;
  border: string;
  band: string;
  bandHeight: number;
}

function coloursOf(element: HTMLElement, lane: Lane): Colours {
  const style = getComputedStyle(element);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    fill: lane === 'audio' ? read('--clip-audio-bg', 'rgba(77, 167, 107, 0.18)') : read('--surface', '#2a2d33'),
    border: read('--border', '#272932'),
    band: read('--clip-strip-bg', 'rgba(96, 123, 161, 0.18)'),
    bandHeight: Number.parseFloat(read('--linked-audio-height', '28')) || 28,
  };
}

/** The card's box on the canvas, which starts at the view's left edge. */
export function leanBox(place: CardPlace, view: Viewport): { x: number; width: number } {
  return { x: place.startSec * view.pxPerSec - view.scrollLeft, width: Math.max(MIN_CARD_PX, place.lengthSec * view.pxPerSec) };
}

/** The card under a point `x` px from the view's left edge: the last painted, as the topmost element would be. */
export function leanCardAt(cards: readonly LeanCard[], view: Viewport, x: number): LeanCard | undefined {
  for (let i = cards.length - 1; i >= 0; i -= 1) {
    const box = leanBox(cards[i]!.place, view);
    if (x >= box.x && x < box.x + box.width) return cards[i];
  }
  return undefined;
}

interface Span {
  from: number;
  to: number;
}

interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The part of a picture that shows where it covers `slot` (scaled to fill it and centred, as the
 * card's own pictures are) and is cut to `left`-`right`: source and canvas rectangles for
 * drawImage, or null when nothing of it shows.
 */
export function coverPart(image: { width: number; height: number }, slot: Rect, left: number, right: number): { from: Rect; to: Rect } | null {
  const from = Math.max(left, slot.x);
  const to = Math.min(right, slot.x + slot.width);
  if (!(to > from) || !(slot.height > 0) || !(image.width > 0) || !(image.height > 0)) return null;
  const scale = Math.max(slot.width / image.width, slot.height / image.height);
  const offsetX = (slot.width - image.width * scale) / 2;
  const offsetY = (slot.height - image.height * scale) / 2;
  return {
    from: { x: (from - slot.x - offsetX) / scale, y: -offsetY / scale, width: (to - from) / scale, height: slot.height / scale },
    to: { x: from, y: slot.y, width: to - from, height: slot.height },
  };
}

// Pictures by address, shared by every row: a zoom paints the same tiles step after step. Each
// loads once and is kept decoded, and beside it its pixels at each size a row draws it, cut to fill
// that tile: in the page engine's software canvas every drawImage costs a fixed 0.15-0.3 ms however
// small the picture (a row of narrow cards drew some 75 a frame, 16 ms), where putting ready pixels
// costs a few microseconds. Rows repaint when pictures arrive (once a frame for all that came in
// it). The least recently drawn go first beyond the budget.
const PICTURE_BYTES_KEPT = 64 * 1024 * 1024;
/** Pictures still loading, or whose address gave none, count too. */
const PICTURES_KEPT = 4096;
interface Picture {
  /** Held until it has loaded and been decoded. */
  loading?: HTMLImageElement;
  bitmap?: ImageBitmap;
  /** Its pixels filling a tile, by the tile's size in device pixels ("width×height"). */
  sized: Map<string, ImageData>;
}
const pictures = new Map<string, Picture>();
let pictureBytes = 0;
const arrivals = new Set<() => void>();

const bytesOf = (image: { width: number; height: number }) => image.width * image.height * 4;

function forget(url: string, picture: Picture): void {
  pictures.delete(url);
  for (const pixels of picture.sized.values()) pictureBytes -= bytesOf(pixels);
  if (!picture.bitmap) return;
  pictureBytes -= bytesOf(picture.bitmap);
  picture.bitmap.close();
}

function trim(keep: Picture): void {
  for (const [oldest, kept] of pictures) {
    if ((pictureBytes <= PICTURE_BYTES_KEPT && pictures.size <= PICTURES_KEPT) || kept === keep) break;
    forget(oldest, kept);
  }
}

/** The picture at an address once it has loaded, or undefined while it loads (the first ask starts it). */
function loadedPicture(url: string): Picture | undefined {
  const known = pictures.get(url);
  if (known) {
    // Drawn again: to the back of the queue.
    pictures.delete(url);
    pictures.set(url, known);
    return known.bitmap ? known : undefined;
  }
  const image = new Image();
  const picture: Picture = { loading: image, sized: new Map() };
  // The pages and the files live on different origins: a canvas that draws a file stays readable only so.
  image.crossOrigin = 'anonymous';
  image.decoding = 'async';
  image.onload = () => {
    createImageBitmap(image).then(
      (bitmap) => {
        picture.loading = undefined;
        if (pictures.get(url) !== picture) return bitmap.close();
        picture.bitmap = bitmap;
        pictureBytes += bytesOf(bitmap);
        trim(picture);
        // Readied here, between frames, rather than in the paint that first shows it: a fit or a
        // run of steps paints at once cards whose pictures came in while they were elements.
        for (const { width, height } of drawnSizes) tilePixels(picture, bitmap, width, height);
        for (const repaint of [...arrivals]) repaint();
      },
      () => {
        picture.loading = undefined;
      },
    );
  };
  image.onerror = () => {
    picture.loading = undefined;
  };
  image.src = url;
  pictures.set(url, picture);
  trim(picture);
  return undefined;
}

/** The tile sizes each picture keeps its pixels at. */
const SIZES_KEPT = 2;
/** The tile sizes rows drew at last, latest first. */
const drawnSizes: { width: number; height: number }[] = [];
/** Where pictures are scaled to their tiles once, to be read back as pixels. */
let scaler: CanvasRenderingContext2D | null | undefined;

/** A loaded picture's pixels scaled and cut to fill a tile of `width` × `height` device pixels, as drawImage would fill it. */
function tilePixels(picture: Picture, bitmap: ImageBitmap, width: number, height: number): ImageData | undefined {
  const size = `${width}×${height}`;
  const known = picture.sized.get(size);
  if (known) {
    picture.sized.delete(size);
    picture.sized.set(size, known);
    return known;
  }
  if (scaler === undefined) scaler = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const part = coverPart(bitmap, { x: 0, y: 0, width, height }, 0, width);
  if (!scaler || !part) return undefined;
  const { canvas } = scaler;
  if (canvas.width < width) canvas.width = width;
  if (canvas.height < height) canvas.height = height;
  scaler.drawImage(bitmap, part.from.x, part.from.y, part.from.width, part.from.height, 0, 0, width, height);
  const pixels = scaler.getImageData(0, 0, width, height);
  // Rows show a picture at a size or two at once (with and without a sound band); a row being
  // resized asks a new one at each step, and only those drawn last are kept.
  for (const [older, kept] of picture.sized) {
    if (picture.sized.size < SIZES_KEPT) break;
    picture.sized.delete(older);
    pictureBytes -= bytesOf(kept);
  }
  picture.sized.set(size, pixels);
  pictureBytes += bytesOf(pixels);
  trim(picture);
  return pixels;
}

/**
 * Where a tile's pixels go on the canvas, in device pixels: the tile's top left corner and the
 * columns of it that show (`from` to `to`), cut to the part `seen` of the card's box `inner` (css
 * px); null when none of it shows.
 */
export function tilePut(slotLeftPx: number, tileWidthPx: number, inner: Rect, seen: Span, dpr: number): { x: number; y: number; from: number; to: number } | null {
  const x = Math.round((inner.x + slotLeftPx) * dpr);
  const from = Math.max(Math.round((inner.x + seen.from) * dpr), x) - x;
  const to = Math.min(Math.round((inner.x + seen.to) * dpr), x + Math.round(tileWidthPx * dpr)) - x;
  return to > from ? { x, y: Math.round(inner.y * dpr), from, to } : null;
}

/**
 * The filmstrip pictures of a card inside its box, as its element shows them, between `seen.from`
 * and `seen.to` px of the box (the part in view). The pictures are opaque: their pixels are put in
 * place of what is under them, at whole device pixels.
 */
function drawPictures(context: CanvasRenderingContext2D, strip: FilmstripFrameStore, card: TimelineClipCard, inner: Rect, seen: Span, pxPerSec: number, dpr: number): void {
  const tile = tileWidthPx(strip.aspect);
  const width = Math.round(tile * dpr);
  const height = Math.round(inner.height * dpr);
  if (!(width > 0) || !(height > 0)) return;
  const latest = drawnSizes[0];
  if (latest?.width !== width || latest.height !== height) {
    const at = drawnSizes.findIndex((size) => size.width === width && size.height === height);
    if (at >= 0) drawnSizes.splice(at, 1);
    drawnSizes.unshift({ width, height });
    drawnSizes.length = Math.min(drawnSizes.length, SIZES_KEPT);
  }
  for (const { slot, url } of slotPictures(strip, card, pxPerSec, seen.from, seen.to)) {
    const picture = url === null ? undefined : loadedPicture(url);
    const put = picture?.bitmap && tilePut(slot.leftPx, tile, inner, seen, dpr);
    if (!picture?.bitmap || !put) continue;
    const pixels = tilePixels(picture, picture.bitmap, width, height);
    if (pixels) context.putImageData(pixels, put.x, put.y, put.from, 0, put.to - put.from, height);
  }
}

// Each row's sound band, written as pixels and laid over its cards as one picture.
const bands = new WeakMap<HTMLCanvasElement, { pixels: ColumnBand; picture: HTMLCanvasElement }>();

function bandOf(row: HTMLCanvasElement, context: CanvasRenderingContext2D, wide: number, high: number) {
  // A band is at least a pixel each way; asked for less, the kept one still serves.
  const width = Math.max(1, wide);
  const height = Math.max(1, high);
  let band = bands.get(row);
  if (!band || band.pixels.width !== width || band.pixels.height !== height) {
    const picture = band?.picture ?? document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    band = { pixels: new ColumnBand(context, width, height), picture };
    bands.set(row, band);
  } else band.pixels.clear();
  return band;
}

/** Whether a canvas style as the context reads it back is a colour without transparency. */
export const opaqueStyle = (style: string | CanvasGradient | CanvasPattern): boolean => typeof style === 'string' && style.startsWith('#');

interface Strip {
  left: number;
  width: number;
}

/** Boxes in painting order merged where they overlap or touch: what filling them all covers, as spans. */
export function coveredRuns(boxes: readonly Strip[]): Strip[] {
  // A storyline comes in order; lifted cards after it may not.
  const ordered = boxes.every((box, i) => i === 0 || boxes[i - 1]!.left <= box.left);
  const sorted = ordered ? boxes : [...boxes].sort((a, b) => a.left - b.left);
  const runs: Strip[] = [];
  for (const box of sorted) {
    const last = runs[runs.length - 1];
    if (last && box.left <= last.left + last.width) last.width = Math.max(last.width, box.left + box.width - last.left);
    else runs.push({ left: box.left, width: box.width });
  }
  return runs;
}

/** The boxes less each one that stands exactly where the box before it stood. */
export function withoutRepeats<T extends Strip>(boxes: readonly T[]): T[] {
  return boxes.filter((box, i) => i === 0 || box.left !== boxes[i - 1]!.left || box.width !== boxes[i - 1]!.width);
}

function paint(canvas: HTMLCanvasElement, cards: readonly LeanCard[], view: Viewport, lane: Lane): void {
  const height = canvas.clientHeight;
  const dpr = window.devicePixelRatio || 1;
  const pixelsWide = Math.max(1, Math.round(view.width * dpr));
  const pixelsHigh = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== pixelsWide) canvas.width = pixelsWide;
  if (canvas.height !== pixelsHigh) canvas.height = pixelsHigh;
  // A row with nothing to paint keeps its canvas hidden and sized, untouched as the view moves:
  // the step that first paints cards on it then finds it ready, where making or resizing a canvas
  // costs the frame about as much as all its drawing. Its box takes no room meanwhile, or where
  // the view last stood would hold the lane open past a zoom that shortened it.
  if (cards.length === 0) {
    canvas.style.width = '0px';
    canvas.style.transform = '';
    return;
  }
  canvas.style.width = `${view.width}px`;
  canvas.style.transform = `translateX(${view.scrollLeft}px)`;
  const context = canvas.getContext('2d');
  if (!context) return;
  context.setTransform(dpr, 0, 0, dpr, 0, 0);
  context.clearRect(0, 0, view.width, height);
  if (!(view.pxPerSec > 0)) return;
  const colours = coloursOf(canvas, lane);
  // Whole device pixels and square corners: plain rectangles are the painter's fast path, where
  // rounded or anti-aliased ones rasterize several times slower, and at these widths look alike.
  const snap = (v: number) => Math.round(v * dpr) / dpr;
  const shown: { lean: LeanCard; left: number; width: number; exact: number }[] = [];
  for (const lean of cards) {
    const { x, width } = leanBox(lean.place, view);
    if (x >= view.width || x + width <= 0) continue;
    const left = snap(x);
    shown.push({ lean, left, width: Math.max(1 / dpr, snap(x + width) - left), exact: width });
  }
  // Every box lies on whole device pixels, so an opaque colour drawn over itself changes nothing:
  // boxes that overlap are filled as one, and a frame drawn at the very place of the one before is
  // drawn once. Far out, where a pixel holds many cards, that spares most of the painting.
  const high = snap(height);
  context.fillStyle = colours.fill;
  if (opaqueStyle(context.fillStyle)) {
    for (const run of coveredRuns(shown)) context.fillRect(run.left, 0, run.width, high);
  } else for (const card of shown) context.fillRect(card.left, 0, card.width, high);
  const band = Math.min(colours.bandHeight, height);
  context.fillStyle = colours.band;
  for (const card of shown) if (card.lean.combined) context.fillRect(card.left, high - band, card.width, band);
  // Lean cards show only their frame, as their elements do. The others' insides, with the part of
  // each in view: a card painted while a zoom or a scroll runs can be many views wide.
  const withContent = shown
    .filter((card) => card.exact >= LEAN_CARD_MAX_PX)
    .map((card) => {
      const x = card.left + BORDER_PX;
      const width = card.width - 2 * BORDER_PX;
      return { ...card, x, inner: width, seen: { from: Math.max(0, -x), to: Math.min(width, view.width - x) } };
    });
  for (const { lean, x, inner, seen } of withContent) {
    const box = { x, y: BORDER_PX, width: inner, height: height - 2 * BORDER_PX - (lean.combined ? band : 0) };
    if (lean.strip && lane === 'video') drawPictures(context, lean.strip, lean.card, box, seen, view.pxPerSec, dpr);
  }
  for (const kind of ['strip', 'audio'] as const) {
    const waved = withContent.filter(({ lean }) => lean.wave && (kind === 'strip' ? lean.combined : lane === 'audio'));
    if (waved.length === 0) continue;
    const colour = waveColour(kind);
    const waveHeight = Math.min(kind === 'strip' ? STRIP_WAVE_HEIGHT : WAVE_HEIGHT, height - 2 * BORDER_PX);
    const band = bandOf(canvas, context, pixelsWide, Math.round(waveHeight * dpr));
    for (const { lean, x, inner, seen } of waved) {
      const { waveform, sourceDuration } = lean.wave!;
      const art = { peaks: waveform.peaks, rms: waveform.rms, duration: sourceDuration };
      band.pixels.write(waveColumns(art, lean.card.sourceIn, lean.card.sourceOut, inner, { ...seen, full: false }, dpr), x + seen.from, waveHeight, dpr, colour);
    }
    band.picture.getContext('2d')?.putImageData(band.pixels.image, 0, 0);
    context.drawImage(band.picture, 0, height - BORDER_PX - waveHeight, band.pixels.width / dpr, band.pixels.height / dpr);
  }
  context.lineWidth = 1 / dpr;
  context.strokeStyle = colours.border;
  const half = 0.5 / dpr;
  const frames = opaqueStyle(context.strokeStyle) ? withoutRepeats(shown) : shown;
  for (const card of frames) context.strokeRect(card.left + half, half, card.width - 2 * half, high - 2 * half);
}

/** The same array while its items stay the same: the pane hands over new card lists at every render. */
function useSameItems<T>(items: readonly T[], same: (a: T, b: T) => boolean = Object.is): readonly T[] {
  const kept = useRef(items);
  if (items.length !== kept.current.length || items.some((item, i) => !same(item, kept.current[i]!))) kept.current = items;
  return kept.current;
}

/** Whether two painted cards paint alike. */
const sameLean = (a: LeanCard, b: LeanCard) =>
  a.card === b.card &&
  a.place.startSec === b.place.startSec &&
  a.place.lengthSec === b.place.lengthSec &&
  a.combined === b.combined &&
  a.strip === b.strip &&
  a.wave?.waveform === b.wave?.waveform &&
  a.wave?.sourceDuration === b.wave?.sourceDuration;

function LeanCardsView(props: { t: TFunction<'editor'>; cards: readonly LeanCard[]; lane: Lane; viewport: TimelineViewportStore; handlers: CardHandlers }) {
  const { t, lane, viewport, handlers } = props;
  // A render of the pane that paints the same cards (a scroll moving the window of elements) does
  // not paint the row again: the view's own change already did.
  const cards = useSameItems(props.cards, sameLean);
  const canvas = useRef<HTMLCanvasElement>(null);
  const live = useRef(cards);
  live.current = cards;
  // New tiles of a strip and pictures done loading come one by one, each in a task of its own
  // between frames: the row paints once in the next frame for all of them, not once for each,
  // and not at all when the view or the cards have it painted before that.
  const arrivalFrame = useRef(0);
  // A zoom changes the cards and then the view within one commit: both ask, one paint answers once
  // the commit is through.
  const queued = useRef(false);
  const repaint = useCallback(() => {
    if (queued.current) return;
    queued.current = true;
    queueMicrotask(() => {
      queued.current = false;
      cancelAnimationFrame(arrivalFrame.current);
      arrivalFrame.current = 0;
      if (canvas.current) paint(canvas.current, live.current, viewport.get(), lane);
    });
  }, [viewport, lane]);
  useLayoutEffect(repaint, [cards, repaint]);
  const repaintNextFrame = useCallback(() => {
    if (arrivalFrame.current !== 0) return;
    arrivalFrame.current = requestAnimationFrame(() => {
      arrivalFrame.current = 0;
      repaint();
    });
  }, [repaint]);
  useEffect(() => () => cancelAnimationFrame(arrivalFrame.current), []);
  // A long row holds thousands of cards and a few sources: one set, no list made for each card.
  const stripSet = new Set<FilmstripFrameStore>();
  for (const c of cards) if (c.strip) stripSet.add(c.strip);
  const strips = useSameItems([...stripSet]);
  useEffect(() => {
    const stops = strips.map((strip) => strip.subscribe(repaintNextFrame));
    arrivals.add(repaintNextFrame);
    return () => {
      for (const stop of stops) stop();
      arrivals.delete(repaintNextFrame);
    };
  }, [strips, repaintNextFrame]);
  useEffect(() => {
    const stopView = viewport.subscribe(repaint);
    const stopTheme = subscribeAppearance(repaint);
    // A taller or shorter row (its height handle, the panel) stretches the canvas until painted again.
    const rows = new ResizeObserver(repaint);
    if (canvas.current) rows.observe(canvas.current);
    return () => {
      stopView();
      stopTheme();
      rows.disconnect();
    };
  }, [viewport, repaint]);

  // The card the pointer is over: its title is made when the pointer comes to it, not at each move.
  const hovered = useRef<LeanCard | undefined>(undefined);
  const cardAt = (clientX: number) => {
    const element = canvas.current;
    if (!element) return undefined;
    // The canvas stands at the view's left edge, so its own box gives the point within the view.
    return leanCardAt(live.current, viewport.get(), clientX - element.getBoundingClientRect().left);
  };
  return (
    <canvas
      ref={canvas}
      className="timelineLeanCards"
      data-lane={lane}
      data-empty={cards.length === 0 || undefined}
      aria-hidden="true"
      onPointerDown={(event) => {
        const hit = cardAt(event.clientX);
        if (hit) handlers.onPointerDown(event, hit.card.clipId, lane);
      }}
      onContextMenu={(event) => {
        const hit = cardAt(event.clientX);
        if (hit) handlers.onContextMenu(event, hit.card.clipId, lane);
      }}
      onDoubleClick={(event) => {
        if (event.button === 0 && cardAt(event.clientX)) handlers.onOpenInspector();
      }}
      onPointerMove={(event) => {
        const hit = cardAt(event.clientX);
        if (hit === hovered.current) return;
        hovered.current = hit;
        event.currentTarget.title = hit
          ? cardTexts(t, { index: hit.card.index, groupId: hit.card.groupId, startSec: hit.place.startSec, lengthSec: hit.place.lengthSec, lane, missingName: null, overlap: false }).title
          : '';
        event.currentTarget.style.cursor = hit ? 'pointer' : '';
      }}
    />
  );
}

export const LeanCards = memo(LeanCardsView);
