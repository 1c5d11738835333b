// One card of the media pool: the file's thumbnail area with its duration and badges, the quick add,
// and the buttons for its details and its menu; a missing file shows its missing head instead.

import { useEffect, useRef, useState, type CSSProperties, type MouseEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { usePoster } from '../../media/usePoster';
import { formatClock } from '../../ui/format';
import type { ProjectSource } from '../../project/model/sources';
import { lastComponent } from '../../project/model/paths';
import { mediaAddress } from '../../project/store/files';
import { INFO_BUTTON_CLASS } from './MediaDetailsPopover';
import { specsLine } from './mediaDetails';
import { displayName, sourceKind, thumbAspect } from './poolModel';

export interface MediaCardProps {
  source: ProjectSource;
  missing: boolean;
  selected: boolean;
  unused: boolean;
  showName: boolean;
  showSpec: boolean;
  disabled: boolean;
  /** This missing file is being located; any locating (or a busy editor) disables the chip. */
  locating: boolean;
  locateDisabled: boolean;
  onLocate(): void;
  onSelect(event: MouseEvent): void;
  onAdd(): void;
  /** Opens the menu at that point. */
  onMenu(x: number, y: number): void;
  onDetails(button: HTMLElement): void;
}

const MENU_GAP_PX = 4;
const NEAR_VIEW_PX = 200;

/** Whether the element is within 200 px of the visible area (always, where that cannot be told). */
function useNearView(element: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const target = element.current;
    if (!target || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((entry) => entry.isIntersecting)), {
      rootMargin: `${NEAR_VIEW_PX}px`,
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return near;
}

/**
 * The card's picture: a video's poster or the picture file itself, turned as the user turned the
 * video (the poster is made from the file as it is); nothing for sound or a picture not yet made.
 */
function Thumbnail({ source }: { source: ProjectSource }) {
  const box = useRef<HTMLDivElement | null>(null);
  const kind = sourceKind(source);
  const near = useNearView(box);
  const poster = usePoster(source, kind === 'video' && near);
  const [failed, setFailed] = useState<string | null>(null);
  const url = kind === 'image' ? mediaAddress(source.sourcePath) : kind === 'video' ? poster : null;
  const aspect = thumbAspect(source);
  const turn = source.info.turn ?? 0;
  const sideways = turn === 90 || turn === 270;
  const picture: CSSProperties = sideways
    ? { width: `${100 / aspect}%`, height: `${100 * aspect}%`, transform: `translate(-50%, -50%) rotate(${turn}deg)` }
    : { width: '100%', height: '100%', transform: `translate(-50%, -50%) rotate(${turn}deg)` };
  return (
    <div ref={box} className="lq-media-picture">
      {url && url !== failed && <img src={url} alt="" draggable={false} style={picture} onError={() => setFailed(url)} />}
    </div>
  );
}

export function MediaCard(props: MediaCardProps) {
  const { source, missing, selected, unused, showName, disabled, onSelect, onAdd, onMenu, onDetails } = props;
  const { t } = useTranslation('editor');
  const name = displayName(source);
  const stop = (event: MouseEvent) => event.stopPropagation();
  return (
    <div
      className="lq-media-card"
      role="option"
      tabIndex={-1}
      aria-selected={selected}
      data-pool-id={source.id}
      data-missing={missing || undefined}
      data-kind={sourceKind(source)}
      title={source.sourcePath}
      onClick={onSelect}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(event.clientX, event.clientY);
      }}
    >
      {missing ? (
        <div className="lq-media-card-missing">
          <span>{t('mediaPool.missingHead')}</span>
          <span className="lq-media-card-name">{lastComponent(source.sourcePath)}</span>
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
          <span className="lq-media-duration">{formatClock(source.info.duration)}</span>
          {unused && <span className="lq-media-badge">{t('mediaPool.notUsed')}</span>}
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
