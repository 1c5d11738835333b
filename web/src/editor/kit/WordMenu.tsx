// The context menu of transcript words: cutting, copying and pasting them with their video, taking
// their text out while the video stays (or bringing it back), and Delete or Restore as the
// selection tool bar offers it.

import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../../ui/menu';

const ESTIMATED_WIDTH = 220;
const ESTIMATED_HEIGHT = 252;

export interface WordMenuItem {
  label: ReactNode;
  danger?: boolean;
  /** Why the item cannot be chosen now; the item shows disabled with it as its tip. */
  disabledHint?: string;
  /** Told when the pointer or the focus comes onto the item and leaves it. */
  onHoverChange?(on: boolean): void;
  run(): void;
}

interface Props {
  at: { x: number; y: number };
  items: readonly WordMenuItem[];
  onClose(): void;
  /** The menu's accessible name; the word menu's by default (the timeline's menus name their own). */
  label?: string;
  /** The size it is placed by until it has been measured: a width and a height per entry. */
  estimate?: { width: number; entryHeight: number };
  /** The element it was opened on, when known: only a scroll that moves it closes the menu. */
  anchor?: () => Element | null;
}

export function WordMenu({ at, items, onClose, label, estimate, anchor }: Props) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement>(null);
  useMenuPosition({
    menu,
    estimatedWidth: estimate?.width ?? ESTIMATED_WIDTH,
    estimatedHeight: estimate ? estimate.entryHeight * items.length : ESTIMATED_HEIGHT,
    anchor: () => at,
  });
  useMenuDismiss({ menu, onClose, anchor });
  return (
    <div
      ref={menu}
      className="menu docWordMenu"
      role="menu"
      aria-label={label ?? t('documentEditor.wordActions')}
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
          disabled={item.disabledHint !== undefined}
          title={item.disabledHint}
          onPointerEnter={() => item.onHoverChange?.(true)}
          onPointerLeave={() => item.onHoverChange?.(false)}
          onFocus={() => item.onHoverChange?.(true)}
          onBlur={() => item.onHoverChange?.(false)}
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
