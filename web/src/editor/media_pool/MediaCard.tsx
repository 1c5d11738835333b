// One card of the media pool: the file's thumbnail area with its duration and badges, the quick add,
// and the buttons for its details and its menu; a missing file shows its missing head instead.

import type { MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
import type { ProjectSource } from '../../project/model/sources';
import { lastComponent } from '../../project/model/paths';
import { INFO_BUTTON_CLASS } from './MediaDetailsPopover';
import { displayName, sourceKind } from './poolModel';

export interface MediaCardProps {
  source: ProjectSource;
  missing: boolean;
  selected: boolean;
  unused: boolean;
  showName: boolean;
  disabled: boolean;
  onSelect(event: MouseEvent): void;
  onAdd(): void;
  /** Opens the menu at that point. */
  onMenu(x: number, y: number): void;
  onDetails(button: HTMLElement): void;
}

const MENU_GAP_PX = 4;

export function MediaCard({ source, missing, selected, unused, showName, disabled, onSelect, onAdd, onMenu, onDetails }: MediaCardProps) {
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
        </div>
      ) : (
        <div className="lq-media-thumb" data-kind={sourceKind(source)} data-turn={source.info.turn}>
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
    </div>
  );
}
