// The context menu of the media pool's cards: what can be done with the selected files. Each item
// is offered only where it applies; turning keeps the menu open so that a file can be turned twice.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectSource } from '../../project/model/sources';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../../ui/menu';
import { openOriginalClip } from '../workspace/originalClipState';
import { canTurn, selectionFiles } from '../workspace/poolModel';

export interface PoolMenuTarget {
  /** The card the menu was opened on. */
  id: string;
  x: number;
  y: number;
}

export interface MediaPoolMenuProps {
  target: PoolMenuTarget;
  /** The selected sources in visible order. */
  selected: readonly ProjectSource[];
  missing: ReadonlySet<string>;
  /** The editor is busy or adding media. */
  blocked: boolean;
  locating: boolean;
  isDesktop: boolean;
  onClose(): void;
  onAdd(ids: string[]): void;
  /** Puts the sources on the storyline at the playhead. */
  onInsert(ids: string[]): void;
  onLocate(id: string): void;
  onTurn(ids: string[], degrees: -90 | 90): void;
  onDetails(id: string): void;
  onShowInFolder(path: string): void;
  onRemove(ids: string[]): void;
}

export function MediaPoolMenu(props: MediaPoolMenuProps) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement | null>(null);
  const { x, y, id } = props.target;
  useMenuDismiss({ menu, onClose: props.onClose });
  useMenuPosition({ menu, estimatedWidth: 220, estimatedHeight: 260, anchor: () => ({ x, y }), observeSize: true });
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled])')?.focus();
  }, []);

  const choose = (action: () => void) => () => {
    props.onClose();
    action();
  };
  const ids = props.selected.map((s) => s.id);
  const files = selectionFiles(props.selected, props.missing);
  const present = files.present.map((s) => s.id);
  const missingOne = files.missingOne;
  const turnable = props.selected.filter((s) => !props.missing.has(s.id) && canTurn(s)).map((s) => s.id);
  const pressed = props.selected.find((s) => s.id === id) ?? null;
  const busyHint = props.blocked ? t('mediaPool.menu.busy') : undefined;
  const showHint = !props.isDesktop ? t('mediaPool.menu.desktopOnly') : undefined;

  return (
    <div
      ref={menu}
      role="menu"
      className="lq-menu lq-media-menu"
      aria-label={t('mediaPool.menu.label', { count: ids.length })}
      onKeyDown={(event) => focusMenuItem(menu.current, event.key)}
    >
      {present.length > 0 && (
        <button type="button" role="menuitem" className="lq-menu-item" disabled={props.blocked} title={busyHint} onClick={choose(() => props.onAdd(present))}>
          {t('mediaPool.menu.add', { count: present.length })}
        </button>
      )}
      {present.length > 0 && (
        <button type="button" role="menuitem" className="lq-menu-item" disabled={props.blocked} title={busyHint} onClick={choose(() => props.onInsert(present))}>
          {t('mediaPool.menu.insertAtPlayhead')}
        </button>
      )}
      {missingOne && (
        <button
          type="button"
          role="menuitem"
          className="lq-menu-item"
          disabled={props.blocked || props.locating}
          title={props.locating ? t('mediaPool.menu.alreadyLocating') : busyHint}
          onClick={choose(() => props.onLocate(missingOne.id))}
        >
          {t('mediaPool.locate')}
        </button>
      )}
      {turnable.length > 0 && (
        <>
          <div role="separator" className="lq-menu-separator" />
          <button type="button" role="menuitem" className="lq-menu-item" onClick={() => props.onTurn(turnable, -90)}>
            {t('mediaPool.menu.rotateLeft')}
          </button>
          <button type="button" role="menuitem" className="lq-menu-item" onClick={() => props.onTurn(turnable, 90)}>
            {t('mediaPool.menu.rotateRight')}
          </button>
        </>
      )}
      {pressed && !pressed.info.isImage && !props.missing.has(pressed.id) && (
        <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => openOriginalClip(pressed.id))}>
          {t('mediaPool.menu.watchOriginal')}
        </button>
      )}
      {pressed && (
        <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onDetails(pressed.id))}>
          {t('mediaPool.menu.details')}
        </button>
      )}
      {pressed && (
        <button
          type="button"
          role="menuitem"
          className="lq-menu-item"
          disabled={!props.isDesktop || props.missing.has(pressed.id)}
          title={showHint}
          onClick={choose(() => props.onShowInFolder(pressed.sourcePath))}
        >
          {t('mediaPool.menu.showInFolder')}
        </button>
      )}
      <button type="button" role="menuitem" className="lq-menu-item lq-danger" onClick={choose(() => props.onRemove(ids))}>
        {t('mediaPool.remove', { count: ids.length })}
      </button>
    </div>
  );
}
