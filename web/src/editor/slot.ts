// Fills the main window's editor entry and its Export button, the footage review of the assistants'
// folder, and the export-progress window's page. Imported by the shared page entry before the
// frame, which reads its entries once when it loads; the editor's module and texts load when a
// project first opens, the review overlay's when it first shows.

import { currentWindowLabel, isDesktop } from '../core';
import { ensureNamespaces } from '../i18n/localization';
import { ffmpegRunner } from '../media/ffmpegRunner';
import { appSlots, loadOnce, pageSlots, serviceSlots } from '../shell/slots';
import { sweepEnhanceScratch } from './audio_enhance/scratchFiles';
import { useReviewGlance } from './footage_review/reviewCache';
import { useExportAction } from './export/exportAction';
import { sweepPartFiles } from './export/partFiles';

appSlots.editor = loadOnce(async () => {
  const [module] = await Promise.all([import('./EditorHost'), ensureNamespaces(['editor', 'settings', 'export'])]);
  return module;
});
appSlots.useExportAction = useExportAction;
pageSlots.exportMini = () => import('./export/ExportMiniPage');
serviceSlots.footageReview = {
  useGlance: useReviewGlance,
  overlay: async () => {
    const [module] = await Promise.all([import('./footage_review/FootageReviewOverlay'), ensureNamespaces(['editor'])]);
    return module;
  },
};

// Part files of exports and scratch files of enhancements that a crash or a kill left behind go at
// start.
if (isDesktop() && currentWindowLabel() === 'main') {
  void sweepPartFiles();
  void ffmpegRunner().then(sweepEnhanceScratch, (error: unknown) => console.warn('[enhance] scratch sweep failed', error));
}
