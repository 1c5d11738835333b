// Placement and dismissal of menus and popovers, and arrow-key movement between their items.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { AGENT_STARTED_EVENT } from './agentActivity';
import { isSelectOpen } from './interaction';

export interface ClampInput {
  x: number;
  y: number;
  menuWidth: number;
  menuHeight: number;
  viewportWidth: number;
  viewportHeight: number;
  margin?: number;
}

/** The menu's corner kept inside the viewport with the margin (never above or left of it). */
export function clampToViewport({ x, y, menuWidth, menuHeight, viewportWidth, viewportHeight, margin = 8 }: ClampInput) {
  const left = Math.max(margin, Math.min(x, viewportWidth - menuWidth - margin));
  const top = Math.max(margin, Math.min(y, viewportHeight - menuHeight - margin));
  return { left, top };
}

export interface AnchorRect {
  left: number;
  right: number;
}

/** Right of the anchor when the submenu fits there, else to its left. */
export function submenuLeft(anchor: AnchorRect, menuWidth: number, viewportWidth: number, margin = 8, gap = 6): number {
  const right = anchor.right + gap;
  return right + menuWidth <= viewportWidth - margin ? right : anchor.left - menuWidth - gap;
}

const viewport = () =>
  typeof window === 'undefined'
    ? { width: 1024, height: 768 }
    : { width: window.innerWidth || 1024, height: window.innerHeight || 768 };

export interface MenuPositionOptions {
  menu: RefObject<HTMLElement | null>;
  estimatedWidth: number;
  estimatedHeight: number;
  /** The point the menu opens at. */
  anchor: () => { x: number; y: number } | null;
  onPositioned?: (position: { left: number; top: number }) => void;
  observeSize?: boolean;
  closing?: boolean;
}

/** Places the menu from the estimates at once, then from its measured size after layout. */
export function useMenuPosition({
  menu,
  estimatedWidth,
  estimatedHeight,
  anchor,
  onPositioned,
  observeSize = false,
  closing = false,
}: MenuPositionOptions): void {
  const latest = useRef({ anchor, onPositioned });
  latest.current = { anchor, onPositioned };
  useLayoutEffect(() => {
    const element = menu.current;
    if (closing || !element) return;
    const place = (width: number, height: number) => {
      const at = latest.current.anchor();
      if (!at) return;
      const { width: viewportWidth, height: viewportHeight } = viewport();
      const position = clampToViewport({ ...at, menuWidth: width, menuHeight: height, viewportWidth, viewportHeight });
      element.style.left = `${position.left}px`;
      element.style.top = `${position.top}px`;
      latest.current.onPositioned?.(position);
    };
    place(estimatedWidth, estimatedHeight);
    const measured = () => {
      const rect = element.getBoundingClientRect();
      place(rect.width || estimatedWidth, rect.height || estimatedHeight);
    };
    measured();
    if (!observeSize || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measured);
    observer.observe(element);
    return () => observer.disconnect();
  }, [menu, estimatedWidth, estimatedHeight, observeSize, closing]);
}

export interface MenuDismissOptions {
  menu: RefObject<HTMLElement | null>;
  onClose: () => void;
  /** Presses on targets it accepts do not close the menu (its own trigger, for example). */
  ignore?: (target: EventTarget | null) => boolean;
  onEscape?: () => void;
  closeOnScroll?: boolean;
  /**
   * What the menu was opened on. A scroll closes the menu because it moves that away from the menu,
   * so with an anchor only a scroll of an element holding it closes the menu: another pane that
   * scrolls itself meanwhile (the inspector revealing what the same press selected) leaves it open.
   */
  anchor?: () => Element | null;
  closing?: boolean;
}

export function useMenuDismiss({ menu, onClose, ignore, onEscape, closeOnScroll = true, anchor, closing = false }: MenuDismissOptions): void {
  const latest = useRef({ onClose, ignore, onEscape, anchor });
  latest.current = { onClose, ignore, onEscape, anchor };
  useEffect(() => {
    if (closing) return;
    const close = () => latest.current.onClose();
    const onScroll = (event: Event) => {
      const opened = latest.current.anchor?.();
      if (opened?.isConnected && event.target instanceof Node && !event.target.contains(opened)) return;
      close();
    };
    const onPointerDown = (event: Event) => {
      const target = event.target;
      if (target instanceof Node && menu.current?.contains(target)) return;
      if (latest.current.ignore?.(target)) return;
      close();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || isSelectOpen()) return;
      event.stopPropagation();
      event.preventDefault();
      close();
      latest.current.onEscape?.();
    };
    window.addEventListener(AGENT_STARTED_EVENT, close);
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('resize', close);
    if (closeOnScroll) window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener(AGENT_STARTED_EVENT, close);
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [menu, closeOnScroll, closing]);
}

/** Moves the focus between the menu's items for an arrow, Home or End key; the new index or -1. */
export function focusMenuItem(menu: HTMLElement | null, key: string, itemSelector = '[role="menuitem"]'): number {
  if (!menu) return -1;
  const items = [...menu.querySelectorAll<HTMLElement>(itemSelector)];
  if (items.length === 0) return -1;
  const current = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (current < 0) next = key === 'ArrowUp' || key === 'ArrowLeft' || key === 'End' ? items.length - 1 : 0;
  else if (key === 'Home') next = 0;
  else if (key === 'End') next = items.length - 1;
  else if (key === 'ArrowDown' || key === 'ArrowRight') next = (current + 1) % items.length;
  else if (key === 'ArrowUp' || key === 'ArrowLeft') next = (current - 1 + items.length) % items.length;
  else return -1;
  items[next]!.focus();
  return next;
}
