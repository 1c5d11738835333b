// The media pool's view options: how many cards share a row and what each card shows below its
// picture. Like the other menus it closes on a press outside, Escape, a window resize and when an
// assistant starts working.

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useMenuDismiss, useMenuPosition } from '../../ui/menu';
import type { MediaPoolPrefs } from '../workspace/poolModel';

const GAP_PX = 4;

export interface MediaViewMenuProps {
  anchor: HTMLElement;
  /** The columns shown and the most that fit. */
  columns: number;
  fitting: number;
  prefs: MediaPoolPrefs;
  onChange(patch: Partial<MediaPoolPrefs>): void;
  onClose(): void;
}

export function MediaViewMenu({ anchor, columns, fitting, prefs, onChange, onClose }: MediaViewMenuProps) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement | null>(null);
  useMenuDismiss({ menu, onClose, ignore: (target) => target instanceof Node && anchor.contains(target) });
  useMenuPosition({
    menu,
    estimatedWidth: 240,
    estimatedHeight: 150,
    anchor: () => {
      const box = anchor.getBoundingClientRect();
      return { x: box.left, y: box.bottom + GAP_PX };
    },
  });
  return (
    <div ref={menu} role="menu" className="lq-menu lq-media-view-menu" aria-label={t('mediaPool.viewOptions')}>
      <label>
        <span>{t('mediaPool.thumbnailSize')}</span>
        {/* The slider runs against the column count: to the left, more and smaller cards. */}
        <input
          type="range"
          min={1}
          max={fitting}
          value={fitting + 1 - columns}
          disabled={fitting <= 1}
          aria-label={t('mediaPool.thumbnailSize')}
          aria-valuetext={t('mediaPool.cardsPerRow', { count: columns })}
          onChange={(event) => onChange({ columns: fitting + 1 - Number(event.target.value) })}
        />
        <span>{t('mediaPool.cardsPerRow', { count: columns })}</span>
      </label>
      <div role="group" aria-label={t('mediaPool.display')}>
        <span>{t('mediaPool.display')}</span>
        <label>
          <input type="checkbox" checked={prefs.showName} onChange={(event) => onChange({ showName: event.target.checked })} />
          {t('mediaPool.showName')}
        </label>
        <label>
          <input type="checkbox" checked={prefs.showSpec} onChange={(event) => onChange({ showSpec: event.target.checked })} />
          {t('mediaPool.showSpec')}
        </label>
      </div>
    </div>
  );
}
