// The assistant status card over every view of the main window: what the working assistant does,
// and the one button that takes over from it or lets it go on. It is marked as agent control, so
// it stays usable while the rest of the window is locked for the assistant.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSnackbar } from '../ui/snackbar';
import { useRecentAiEdits } from './recentAiEdits';
import { setPaused } from './takeOver';
import type { AgentWork } from './useAgentWork';

/** Edits a little before the assistant showed up as working still count as its work. */
const WORK_LEAD_MS = 5_000;
const CHANGES_SHOWN = 4;

/** When the working assistant's work began; 0 while none works. */
function useWorkBegan(working: boolean): number {
  const [began, setBegan] = useState(0);
  useEffect(() => setBegan(working ? Date.now() - WORK_LEAD_MS : 0), [working]);
  return began;
}

export function statusText(work: AgentWork, t: (key: string, options?: Record<string, unknown>) => string): string {
  const { activity, working } = work;
  if (work.draining) return t('agentStatus.finishing');
  if (activity.paused) return t('agentStatus.paused');
  if (working && !working.active) return t('agentStatus.betweenActions');
  if (working?.activity) return t('agentStatus.activity', { activity: working.activity });
  return t('agentStatus.working');
}

export function AgentStatusCard({ work }: { work: AgentWork }) {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  const { activity, working } = work;
  const began = useWorkBegan(working !== null);
  const recent = useRecentAiEdits();
  if (!working && !activity.paused && !work.locked) return null;
  const changes = !activity.paused && began > 0 ? recent.edits.filter((e) => e.at >= began).slice(-CHANGES_SHOWN) : [];

  const heading = activity.paused && !work.draining ? t('agentStatus.inControl') : t('agentStatus.usingApp');
  const lastAction = working && !working.active && !activity.paused && working.activity;
  const toggle = () =>
    void setPaused(!activity.paused, () => snackbar.show(t('agentStatus.controlFailed'), { tone: 'error' }));

  return (
    <aside className="agentStatus" data-agent-control="" aria-label={t('agentStatus.label')}>
      <h2 className="agentStatus__heading">{heading}</h2>
      <p className="agentStatus__text" aria-live="polite">
        {statusText(work, t)}
      </p>
      {lastAction && <p className="agentStatus__detail">{t('agentStatus.lastAction', { activity: lastAction })}</p>}
      {changes.length > 0 && (
        <section className="agentStatus__changes">
          <h3>{t('agentStatus.changes')}</h3>
          <ul>
            {changes.map((change) => (
              <li key={change.id}>
                <span>{change.label}</span>
                {recent.reveal && change.clipIds.length > 0 && (
                  <button type="button" className="btn btn-small" title={t('agentStatus.showTitle')} onClick={() => recent.reveal?.(change.clipIds)}>
                    {t('agentStatus.show')}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
      <footer className="agentStatus__footer">
        <span className="agentStatus__name">{working?.name ?? t('agentStatus.agent')}</span>
        <button
          type="button"
          className="btn btn-small"
          disabled={work.draining}
          title={activity.paused ? t('agentStatus.resumeTitle') : t('agentStatus.takeOverTitle')}
          onClick={toggle}
        >
          {work.draining ? t('agentStatus.takingOver') : activity.paused ? t('agentStatus.resume') : t('agentStatus.takeOver')}
        </button>
      </footer>
    </aside>
  );
}
