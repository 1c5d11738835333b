// Fills the main window's project store and projects home entries. Imported by the page entry
// before the frame, which reads its entries once when it loads. The frame sees the store through
// `useProjectStoreView`.

import { useMemo } from 'react';
import { canvasDefaultsDocument } from '../project/store/canvasDefaults';
import { projectStore, useProjectStoreState } from '../shell/useProjectStore';
import { appSlots, loadOnce, type ProjectStoreView } from '../shell/slots';

/** The user's new project: the canvas defaults, frame rate from the footage. */
const createFromHome = () => projectStore().create(canvasDefaultsDocument(), undefined, 'user');

function useProjectStoreView(): ProjectStoreView {
  const state = useProjectStoreState();
  return useMemo(() => {
    const store = projectStore();
    const current = state.current;
    return {
      loading: state.loading,
      currentProjectId: current?.id ?? null,
      currentProjectName: current?.name ?? null,
      projectIds: state.projects.map((p) => p.id),
      createProject: async () => (await createFromHome()).id,
      renameProject: async (name: string) => {
        if (current) await store.rename(current.id, name);
      },
      flushBeforeClose: () => store.flushBeforeClose(),
      flush: () => store.flush(),
      close: () => store.close(),
      saveNow: () => store.flush(),
      saving: state.saveState.kind === 'saving',
      saveFailure: state.saveFailure,
      changedOutside: state.changedOutside,
      reloadChangedProject: () => store.reloadChangedProject(),
    };
  }, [state.loading, state.current, state.projects, state.saveState, state.saveFailure, state.changedOutside]);
}

appSlots.useProjectStore = useProjectStoreView;
appSlots.projectsHome = loadOnce(() => import('./ProjectsHome'));
