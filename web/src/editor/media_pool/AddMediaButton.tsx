// The media pool's add button: its main part picks several media files, its second part opens a
// small menu that picks files or a whole folder. What is picked goes to the media import; a pick
// that fails is only logged, since the user can simply pick again.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { pickFolder, pickMediaFiles } from '../../project/store/files';
import { focusMenuItem, useMenuDismiss } from '../../ui/menu';
import './addMediaButton.css';

export interface AddMediaButtonProps {
  label: string;
  variant: 'large' | 'small';
  adding: boolean;
  disabled: boolean;
  importPaths(paths: readonly string[]): unknown;
}

export function AddMediaButton({ label, variant, adding, disabled, importPaths }: AddMediaButtonProps) {
  const { t } = useTranslation('editor');
  const [picking, setPicking] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement | null>(null);
  const more = useRef<HTMLButtonElement | null>(null);

  const pick = async (kind: 'files' | 'folder') => {
    setMenuOpen(false);
    setPicking(true);
    try {
      const paths = kind === 'files' ? await pickMediaFiles() : [await pickFolder()].filter((p): p is string => p !== undefined);
      if (paths.length > 0) await importPaths(paths);
    } catch (error) {
      console.warn(`[media] pick ${kind} failed`, error);
    } finally {
      setPicking(false);
    }
  };
  const off = disabled || picking;

  return (
    <span className={`lq-media-add-split lq-media-add-split--${variant}`}>
      <button type="button" className="lq-primary lq-media-add" disabled={off} onClick={() => void pick('files')}>
        {adding ? t('mediaPool.adding') : label}
      </button>
      <button
        ref={more}
        type="button"
        className="lq-primary lq-media-add-more"
        aria-label={t('mediaPool.moreWays')}
        title={t('mediaPool.moreWaysTitle')}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        disabled={off}
        onClick={() => setMenuOpen((open) => !open)}
      >
        ▾
      </button>
      {menuOpen && <AddMediaMenu menu={menu} anchor={more} onClose={() => setMenuOpen(false)} onPick={(kind) => void pick(kind)} />}
    </span>
  );
}

interface AddMediaMenuProps {
  menu: RefObject<HTMLDivElement | null>;
  anchor: RefObject<HTMLButtonElement | null>;
  onClose(): void;
  onPick(kind: 'files' | 'folder'): void;
}

/** The menu just below the button's second part; arrow keys move between its two items. */
function AddMediaMenu({ menu, anchor, onClose, onPick }: AddMediaMenuProps) {
  const { t } = useTranslation('editor');
  useMenuDismiss({ menu, onClose, ignore: (target) => target instanceof Node && anchor.current?.contains(target) === true });
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [menu]);
  return (
    <div
      ref={menu}
      role="menu"
      className="lq-menu lq-media-add-menu"
      aria-label={t('mediaPool.moreWays')}
      onKeyDown={(event) => focusMenuItem(menu.current, event.key)}
    >
      <button type="button" role="menuitem" className="lq-menu-item" onClick={() => onPick('files')}>
        {t('mediaPool.pickFiles')}
      </button>
      <button type="button" role="menuitem" className="lq-menu-item" onClick={() => onPick('folder')}>
        {t('mediaPool.pickFolder')}
      </button>
    </div>
  );
}
