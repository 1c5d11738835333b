// The entries of the four small windows (countdown, display indicator, draw overlay, draw hint):
// only the native texts, a window title that follows the language, and no theme.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { bindDocumentTitle, initializeLocalization, whenLocalizationReady } from '../i18n/localization';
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
      <Interface />
    </StrictMode>,
  );
}
