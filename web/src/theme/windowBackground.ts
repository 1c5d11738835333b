// The main window's own colour follows the page background, so the window never flashes another
// colour while a page loads: the window is shown once its first colour is known, and the colour is
// kept in "window-settings.json" for the next start.

import { isDesktop } from '../core';
import { Store } from '../core/store';
import * as appWindow from '../core/window';
import { setWebviewBackgroundColor } from '../core/webview';

export const WINDOW_SETTINGS_FILE = 'window-settings.json';
export const WINDOW_BACKGROUND_KEY = 'windowBackground';

/**
 * "#rrggbb" for an opaque computed colour: rgb(), or rgba() with an alpha of exactly 1 (channels
 * rounded); null for anything else.
 */
export function opaqueHex(computed: string | null | undefined): string | null {
  const match = /^rgba?\(\s*([^)]*)\)$/i.exec(computed?.trim() ?? '');
  if (!match) return null;
  const parts = match[1]!.split(/\s*[,\s/]\s*/).filter(Boolean);
  if (parts.length !== 3 && parts.length !== 4) return null;
  if (parts.length === 4 && Number(parts[3]) !== 1) return null;
  const channels = parts.slice(0, 3).map(Number);
  if (channels.some((c) => !Number.isFinite(c))) return null;
  return `#${channels.map((c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, '0')).join('')}`;
}

/** The page root's computed background colour. */
export const pageBackground = (): string => getComputedStyle(document.documentElement).backgroundColor;

let revealed = false;

async function step(what: string, run: () => Promise<unknown>): Promise<boolean> {
  try {
    await run();
    return true;
  } catch (error) {
    console.warn(`[window] ${what}`, error);
    return false;
  }
}

/**
 * Colours the main window with the page's colour (when opaque) and shows and focuses it, once. The
 * steps go to the core together, which carries them out in order: the page's thread is busy with
 * its modules as it starts, and the window would otherwise wait for it between steps. A step that
 * fails is logged and does not keep the window hidden.
 */
export async function revealMainWindow(color: string | null): Promise<void> {
  if (revealed || !isDesktop()) return;
  revealed = true;
  const steps = [
    step('could not reach the main window', () => appWindow.isVisible()),
    applyWindowColor(color),
    step('could not show the main window', appWindow.show),
    step('could not focus the main window', appWindow.setFocus),
  ];
  await Promise.all(steps);
}

/** Sets the colour on the window and its web view; false when that failed. */
export async function applyWindowColor(color: string | null): Promise<boolean> {
  const hex = opaqueHex(color);
  if (!hex) {
    console.warn('[window] page background is not an opaque colour, leaving the window colour as it is');
    return true;
  }
  return step('could not set the background colour', () =>
    Promise.all([appWindow.setBackgroundColor(hex), setWebviewBackgroundColor(hex)]),
  );
}

let settings: Promise<Store> | null = null;
let saving: Promise<void> = Promise.resolve();

/** Stores the colour as "windowBackground" when it is opaque and differs from the stored one. */
export function saveWindowBackground(color: string | null): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  const hex = opaqueHex(color);
  if (!hex) {
    console.warn('[window] page background is not an opaque colour, not saving it');
    return Promise.resolve();
  }
  // One save at a time, so two quick theme changes cannot store the older colour last.
  saving = saving.then(async () => {
    try {
      const opening = (settings ??= Store.load(WINDOW_SETTINGS_FILE));
      const store = await opening.catch((error: unknown) => {
        settings = null; // the next call opens it again
        throw error;
      });
      if ((await store.get(WINDOW_BACKGROUND_KEY)) === hex) return;
      await store.set(WINDOW_BACKGROUND_KEY, hex);
      await store.save();
    } catch (error) {
      console.warn('[window] could not save the window background', error);
    }
  });
  return saving;
}
