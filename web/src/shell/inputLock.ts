// While an update installs, key presses, clicks, typing and drops in the page have no effect.

import { useEffect } from 'react';

const SWALLOWED = ['keydown', 'pointerdown', 'beforeinput', 'drop'] as const;

export function useInputLock(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const swallow = (event: Event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    for (const type of SWALLOWED) document.addEventListener(type, swallow, true);
    return () => {
      for (const type of SWALLOWED) document.removeEventListener(type, swallow, true);
    };
  }, [active]);
}
