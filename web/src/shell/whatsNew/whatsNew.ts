// The release notes of the running build: loaded once per page, the last version whose notes the
// user has been offered, and the one-time opening of What's new after an update.

import { useEffect, useRef } from 'react';
import { isDesktop } from '../../core';
import { appUpdatesPrefs } from '../../prefs/preferences';
import { openWhatsNew } from '../appDialogs';
import { scheduleIdle } from '../../ui/idle';
import { APP_VERSION } from '../supportMail';
import { compareVersions, parseChangelog, type Release } from './changelog';

let loading: Promise<Release[]> | null = null;

/** The releases of the changelog; a failed load is forgotten so the next call tries again. */
export function loadReleases(): Promise<Release[]> {
  loading ??= import('./CHANGELOG.md?raw').then(
    (module) => parseChangelog(module.default),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Stores the running version as seen when the stored one is missing or older. */
export function rememberVersionSeen(running = APP_VERSION): void {
  const seen = appUpdatesPrefs.load().lastSeenVersion;
  if (seen === null || compareVersions(seen, running) < 0) appUpdatesPrefs.save({ lastSeenVersion: running });
}

/** Releases newer than `lastSeen` and not newer than the running version exist. */
export const hasUnseenRelease = (releases: readonly Release[], lastSeen: string, running = APP_VERSION): boolean =>
  releases.some((r) => compareVersions(r.version, lastSeen) > 0 && compareVersions(r.version, running) <= 0);

// The last-seen version as it was when this page started, read once before it is updated.
let keptLastSeen: string | null | undefined;

function keepLastSeen(): string | null {
  if (keptLastSeen === undefined) {
    keptLastSeen = appUpdatesPrefs.load().lastSeenVersion;
    rememberVersionSeen();
  }
  return keptLastSeen;
}

/** Opens What's new once after an update, at the first idle moment after the project list loaded. */
export function useWhatsNewAfterUpdate(projectsLoaded: boolean): void {
  const kept = useRef(keepLastSeen());
  const done = useRef(false);
  useEffect(() => {
    const lastSeen = kept.current;
    if (!projectsLoaded || done.current || !isDesktop() || lastSeen === null) return;
    return scheduleIdle(() => {
      done.current = true;
      loadReleases().then(
        (releases) => {
          if (hasUnseenRelease(releases, lastSeen)) openWhatsNew();
        },
        (error: unknown) => console.warn('[whats-new] could not load the release notes', error),
      );
    });
  }, [projectsLoaded]);
}
