// The main window's project packages: the host of their controller and dialog, which the frame
// renders, and the controller it publishes to the File menu and the projects home. The host's
// module loads once the frame's first screen is drawn, so that its request and its code do not hold
// back the home's; until then the menu and the home have no controller, as while no host runs.

import { lazy, Suspense, useEffect, useState, useSyncExternalStore } from 'react';
import { afterShown } from '../shell/afterShown';
import { appSlots, serviceSlots, type ProjectPackagesView } from '../shell/slots';

// The main window's one controller, for the menus and the projects home; none while no host runs.
let published: ProjectPackagesView | null = null;
const publishedListeners = new Set<() => void>();

function publish(packages: ProjectPackagesView | null): void {
  published = packages;
  for (const listener of publishedListeners) listener();
}

const subscribePublished = (listener: () => void) => {
  publishedListeners.add(listener);
  return () => publishedListeners.delete(listener);
};

const Host = lazy(async () => ({ default: (await import('./PackageDialogHost')).PackageDialogHost }));

function PackageDialogHost({ onImported }: { onImported(): void }) {
  const [shown, setShown] = useState(false);
  useEffect(() => afterShown(() => setShown(true)), []);
  return shown ? (
    <Suspense fallback={null}>
      <Host onImported={onImported} onPublish={publish} />
    </Suspense>
  ) : null;
}

appSlots.packageDialogHost = PackageDialogHost;
serviceSlots.useProjectPackages = () => useSyncExternalStore(subscribePublished, () => published);
