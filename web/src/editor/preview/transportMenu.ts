// What the transport bar's menus share: a press outside them (their own button aside) closes them,
// Escape closes them and gives the focus back to the button, the first enabled entry takes the
// focus when they open, and the arrow keys move between entries.

import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { focusMenuItem, useMenuDismiss } from '../../ui/menu';

export function useTransportMenu(anchor: RefObject<HTMLButtonElement | null>, onClose: (refocus: boolean) => void) {
  const menu = useRef<HTMLDivElement | null>(null);
  useMenuDismiss({
    menu,
    onClose: () => onClose(false),
    onEscape: () => onClose(true),
    ignore: (target) => target instanceof Node && anchor.current?.contains(target) === true,
  });
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not(:disabled)')?.focus();
  }, []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (focusMenuItem(menu.current, event.key) >= 0) event.preventDefault();
  };
  return { menu, onKeyDown };
}
