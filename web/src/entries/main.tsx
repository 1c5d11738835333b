// The shared entry of "index.html" and "recorder.html": the theme and the style sheets, the calls to
// the core that the first screen waits on, then the interface of this window (the main window's
// App, the recorder settings card or the export card).
// The core shows the main window once its page has loaded, and the load waits for every module the
// page asked for before it: those of the entry's static imports and any dynamic import already on
// its way. The interface (React, the page's texts, the frame) is therefore fetched once the page has
// loaded: the window is mapped while its code arrives and runs, not after it (the window's first
// frame takes longer than that code in any case).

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

pageLoaded().then(() => import('./windowInterface')).then(
  ({ mountInterface }) => mountInterface(route, { releaseKeys, fontReady }),
  (error: unknown) => {
    if (main) void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  },
);
