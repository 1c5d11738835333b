// Where the page runs, from the values the desktop shell injects. Outside the shell (a plain browser
// in development, page tests without a fake core) pages take their browser path.

import { findIpc } from './ipc';

/** True when the page runs inside the desktop shell (its bridge is present). */
export function isDesktop(): boolean {
  return findIpc() !== undefined;
}

/** The label of the window this page is in; null outside the desktop shell. */
export function currentWindowLabel(): string | null {
  return findIpc()?.label ?? null;
}

/** The desktop platform the shell reports ("linux"); null outside the desktop shell. */
export function platformName(): string | null {
  return findIpc()?.platform ?? null;
}

/**
 * Bytes (UTF-8) of the longest path the system opens, as the shell reports it; null outside the
 * desktop shell, where paths are no files of this system and no limit of its own applies.
 */
export function systemPathLimit(): number | null {
  const limit = findIpc()?.pathLimit;
  return typeof limit === 'number' && Number.isInteger(limit) && limit > 0 ? limit : null;
}
