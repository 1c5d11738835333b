// The "AI Agent" left view: how far an assistant's review of each of the project's footage folders
// has come, followed live while the panel is shown, and the way into the AI analysis dialog.

import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { PaneProps } from '../layout/viewSlots';
import { useWorkspace } from '../workspace/useWorkspace';
import { AiAnalysisDialog } from './AiAnalysisDialog';
import { openAiAnalysis, useAiAnalysisOpen } from './aiChanges';
import { projectNoteFolders } from './analysisModel';
import { FootageReviewView } from './FootageReviewView';
import { useFootageReviews } from './reviewCache';
import './footageReview.css';

export function AiPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const open = useAiAnalysisOpen();
  const folders = useMemo(() => (ws.isDesktop ? projectNoteFolders(ws.sources) : []), [ws.isDesktop, ws.sources]);
  const reviews = useFootageReviews(folders, active);
  const shown = reviews.filter((review) => review !== undefined && review.clips.length > 0);
  return (
    <section className="editorPanel aiPanel" aria-label={t('layout.panelLabel', { label: t('layout.views.ai') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.ai')}</h2>
      </header>
      <button type="button" className="lq-primary aiPanel__analysis" onClick={openAiAnalysis}>
        {t('footageReview.openAnalysis')}
      </button>
      <div className="aiPanel__body">
        {shown.length === 0 ? (
          <p className="lq-hint">{t('footageReview.noReview')}</p>
        ) : (
          shown.map((review) => (
            <FootageReviewView key={review!.folder} review={review!} sourceFor={(path) => ws.sources.find((s) => s.sourcePath === path && !s.audioStreamOf)} />
          ))
        )}
      </div>
      {open && <AiAnalysisDialog sources={ws.sources} />}
    </section>
  );
}
