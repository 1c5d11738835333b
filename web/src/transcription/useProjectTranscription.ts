// The editor's one project transcription at a time: its status, progress and live words as React
// state, a newer start replacing a running one, cancel, and the usage events of each run.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { recordUsage } from '../shell/usage';
import type { ProjectWord } from '../project/model/transcript';
import {
  IDLE_PROGRESS,
  MISSING_KEY_ERROR,
  runProjectTranscription,
  transcriptionErrorMessage,
  type RunProgress,
  type RunRequest,
  type RunStatus,
} from './runProjectTranscription';

const NO_WORDS: ProjectWord[] = [];

export interface ProjectTranscriptionHook {
  status: RunStatus;
  progress: RunProgress;
  displayDetail: string;
  displayError: string;
  liveWords: ProjectWord[];
  error: string | null;
  start(request: RunRequest): void;
  cancel(): void;
}

const seconds = (since: number) => Math.round((Date.now() - since) / 1000);
const runningWord = (status: RunStatus) => (status === 'extracting' ? 'preparing' : 'transcribing');

export function useProjectTranscription(): ProjectTranscriptionHook {
  const { t } = useTranslation('editor');
  const [status, setStatus] = useState<RunStatus>('idle');
  const [progress, setProgress] = useState<RunProgress>(IDLE_PROGRESS);
  const [error, setError] = useState<string | null>(null);
  const [liveWords, setLiveWords] = useState<ProjectWord[]>(NO_WORDS);
  const run = useRef<{ controller: AbortController; provider: string; startedAt: number; status: RunStatus } | null>(null);

  const moveTo = useCallback((next: RunStatus) => {
    const current = run.current;
    if (current) {
      if (next === 'done' || next === 'failed') {
        const cancelled = next === 'failed' && current.controller.signal.aborted;
        if (!cancelled) recordUsage(next === 'done' ? 'transcription_done' : 'transcription_failed', { item: current.provider, value: seconds(current.startedAt) });
      }
      current.status = next;
    }
    setStatus(next);
  }, []);

  const cancel = useCallback(() => {
    const current = run.current;
    if (!current) return;
    run.current = null;
    current.controller.abort();
    if (current.status === 'extracting' || current.status === 'transcribing') {
      recordUsage('transcription_cancelled', { item: current.provider, detail: `cancel_${runningWord(current.status)}`, value: seconds(current.startedAt) });
    }
    setStatus('idle');
    setProgress(IDLE_PROGRESS);
    setLiveWords(NO_WORDS);
  }, []);

  const start = useCallback(
    (request: RunRequest) => {
      run.current?.controller.abort();
      const controller = new AbortController();
      const mine = { controller, provider: request.provider, startedAt: Date.now(), status: 'extracting' as RunStatus };
      run.current = mine;
      setError(null);
      setLiveWords(NO_WORDS);
      setStatus('extracting');
      setProgress({ stage: 'extract', fraction: 0, detail: 'Preparing audio' });
      recordUsage('transcription_start', { item: request.provider });
      const isCurrent = () => run.current === mine;
      void runProjectTranscription(request, controller.signal, isCurrent, {
        setStatus: (next) => isCurrent() && moveTo(next),
        setProgress: (next) => isCurrent() && setProgress(next),
        setError: (text) => isCurrent() && setError(text),
        setLiveWords: (words) => isCurrent() && setLiveWords(words.length === 0 ? NO_WORDS : words),
      });
    },
    [moveTo],
  );

  // Leaving the editor or closing the page ends a running run.
  useEffect(() => {
    const closing = () => {
      const current = run.current;
      if (current && (current.status === 'extracting' || current.status === 'transcribing')) {
        recordUsage('transcription_cancelled', { item: current.provider, detail: `app_closed_${runningWord(current.status)}`, value: seconds(current.startedAt) });
      }
    };
    window.addEventListener('beforeunload', closing);
    return () => {
      window.removeEventListener('beforeunload', closing);
      const current = run.current;
      run.current = null;
      current?.controller.abort();
    };
  }, []);

  const detail = progress.transcriptionDetail;
  const displayDetail = useMemo(() => {
    if (!detail) return progress.detail;
    const key = detail.code === 'transcribingPart' && detail.concurrency !== undefined ? 'transcribingPartConcurrent' : detail.code;
    return t(`transcriptionMessages.details.${key}`, { ...detail, defaultValue: progress.detail });
  }, [detail, progress.detail, t]);
  const shownError = error === null ? null : transcriptionErrorMessage(error);
  const displayError =
    error === null
      ? ''
      : error === MISSING_KEY_ERROR
        ? t('transcriptionMessages.missingKey')
        : shownError === 'Transcription failed.'
          ? t('transcriptionMessages.failed')
          : (shownError ?? '');

  return { status, progress, displayDetail, displayError, liveWords, error, start, cancel };
}
