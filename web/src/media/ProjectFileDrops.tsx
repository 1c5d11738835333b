// The main window's file drops while a project is open: files dropped on the window from other
// programs are imported into that project through the media import.

import { useEffect } from 'react';
import { ensureNamespaces, i18n } from '../i18n/localization';
import { projectStore } from '../project/store/useProjectStore';
import { AgentActivity, isAgentBusy } from '../ui/agentActivity';
import { useSnackbar } from '../ui/snackbar';
import { ffmpegRunner } from './ffmpegRunner';
import { MediaImporter, type Translate } from './mediaImport';
import { importDroppedPaths, listenWindowFileDrops, withAddedSources } from './windowDrops';

export function ProjectFileDrops({ projectId }: { projectId: string }) {
  const snackbar = useSnackbar();
  useEffect(() => {
    const store = projectStore();
    const t: Translate = (key, values) => i18n.t(key, { ns: 'editor', ...values });
    const openDocument = () => {
      const current = store.getState().current;
      return current?.id === projectId ? current.transcript : undefined;
    };
    const importer = new MediaImporter({
      runner: ffmpegRunner,
      sources: () => openDocument()?.sources ?? [],
      // Sources are removed only in the editor, which keeps their ids for its undo.
      removedSourceIds: () => [],
      addSources: (sources) => {
        const document = openDocument();
        if (document) store.update(projectId, withAddedSources(document, sources));
      },
      t,
      showError: (text) => snackbar.show(text, { tone: 'error' }),
      showNotice: (text) => snackbar.show(text, { tone: 'info' }),
      showSuccess: (text) => snackbar.show(text, { tone: 'success', quiet: true }),
    });
    const drops = { importer, t, showInfo: (text: string) => snackbar.show(text, { tone: 'info' }) };
    const stop = (async () => {
      await ensureNamespaces(['editor']);
      return listenWindowFileDrops(
        (drop) => {
          if (drop.type === 'drop') importDroppedPaths(drop.paths, drops);
        },
        { blocked: () => isAgentBusy(AgentActivity.get()) },
      );
    })();
    stop.catch((error: unknown) => console.warn('[media-drop] could not listen for file drops', error));
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, [projectId, snackbar]);
  return null;
}
