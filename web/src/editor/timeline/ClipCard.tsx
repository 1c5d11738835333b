// One clip's card on one lane: placed by custom properties so that a zoom only changes the lane,
// showing its filmstrip and the waveform of its sound (inside the card for clips whose sound rides
// with the picture), its missing-file state and its badges. Gestures go to the handlers it is given.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties } from 'react';
import type { TFunction } from 'i18next';
import type { WaveformData } from '../../media/previewCache';
import { formatClock } from '../../ui/format';
import { slotPictures, type FilmstripFrameStore } from './frameStore';
import { detailBuckets, DETAIL_RATE, piecesFor, type WaveformDetailStore } from '../workspace/waveformDetail';
import { cardWidthPx, tileWidthPx } from './filmstripTiles';
import { placeOn, type CardPlace, type Edge, type Lane, type TimelineClipCard } from '../clip_ops/timelineModel';
import type { TimelineViewportStore } from './viewportStore';
import { keyLaneTime, type KeyPlace } from './useKeyframeDrag';
import { KeyframeDiamond, type DiamondHandlers } from './KeyframeDiamond';
import type { DurationPreviewStore } from '../workspace/useTransitionsController';
import type { TextStrips, TransitionEdges } from './transitionBlocks';
import { TransitionBlocks, type CardFades, type TransitionBlockHandlers } from './TransitionBlocks';
import { canvasWindow, paintColumnsImage, STRIP_WAVE_HEIGHT, WAVE_HEIGHT, waveColumns, type CanvasWindow } from './waveformPaint';
import { rememberedT } from '../../i18n/rememberedTexts';
import { TrashIcon } from '../../ui/icons';

export interface CardHandlers extends TransitionBlockHandlers, DiamondHandlers {
  onPointerDown(event: React.PointerEvent, clipId: string, lane: Lane): void;
  onTrimPointerDown(event: React.PointerEvent, clipId: string, lane: Lane, edge: 'in' | 'out'): void;
  onSpeedPointerDown(event: React.PointerEvent, clipId: string, lane: Lane): void;
  onContextMenu(event: React.MouseEvent, clipId: string, lane: Lane): void;
  onKeyboardClick(clipId: string, lane: Lane): void;
  onEscape(): void;
  onOpenInspector(): void;
  onLocateFile(sourceId: string): void;
  register(key: string, element: HTMLElement | null): void;
}

/** The card's selected keys and the ones being dragged, in source seconds. */
export interface CardKeys {
  selected: readonly number[];
  dragged?: { times: readonly number[]; by: number };
}

/** A stretch marked on the card, in timeline seconds: the silence tool's finds, cut words still playing, or what a delete would cut. */
export interface CardMark {
  kind: 'silence' | 'blip' | 'cut' | 'threat';
  start: number;
  end: number;
}

export interface CardProps {
  /** The pane's translator: one subscription to the language for all cards, not one per card. */
  t: TFunction<'editor'>;
  card: TimelineClipCard;
  lane: Lane;
  combined: boolean;
  selected: boolean;
  /** A delete being pointed at would take this card. */
  threatened?: boolean;
  edge: Edge;
  overlap: boolean;
  missingName: string | null;
  groupLead: boolean;
  /** A member of a group that is not open: the group's slab draws it as part of one block. */
  groupClosed: boolean;
  waveform: WaveformData | undefined;
  detail: WaveformDetailStore | undefined;
  sourceDuration: number;
  strip: FilmstripFrameStore | undefined;
  viewport: TimelineViewportStore;
  handlers: CardHandlers;
  marks?: readonly CardMark[];
  keys?: CardKeys;
  /** The card's transition blocks; px/s comes only with them, so zooming redraws no other card. */
  transitions?: CardTransitions;
  /** Moving with the pointer in a storyline drag, ahead of where it lands. */
  floating?: boolean;
  /** Carried to another track (its lane), or the other card of such a clip (`x`). */
  trackDragging?: Lane | 'x';
  /** This sound is being dragged. */
  audioDragging?: boolean;
  snapped?: boolean;
  /** The source's file name, shown on a media card (empty when the source is unknown). */
  fileName: string;
  /** Material held over the timeline, not a clip yet: nothing acts on it. */
  poolGhost?: boolean;
}

