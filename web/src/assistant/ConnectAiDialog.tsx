// "Connect your AI app": the connected apps and the setup prompt to paste into the AI app.

import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import { openPrompts } from '../shell/appDialogs';
import type { DialogProps } from '../shell/slots';
import { AiDialog } from './AiDialog';
import { ConnectedApps } from './ConnectedApps';
import { useCopyFeedback } from './IdeasSection';
import { setupPrompt, setupPromptValues } from './setupPrompt';
import { useMcpStatus } from './useMcpStatus';

function CopyPromptButton({ text }: { text: string }) {
  const { t } = useTranslation('app');
  const [feedback, copy] = useCopyFeedback();
  return (
    <button type="button" className="btn btn-primary" onClick={() => copy(text)}>
      {feedback === 'copied' ? t('mcp.copied') : feedback === 'failed' ? t('mcp.copyFailed') : t('mcp.copyPrompt')}
    </button>
  );
}

export default function ConnectAiDialog({ onClose }: DialogProps) {
  const { t } = useTranslation('app');
  const status = useMcpStatus(true);
  const prompt = status.path
    ? setupPrompt(status.path, t('mcp.setupInstructions', { ...setupPromptValues(status.path), interpolation: { escapeValue: false } }))
    : '';

  return (
    <AiDialog title={t('mcp.connectTitle')} closeLabel={t('mcp.close')} className="connectAi" onClose={onClose}>
      <div className="connectAi__body">
        <ConnectedApps status={status} onShowPrompts={openPrompts} />
        <h3>{t('mcp.connectHeading')}</h3>
        <p>{t('mcp.connectIntro')}</p>
        {!isDesktop() && <p>{t('mcp.openInstalled')}</p>}
        {status.pathError && <p role="alert">{t('mcp.pathMissing', { error: status.pathError })}</p>}
        {prompt && (
          <section className="connectAi__prompt">
            <header>
              <h4>{t('mcp.setupPrompt')}</h4>
              <CopyPromptButton text={prompt} />
            </header>
            <pre className="connectAi__promptText">{prompt}</pre>
          </section>
        )}
      </div>
      <footer className="lq-dialog-footer">
        <button type="button" className={status.liveCount > 0 ? 'btn btn-primary' : 'btn'} onClick={openPrompts}>
          {t('mcp.ideasLabel')} →
        </button>
      </footer>
    </AiDialog>
  );
}
