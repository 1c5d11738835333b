// The transcript panel's transcription controls: the call to action of a project without words,
// the running state shown in place of the words while none have arrived, and the bar at the foot of
// the panel with the progress, a failed run's retry, or the offer to transcribe new parts.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
import type { TranscriptionGroup } from '../workspace/useTranscriptionController';

export type TranscriptionView = 'none' | 'callToAction' | 'running' | 'bar';

const isRunning = (status: TranscriptionGroup['projectTxStatus']) => status === 'extracting' || status === 'transcribing';

/** What the panel shows of the transcription, besides the words. */
export function transcriptionViews(tx: TranscriptionGroup, hasWords: boolean, hasClips: boolean): { content: TranscriptionView; bar: boolean } {
  const running = isRunning(tx.projectTxStatus);
  const failed = tx.projectTxStatus === 'failed';
  if (running && !hasWords && tx.projectTxLiveWords.length === 0) return { content: 'running', bar: false };
  const callToAction = hasClips && !hasWords && !running && !failed;
  const offer = hasClips && !running && !failed && !callToAction && (!hasWords || tx.uncoveredCount > 0);
  return { content: callToAction ? 'callToAction' : 'none', bar: running || failed || offer };
}

/** "Transcribe project", "Transcribe new parts (n)" or "Transcript up to date". */
export function useStartLabel(tx: TranscriptionGroup, hasWords: boolean): string {
  const { t } = useTranslation('editor');
  if (!hasWords) return t('transcriptionMessages.transcribeProject');
  return tx.uncoveredCount > 0 ? t('transcriptionMessages.transcribeNewParts', { count: tx.uncoveredCount }) : t('transcriptionMessages.upToDateLabel');
}

const percentOf = (fraction: number) => Math.min(99, Math.round(fraction * 100));

function useStatusText(tx: TranscriptionGroup, hasWords: boolean): string {
  const { t } = useTranslation('editor');
  if (tx.projectTxStatus === 'transcribing' && (hasWords || tx.projectTxLiveWords.length > 0)) return t('transcriptionMessages.transcribingStatus');
  if (tx.projectTxDetail) return tx.projectTxDetail;
  return tx.projectTxStatus === 'extracting' ? t('transcriptionMessages.preparingStatus') : t('transcriptionMessages.transcribingStatus');
}

export function TranscriptionCallToAction({ tx, busy }: { tx: TranscriptionGroup; busy: boolean }) {
  const { t } = useTranslation('editor');
  const label = useStartLabel(tx, false);
  return (
    <div className="transcriptEmpty transcriptCta" data-empty-state="noTranscript">
      <span className="transcriptCta__icon" aria-hidden="true">
        ✎
      </span>
      <h3>{t('transcriptEmptyState.noTranscriptTitle')}</h3>
      <p>{t('transcriptEmptyState.noTranscriptText')}</p>
      <div className="transcriptCta__actions">
        <button type="button" className="lq-primary-button" data-tx-action="start" disabled={busy} onClick={tx.handleTranscribeProject}>
          {label}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          title={tx.transcriptionHint.actionLabel}
          aria-label={tx.transcriptionHint.actionLabel}
          onClick={tx.onOpenTranscriptionSettings}
        >
          ⚙
        </button>
      </div>
      <p className="lq-hint" data-tx-hint>
        {tx.transcriptionHint.shortText}
      </p>
    </div>
  );
}

export function TranscriptionRunning({ tx }: { tx: TranscriptionGroup }) {
  const { t } = useTranslation('editor');
  const status = useStatusText(tx, false);
  const [startedAt] = useState(() => Date.now());
  const [now, setNow] = useState(startedAt);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="transcriptEmpty" data-empty-state="transcribing">
      <span className="transcriptCta__icon" aria-hidden="true">
        ◌
      </span>
      <h3 data-tx-status>{status}</h3>
      <p>{t('transcriptEmptyState.transcribingText')}</p>
      <p className="lq-hint">{t('transcriptionMessages.elapsed', { time: formatClock((now - startedAt) / 1000) })}</p>
      <button type="button" className="lq-ghost-button" data-tx-action="cancel" onClick={tx.handleCancelProjectTranscription}>
        {t('transcriptionMessages.cancel')}
      </button>
    </div>
  );
}

