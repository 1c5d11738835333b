// The main window's project package controller and the host of its dialog, loaded by the packages
// slot once the frame is up: the host creates the controller once and hands it to the slot, which
// publishes it to the File menu and the projects home; the dialog's module and texts load on first
// use.

import { lazy, Suspense, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { ensureNamespaces } from '../i18n/localization';
import type { ProjectPackagesView } from '../shell/slots';
import { Presence } from '../ui/presence';
import { useSnackbar } from '../ui/snackbar';
import { PackageController, type PackageDialogStore, type PackageNotice, type PackageProjects } from '../project/packages/packages';
import { projectStore } from '../shell/useProjectStore';

export interface ProjectPackages extends ProjectPackagesView {
  dialog: PackageDialogStore;
  setKind: PackageController['setKind'];
  close(): void;
  runExport(): void;
}

const storeProjects: PackageProjects = {
  currentProjectId: () => projectStore().getState().current?.id ?? null,
  find: (id) => projectStore().find(id),
  flush: () => projectStore().flush(),
  importProject: (project) => projectStore().importProject(project),
};

/** The controller the main window creates once; `onImported` shows the editor. */
export function useProjectPackages(projects: PackageProjects, onImported: () => void): ProjectPackages {
  const { t } = useTranslation('projects');
  const snackbar = useSnackbar();
  const latest = useRef({ onImported, t, snackbar });
  latest.current = { onImported, t, snackbar };
  const [controller] = useState(
    () =>
      new PackageController({
        projects,
        onImported: () => latest.current.onImported(),
        notify: (notice: PackageNotice) => {
          const { t: text, snackbar: bar } = latest.current;
          if (notice.key === 'exported') bar.show(text('packageErrors.exported'), { tone: 'success' });
          else if (notice.key === 'imported') bar.show(text('packageErrors.imported', { name: notice.name }), { tone: 'success' });
          else bar.show(text('packageErrors.openPackage', { error: notice.error }), { tone: 'error' });
        },
      }),
  );
  useEffect(() => () => controller.dispose(), [controller]);
  const busy = useSyncExternalStore(controller.subscribeRunning, controller.isRunning);
  return useMemo(
    () => ({
      dialog: controller.store,
      busy,
      setKind: controller.setKind,
      close: controller.close,
      openExport: controller.openExport,
      runExport: () => void controller.runExport(),
      runImport: () => void controller.runImport(),
    }),
    [controller, busy],
  );
}

const ProjectPackageDialog = lazy(async () => {
  const [module] = await Promise.all([import('./ProjectPackageDialog'), ensureNamespaces(['projects'])]);
  return { default: module.ProjectPackageDialog };
});

function PackageDialog({ packages }: { packages: ProjectPackages }) {
  const { mode, ...rest } = useSyncExternalStore(packages.dialog.subscribe, packages.dialog.get);
  return (
    <Presence open={mode !== 'none'}>
      {mode !== 'none' && (
        <Suspense fallback={null}>
          <ProjectPackageDialog
            {...rest}
            mode={mode}
            onKind={packages.setKind}
            onClose={packages.close}
            onExport={packages.runExport}
          />
        </Suspense>
      )}
    </Presence>
  );
}

export function PackageDialogHost({ onImported, onPublish }: { onImported(): void; onPublish(packages: ProjectPackages | null): void }) {
  const packages = useProjectPackages(storeProjects, onImported);
  useEffect(() => {
    onPublish(packages);
    return () => onPublish(null);
  }, [packages, onPublish]);
  return <PackageDialog packages={packages} />;
}
