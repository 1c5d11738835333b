// The shared entry of "index.html" and "recorder.html": the theme, the page's texts, then the
// interface of this window (the main window's App, the recorder settings card or the export card).

import '../styles/shell.css';
import '../styles/kit.css';
import '../styles/app.css';
import '@fontsource-variable/inter';
import { StrictMode, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { isDesktop } from '../core';
import { i18n, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import '../home/slot';
import '../home/packagesSlot';
import '../editor/slot';
import '../recording/flow/slot';
import '../transcription/settingsSlot';
import '../updater/slots';
import '../usageStats/slots';
import '../assistant/slot';
import '../transcription/slots';
import '../recorderSettings/slot';
import '../recording/camera/slot';
import '../recording/browser/slot';
import { sweepCacheAfterFirstPaint } from '../media/previewCache';
import { App } from '../shell/App';
import { loadPageSlot } from '../shell/slots';
import { installWarningThrottle } from '../shell/warningThrottle';
import { initAppearance, subscribeAppearance } from '../theme/appearance';
import { applyWindowColor, pageBackground, revealMainWindow, saveWindowBackground } from '../theme/windowBackground';
import { installMiddlePan } from '../ui/middlePan';
import { installModalFocus } from '../ui/modalFocus';
import { SnackbarProvider } from '../ui/snackbar';
import { interfaceFontReady } from './fontReady';
import { ROUTE_NAMESPACES, sharedEntryRoute } from './route';

initAppearance();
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
    const [Interface] = await Promise.all([loadPageSlot(slot), localizationTask]);
    render(Interface);
  } catch (error) {
    throw new Error(`${failure}: ${String(error)}`);
  }
}

async function mountMain(): Promise<void> {
  try {
    const color = pageBackground();
    void revealMainWindow(color);
    void saveWindowBackground(color);
    subscribeAppearance(() => {
      const next = pageBackground();
      void applyWindowColor(next);
      void saveWindowBackground(next);
    });
    await Promise.all([interfaceFontReady(), localizationTask]);
    render(App);
    if (isDesktop()) sweepCacheAfterFirstPaint();
  } catch (error) {
    void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  }
}

if (route === 'recorder-settings') void mountPage('recorderSettings', '[main] could not load recording settings');
else if (route === 'export-mini') void mountPage('exportMini', '[main] could not load the export window');
else void mountMain();
