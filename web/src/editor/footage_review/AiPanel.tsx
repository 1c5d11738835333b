// The "AI Agent" left view: whether the tool server answers and which assistants are connected,
// the ways to connect one and to learn how to work with it, the way into the AI analysis dialog,
// and how far an assistant's review of each of the project's footage folders has come, followed
// live while the panel is shown.

import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { ConnectedApps } from '../../assistant/ConnectedApps';
import { useMcpStatus } from '../../assistant/useMcpStatus';
import { openAiGuide, openConnectAi } from '../../shell/appDialogs';
import type { PaneProps } from '../workspace/paneProps';
import { useWorkspace } from '../workspace/useWorkspace';
import { AiAnalysisDialog, useProjectNotes } from './AiAnalysisDialog';
import { openAiAnalysis, useAiAnalysisOpen } from '../workspace/aiChanges';
import { projectNoteFolders } from './analysisModel';
import { FootageReviewView } from './FootageReviewView';
import { useFootageReviews } from './reviewCache';
import '../../assistant/assistant.css';
import './footageReview.css';

export function AiPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const { t: tApp } = useTranslation('app');
  const ws = useWorkspace();
  const open = useAiAnalysisOpen();
  const status = useMcpStatus(active);
  const live = status.liveCount > 0;
  const notes = useProjectNotes(ws.sources, ws.isDesktop);
  const folders = useMemo(() => (ws.isDesktop ? projectNoteFolders(ws.sources) : []), [ws.isDesktop, ws.sources]);
  const reviews = useFootageReviews(folders, active);
  const shown = reviews.filter((review) => review !== undefined && review.clips.length > 0);
  const connect = (
    <button type="button" className={live ? 'lq-ghost-button aiPanel__wide' : 'lq-primary aiPanel__wide'} onClick={() => openConnectAi('open')}>
      {t('aiPanel.connect')}
    </button>
  );
  return (
    <section className="editorPanel aiPanel" aria-label={t('layout.panelLabel', { label: t('layout.views.ai') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.ai')}</h2>
      </header>
      {!live && connect}
      <ConnectedApps status={status} />
      {live && connect}
      {status.check === 'unavailable' && <p className="lq-hint">{tApp('mcp.installToConnect')}</p>}
      <hr className="aiPanel__divider" />
      <button type="button" className={live ? 'lq-primary aiPanel__wide' : 'lq-ghost-button aiPanel__wide'} onClick={openAiGuide}>
        {t('aiPanel.howToUse')}
      </button>
      {notes.any && (
        <button type="button" className="lq-ghost-button aiPanel__wide aiPanel__analysis" onClick={openAiAnalysis}>
          {t('footageReview.openAnalysis')}
        </button>
      )}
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
