// The details of one pool file, opened beside its card's information button like a submenu.

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectSource } from '../../project/model/sources';
import { submenuLeft, useMenuDismiss, useMenuPosition } from '../../ui/menu';
import { detailSections } from './mediaDetails';
import { displayName } from '../workspace/poolModel';

/** Presses on any card's information button leave the popover to that button. */
export const INFO_BUTTON_CLASS = 'lq-media-info';

export interface MediaDetailsPopoverProps {
  source: ProjectSource;
  /** The information button it belongs to. */
  anchor: HTMLElement;
  onClose(): void;
}

export function MediaDetailsPopover({ source, anchor, onClose }: MediaDetailsPopoverProps) {
  const { t, i18n } = useTranslation('editor');
  const popover = useRef<HTMLDivElement | null>(null);
  useMenuDismiss({
    menu: popover,
    onClose,
    ignore: (target) => target instanceof Element && target.closest(`.${INFO_BUTTON_CLASS}`) !== null,
    onEscape: () => anchor.focus(),
  });
  useMenuPosition({
    menu: popover,
    estimatedWidth: 200,
    estimatedHeight: 320,
    observeSize: true,
    anchor: () => {
      const rect = anchor.getBoundingClientRect();
      const width = popover.current?.getBoundingClientRect().width || 200;
      return { x: submenuLeft(rect, width, window.innerWidth), y: rect.top };
    },
  });
  const name = displayName(source);
  return (
    <div ref={popover} role="dialog" className="lq-menu lq-media-details" aria-label={name}>
      <h3>{name}</h3>
      {detailSections(source, t, i18n.language).map(({ section, rows }) => (
        <section key={section}>
          <h4>{t(`mediaDetails.${section}`)}</h4>
          <dl>
            {rows.map((row) => (
              <div key={row.name} data-row={row.name}>
                <dt>{t(`mediaDetails.${row.name}`)}</dt>
                <dd>{row.value}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </div>
  );
}
