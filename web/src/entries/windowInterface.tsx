// The interface the shared entry mounts: the main window's App, the recorder settings card or the
// export card, with the page's texts. The main window's first screen is the loading status; the
// frame and the parts that plug into it follow the page's load.

import { StrictMode, useEffect, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { isDesktop } from '../core';
import { i18n, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import { AppLoading } from '../shell/AppLoading';
import { loadPageSlot } from '../shell/slots';
import { installWarningThrottle } from '../shell/warningThrottle';
import { subscribeAppearance } from '../theme/appearance';
import { applyWindowColor, pageBackground, revealMainWindow, saveWindowBackground } from '../theme/windowBackground';
import { installDialogKeyGuard } from '../ui/dialogKeyGuard';
import { installMiddlePan } from '../ui/middlePan';
import { installModalFocus } from '../ui/modalFocus';
import { SnackbarProvider } from '../ui/snackbar';
import { ROUTE_NAMESPACES, type SharedEntryRoute } from './route';

/** What the entry started before this module came: the held keys' release and the font's load. */
export interface EntryStart {
  releaseKeys(): void;
  fontReady: Promise<void>;
}

type Interface = ComponentType<Record<string, never>>;

function render(root: Root, Interface: Interface): void {
  root.render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <SnackbarProvider>
          <Interface />
        </SnackbarProvider>
      </I18nextProvider>
    </StrictMode>,
  );
}

async function mountPage(root: Root, slot: 'recorderSettings' | 'exportMini', localization: Promise<void>, failure: string): Promise<void> {
  try {
    const [Interface] = await Promise.all([import('./slotModules').then(() => loadPageSlot(slot)), localization]);
    render(root, Interface);
  } catch (error) {
    throw new Error(`${failure}: ${String(error)}`);
  }
}

// The frame and its parts; the entry asked for their modules beside this one's.
async function loadFrame(releaseKeys: () => void): Promise<Interface> {
  const { App, sweepCacheAfterFirstPaint } = await import('./mainFrame');
  if (isDesktop()) sweepCacheAfterFirstPaint();
  // Effects run in tree order, so the frame's key handler is in place when this hands the keys on.
  function KeysReleased() {
    useEffect(releaseKeys, []);
    return null;
  }
  return function MainWindow() {
    return (
      <>
        <App />
        <KeysReleased />
      </>
    );
  };
}

async function mountMain(root: Root, start: EntryStart, localization: Promise<void>): Promise<void> {
  try {
    const color = pageBackground();
    void revealMainWindow(color);
    void saveWindowBackground(color);
    subscribeAppearance(() => {
      const next = pageBackground();
      void applyWindowColor(next);
      void saveWindowBackground(next);
    });
    const [, Frame] = await Promise.all([
      Promise.all([start.fontReady, localization]).then(() => render(root, AppLoading)),
      loadFrame(start.releaseKeys),
    ]);
    render(root, Frame);
  } catch (error) {
    void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  }
}

/** Mounts the interface of `route` in the page's root element. */
export function mountInterface(route: SharedEntryRoute, start: EntryStart): Promise<void> {
  const localization = (async () => {
    initializeLocalization(ROUTE_NAMESPACES[route]);
    await whenLocalizationReady();
  })();
  if (isDesktop()) installWarningThrottle();
  const element = document.getElementById('root');
  if (!element) throw new Error('[main] #root element is missing — cannot mount the app.');
  const root = createRoot(element);
  installModalFocus();
  installDialogKeyGuard();
  installMiddlePan();
  if (route === 'recorder-settings') return mountPage(root, 'recorderSettings', localization, '[main] could not load recording settings');
  if (route === 'export-mini') return mountPage(root, 'exportMini', localization, '[main] could not load the export window');
  return mountMain(root, start, localization);
}
