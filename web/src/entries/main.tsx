// The shared entry of "index.html" and "recorder.html": the theme and the style sheets, the calls to
// the core that the first screen waits on, then the interface of this window (the main window's
// App, the recorder settings card or the export card).
// The core shows the main window once its page has loaded, and the load waits for every module the
// page asked for before it: those of the entry's static imports and any dynamic import already on
// its way. The main window's interface (React, the page's texts, the frame) is therefore fetched
// once the page has loaded: the window is mapped while its code arrives and runs, not after it (the
// window's first frame takes longer than that code in any case).

import '../styles/shell.css';
import '../styles/kit.css';
import '../styles/app.css';
import '@fontsource-variable/inter';
import { isDesktop } from '../core';
import { askProjectListEarly } from '../project/store/earlyList';
import { initAppearance } from '../theme/appearance';
import { revealMainWindow } from '../theme/windowBackground';
import { interfaceFontReady } from './fontReady';
import { holdKeys } from './keyHold';
import { sharedEntryRoute } from './route';

initAppearance();
const route = sharedEntryRoute();
const main = route === 'main';
// Keys typed from here on wait for the frame's handler; the main window's list is asked for now, for
// the project store's first listing.
const releaseKeys = main ? holdKeys() : () => undefined;
if (main && isDesktop()) askProjectListEarly();
// The font is fetched beside the interface's code (a link in the page head preloads it).
const fontReady = main ? interfaceFontReady() : Promise.resolve();

const pageLoaded = (): Promise<void> =>
  document.readyState === 'complete'
    ? Promise.resolve()
    : new Promise((resolve) => window.addEventListener('load', () => resolve(), { once: true }));

// The frame and the projects home, its first screen: their modules and the project store's are asked
// for beside the interface's, not once the interface has come and asked for them, so the core
// serves them all as soon as it has shown the window (the list itself was asked for as the page
// started). The home reads the slots' entries as its module runs, so it comes only after the parts
// that fill them: run before them, it would show no Record button for good. A failure here is the
// frame's to report, as it imports the same modules and lists the same store.
function startFrame(): void {
  import('./mainFrame').catch(() => undefined);
  import('./slotModules')
    .then(() => import('../home/ProjectsHome'))
    .catch(() => undefined);
  import('../shell/useProjectStore').then(({ projectStore }) => projectStore()).catch(() => undefined);
}

// The other windows' cards are their first paint: they come with the page, as before its load.
(main ? pageLoaded().then(startFrame) : Promise.resolve())
  .then(() => import('./windowInterface'))
  .then(
    ({ mountInterface }) => mountInterface(route, { releaseKeys, fontReady }),
    (error: unknown) => {
      if (main) void revealMainWindow(null);
      throw new Error(`[main] could not load the app: ${String(error)}`);
    },
  );