export interface CardTransitions {
  edges: TransitionEdges;
  pxPerSec: number;
  selectedKey: string | null;
  preview: DurationPreviewStore;
  disabled: boolean;
  /** The clip's own fades, drawn as ramps; null where the card draws none. */
  fades: CardFades | null;
  /** A text card's entrance and exit names; null on other cards. */
  texts: TextStrips | null;
}

const WAVE_COLOURS = { strip: ['--clip-video-wave', '#607ba1'], audio: ['--clip-audio-wave', '#4da76b'] } as const;

export function waveColour(kind: keyof typeof WAVE_COLOURS): string {
  const [name, fallback] = WAVE_COLOURS[kind];
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

const noSubscribe = () => () => undefined;
const zero = () => 0;

function WaveImage(props: {
  card: TimelineClipCard;
  lane: Lane;
  strip: boolean;
  waveform: WaveformData;
  detail: WaveformDetailStore | undefined;
  sourceDuration: number;
  viewport: TimelineViewportStore;
}) {
  const { card, waveform, sourceDuration, strip, detail } = props;
  const image = useRef<HTMLImageElement>(null);
  const windowRef = useRef<CanvasWindow | null>(null);
  const place = placeOn(card, props.lane);
  const { viewport } = props;
  // Repaints only when the painted window or the card's width changes, not on every scroll.
  const shape = useSyncExternalStore(viewport.subscribe, () => {
    const view = viewport.get();
    const left = (place?.startSec ?? 0) * view.pxPerSec;
    const width = (place?.lengthSec ?? 0) * view.pxPerSec;
    const next = canvasWindow(left, width, view.scrollLeft, view.width, windowRef.current);
    windowRef.current = next;
    return `${next.from}:${next.to}:${next.full ? 1 : 0}:${width}`;
  });
  const [from, to, full, cardWidth] = shape.split(':').map(Number) as [number, number, number, number];
  const win = useMemo(() => ({ from, to, full: full === 1 }), [from, to, full]);
  const height = strip ? STRIP_WAVE_HEIGHT : WAVE_HEIGHT;
  // The window object is kept while it covers the view, so its identity says when to repaint.
  const span = card.sourceOut - card.sourceIn;
  const pxPerSourceSec = span > 0 ? cardWidth / span : 0;
  // Zoomed in so far that an overview bucket is 4 px or wider, the view is painted from detail pieces.
  const useDetail = detail !== undefined && waveform.peaks.length > 0 && (sourceDuration / waveform.peaks.length) * pxPerSourceSec >= 4;
  const revision = useSyncExternalStore(detail?.subscribe ?? noSubscribe, detail?.getRevision ?? zero);
  useLayoutEffect(() => {
    const element = image.current;
    if (!element || !(cardWidth > 0)) return;
    const dpr = window.devicePixelRatio || 1;
    const colour = waveColour(strip ? 'strip' : 'audio');
    const width = win.to - win.from;
    if (useDetail && detail) {
      const a = card.sourceIn + win.from / pxPerSourceSec;
      const b = Math.min(card.sourceOut, card.sourceIn + win.to / pxPerSourceSec);
      detail.want(piecesFor(a, b, sourceDuration));
      const buckets = detailBuckets(detail, waveform, sourceDuration, a, b);
      const art = { peaks: buckets.peaks, rms: buckets.rms, duration: buckets.peaks.length / DETAIL_RATE };
      paintColumnsImage(element, waveColumns(art, 0, art.duration, art.duration * pxPerSourceSec, { from: 0, to: width, full: true }, dpr), width, height, dpr, colour);
      return;
    }
    const art = { peaks: waveform.peaks, rms: waveform.rms, duration: sourceDuration };
    paintColumnsImage(element, waveColumns(art, card.sourceIn, card.sourceOut, cardWidth, win, dpr), width, height, dpr, colour);
  }, [waveform, sourceDuration, card.sourceIn, card.sourceOut, cardWidth, win, height, strip, useDetail, detail, revision, pxPerSourceSec]);
  const style: CSSProperties = win.full ? { width: '100%' } : { width: win.to - win.from, transform: `translateX(${win.from}px)` };
  return (
    <img
      ref={image}
      className="timelineClipWave"
      data-clip-id={card.clipId}
      data-strip={strip || undefined}
      style={{ ...style, height }}
      alt=""
      decoding="sync"
      draggable={false}
    />
  );
}

const THUMB_GROUP = 8;

function Filmstrip(props: { card: TimelineClipCard; store: FilmstripFrameStore; viewport: TimelineViewportStore }) {
  const { card, store, viewport } = props;
  useSyncExternalStore(store.subscribe, store.getVersion);
  const tile = tileWidthPx(store.aspect);
  // The strip changes only when the view moves by whole groups of tiles or the scale changes, and
  // not while the card's own groups all stay in range or all out of it: a scroll would otherwise
  // render every mounted card's strip again each time it passes a group, to the same pictures.
  const range = useSyncExternalStore(viewport.subscribe, () => {
    const view = viewport.get();
    const cardLeft = card.start * view.pxPerSec;
    const groups = Math.ceil(cardWidthPx(card, view.pxPerSec) / tile / THUMB_GROUP) * THUMB_GROUP;
    const within = (tiles: number) => Math.min(groups, Math.max(0, tiles));
    const from = within(Math.floor((view.scrollLeft - view.width - cardLeft) / tile / THUMB_GROUP) * THUMB_GROUP);
    const to = within(Math.ceil((view.scrollLeft + 2 * view.width - cardLeft) / tile / THUMB_GROUP) * THUMB_GROUP);
    return `${from}:${to}:${view.pxPerSec}`;
  });
  const [fromTiles, toTiles, pxPerSec] = range.split(':').map(Number) as [number, number, number];
  return (
    <div className="timelineClipThumbs" aria-hidden="true">
      {slotPictures(store, card, pxPerSec, fromTiles * tile, toTiles * tile).map(({ slot, url }) => (
        <div key={slot.slot} className="timelineClipThumbTile" data-see-through={store.seeThrough || undefined} style={{ left: slot.leftPx, width: tile }}>
          {url && <img className="timelineClipThumb" src={url} alt="" decoding="async" draggable={false} />}
        </div>
      ))}
    </div>
  );
}

const SAME_KEY = 1e-6;
const among = (list: readonly number[] | undefined, time: number) => list?.some((t) => Math.abs(t - time) <= SAME_KEY) ?? false;


/** Keyframes at their place in the card's source range, each one a handle to select, move or remove it. */
function Diamonds(props: { t: TFunction<'editor'>; times: readonly number[] | undefined; card: TimelineClipCard; lane: Lane; place: CardPlace; keys: CardKeys | undefined; handlers: CardHandlers }) {
  const { t, card, place, keys, handlers } = props;
  const span = card.sourceOut - card.sourceIn;
  if (!props.times || props.times.length === 0 || !(span > 0) || !(place.lengthSec > 0)) return null;
  const times = [...new Set(props.times)];
  const clampSource = (time: number) => Math.min(card.sourceOut, Math.max(card.sourceIn, time));
  return (
    <span className="timelineKeyframes">
      {times.map((time) => {
        const shown = keys?.dragged && among(keys.dragged.times, time) ? clampSource(time + keys.dragged.by) : time;
        const key: KeyPlace = { clipId: card.clipId, lane: props.lane, t: time, times, laneStart: place.startSec, laneLength: place.lengthSec, sourceIn: card.sourceIn, sourceOut: card.sourceOut };
        const label = t('timeline.card.keyframe', { time: formatClock(keyLaneTime(key)) });
        const selected = among(keys?.selected, time);
        return (
          <KeyframeDiamond
            key={time}
            place={key}
            label={label}
            selected={selected}
            leftPct={((shown - card.sourceIn) / span) * 100}
            handlers={handlers}
          />
        );
      })}
    </span>
  );
}

const MARK_LOOK = {
  silence: { className: 'timelinePendingCut', title: 'timeline.marks.silence' },
  blip: { className: 'timelineBlipCut', title: 'timeline.marks.blip' },
  cut: { className: 'timelineCut', title: 'timeline.marks.cut' },
  threat: { className: 'timelineThreatWash', title: null },
} as const;

/** The card's marks, placed relative to the lane's span. */
function Marks({ t, marks, place }: { t: TFunction<'editor'>; marks: readonly CardMark[] | undefined; place: CardPlace }) {
  if (!marks || marks.length === 0 || !(place.lengthSec > 0)) return null;
  const end = place.startSec + place.lengthSec;
  return (
    <>
      {marks
        .filter((m) => m.end > place.startSec && m.start < end)
        .map((m) => {
          const from = Math.max(m.start, place.startSec);
          const to = Math.min(m.end, end);
          const values = { start: m.start.toFixed(2), end: m.end.toFixed(2) };
          const look = MARK_LOOK[m.kind];
          return (
            <span
              key={`${m.kind}:${m.start}`}
              className={look.className}
              title={look.title === null ? undefined : t(look.title, values)}
              data-threat-wash={m.kind === 'threat' ? '' : undefined}
              style={{ left: `${((from - place.startSec) / place.lengthSec) * 100}%`, width: `${((to - from) / place.lengthSec) * 100}%` }}
            />
          );
        })}
    </>
  );
}

/** A narrower missing card shows only the indicator. */
const LOCATE_CHIP_MIN_PX = 180;

/** Inside the card's button, so a span acting as a button; it takes its presses from the card. */
function LocateChip(props: { t: TFunction<'editor'>; sourceId: string; lengthSec: number; viewport: TimelineViewportStore; handlers: CardHandlers }) {
  const { t, sourceId, lengthSec, viewport, handlers } = props;
  // Only missing cards follow the zoom for this.
  const fits = useSyncExternalStore(viewport.subscribe, () => lengthSec * viewport.get().pxPerSec >= LOCATE_CHIP_MIN_PX);
  if (!fits) return null;
  return (
    <span
      className="timelineLocateChip"
      role="button"
      tabIndex={0}
      onPointerDown={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        handlers.onLocateFile(sourceId);
      }}
      onKeyDown={(event) => {
        if (event.key !== 'Enter') return;
        event.preventDefault();
        event.stopPropagation();
        handlers.onLocateFile(sourceId);
      }}
    >
      {t('timelineEdits.menu.locateFile')}
    </span>
  );
}

