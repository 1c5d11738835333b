// What the small export-progress window shows, fed by the main window: the core is told while an
// export runs (it decides when the window exists), and the window gets each new state by an
// event addressed to it, and the last one again when it asks.

import { emitTo, invoke, isDesktop, listen } from '../../core';
import { lastComponent } from '../../project/model/paths';
import type { StepDisplay, ExportProgress } from './exportSteps';
import type { ExportResult } from './exportPipeline';
import { timeLeft } from './exportSteps';
import { exportSession, type ExportSessionState } from './exportSession';

export const EXPORT_MINI_LABEL = 'export-mini';
export const EXPORT_MINI_STATE = 'export-mini-state';
export const EXPORT_MINI_READY = 'export-mini-ready';

export interface MiniState {
  status: 'rendering' | 'done' | 'failed' | 'cancelled';
  percent: number | null;
  title: string;
  detail: string;
  display: StepDisplay | { code: 'preparing' } | { code: 'fileName'; name: string } | { code: 'failed' } | { code: 'cancelled' };
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

const QUIET_STEPS = new Set(['waiting', 'preparingExport', 'checkingEncoders']);

/** The small window's state for an export's progress or result. */
export function miniState(progress: ExportProgress | null, result: ExportResult | null, t: Translate): MiniState {
  if (result?.status === 'done') {
    const name = lastComponent(result.outputPath);
    return { status: 'done', percent: 100, title: t('mini.complete'), detail: name, display: { code: 'fileName', name } };
  }
  if (result?.status === 'failed') return { status: 'failed', percent: null, title: t('mini.failed'), detail: t('mini.failedDetail'), display: { code: 'failed' } };
  if (result?.status === 'cancelled') {
    return { status: 'cancelled', percent: null, title: t('mini.cancelled'), detail: t('mini.cancelledDetail'), display: { code: 'cancelled' } };
  }
  if (!progress) return { status: 'rendering', percent: null, title: t('mini.exporting'), detail: t('mini.preparing'), display: { code: 'preparing' } };
  const percent = Math.round(progress.fraction * 100);
  const left = timeLeft(progress);
  const step = progress.exportDisplay;
  let detail: string;
  if (left) detail = t(`timeLeft.${left.unit}`, left);
  else if (step && !QUIET_STEPS.has(step.code)) {
    const { code, ...values } = step;
    detail = `${t(`steps.${code}`, values)}…`;
  } else detail = t('mini.working');
  return { status: 'rendering', percent, title: t('mini.exportingPercent', { percent }), detail, display: step ?? { code: 'preparing' } };
}

const same = (a: MiniState | null, b: MiniState) =>
  a !== null && a.status === b.status && a.percent === b.percent && a.title === b.title && a.detail === b.detail;

/** Feeds the small window while the main window's page lives; returns the stop function. */
export function feedExportMini(t: Translate): () => void {
  if (!isDesktop()) return () => undefined;
  let last: MiniState | null = null;
  let active = false;
  let wasBusy = false;
  const send = (state: MiniState) => {
    last = state;
    emitTo(EXPORT_MINI_LABEL, EXPORT_MINI_STATE, state).catch(() => undefined);
  };
  const setActive = (value: boolean) => {
    if (active === value) return;
    active = value;
    invoke('export_mini_set_active', { active: value }).catch((error: unknown) => console.warn('[export-mini] could not update:', error));
  };
  const onChange = (session: ExportSessionState) => {
    if (!session.busy && !wasBusy) return;
    wasBusy = session.busy;
    const state = miniState(session.busy ? session.progress : null, session.busy ? null : session.result, t);
    if (!same(last, state)) send(state);
    setActive(session.busy);
  };
  const unsubscribe = exportSession.subscribe(() => onChange(exportSession.get()));
  const ready = listen(EXPORT_MINI_READY, () => {
    if (last) send(last);
  });
  return () => {
    unsubscribe();
    setActive(false);
    void ready.then((stop) => stop());
  };
}
