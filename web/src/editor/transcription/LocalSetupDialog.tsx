// The prompt shown when a local transcription starts without the model installed: it downloads
// (or resumes or repairs) the pack and then lets the run go on, or sends the user to an online
// service instead. An install it started ends with it.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { localEngineDetailText } from '../../i18n/localization';
import { Modal } from '../../ui/modal';
import { formatBytes, localEngineFix } from '../../transcription/localEngineHelpers';
import { DownloadProgress } from '../../transcription/settings/LocalEnginePanel';
import { installWording, useLocalEngine } from '../../transcription/settings/useLocalEngine';

export interface LocalSetupDialogProps {
  onReady(): void;
  onCancel(): void;
  onChooseOnline(): void;
}

export function LocalSetupDialog({ onReady, onCancel, onChooseOnline }: LocalSetupDialogProps) {
  const { t, i18n } = useTranslation('editor');
  const engine = useLocalEngine(true, '[local-transcription]');
  const { status, running, error } = engine;
  const ownInstall = useRef(false);
  const latestAction = useRef(0);
  const open = useRef(true);
  const { run } = engine;

  // Closing the prompt in any way stops an install it started.
  useEffect(
    () => () => {
      open.current = false;
      if (ownInstall.current) void run('cancel');
    },
    [run],
  );

  const stopOwnInstall = async () => {
    if (!ownInstall.current) return;
    ownInstall.current = false;
    await run('cancel');
  };
  const leave = (then: () => void) => void stopOwnInstall().then(then);

  const install = async () => {
    if (ownInstall.current) return;
    ownInstall.current = true;
    latestAction.current += 1;
    const action = latestAction.current;
    engine.clearError();
    const after = await run(fix === 'repair' ? 'repair' : 'install');
    ownInstall.current = false;
    if (!open.current || action !== latestAction.current) return;
    if (after?.state === 'ready') onReady();
  };

  const bytes = (n: number) => formatBytes(n, i18n.language);
  const fix = status ? localEngineFix(status, '') : 'download';
  const size = status?.downloadBytes;
  const note = status
    ? installWording(status, {
        repair: () => t('localSetup.repairNote'),
        resume: (n) => t('localSetup.resumeNote', { left: bytes(n) }),
        sized: (n) => t('localSetup.sizeNote', { size: bytes(n) }),
        plain: () => t('localSetup.memoryNote'),
      })
    : null;
  const installing = status?.state === 'downloading' || status?.state === 'installing';
  const failedText =
    status && status.state !== 'ready' && !installing && running === null && latestAction.current > 0
      ? (localEngineDetailText(status) ?? t('localSetup.incomplete'))
      : null;

  return (
    <Modal onClose={() => leave(onCancel)} ariaLabel={t('localSetup.title')} className="lq-local-setup">
      <header className="lq-dialog-header">
        <h2>{t('localSetup.title')}</h2>
      </header>
      <p className="lq-tags">
        <span className="lq-tag" data-tone="ok">
          {t('localSetup.free')}
        </span>
        <span className="lq-tag">{t('localSetup.offline')}</span>
        <span className="lq-tag">{t('localSetup.private')}</span>
      </p>
      <p>{t('localSetup.text')}</p>
      {!status && <p className="lq-hint">{t('localSetup.checking')}</p>}
      {note && <p className="lq-hint">{note}</p>}
      {status?.state === 'ready' && (
        <button type="button" className="lq-primary-button" data-setup-action="ready" onClick={onReady}>
          {t('localSetup.transcribeNow')}
        </button>
      )}
      {status && installing && (
        <>
          <DownloadProgress status={status} />
          <button type="button" data-setup-action="cancelDownload" onClick={() => void stopOwnInstall()}>
            {t('localSetup.cancelDownload')}
          </button>
        </>
      )}
      {status && status.state !== 'ready' && !installing && status.state !== 'unavailable' && (
        <button type="button" className="lq-primary-button" data-setup-action="install" disabled={size === undefined || running !== null} onClick={() => void install()}>
          {fix === 'repair' ? t('localSetup.repairAndTranscribe') : fix === 'resume' ? t('localSetup.resumeAndTranscribe') : t('localSetup.downloadAndTranscribe')}
        </button>
      )}
      {(error ?? failedText) && (
        <p className="lq-danger-text" role="alert">
          {error ?? failedText}
        </p>
      )}
      <div className="lq-dialog-actions">
        <button type="button" className="lq-link-button" onClick={() => leave(onChooseOnline)}>
          {t('localSetup.useOnline')}
        </button>
        <button type="button" onClick={() => leave(onCancel)}>
          {t('localSetup.cancel')}
        </button>
      </div>
    </Modal>
  );
}