/** Over the picture or the waveform, so that the card says which file it plays. */
function FileName({ name }: { name: string }) {
  if (!name) return null;
  return (
    <span className="timelineClipFileName" aria-hidden="true">
      {name}
    </span>
  );
}

function MutedBadge() {
  return (
    <span className="timelineClipBadge timelineClipMutedBadge" data-sound-muted="" aria-hidden="true">
      🔇
    </span>
  );
}

interface CardTextInputs {
  index: number;
  groupId?: string;
  startSec: number;
  lengthSec: number;
  lane: Lane;
  missingName: string | null;
  overlap: boolean;
}

/**
 * Card texts by what they say, per language: a zoom mounts and unmounts the same cards step after
 * step, and translating with values is the dearest part of mounting one. Bounded, so that a long
 * session of edits keeps only the texts of about its last few thousand cards.
 */
const TEXTS_KEPT = 4096;
const textsByLanguage = new WeakMap<TFunction<'editor'>, Map<string, { title: string; name: string }>>();

/** A card's hover title and its accessible name. */
export function cardTexts(t: TFunction<'editor'>, c: CardTextInputs): { title: string; name: string } {
  let kept = textsByLanguage.get(t);
  if (!kept) textsByLanguage.set(t, (kept = new Map()));
  const key = `${c.index}|${c.groupId ?? ''}|${c.startSec}|${c.lengthSec}|${c.lane}|${c.overlap ? 1 : 0}|${c.missingName === null ? '' : `missing:${c.missingName}`}`;
  let texts = kept.get(key);
  if (!texts) {
    if (kept.size >= TEXTS_KEPT) kept.clear();
    texts = translateCardTexts(t, c);
    kept.set(key, texts);
  }
  return texts;
}

