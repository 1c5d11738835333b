// The assistant status card over every view of the main window: what the working assistant does,
// how far its review of a footage folder has come with the way into that review, and the one
// button that takes over from it or lets it go on. It is marked as agent control, so it stays
// usable while the rest of the window is locked for the assistant.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { FootageReviewGlance } from '../shell/slots';
import { useSnackbar } from '../ui/snackbar';
import type { AgentFocus } from './agentSessions';
import { openFootageReview } from './footageReviewOpen';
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

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** The assistants' footage folder and its review, when that review has clips. */
export interface ReviewFocus {
  focus: AgentFocus;
  review: FootageReviewGlance;
}

export function statusText(work: AgentWork, t: Translate, reviewing?: ReviewFocus | null): string {
  const { activity, working } = work;
  if (work.draining) return t('agentStatus.finishing');
  if (activity.paused) return t('agentStatus.paused');
  if (working && !working.active) return t('agentStatus.betweenActions');
  if (reviewing?.focus.working) return t(`agentStatus.reviewStep.${reviewing.review.step}`);
  if (working?.activity) return t('agentStatus.activity', { activity: working.activity });
  return t('agentStatus.working');
}

/** The card between two actions of a review: nobody works and nothing holds the window. */
export const betweenReviewActions = (work: AgentWork, reviewing: ReviewFocus | null | undefined): boolean =>
  !!reviewing &&
  !reviewing.focus.working &&
  !work.working &&
  !work.activity.paused &&
  !work.locked &&
  reviewing.review.step !== 'building';

const STEPS_WITH_PROGRESS = new Set(['orientation', 'watching']);

/** The review's lines on the card: how many clips are done, the progress bar, the clips left out. */
function ReviewLines({ reviewing, t }: { reviewing: ReviewFocus; t: Translate }) {
  const { review, focus } = reviewing;
  const { step, counts } = review;
  const done = step === 'orientation' ? counts.oriented : step === 'watching' ? counts.watched : counts.noted;
  const file = focus.file ? (focus.file.split(/[\\/]/).at(-1) ?? focus.file) : null;
  const progress = STEPS_WITH_PROGRESS.has(step) ? review.progress : undefined;
  const planning = step === 'plan' || step === 'building';
  return (
    <>
      <p className="agentStatus__detail agentStatus__review">
        {file ? t('agentStatus.reviewDoneFile', { done, total: counts.total, file }) : t('agentStatus.reviewDone', { done, total: counts.total })}
      </p>
      {progress !== undefined && (
        <div className="agentStatus__progress" role="progressbar" aria-valuenow={Math.round(progress * 1000) / 10} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${(progress * 100).toFixed(1)}%` }} />
        </div>
      )}
      {step === 'watching' && (counts.duplicates > 0 || counts.unusable > 0) && (
        <p className="agentStatus__detail">{t('agentStatus.leftOut', { duplicates: counts.duplicates, unusable: counts.unusable })}</p>
      )}
      <button type="button" className={planning ? 'btn btn-small lq-primary agentStatus__reviewButton' : 'btn btn-small agentStatus__reviewButton'} onClick={openFootageReview}>
        {planning ? t('agentStatus.showPlan') : t('agentStatus.showReview')}
      </button>
    </>
  );
}

export function AgentStatusCard({ work, reviewing }: { work: AgentWork; reviewing?: ReviewFocus | null }) {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  const { activity, working } = work;
  const began = useWorkBegan(working !== null);
  const recent = useRecentAiEdits();
  if (reviewing && betweenReviewActions(work, reviewing)) {
    return (
      <aside className="agentStatus" data-agent-control="" data-form="review" aria-label={t('agentStatus.label')}>
        <h2 className="agentStatus__heading">{reviewing.focus.clientName}</h2>
        <p className="agentStatus__text" aria-live="polite">
          {t('agentStatus.betweenActions')}
        </p>
        <ReviewLines reviewing={reviewing} t={t} />
      </aside>
    );
  }
  if (!working && !activity.paused && !work.locked) return null;
  const inReview = reviewing && reviewing.focus.working && !activity.paused;
  const changes = !activity.paused && !inReview && began > 0 ? recent.edits.filter((e) => e.at >= began).slice(-CHANGES_SHOWN) : [];

  const heading = activity.paused && !work.draining ? t('agentStatus.inControl') : t('agentStatus.usingApp');
  const lastAction = working && !working.active && !activity.paused && working.activity;
  const toggle = () =>
    void setPaused(!activity.paused, () => snackbar.show(t('agentStatus.controlFailed'), { tone: 'error' }));

  return (
    <aside className="agentStatus" data-agent-control="" aria-label={t('agentStatus.label')}>
      <h2 className="agentStatus__heading">{heading}</h2>
      <p className="agentStatus__text" aria-live="polite">
        {statusText(work, t, reviewing)}
      </p>
      {lastAction && <p className="agentStatus__detail">{t('agentStatus.lastAction', { activity: lastAction })}</p>}
      {reviewing && <ReviewLines reviewing={reviewing} t={t} />}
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
