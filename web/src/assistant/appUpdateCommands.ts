// The assistant's app_update_control: the update state in short, a check with its notices, and
// an install that the page runs only after the result is written, once the open project is saved.

import { getAppUpdateState, type AppUpdateState } from '../updater/appUpdateState';
import { checkForUpdatesWithNotices, installUpdateNow, type UpdateNotices } from '../updater/updateFlows';
import type { BridgeReply } from './bridgeLoop';

let installScheduled = false;

export function updateSummary(state: AppUpdateState = getAppUpdateState()): Record<string, unknown> {
  switch (state.kind) {
    case 'available':
    case 'ready':
      return {
        kind: state.kind,
        version: state.version,
        checkedAt: state.checkedAt,
        installFailed: state.installError !== undefined,
        installScheduled,
      };
    case 'current':
      return { kind: state.kind, checkedAt: state.checkedAt };
    case 'downloading':
    case 'installing':
      return { kind: state.kind, version: state.version, progress: state.progress };
    default:
      return { kind: state.kind };
  }
}

/** `saveOpenProject` resolves false when the open project could not be saved. */
export async function appUpdateControl(
  action: string,
  notices: UpdateNotices,
  saveOpenProject: () => Promise<boolean>,
): Promise<BridgeReply> {
  if (action === 'status') return { ok: true, message: 'Read app update status.', data: updateSummary() };
  if (action === 'check') {
    await checkForUpdatesWithNotices(notices);
    return { ok: true, message: 'Checked for app updates.', data: updateSummary() };
  }
  const kind = getAppUpdateState().kind;
  if (kind !== 'available' && kind !== 'ready')
    return { ok: false, message: 'There is no app update ready to install. Check for updates first.' };
  if (installScheduled) return { ok: false, message: 'App update installation is already scheduled.' };
  if (!(await saveOpenProject()))
    return { ok: false, message: 'The open project could not be saved, so the app update was not scheduled.' };
  return {
    ok: true,
    message: 'App update installation was accepted. Read app update status for progress or failure.',
    data: { ...updateSummary(), installScheduled: true },
    afterReply: () => {
      installScheduled = true;
      installUpdateNow()
        .catch((error: unknown) => console.warn('[updates] scheduled install failed', error))
        .finally(() => {
          installScheduled = false;
        });
    },
  };
}
