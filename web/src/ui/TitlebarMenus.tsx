// The title bar's menu bar on accessible menu widgets: one trigger per menu, menus that open below
// their trigger, submenus beside their item, and the keyboard and pointer rules of a menu bar
// (arrows between items and menus, Escape back to the trigger, a press outside closes). Choosing an
// item closes the menu before its action runs.

import * as Menubar from '@radix-ui/react-menubar';
import '../styles/menus.css';
import { useEffect, useState, type ReactNode } from 'react';
import type { Menu, MenuCommandItem, MenuIcon, MenuItem } from './menuModel';
import { AGENT_STARTED_EVENT } from './agentActivity';

export interface TitlebarMenusProps {
  /** The current menus; called on every render, so they always reflect the state. */
  menus: () => Menu[];
  label: string;
  /** Runs after the menu closed, before the item's action. */
  onChosen?: (item: MenuCommandItem) => void;
}

const ICON_PATHS: Record<MenuIcon, ReactNode> = {
  keyboard: <path d="M3 7h18v10H3zM7 11h.01M11 11h.01M15 11h.01M8 14h8" />,
  ai: <path d="M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2z" />,
  website: <path d="M12 3a9 9 0 100 18 9 9 0 000-18zM3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18" />,
  community: <path d="M8 11a3 3 0 100-6 3 3 0 000 6zM16 11a3 3 0 100-6 3 3 0 000 6zM2 20c0-3 3-5 6-5s6 2 6 5M14 15c3 0 8 1 8 5" />,
  support: <path d="M4 6h16v12H4zM4 6l8 7 8-7" />,
  whatsNew: <path d="M12 3v4M12 17v4M3 12h4M17 12h4M6 6l2.5 2.5M15.5 15.5L18 18M6 18l2.5-2.5M15.5 8.5L18 6" />,
  update: <path d="M20 12a8 8 0 11-2.3-5.7M20 4v5h-5" />,
  about: <path d="M12 3a9 9 0 100 18 9 9 0 000-18zM12 11v6M12 7h.01" />,
};

function ItemIcon({ icon }: { icon?: MenuIcon }) {
  if (!icon) return null;
  return (
    <svg
      className="lq-menu-icon"
      viewBox="0 0 24 24"
      width={16}
      height={16}
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      {ICON_PATHS[icon]}
    </svg>
  );
}

function Items({ items, choose }: { items: MenuItem[]; choose: (item: MenuCommandItem) => void }) {
  return (
    <>
      {items.map((item, index) => {
        if (item.kind === 'separator') return <Menubar.Separator key={`separator-${index}`} className="lq-menu-separator" />;
        if (item.kind === 'submenu') {
          return (
            <Menubar.Sub key={item.id}>
              <Menubar.SubTrigger className="lq-menu-item" disabled={item.disabled} data-item-id={item.id}>
                <span className="lq-menu-label">{item.label}</span>
                <span className="lq-menu-arrow" aria-hidden="true">
                  ›
                </span>
              </Menubar.SubTrigger>
              <Menubar.Portal>
                <TitlebarSubmenu items={item.items} choose={choose} />
              </Menubar.Portal>
            </Menubar.Sub>
          );
        }
        return (
          <Menubar.Item
            key={item.id}
            className="lq-menu-item"
            disabled={item.disabled}
            title={item.disabled ? item.disabledReason : undefined}
            data-item-id={item.id}
            onSelect={() => choose(item)}
          >
            <ItemIcon icon={item.icon} />
            <span className="lq-menu-label">{item.label}</span>
            {item.shortcut && <span className="lq-menu-shortcut">{item.shortcut}</span>}
          </Menubar.Item>
        );
      })}
    </>
  );
}

/** An open menu: below its trigger, 4 px down, kept 8 px inside the window. */
export function TitlebarMenu({ menu, choose }: { menu: Menu; choose: (item: MenuCommandItem) => void }) {
  return (
    <Menubar.Content
      className="lq-menu"
      data-menu-motion=""
      data-menu-id={menu.id}
      align="start"
      side="bottom"
      sideOffset={4}
      collisionPadding={8}
      loop
      onCloseAutoFocus={(event) => {
        // A command that put the focus somewhere (a field it revealed) keeps it there.
        const active = document.activeElement;
        if (active && active !== document.body && !active.closest('.lq-menu, .lq-menubar')) event.preventDefault();
      }}
    >
      <Items items={menu.items} choose={choose} />
    </Menubar.Content>
  );
}

/** An open submenu: right of its item when it fits, else to its left; at least 350 px wide. */
export function TitlebarSubmenu({ items, choose }: { items: MenuItem[]; choose: (item: MenuCommandItem) => void }) {
  return (
    <Menubar.SubContent className="lq-menu lq-submenu" data-menu-motion="" collisionPadding={8} alignOffset={-4} loop>
      <Items items={items} choose={choose} />
    </Menubar.SubContent>
  );
}

export function TitlebarMenus({ menus, label, onChosen }: TitlebarMenusProps) {
  const [open, setOpen] = useState('');

  // A resized window or an assistant that starts working closes the open menu; scrolling does not.
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen('');
    window.addEventListener('resize', close);
    window.addEventListener(AGENT_STARTED_EVENT, close);
    return () => {
      window.removeEventListener('resize', close);
      window.removeEventListener(AGENT_STARTED_EVENT, close);
    };
  }, [open]);

  const choose = (item: MenuCommandItem) => {
    setOpen('');
    onChosen?.(item);
    item.onSelect();
  };

  return (
    <Menubar.Root className="lq-menubar" aria-label={label} value={open} onValueChange={setOpen} loop>
      {menus().map((menu) => (
        <Menubar.Menu key={menu.id} value={menu.id}>
          <Menubar.Trigger className="lq-menubar-trigger" data-menu-trigger={menu.id}>
            {menu.label}
          </Menubar.Trigger>
          <Menubar.Portal>
            <TitlebarMenu menu={menu} choose={choose} />
          </Menubar.Portal>
        </Menubar.Menu>
      ))}
    </Menubar.Root>
  );
}
