// The update block of the settings' About section: the primary update action, "Check for updates",
// the status line, the failure and the hints, all read live from the updater's state.

import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import { describeAppUpdateState, isUpdaterBusy, useAppUpdateState } from './appUpdateState';
import { checkForUpdatesWithNotices, installUpdateNow, startUpdateDownload, updateInstallFailureText } from './updateFlows';
import { useUpdateWorkPending } from './workPending';
import './updater.css';

export function UpdateAboutBlock() {
  const { t } = useTranslation('settings');
  const state = useAppUpdateState();
  const pending = useUpdateWorkPending();
  const windows = isDesktop();
  const offered = state.kind === 'available' || state.kind === 'ready';
  const hasPrimary = offered || state.kind === 'installing';

  let primaryLabel = '';
  if (windows) primaryLabel = state.kind === 'available' ? t('updates.downloadNow') : t('updates.restartNow');
  else if (hasPrimary) primaryLabel = t('about.updateTo', { version: state.version });
  const primaryDisabled = state.kind === 'installing' || (windows && state.kind === 'ready' && pending);
  const installError = offered ? state.installError : undefined;

  let hint: string | null = null;
  if (windows && state.kind === 'ready' && !installError) hint = pending ? t('updates.workPending') : t('updates.readyOnClose');
  else if (!windows && state.kind === 'available' && !installError) hint = t('about.saveAndRestart');

  return (
    <div className="lq-update-about">
      <div className="lq-update-about-actions">
        {hasPrimary && (
          <button
            type="button"
            className="lq-primary"
            disabled={primaryDisabled}
            onClick={() => void (windows && state.kind === 'available' ? startUpdateDownload() : installUpdateNow())}
          >
            {primaryLabel}
          </button>
        )}
        <button type="button" disabled={isUpdaterBusy(state)} onClick={() => void checkForUpdatesWithNotices()}>
          {t('about.checkUpdates')}
        </button>
      </div>
      <p role="status" data-update-state={state.kind}>
        {state.kind === 'idle' ? '' : describeAppUpdateState(state, t)}
      </p>
      {installError && <p role="alert">{updateInstallFailureText(installError)}</p>}
      {hint && <p className="lq-hint">{hint}</p>}
      {offered && state.notes !== '' && <p className="lq-hint">{state.notes}</p>}
    </div>
  );
}
