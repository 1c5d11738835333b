// "Example prompts": ways to ask the AI app for an edit.

import { useTranslation } from 'react-i18next';
import { openAiGuide } from '../shell/appDialogs';
import type { DialogProps } from '../shell/slots';
import { AiDialog } from './AiDialog';
import { IdeasSection } from './IdeasSection';

export default function PromptsDialog({ onClose }: DialogProps) {
  const { t } = useTranslation('app');
  return (
    <AiDialog title={t('mcp.ideasTitle')} subtitle={t('mcp.ideasSubtitle')} className="promptsDialog" onClose={onClose}>
      <IdeasSection heading={false} />
      <footer className="lq-dialog-footer promptsDialog__footer">
        <button type="button" className="lq-link" onClick={openAiGuide}>
          <span aria-hidden="true">📖</span> {t('mcp.overviewTitle')}
        </button>
      </footer>
    </AiDialog>
  );
}
