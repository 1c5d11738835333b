// The interface of the shared entry (main.tsx), once its first steps are done: the page's texts,
// then this window's interface (the main window's App, the recorder settings card or the export
// card). In the main window the frame and the parts that plug into it replace the start status the
// page shows from its first paint.

import { StrictMode, useEffect, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { isDesktop } from '../core';
import { i18n, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import { appSlots, loadPageSlot } from '../shell/slots';
import { installWarningThrottle } from '../shell/warningThrottle';
import { revealMainWindow } from '../theme/windowBackground';
import { installDialogKeyGuard } from '../ui/dialogKeyGuard';
import { installMiddlePan } from '../ui/middlePan';
import { installModalFocus } from '../ui/modalFocus';
import { SnackbarProvider } from '../ui/snackbar';
import { interfaceFontReady } from './fontReady';
import { ROUTE_NAMESPACES, sharedEntryRoute, type SharedEntryRoute } from './route';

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

function render(Interface: ComponentType<Record<string, never>>): void {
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

async function mountPage(slot: 'recorderSettings' | 'exportMini', failure: string): Promise<void> {
  try {
    const [Interface] = await Promise.all([import('./slotModules').then(() => loadPageSlot(slot)), localizationTask]);
    render(Interface);
  } catch (error) {
    throw new Error(`${failure}: ${String(error)}`);
  }
}

// The projects home is the frame's first screen: its module and the project store's are fetched
// beside the frame's module and the parts that fill the slots, not once those have come and the
// frame has asked for them (the list itself was asked for as the page started). The home reads the
// slots only as it renders, inside the frame, so its module may run before the parts are in. It is
// fetched through its slot, whose load the frame then shares, so the frame waits for its styles
// too. The home's module is asked for beside its slot, not once the slot's module and the project
// store it holds have run, so that its files are in by then. A failure here is the frame's to
// report, as it asks the same slot and lists the same store. Settles once the home's module is in
// or has failed.
function startHome(): Promise<unknown> {
  const home = Promise.all([import('../home/slot'), import('../home/ProjectsHome')])
    .then(() => appSlots.projectsHome?.())
    .catch(() => undefined);
  import('../shell/useProjectStore').then(({ projectStore }) => projectStore()).catch(() => undefined);
  return home;
}

// The frame and its parts, with the interface font (or its wait) and the page's texts. The frame
// waits for the home, so that its first render draws the home: drawn without it, the frame fetched
// and ran the parts it renders (the menus, the notices) while the home's module waited its turn
// behind them, and the first cards came tens of milliseconds after the frame.
async function loadFrame(releaseKeys: () => void): Promise<ComponentType<Record<string, never>>> {
  const [[{ App, sweepCacheAfterFirstPaint }]] = await Promise.all([
    Promise.all([import('./mainFrame'), startHome()]),
    interfaceFontReady(),
    localizationTask,
  ]);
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

async function mountMain(releaseKeys: () => void): Promise<void> {
  try {
    render(await loadFrame(releaseKeys));
  } catch (error) {
    void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  }
}

/** Mounts the interface of this window; `releaseKeys` hands on the keys held since the start. */
export function startInterface(releaseKeys: () => void): Promise<void> {
  const starts: Record<SharedEntryRoute, () => Promise<void>> = {
    'recorder-settings': () => mountPage('recorderSettings', '[main] could not load recording settings'),
    'export-mini': () => mountPage('exportMini', '[main] could not load the export window'),
    main: () => mountMain(releaseKeys),
  };
  return starts[route]();
}
