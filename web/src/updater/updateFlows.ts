// The page-side update flows of the main window: when to check, the background download, the
// install now (with a restart) or on close, and the small notice flows that menus, buttons and
// notices call. Each of check, download and install keeps one shared pending operation, so a
// second trigger joins the running one. Failures become states with a message; nothing throws to
// the callers.

import { isDesktop } from '../core';
import { i18n } from '../i18n/localization';
import type { SnackbarApi } from '../ui/snackbar';
import {
  describeAppUpdateState,
  getAppUpdateState,
  offerOf,
  setAppUpdateState,
  type AppUpdateState,
  type UpdateOffer,
} from './appUpdateState';
import { checkForUpdate, downloadAndInstallUpdate, downloadUpdate, installUpdate } from './updateSteps';
import { refreshUpdateWorkPending, saveBeforeUpdate } from './workPending';

export const SCHEDULE_TICK_MS = 900_000;
export const MIN_CHECK_INTERVAL_MS = 14_400_000;

/** The notices the flows show: the page's snackbar. */
export type UpdateNotices = Pick<SnackbarApi, 'show' | 'dismiss'>;

// The desktop shell counts as the platform that downloads through the core.
const onWindows = () => isDesktop();
const text = (key: string, options?: Record<string, unknown>) => i18n.t(`settings:${key}`, options);

let runningCheck: Promise<void> | null = null;
let lastCheckStartedAt: number | null = null;
let runningDownload: Promise<void> | null = null;
let runningInstall: Promise<void> | null = null;

