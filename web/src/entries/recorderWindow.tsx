// The entry of "recorder-window.html", the floating recorder bar.

import '../styles/shell.css';
import '../styles/kit.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { i18n, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import { recorderWindowNamespaces } from '../i18n/namespaces';
import '../recording/bar/slot';
import { loadPageSlot } from '../shell/slots';
import { initAppearance } from '../theme/appearance';
import { installModalFocus } from '../ui/modalFocus';
import { interfaceFontReady } from './fontReady';

async function mount(): Promise<void> {
  try {
    initAppearance();
    initializeLocalization(recorderWindowNamespaces);
    await interfaceFontReady();
    await whenLocalizationReady();
    const element = document.getElementById('root');
    if (!element) throw new Error('#root element is missing');
    const RecorderBar = await loadPageSlot('recorderBar');
    installModalFocus();
    createRoot(element).render(
      <StrictMode>
        <I18nextProvider i18n={i18n}>
          <RecorderBar />
        </I18nextProvider>
      </StrictMode>,
    );
  } catch (error) {
    throw new Error(`[recorder] could not load the toolbar: ${String(error)}`);
  }
}

void mount();
