// The context menu of transcript words: taking their text out while the video stays (or bringing
// it back), and Delete or Restore as the selection tool bar offers it.

import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../../ui/menu';

const ESTIMATED_WIDTH = 220;
const ESTIMATED_HEIGHT = 252;

export interface WordMenuItem {
  label: ReactNode;
  danger?: boolean;
  run(): void;
}

interface Props {
  at: { x: number; y: number };
  items: readonly WordMenuItem[];
  onClose(): void;
}

export function WordMenu({ at, items, onClose }: Props) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement>(null);
  useMenuPosition({ menu, estimatedWidth: ESTIMATED_WIDTH, estimatedHeight: ESTIMATED_HEIGHT, anchor: () => at });
  useMenuDismiss({ menu, onClose });
  return (
    <div
      ref={menu}
      className="menu docWordMenu"
      role="menu"
      aria-label={t('documentEditor.wordActions')}
      style={{ position: 'fixed', left: at.x, top: at.y }}
      onKeyDown={(event) => {
        if (focusMenuItem(menu.current, event.key) >= 0) event.preventDefault();
      }}
    >
      {items.map((item, k) => (
        <button
          key={k}
          type="button"
          role="menuitem"
          className={item.danger ? 'docWordMenu__danger' : undefined}
          autoFocus={k === 0}
          onClick={() => {
            onClose();
            item.run();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
