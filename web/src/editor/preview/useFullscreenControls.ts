// The preview panel shown full screen: whether it is, and whether its controls have stepped aside.
// Full screen is for watching, so the transport bar hides once the pointer has rested; any movement,
// press or focus inside the panel brings it back.

import { useEffect, useState, type RefObject } from 'react';

/** How long the controls stay after the last pointer movement, press or focus inside. */
export const FULLSCREEN_CONTROLS_IDLE_MS = 2200;

const WAKING_EVENTS = ['pointermove', 'pointerdown', 'focusin'] as const;

export interface FullscreenControls {
  active: boolean;
  controlsHidden: boolean;
}

export function useFullscreenControls(panel: RefObject<HTMLElement | null>): FullscreenControls {
  const [active, setActive] = useState(false);
  const [controlsHidden, setControlsHidden] = useState(false);
  useEffect(() => {
    const follow = () => setActive(panel.current !== null && document.fullscreenElement === panel.current);
    document.addEventListener('fullscreenchange', follow);
    return () => document.removeEventListener('fullscreenchange', follow);
  }, [panel]);
  useEffect(() => {
    const element = panel.current;
    setControlsHidden(false);
    if (!active || !element) return;
    let timer = 0;
    const wake = () => {
      setControlsHidden(false);
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setControlsHidden(true), FULLSCREEN_CONTROLS_IDLE_MS);
    };
    wake();
    for (const name of WAKING_EVENTS) element.addEventListener(name, wake);
    return () => {
      window.clearTimeout(timer);
      for (const name of WAKING_EVENTS) element.removeEventListener(name, wake);
    };
  }, [active, panel]);
  return { active, controlsHidden };
}
