// Fills the main window's editor entry. Imported by the page entry before the frame, which reads
// its entries once when it loads; the editor's module and texts load when a project first opens.

import { ensureNamespaces } from '../i18n/localization';
import { appSlots } from '../shell/slots';

appSlots.editor = async () => {
  const [module] = await Promise.all([import('./EditorHost'), ensureNamespaces(['editor', 'settings'])]);
  return module;
};
