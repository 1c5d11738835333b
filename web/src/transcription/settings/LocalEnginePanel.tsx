// The local engine's setup inside the transcription settings: the download (or its resume or
// repair), its progress with cancel, and once ready where the last run ran, repair and removal.

import { useTranslation } from 'react-i18next';
import { localEngineDetailText } from '../../i18n/localization';
import { downloadProgressText, formatBytes, localEngineFix, type LocalEngineStatus } from '../localEngineHelpers';
import { lastLocalLoadResult } from '../localTranscription';
import { installWording, type LocalEngine } from './useLocalEngine';

/** The bar and text of a running download; shared with the setup prompt. */
export function DownloadProgress({ status }: { status: LocalEngineStatus }) {
  const { t, i18n } = useTranslation('settings');
  const text = downloadProgressText(
    status,
    { downloading: t('localEngine.downloading'), ofTotal: (downloaded, total) => t('localEngine.ofTotal', { downloaded, total }) },
    i18n.language,
  );
  return (
    <div className="lq-local-progress" data-local-progress>
      <p>{text}</p>
      <progress aria-label={t('localEngine.progressLabel')} max={1} {...(status.fraction !== undefined ? { value: status.fraction } : {})} />
    </div>
  );
}

function LastRun() {
  const { t } = useTranslation('settings');
  const last = lastLocalLoadResult();
  if (!last) return null;
  const text =
    last.device === 'gpu'
      ? t('localEngine.lastRunGpu')
      : last.fallbackReason
        ? t('localEngine.lastRunCpuBecause', { reason: last.fallbackReason })
        : t('localEngine.lastRunCpu');
  return <p className="lq-hint">{text}</p>;
}

export function LocalEnginePanel({ engine }: { engine: LocalEngine }) {
  const { t, i18n } = useTranslation('settings');
  const { status, running, error } = engine;
  if (!status) {
    return (
      <div className="lq-local-engine" data-local-state="unknown">
        <p className="lq-hint">{t('localEngine.checking')}</p>
        {error && (
          <p className="lq-danger-text" role="alert">
            {error}
          </p>
        )}
      </div>
    );
  }
  const detail = (status.state === 'failed' || status.state === 'unavailable') && (status.detail || status.detailCode) ? localEngineDetailText(status) : null;
  const fix = localEngineFix(status, '');
  const size = status.downloadBytes;
  const bytes = (n: number) => formatBytes(n, i18n.language);
  const installLabel =
    running !== null
      ? t('localEngine.preparing')
      : installWording(status, {
          repair: () => t('localEngine.repair'),
          resume: (n) => t('localEngine.resume', { left: bytes(n) }),
          sized: (n) => t('localEngine.downloadSized', { size: bytes(n) }),
          plain: () => t('localEngine.download'),
        });
  return (
    <div className="lq-local-engine" data-local-state={status.state}>
      {detail && (
        <p className="lq-danger-text" role="alert" data-local-detail>
          {detail}
        </p>
      )}
      {(status.state === 'missing' || status.state === 'failed') && (
        <>
          <button
            type="button"
            className="lq-primary-button"
            data-local-action="install"
            disabled={running !== null || size === undefined}
            onClick={() => void engine.run(fix === 'repair' ? 'repair' : 'install')}
          >
            {installLabel}
          </button>
          {fix === 'resume' && status.resumableBytes !== undefined && (
            <p className="lq-hint">{t('localEngine.resumeNote', { saved: bytes(status.resumableBytes) })}</p>
          )}
          {fix === 'repair' && <p className="lq-hint">{t('localEngine.repairNote')}</p>}
          <p className="lq-hint">{t('localEngine.memoryNote')}</p>
        </>
      )}
      {(status.state === 'downloading' || status.state === 'installing') && (
        <>
          <DownloadProgress status={status} />
          <button type="button" data-local-action="cancel" onClick={() => void engine.run('cancel')}>
            {t('localEngine.cancel')}
          </button>
        </>
      )}
      {status.state === 'ready' && (
        <>
          <LastRun />
          <div className="lq-local-actions">
            <button type="button" data-local-action="repair" title={t('localEngine.repairNote')} disabled={running !== null} onClick={() => void engine.run('repair')}>
              {t('localEngine.repair')}
            </button>
            <button type="button" data-local-action="remove" disabled={running !== null} onClick={() => void engine.run('remove')}>
              {t('localEngine.remove')}
            </button>
          </div>
        </>
      )}
      {error && (
        <p className="lq-danger-text" role="alert" data-local-error>
          {error}
        </p>
      )}
    </div>
  );
}