function translateCardTexts(t: TFunction<'editor'>, c: CardTextInputs): { title: string; name: string } {
  // The texts without values come back from memory; those with them are kept whole by the caller.
  const once = rememberedT(t);
  const label = t('timeline.card.label', { number: c.index + 1, start: formatClock(c.startSec), end: formatClock(c.startSec + c.lengthSec) });
  const grouped = c.groupId ? once('timeline.card.grouped') : '';
  const plain = t('timeline.card.title', { missing: c.missingName !== null ? once('timeline.card.missingTitle') : '', label, grouped });
  return {
    title: c.overlap ? t('timeline.card.overlapTitle', { title: plain }) : plain,
    name: t('timeline.card.name', {
      missing: c.missingName !== null ? t('timeline.card.missingName', { name: c.missingName ? `: ${c.missingName}` : '' }) : '',
      label,
      lane: once(c.lane === 'video' ? 'timeline.card.videoLane' : 'timeline.card.audioLane'),
      grouped,
    }),
  };
}

/**
 * Narrower cards show no trim handles (unless one of them is being dragged), and a picture card
 * among them nothing but its frame, picture and sound, which its row can paint for it.
 */
export const WIDE_CARD_MIN_PX = 24;
/**
 * Narrower cards draw only their frame: no picture, waveform or name fits in them, and a far-out
 * zoom of a long timeline lays out and paints hundreds of them at once.
 */
