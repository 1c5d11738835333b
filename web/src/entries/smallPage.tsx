// The entries of the four small windows (countdown, display indicator, draw overlay, draw hint):
// only the native texts, a window title that follows the language, and no theme.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { i18n, bindDocumentTitle, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
import { smallPageNamespaces } from '../i18n/namespaces';
import { loadPageSlot, type PageSlots } from '../shell/slots';

export async function mountSmallPage(slot: keyof PageSlots, titleKey: string): Promise<void> {
  initializeLocalization(smallPageNamespaces);
  await whenLocalizationReady();
  bindDocumentTitle(titleKey);
  const element = document.getElementById('root');
  if (!element) throw new Error(`[${titleKey}] #root element is missing`);
  const Interface = await loadPageSlot(slot);
  createRoot(element).render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <Interface />
      </I18nextProvider>
    </StrictMode>,
  );
}
