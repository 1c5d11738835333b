// The shared entry of "index.html" and "recorder.html": the page's texts, then the interface of
// this window (the main window's App, the recorder settings card or the export card), after the
// theme and the main window's showing (windowStart.ts). The page holds only what its first screen
// draws (the loading status); the frame and the parts that plug into it follow the load.

import '../styles/shell.css';
import '../styles/kit.css';
import '../styles/app.css';
import '@fontsource-variable/inter';
import { StrictMode, useEffect, type ComponentType } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { isDesktop } from '../core';
import { i18n, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import { AppLoading } from '../shell/AppLoading';
import { afterShown } from '../shell/afterShown';
import { appSlots, loadPageSlot } from '../shell/slots';
import { installWarningThrottle } from '../shell/warningThrottle';
import { revealMainWindow } from '../theme/windowBackground';
import { installDialogKeyGuard } from '../ui/dialogKeyGuard';
import { installMiddlePan } from '../ui/middlePan';
import { installModalFocus } from '../ui/modalFocus';
import { SnackbarProvider } from '../ui/snackbar';
import { interfaceFontReady } from './fontReady';
import { holdKeys } from './keyHold';
import { ROUTE_NAMESPACES, sharedEntryRoute } from './route';

const route = sharedEntryRoute();
const localizationTask = (async () => {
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

function render(Interface: ComponentType<Record<string, never>>, r: Root = root): void {
  r.render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <SnackbarProvider>
          <Interface />
        </SnackbarProvider>
      </I18nextProvider>
    </StrictMode>,
  );
}

async function mountPage(slot: 'recorderSettings' | 'exportMini', failure: string): Promise<void> {
  try {
    const [Interface] = await Promise.all([import('./slotModules').then(() => loadPageSlot(slot)), localizationTask]);
    render(Interface);
  } catch (error) {
    throw new Error(`${failure}: ${String(error)}`);
  }
}

const pageLoaded = (): Promise<void> =>
  document.readyState === 'complete'
    ? Promise.resolve()
    : new Promise((resolve) => window.addEventListener('load', () => resolve(), { once: true }));

// The projects home is the frame's first screen: its module and the project store's are fetched
// beside the frame's module and the parts that fill the slots, not once those have come and the
// frame has asked for them (the list itself was asked for as the page started). The home reads the
// slots only as it renders, inside the frame, so its module may run before the parts are in. It is
// fetched through its slot, whose load the frame then shares, so the frame waits for its styles
// too. A failure here is the frame's to report, as it asks the same slot and lists the same store.
// Settles once the home's module is in or has failed.
function startHome(): Promise<unknown> {
  const home = import('../home/slot')
    .then(() => appSlots.projectsHome?.())
    .catch(() => undefined);
  import('../shell/useProjectStore').then(({ projectStore }) => projectStore()).catch(() => undefined);
  return home;
}

// A window kept hidden draws no frames; past this wait the frame loads without the first paint.
const FIRST_PAINT_WAIT_MS = 150;

// Resolves once the loading status has been drawn, or after the wait. Running the frame's modules
// takes the page's main thread for tens of milliseconds, which held the first paint back as long.
const firstPaint = (): Promise<void> => new Promise((resolve) => afterShown(resolve, FIRST_PAINT_WAIT_MS));

// The frame and its parts, once the page has loaded and drawn its first screen (the window is shown
// as the page starts, windowStart.ts).
async function loadFrame(loading: Promise<void>): Promise<ComponentType<Record<string, never>>> {
  await pageLoaded();
  await loading;
  await firstPaint();
  // The frame waits for the home, so that its first render draws the home: drawn without it, the
  // frame fetched and ran the parts it renders (the menus, the notices) while the home's module
  // waited its turn behind them, and the first cards came tens of milliseconds after the frame.
  const [{ App, sweepCacheAfterFirstPaint }] = await Promise.all([import('./mainFrame'), startHome()]);
  if (isDesktop()) sweepCacheAfterFirstPaint();
  return function MainWindow() {
    return (
      <>
        <App />
        <KeysReleased />
      </>
    );
  };
}

const releaseKeys = route === 'main' ? holdKeys() : () => undefined;

// Effects run in tree order, so the frame's key handler is in place when this hands the keys on.
function KeysReleased() {
  useEffect(releaseKeys, []);
  return null;
}

async function mountMain(): Promise<void> {
  try {
    // The loading status is committed at once, so the next frame is the one that draws it: rendered
    // in the root's own task, it came after that frame had been asked for, and the frame's modules
    // were fetched and compiled before the status was drawn.
    const loading = Promise.all([interfaceFontReady(), localizationTask]).then(() => flushSync(() => render(AppLoading)));
    const Frame = await loadFrame(loading);
    render(Frame);
  } catch (error) {
    void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  }
}

if (route === 'recorder-settings') void mountPage('recorderSettings', '[main] could not load recording settings');
else if (route === 'export-mini') void mountPage('exportMini', '[main] could not load the export window');
else void mountMain();
