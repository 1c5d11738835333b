// The menu of a project card, or of the selection: Rename (one project only), Move to folder…,
// Duplicate, Export project (one project, where packages are available) and Delete.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectFolder } from '../project/store/projectFolders';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../ui/menu';

export interface MenuTarget {
  ids: string[];
  x: number;
  y: number;
}

export interface ProjectMenuProps {
  target: MenuTarget;
  /** The folders the projects can move to (not the current one). */
  folders: readonly ProjectFolder[];
  inFolder: boolean;
  foldersDisabled: boolean;
  onClose(): void;
  onRename(id: string): void;
  /** A folder id, null for the top level, or "new" for a new folder. */
  onMove(ids: string[], target: string | null | 'new'): void;
  onDuplicate(ids: string[]): void;
  /** Present where project packages are available. */
  onExport?: (id: string) => void;
  exportDisabled?: boolean;
  onDelete(ids: string[]): void;
}

export function ProjectMenu(props: ProjectMenuProps) {
  const { t } = useTranslation('projects');
  const menu = useRef<HTMLDivElement | null>(null);
  const [moving, setMoving] = useState(false);
  const { ids } = props.target;
  useMenuDismiss({ menu, onClose: props.onClose });
  // Opened at the pointer or under the card's button, it is kept inside the window, also once the
  // folder list of "Move to folder…" makes it taller.
  const { x, y } = props.target;
  useMenuPosition({ menu, estimatedWidth: 200, estimatedHeight: 180, anchor: () => ({ x, y }), observeSize: true });
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, []);
  const choose = (action: () => void) => () => {
    props.onClose();
    action();
  };
  const folders = [...props.folders].sort((a, b) => a.name.localeCompare(b.name));
  return (
    <div
      ref={menu}
      role="menu"
      className="lq-menu lq-home-menu lq-project-menu"
      aria-label={ids.length > 1 ? t('home.selection.count', { count: ids.length }) : undefined}
      onKeyDown={(event) => focusMenuItem(menu.current, event.key)}
    >
      {ids.length > 1 && <div className="lq-menu-heading">{t('home.selection.count', { count: ids.length })}</div>}
      {ids.length === 1 && (
        <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onRename(ids[0]!))}>
          {t('home.card.rename')}
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        className="lq-menu-item"
        aria-haspopup="menu"
        aria-expanded={moving}
        disabled={props.foldersDisabled}
        onClick={() => setMoving((v) => !v)}
      >
        {t('home.folders.moveTo')}
      </button>
      {moving && (
        <div role="menu" className="lq-menu lq-submenu" aria-label={t('home.folders.moveTo')}>
          <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onMove(ids, 'new'))}>
            {t('home.folders.create')}
          </button>
          {props.inFolder && (
            <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onMove(ids, null))}>
              {t('home.folders.all')}
            </button>
          )}
          {folders.map((folder) => (
            <button key={folder.id} type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onMove(ids, folder.id))}>
              {folder.name}
            </button>
          ))}
        </div>
      )}
      <button type="button" role="menuitem" className="lq-menu-item" onClick={choose(() => props.onDuplicate(ids))}>
        {t('home.card.duplicate')}
      </button>
      {props.onExport && ids.length === 1 && (
        <button
          type="button"
          role="menuitem"
          className="lq-menu-item"
          disabled={props.exportDisabled}
          onClick={choose(() => props.onExport?.(ids[0]!))}
        >
          {t('home.card.exportProject')}
        </button>
      )}
      <button type="button" role="menuitem" className="lq-menu-item lq-danger" onClick={choose(() => props.onDelete(ids))}>
        {t('home.card.delete')}
      </button>
    </div>
  );
}
