// A page-wide on/off flag that any part of the page sets and any component follows, for the
// dialogs and overlays that several places open.

import { useSyncExternalStore } from 'react';

export interface PageFlag {
  open(): void;
  close(): void;
  get(): boolean;
  use(): boolean;
}

export function pageFlag(): PageFlag {
  let value = false;
  const listeners = new Set<() => void>();
  const set = (next: boolean) => {
    if (value === next) return;
    value = next;
    for (const listener of [...listeners]) listener();
  };
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  const get = () => value;
  return {
    open: () => set(true),
    close: () => set(false),
    get,
    use: () => useSyncExternalStore(subscribe, get),
  };
}
