// The main window's project package controller: created once by its dialog host in the frame and
// published to the File menu and the projects home; the dialog's module and texts load on first use.

import { lazy, Suspense, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { ensureNamespaces } from '../i18n/localization';
import { appSlots, serviceSlots, type ProjectPackagesView } from '../shell/slots';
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

// The main window's one controller, for the menus and the projects home; none while no host runs.
let published: ProjectPackages | null = null;
const publishedListeners = new Set<() => void>();

function publish(packages: ProjectPackages | null): void {
  published = packages;
  for (const listener of publishedListeners) listener();
}

const subscribePublished = (listener: () => void) => {
  publishedListeners.add(listener);
  return () => publishedListeners.delete(listener);
};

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

function PackageDialogHost({ onImported }: { onImported(): void }) {
  const packages = useProjectPackages(storeProjects, onImported);
  useEffect(() => {
    publish(packages);
    return () => publish(null);
  }, [packages]);
  return <PackageDialog packages={packages} />;
}

appSlots.packageDialogHost = PackageDialogHost;
serviceSlots.useProjectPackages = () => useSyncExternalStore(subscribePublished, () => published);