/** Back to the page's first state; for page tests. */
export function resetUpdateFlows(): void {
  runningCheck = null;
  lastCheckStartedAt = null;
  runningDownload = null;
  runningInstall = null;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function runUpdateCheck(): Promise<void> {
  const state = getAppUpdateState();
  if (state.kind === 'downloading' || state.kind === 'installing' || state.kind === 'ready') return Promise.resolve();
  if (state.kind === 'available' && onWindows()) return startUpdateDownload();
  if (runningCheck) return runningCheck;
  lastCheckStartedAt = Date.now();
  runningCheck = (async () => {
    setAppUpdateState({ kind: 'checking' });
    try {
      const result = await checkForUpdate();
      const checkedAt = Date.now();
      if (!result) {
        setAppUpdateState({ kind: 'current', checkedAt });
        return;
      }
      setAppUpdateState({ kind: 'available', version: result.version, notes: result.notes, checkedAt });
      if (onWindows()) await startUpdateDownload();
    } catch (error) {
      console.warn('[updates] check failed', error);
      setAppUpdateState({ kind: 'error', message: messageOf(error) });
    }
  })().finally(() => {
    runningCheck = null;
  });
  return runningCheck;
}

function needsRetry(state: AppUpdateState): boolean {
  return state.kind === 'error' || (state.kind === 'available' && onWindows());
}

export function scheduleUpdateChecks(): () => void {
  const tick = setInterval(() => {
    const state = getAppUpdateState();
    const due = lastCheckStartedAt === null || Date.now() - lastCheckStartedAt >= MIN_CHECK_INTERVAL_MS;
    if (due || needsRetry(state)) void runUpdateCheck();
  }, SCHEDULE_TICK_MS);
  const online = () => {
    if (needsRetry(getAppUpdateState())) void runUpdateCheck();
  };
  window.addEventListener('online', online);
  return () => {
    clearInterval(tick);
    window.removeEventListener('online', online);
  };
}

export function startUpdateDownload(): Promise<void> {
  if (runningDownload) return runningDownload;
  const state = getAppUpdateState();
  if (state.kind !== 'available') return Promise.resolve();
  const from: UpdateOffer = offerOf(state);
  const fields = { version: from.version, notes: from.notes, checkedAt: from.checkedAt };
  runningDownload = (async () => {
    setAppUpdateState({ kind: 'downloading', ...fields, progress: null });
    try {
      await downloadUpdate((progress) => {
        const now = getAppUpdateState();
        if (now.kind === 'downloading' && now.progress !== progress) {
          setAppUpdateState({ kind: 'downloading', ...fields, progress });
        }
      });
      setAppUpdateState({ kind: 'ready', ...fields });
    } catch (error) {
      console.warn('[updates] download failed', error);
      setAppUpdateState({ kind: 'available', ...fields, installError: text('updates.downloadFailed') });
    }
  })().finally(() => {
    runningDownload = null;
  });
  return runningDownload;
}

class HeldBack extends Error {}

async function installNowOnWindows(): Promise<void> {
  if (getAppUpdateState().kind === 'available') await startUpdateDownload();
  const ready = getAppUpdateState();
  if (ready.kind !== 'ready') return;
  const fields = { version: ready.version, notes: ready.notes, checkedAt: ready.checkedAt };
  let installing: AppUpdateState | null = null;
  try {
    if (await refreshUpdateWorkPending()) throw new HeldBack(text('updates.workPending'));
    const save = saveBeforeUpdate();
    if (!save) throw new HeldBack(text('updates.saveProjectError'));
    installing = { kind: 'installing', version: ready.version, progress: 1 };
    setAppUpdateState(installing);
    try {
      await save();
    } catch (error) {
      console.warn('[updates] save before update failed', error);
      throw new HeldBack(text('updates.saveProjectError'));
    }
    if (await refreshUpdateWorkPending()) throw new HeldBack(text('updates.workPending'));
  } catch (error) {
    setAppUpdateState({ kind: 'ready', ...fields, installError: messageOf(error) });
    return;
  }
  if (getAppUpdateState() !== installing) return;
  try {
    await installUpdate(true);
  } catch (error) {
    console.warn('[updates] install failed', error);
    setAppUpdateState({ kind: 'available', ...fields, installError: messageOf(error) });
  }
}

async function installNowElsewhere(): Promise<void> {
  const state = getAppUpdateState();
  if (state.kind !== 'available') return;
  const fields = { version: state.version, notes: state.notes, checkedAt: state.checkedAt };
  setAppUpdateState({ kind: 'installing', version: state.version, progress: null });
  try {
    const save = saveBeforeUpdate();
    if (save) {
      try {
        await save();
      } catch (error) {
        console.warn('[updates] save before update failed', error);
        throw new Error(text('updates.saveProjectError'));
      }
    }
    await downloadAndInstallUpdate((progress) =>
      setAppUpdateState({ kind: 'installing', version: state.version, progress }),
    );
  } catch (error) {
    console.warn('[updates] install failed', error);
    setAppUpdateState({ kind: 'available', ...fields, installError: messageOf(error) });
  }
}

export function installUpdateNow(): Promise<void> {
  if (runningInstall) return runningInstall;
  runningInstall = (onWindows() ? installNowOnWindows() : installNowElsewhere()).finally(() => {
    runningInstall = null;
  });
  return runningInstall;
}

export async function installReadyUpdateOnClose(): Promise<void> {
  if (!onWindows() || runningInstall) return;
  const ready = getAppUpdateState();
  if (ready.kind !== 'ready') return;
  try {
    if (await refreshUpdateWorkPending()) return;
    if (getAppUpdateState() !== ready) return;
    setAppUpdateState({ kind: 'installing', version: ready.version, progress: 1, restartAfterInstall: false });
    await installUpdate(false);
  } catch (error) {
    console.warn('[updates] install on close failed; closing normally', error);
    setAppUpdateState({
      kind: 'available',
      version: ready.version,
      notes: ready.notes,
      checkedAt: ready.checkedAt,
      installError: messageOf(error),
    });
  }
}

export function updateInstallFailureText(reason: string): string {
  return text('updates.installFailure', { reason });
}

export async function runUpdateNowAction(notices: UpdateNotices): Promise<void> {
  const state = getAppUpdateState();
  if (state.kind === 'installing') return;
  if (state.kind !== 'available' && state.kind !== 'ready') {
    notices.show(text('updates.noLongerOffered'), { tone: 'error' });
    return;
  }
  await installUpdateNow();
  const after = getAppUpdateState();
  if ((after.kind === 'available' || after.kind === 'ready') && after.installError) {
    notices.show(updateInstallFailureText(after.installError), { tone: 'error' });
  }
}

export function showUpdateCheckResult(notices: UpdateNotices): void {
  const state = getAppUpdateState();
  const status = describeAppUpdateState(state, i18n.t);
  if (state.kind === 'current') {
    notices.show(status, { tone: 'success' });
  } else if (state.kind === 'available' || state.kind === 'ready') {
    const label = onWindows() && state.kind === 'ready' ? text('updates.restartNow') : text('updates.updateNow');
    notices.show(status, {
      tone: 'info',
      durationMs: 0,
      action: { label, emphasis: 'primary', onClick: () => void runUpdateNowAction(notices) },
    });
  } else if (state.kind === 'error') {
    notices.show(status, { tone: 'error' });
  }
}

export async function checkForUpdatesWithNotices(notices?: UpdateNotices): Promise<void> {
  if (getAppUpdateState().kind === 'installing') return;
  if (!notices) {
    await runUpdateCheck();
    return;
  }
  const id = notices.show(describeAppUpdateState({ kind: 'checking' }, i18n.t), { tone: 'info', durationMs: 0 });
  await runUpdateCheck();
  notices.dismiss(id);
  showUpdateCheckResult(notices);
}
