// One card of the media pool: the file's thumbnail area with its duration and badges, the quick add,
// and the buttons for its details and its menu; a missing file shows its missing head instead.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { usePoster } from '../../media/usePoster';
import { formatClock } from '../../ui/format';
import type { ProjectSource } from '../../project/model/sources';
import { lastComponent } from '../../project/model/paths';
import { mediaAddress } from '../../project/store/files';
import { useNearView } from '../kit/useNearView';
import { REDUCED_MOTION } from '../workspace/layoutModel';
import { directUrl } from '../playback/playableSources';
import { INFO_BUTTON_CLASS } from './MediaDetailsPopover';
import { cardTooltip, specsLine } from './mediaDetails';
import { displayName, nameScrollSeconds, sourceKind, thumbAspect, turnDelta, type UsedPart } from '../workspace/poolModel';

export interface MediaCardProps {
  source: ProjectSource;
  missing: boolean;
  selected: boolean;
  unused: boolean;
  /** The parts of the file the edit plays, in source seconds. */
  parts: readonly UsedPart[];
  showName: boolean;
  showSpec: boolean;
  disabled: boolean;
  /** This missing file is being located; any locating (or a busy editor) disables the chip. */
  locating: boolean;
  locateDisabled: boolean;
  onLocate(): void;
  onSelect(event: MouseEvent): void;
  /** Enter on the card: it alone is selected. */
  onSelectOnly(): void;
  onAdd(): void;
  /** Opens the menu at that point. */
  onMenu(x: number, y: number): void;
  onDetails(button: HTMLElement): void;
  /** A press that may carry the card out of the panel. */
  onDragPress(event: PointerEvent): void;
  /** A double click: the file plays in the original-clip view (absent for a file it cannot play). */
  onWatch?: () => void;
}

const MENU_GAP_PX = 4;
const NEAR_VIEW_PX = 200;
const HOVER_DELAY_MS = 150;
const TURN_MS = 420;
const TURN_EASING = 'cubic-bezier(0.22, 1, 0.36, 1)';

const prefers = (query: string) => typeof matchMedia === 'function' && matchMedia(query).matches;

/**
 * The card's picture: a video's poster or the picture file itself, turned as the user turned the
 * video (the poster is made from the file as it is); nothing for sound or a picture not yet made.
 */
function Thumbnail({ source }: { source: ProjectSource }) {
  const box = useRef<HTMLDivElement | null>(null);
  const kind = sourceKind(source);
  const near = useNearView(box, NEAR_VIEW_PX);
  const poster = usePoster(source, kind === 'video' && near);
  const [failed, setFailed] = useState<string | null>(null);
  const url = kind === 'image' ? mediaAddress(source.sourcePath) : kind === 'video' ? poster : null;
  const aspect = thumbAspect(source);
  const turn = source.info.turn ?? 0;
  const sideways = turn === 90 || turn === 270;
  const picture: CSSProperties = sideways
    ? { width: `${100 / aspect}%`, height: `${100 * aspect}%`, transform: `translate(-50%, -50%) rotate(${turn}deg)` }
    : { width: '100%', height: '100%', transform: `translate(-50%, -50%) rotate(${turn}deg)` };
  const image = useRef<HTMLImageElement | null>(null);
  useTurnMotion(image, turn);
  return (
    <div ref={box} className="lq-media-picture">
      {url && url !== failed && <img ref={image} src={url} alt="" draggable={false} style={picture} onError={() => setFailed(url)} />}
    </div>
  );
}

/** A turned picture swings from its old angle to the new one the short way round. */
function useTurnMotion(image: RefObject<HTMLImageElement | null>, turn: number) {
  const last = useRef(turn);
  useLayoutEffect(() => {
    const from = last.current;
    last.current = turn;
    const element = image.current;
    if (from === turn || !element || typeof element.animate !== 'function' || prefers(REDUCED_MOTION)) return;
    const to = element.style.transform;
    const start = to.replace(/rotate\([^)]*\)/, `rotate(${turn - turnDelta(from, turn)}deg)`);
    element.animate([{ transform: start }, { transform: to }], { duration: TURN_MS, easing: TURN_EASING });
  }, [image, turn]);
}

/**
 * A muted, looping play of the file over the thumbnail while the pointer rests on the card with no
 * button held; any press, wheel turn or scroll ends it. Not on devices without hover, nor with
 * reduced motion.
 */
function useHoverPreview(url: string | null) {
  const [phase, setPhase] = useState<'idle' | 'waiting' | 'playing'>('idle');
  const stop = () => setPhase('idle');
  useEffect(() => {
    if (phase === 'idle') return;
    const timer = phase === 'waiting' ? window.setTimeout(() => setPhase('playing'), HOVER_DELAY_MS) : undefined;
    const end = () => setPhase('idle');
    window.addEventListener('scroll', end, { capture: true, passive: true });
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('scroll', end, { capture: true });
    };
  }, [phase]);
  const start = (event: PointerEvent) => {
    if (!url || event.buttons !== 0 || event.pointerType === 'touch' || prefers('(hover: none)') || prefers(REDUCED_MOTION)) return;
    setPhase('waiting');
  };
  return { playing: phase === 'playing' && url !== null, start, stop };
}

