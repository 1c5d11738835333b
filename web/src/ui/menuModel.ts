// The shape of a menu: command items, submenus and separators, as the menu widgets render them.

export type MenuIcon = 'keyboard' | 'ai' | 'website' | 'community' | 'support' | 'whatsNew' | 'update' | 'about';

export interface MenuCommandItem {
  kind: 'command';
  id: string;
  /** The name recorded for usage statistics; the id when absent. */
  commandId?: string;
  label: string;
  icon?: MenuIcon;
  shortcut?: string | null;
  disabled: boolean;
  /** Why the item is disabled, shown as its tooltip. */
  disabledReason?: string;
  onSelect(): void;
}

export interface MenuSubmenuItem {
  kind: 'submenu';
  id: string;
  label: string;
  disabled: boolean;
  items: (MenuCommandItem | MenuSeparator)[];
}

export interface MenuSeparator {
  kind: 'separator';
}

export type MenuItem = MenuCommandItem | MenuSubmenuItem | MenuSeparator;

export interface Menu {
  id: string;
  label: string;
  items: MenuItem[];
}