export function TranscriptionBar({ tx, hasWords, busy }: { tx: TranscriptionGroup; hasWords: boolean; busy: boolean }) {
  const { t } = useTranslation('editor');
  const running = isRunning(tx.projectTxStatus);
  const status = useStatusText(tx, hasWords);
  const label = useStartLabel(tx, hasWords);
  if (running) {
    const percent = percentOf(tx.projectTxFraction);
    return (
      <div className="editorTxSnackbar editorTxSnackbar--progress" role="status">
        <span data-tx-status>{status}</span>
        <span data-tx-percent>{percent}%</span>
        <button type="button" className="lq-ghost-button" data-tx-action="cancel" onClick={tx.handleCancelProjectTranscription}>
          {t('transcriptionMessages.cancel')}
        </button>
        <progress aria-label={status} max={100} value={percent} />
      </div>
    );
  }
  if (tx.projectTxStatus === 'failed') {
    const addKey = tx.projectTxError === 'missing-key';
    return (
      <div className="editorTxSnackbar" role="alert">
        <span data-tx-error>{tx.projectTxDisplayError}</span>
        <button
          type="button"
          className="lq-primary-button"
          data-tx-action={addKey ? 'addKey' : 'retry'}
          title={tx.projectTxDisplayError}
          onClick={addKey ? tx.onOpenTranscriptionSettings : tx.handleRetryProjectTranscription}
        >
          {addKey ? t('transcriptionMessages.addKey') : t('transcriptionMessages.retry')}
        </button>
      </div>
    );
  }
  return (
    <div className="editorTxSnackbar">
      {hasWords && tx.uncoveredCount > 0 && (
        <button type="button" className="lq-ghost-button" data-tx-action="skip" title={t('transcriptionMessages.skipTitle')} onClick={tx.handleSkipProjectTranscription}>
          {t('transcriptionMessages.skip')}
        </button>
      )}
      <button type="button" className="lq-primary-button" data-tx-action="start" disabled={busy} onClick={tx.handleTranscribeProject}>
        {label}
      </button>
    </div>
  );
}

/** The transcription part of the transcript menu; `run` closes the menu after the action. */
export function TranscriptionMenuItems({
  tx,
  hasWords,
  hasClips,
  busy,
  run,
}: {
  tx: TranscriptionGroup;
  hasWords: boolean;
  hasClips: boolean;
  busy: boolean;
  run(action: () => void): () => void;
}) {
  const { t } = useTranslation('editor');
  const running = isRunning(tx.projectTxStatus);
  const failed = tx.projectTxStatus === 'failed';
  const views = transcriptionViews(tx, hasWords, hasClips);
  const offer = views.bar && !running && !failed;
  const label = useStartLabel(tx, hasWords);
  const runningStatus = tx.projectTxDetail || (tx.projectTxStatus === 'extracting' ? t('transcriptionMessages.preparingStatus') : t('transcriptionMessages.transcribingStatus'));
  const status = running ? runningStatus : failed ? tx.projectTxDisplayError || t('transcriptionMessages.failed') : hasWords && !offer ? label : null;
  const addKey = tx.projectTxError === 'missing-key';
  return (
    <>
      {status && (
        <p className="transcriptMenu__status" data-tx-menu-status>
          {status}
        </p>
      )}
      {offer && hasWords && tx.uncoveredCount > 0 && (
        <button type="button" role="menuitem" title={t('transcriptionMessages.skipTitle')} onClick={run(tx.handleSkipProjectTranscription)}>
          {t('transcriptionMessages.skipNewParts')}
        </button>
      )}
      {running && (
        <button type="button" role="menuitem" onClick={run(tx.handleCancelProjectTranscription)}>
          {t('transcriptionMessages.cancelTranscription')}
        </button>
      )}
      {failed && (
        <button type="button" role="menuitem" onClick={run(addKey ? tx.onOpenTranscriptionSettings : tx.handleRetryProjectTranscription)}>
          {addKey ? t('transcriptionMessages.addKey') : t('transcriptionMessages.retryTranscription')}
        </button>
      )}
      {hasWords && hasClips && !running && (
        <button type="button" role="menuitem" data-tx-action="redo" title={t('transcriptionMessages.redoTitle')} disabled={busy} onClick={run(tx.handleRetranscribeProject)}>
          {t('transcriptionMessages.redo')}
        </button>
      )}
      <button type="button" role="menuitem" title={tx.transcriptionHint.actionLabel} onClick={run(tx.onOpenTranscriptionSettings)}>
        {t('transcriptionMessages.settings')}
      </button>
      <hr role="separator" />
    </>
  );
}