/** A missing file's name slides sideways when it does not fit, one loop at 40 px a second. */
function ScrollingName({ text }: { text: string }) {
  const outer = useRef<HTMLSpanElement | null>(null);
  const [loop, setLoop] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = outer.current;
    if (!element) return;
    const measure = () => {
      const inner = element.firstElementChild as HTMLElement | null;
      const width = inner?.scrollWidth ?? 0;
      setLoop(width > element.clientWidth ? nameScrollSeconds(width) : null);
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [text]);
  return (
    <span ref={outer} className="lq-media-card-name lq-media-scroll-name" data-scrolling={loop !== null || undefined}>
      <span style={loop !== null ? { animationDuration: `${loop}s` } : undefined}>{text}</span>
    </span>
  );
}

export function MediaCard(props: MediaCardProps) {
  const { source, missing, selected, unused, showName, disabled, onSelect, onAdd, onMenu, onDetails } = props;
  const { t, i18n } = useTranslation('editor');
  const name = displayName(source);
  const stop = (event: MouseEvent) => event.stopPropagation();
  const hover = useHoverPreview(missing || sourceKind(source) !== 'video' ? null : directUrl(source));
  return (
    <div
      className="lq-media-card"
      role="option"
      tabIndex={-1}
      aria-selected={selected}
      data-pool-id={source.id}
      data-missing={missing || undefined}
      data-kind={sourceKind(source)}
      title={cardTooltip(source, props.parts, t, i18n.language)}
      onClick={onSelect}
      onDoubleClick={(event) => {
        // Two quick presses on the card's own buttons are theirs.
        if (!(event.target instanceof Element && event.target.closest('button'))) props.onWatch?.();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target === event.currentTarget) {
          event.preventDefault();
          props.onSelectOnly();
        }
      }}
      onPointerEnter={hover.start}
      onPointerLeave={hover.stop}
      onPointerDown={(event) => {
        hover.stop();
        if (!disabled) props.onDragPress(event);
      }}
      onWheel={hover.stop}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(event.clientX, event.clientY);
      }}
    >
      {missing ? (
        <div className="lq-media-card-missing">
          <span>{t('mediaPool.missingHead')}</span>
          <ScrollingName text={lastComponent(source.sourcePath)} />
          <button
            type="button"
            className="lq-media-locate"
            disabled={props.locateDisabled}
            onClick={(event) => {
              stop(event);
              props.onLocate();
            }}
          >
            {props.locating ? t('mediaPool.locating') : t('mediaPool.locate')}
          </button>
        </div>
      ) : (
        <div className="lq-media-thumb" data-kind={sourceKind(source)} style={{ aspectRatio: String(thumbAspect(source)) }}>
          <Thumbnail source={source} />
          {hover.playing && <video className="lq-media-hover" src={directUrl(source) ?? undefined} muted loop autoPlay playsInline />}
          <span className="lq-media-duration">{formatClock(source.info.duration)}</span>
          {unused && <span className="lq-media-badge">{t('mediaPool.notUsed')}</span>}
          {props.parts.length > 0 && source.info.duration > 0 && (
            <div className="lq-media-used" aria-hidden="true">
              {props.parts.map((part) => (
                <span
                  key={part.start}
                  style={{ left: `${(100 * part.start) / source.info.duration}%`, width: `${(100 * (part.end - part.start)) / source.info.duration}%` }}
                />
              ))}
            </div>
          )}
          <button
            type="button"
            className="lq-media-quick-add"
            aria-label={t('mediaPool.addToEnd', { name })}
            disabled={disabled}
            onClick={(event) => {
              stop(event);
              onAdd();
            }}
          >
            +
          </button>
        </div>
      )}
      <div className="lq-media-card-tools">
        <button
          type="button"
          className={`lq-icon-button ${INFO_BUTTON_CLASS}`}
          aria-label={t('mediaPool.menu.detailsFor', { name })}
          title={t('mediaPool.menu.detailsFor', { name })}
          onClick={(event) => {
            stop(event);
            onDetails(event.currentTarget);
          }}
        >
          i
        </button>
        <button
          type="button"
          className="lq-icon-button lq-media-menu-button"
          aria-label={t('mediaPool.menu.actionsFor', { name })}
          title={t('mediaPool.menu.actionsFor', { name })}
          aria-haspopup="menu"
          onClick={(event) => {
            stop(event);
            const box = event.currentTarget.getBoundingClientRect();
            onMenu(box.left, box.bottom + MENU_GAP_PX);
          }}
        >
          ⋯
        </button>
      </div>
      {showName && !missing && <span className="lq-media-card-name">{name}</span>}
      {props.showSpec && !missing && <span className="lq-media-card-spec">{specsLine(source, t)}</span>}
    </div>
  );
}
