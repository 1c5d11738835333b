// "How to edit with AI": five steps from connecting an AI app to exporting, with the live
// connection state in the first step.

import type { ReactNode } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import { openConnectAi } from '../shell/appDialogs';
import type { DialogProps } from '../shell/slots';
import { AiDialog } from './AiDialog';
import { IdeasSection } from './IdeasSection';
import { useMcpStatus, type McpStatus } from './useMcpStatus';

const IDEAS_ID = 'mcpGuideIdeas';
const scrollToIdeas = () => document.getElementById(IDEAS_ID)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
const connectFromGuide = () => openConnectAi('fromGuide');

function ConnectStep({ status }: { status: McpStatus }) {
  const { t } = useTranslation('app');
  if (status.liveCount > 0) {
    const names = [...new Set((status.sessions ?? []).filter((s) => s.count > 0).map((s) => s.clientName))].join(', ');
    return (
      <p className="mcpGuide__live">
        <span className="agentDot agentDot--live" /> {t('mcp.connectedNames', { names })}{' '}
        <Trans t={t} i18nKey="mcp.stepConnectedDetail" components={{ connect: <button type="button" className="lq-link" onClick={connectFromGuide} /> }} />
      </p>
    );
  }
  if (status.check === 'failed') {
    return (
      <>
        <p>
          <span className="agentDot agentDot--bad" /> {t('mcp.connectionBroken')}
        </p>
        <p>{t('mcp.openConnectError')}</p>
        <button type="button" className="btn btn-primary" onClick={connectFromGuide}>
          {t('mcp.connectYourAi')}
        </button>
      </>
    );
  }
  return (
    <>
      <p>{t('mcp.stepConnectDetail')}</p>
      {isDesktop() ? (
        <button type="button" className="btn btn-primary" onClick={connectFromGuide}>
          {t('mcp.connectYourAi')}
        </button>
      ) : (
        <p>{t('mcp.installToConnect')}</p>
      )}
    </>
  );
}

function Step({ number, done, title, children }: { number: number; done?: boolean; title: string; children: ReactNode }) {
  const { t } = useTranslation('app');
  return (
    <li className="mcpGuide__step">
      <span className="mcpGuide__number" aria-hidden="true">
        {done ? '✓' : number}
      </span>
      <div>
        <h3>
          {title} {done && <span className="lq-chip">{t('mcp.stepDone')}</span>}
        </h3>
        {children}
      </div>
    </li>
  );
}

export default function McpDialog({ onClose }: DialogProps) {
  const { t } = useTranslation('app');
  const status = useMcpStatus(true);
  return (
    <AiDialog title={t('mcp.overviewTitle')} subtitle={t('mcp.overviewSubtitle')} className="mcpGuide" onClose={onClose}>
      <div className="mcpGuide__body">
        <ol className="mcpGuide__steps">
          <Step number={1} done={status.liveCount > 0} title={t('mcp.stepConnect')}>
            <ConnectStep status={status} />
          </Step>
          <Step number={2} title={t('mcp.askWhat')}>
            <p>{t('mcp.stepAskDetail')}</p>
            <p>
              <strong>{t('mcp.startNewVideo')}</strong> {t('mcp.startNewVideoHint')} <q>{t('mcp.ideaFolderOne')}</q>
            </p>
            <p>
              <strong>{t('mcp.startProject')}</strong> {t('mcp.ideasHintProject')} <q>{t('mcp.ideaProjectOne')}</q>
            </p>
            <button type="button" className="lq-link" onClick={scrollToIdeas}>
              {t('mcp.moreWaysToAsk')}
            </button>
          </Step>
          <Step number={3} title={t('mcp.stepAnswer')}>
            <p>{t('mcp.stepAnswerDetail')}</p>
          </Step>
          <Step number={4} title={t('mcp.stepWatch')}>
            <p>{t('mcp.stepWatchDetail')}</p>
          </Step>
          <Step number={5} title={t('mcp.stepExport')}>
            <p>
              <Trans t={t} i18nKey="mcp.stepExportDetail" components={{ b: <strong /> }} />
            </p>
          </Step>
        </ol>
        <aside className="mcpGuide__good">
          <h3>{t('mcp.goodToKnow')}</h3>
          <p>{t('mcp.undoNote')}</p>
          <p>{t('mcp.tipTranscription')}</p>
        </aside>
        <IdeasSection heading id={IDEAS_ID} />
      </div>
      <footer className="lq-dialog-footer">
        <button type="button" className={status.liveCount > 0 ? 'btn btn-primary' : 'btn'} onClick={scrollToIdeas}>
          {t('mcp.ideasLabel')}
        </button>
      </footer>
    </AiDialog>
  );
}