export const LEAN_CARD_MAX_PX = 12;

type CardSize = 'lean' | 'plain' | 'wide';
const cardSize = (widthPx: number): CardSize => (widthPx < LEAN_CARD_MAX_PX ? 'lean' : widthPx >= WIDE_CARD_MIN_PX ? 'wide' : 'plain');

/** True from a press until the pointer is released anywhere (or the window loses focus). */
function usePressHeld(): [boolean, () => void] {
  const [held, setHeld] = useState(false);
  const release = useRef<(() => void) | null>(null);
  useEffect(() => () => release.current?.(), []);
  const press = useCallback(() => {
    release.current?.();
    const end = () => {
      window.removeEventListener('pointerup', end, true);
      window.removeEventListener('pointercancel', end, true);
      window.removeEventListener('blur', end);
      release.current = null;
      setHeld(false);
    };
    window.addEventListener('pointerup', end, true);
    window.addEventListener('pointercancel', end, true);
    window.addEventListener('blur', end);
    release.current = end;
    setHeld(true);
  }, []);
  return [held, press];
}

function firstLine(text: string): string {
  return text.split('\n').find((line) => line.trim() !== '')?.trim() ?? '';
}

function ClipCardView(props: CardProps) {
  const { t, card, lane, combined, selected, missingName, handlers } = props;
  const place = placeOn(card, lane);
  const element = useRef<HTMLButtonElement>(null);
  const key = `${lane}:${card.clipId}`;
  useEffect(() => {
    handlers.register(key, element.current);
    return () => handlers.register(key, null);
  }, [handlers, key]);
  // Read from the view rather than passed in, so that a zoom redraws only the cards it takes across.
  const { viewport } = props;
  const size = useSyncExternalStore(viewport.subscribe, () => cardSize((place?.lengthSec ?? 0) * viewport.get().pxPerSec));
  const wide = size === 'wide';
  const [trimming, pressTrim] = usePressHeld();
  const missing = missingName !== null;
  if (!place) return null;
  const { title, name } = cardTexts(t, { index: card.index, groupId: card.groupId, startSec: place.startSec, lengthSec: place.lengthSec, lane, missingName, overlap: props.overlap });
  const style = { '--card-start': place.startSec, '--card-length': place.lengthSec } as CSSProperties;
  // A speed bar over the card shows the speed already.
  const speedBadge = card.speed !== undefined && !(card.speedBar && (lane === 'video' || card.linked));
  const showWave = props.waveform !== undefined && props.sourceDuration > 0 && !missing;
  let content: React.ReactNode;
  if (size === 'lean') {
    content = null;
  } else if (missing) {
    content = (
      <span className="timelineClipMissing">
        <span className="timelineClipMissingText">{missingName ? t('timeline.card.missingFile', { name: missingName }) : t('timeline.card.missing')}</span>
        <LocateChip t={t} sourceId={card.sourceId} lengthSec={place.lengthSec} viewport={props.viewport} handlers={handlers} />
      </span>
    );
  } else if (lane === 'video' && card.effect !== undefined) {
    content = <span className="timelineClipName">{t(`timeline.effectNames.${card.effect}`, { defaultValue: card.effect })}</span>;
  } else if (lane === 'video' && card.text !== undefined) {
    content = <span className="timelineClipName">{firstLine(card.text) || t('timeline.card.text')}</span>;
  } else if (lane === 'video') {
    content = (
      <>
        <FileName name={props.fileName} />
        <div className="timelineClipPicture">{props.strip && <Filmstrip card={card} store={props.strip} viewport={props.viewport} />}</div>
        {combined && (
          <div className="timelineClipAudioStrip">
            {card.soundMuted && <MutedBadge />}
            {showWave && <WaveImage card={card} lane="video" strip waveform={props.waveform!} detail={props.detail} sourceDuration={props.sourceDuration} viewport={props.viewport} />}
          </div>
        )}
      </>
    );
  } else {
    content = (
      <>
        <FileName name={props.fileName} />
        {showWave && <WaveImage card={card} lane="audio" strip={false} waveform={props.waveform!} detail={props.detail} sourceDuration={props.sourceDuration} viewport={props.viewport} />}
        {card.soundMuted && <MutedBadge />}
      </>
    );
  }
  if (props.poolGhost) {
    return (
      <div className="timelineClipCard timelinePoolGhost" data-lane={lane} data-clip-id={card.clipId} data-pool-source={card.sourceId} data-drop-ghost="" aria-hidden="true" style={style}>
        {content}
      </div>
    );
  }
  return (
    <button
      ref={element}
      type="button"
      className="timelineClipCard"
      data-lane={lane}
      data-clip-id={card.clipId}
      data-clip-select={card.clipId}
      data-clip-lane={lane}
      data-edge={props.edge}
      data-group-closed={props.groupClosed || undefined}
      data-selected={selected || undefined}
      data-threatened={props.threatened || undefined}
      data-audio-overlap={props.overlap || undefined}
      data-missing={missing || undefined}
      data-lean={size === 'lean' || undefined}
      data-combined={combined || undefined}
      data-dragging={props.floating || undefined}
      data-track-dragging={props.trackDragging}
      data-audio-dragging={props.audioDragging || undefined}
      data-snapped={(props.snapped && (props.floating || props.audioDragging)) || undefined}
      aria-pressed={selected}
      aria-haspopup="menu"
      aria-label={name}
      title={title}
      style={style}
      onPointerDown={(event) => handlers.onPointerDown(event, card.clipId, lane)}
      onClick={(event) => {
        if (event.detail === 0) handlers.onKeyboardClick(card.clipId, lane);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') handlers.onEscape();
      }}
      onContextMenu={(event) => handlers.onContextMenu(event, card.clipId, lane)}
      onDoubleClick={(event) => {
        if (event.button === 0 && !missing) handlers.onOpenInspector();
      }}
    >
      {content}
      <Marks t={t} marks={props.marks} place={place} />
      {props.transitions && <TransitionBlocks {...props.transitions} cardSeconds={place.lengthSec} handlers={handlers} />}
      {(wide || trimming) &&
        (['in', 'out'] as const).map((edge) => (
          <span
            key={edge}
            className="timelineTrimHandle"
            data-side={edge}
            title={rememberedT(t)(edge === 'in' ? 'timeline.card.trimStart' : 'timeline.card.trimEnd')}
            aria-hidden="true"
            onPointerDown={(event) => {
              event.stopPropagation();
              if (event.button === 0) pressTrim();
              handlers.onTrimPointerDown(event, card.clipId, lane, edge);
            }}
          />
        ))}
      <Diamonds
        t={t}
        times={lane === 'audio' ? card.volumeKeyframeTimes : [...(card.keyframeTimes ?? []), ...(combined ? (card.volumeKeyframeTimes ?? []) : [])]}
        card={card}
        lane={lane}
        place={place}
        keys={props.keys}
        handlers={handlers}
      />
      {(props.threatened || props.groupLead || card.freeze || speedBadge) && (
        <span className="timelineClipBadges">
          {props.threatened && (
            <span className="timelineClipBadge" data-threat-badge="">
              <TrashIcon />
            </span>
          )}
          {props.groupLead && <span className="timelineClipBadge">{t('timeline.card.group')}</span>}
          {card.freeze && (
            <span className="timelineClipBadge" data-freeze="">
              ❄
            </span>
          )}
          {speedBadge && <span className="timelineClipBadge">{`${card.speed}%`}</span>}
        </span>
      )}
    </button>
  );
}

export const ClipCard = memo(ClipCardView);
