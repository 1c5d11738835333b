// Clean-up with an outside AI: the AI gets the numbered transcript with the cut-detector rules and
// answers with the lines that hold words to cut, wrapped in [[ ]]. Every proposed cut is checked
// against the transcript and offered for review; the ticked ones become ordinary cut words.

import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspace } from '../workspace/useWorkspace';
import { AiReplyDialog, type ReplyAnalysis } from './AiReplyDialog';
import { CLEANUP_PROMPT, CLEANUP_TASK } from './prompts';
import { checkCleanupLines, cleanupViewSource, type CleanupReview } from './cleanupLines';
import { TranscriptCompareView } from './TranscriptCompareView';

export function CleanupDialog({ onClose, onDownload }: { onClose(): void; onDownload(text: string): void }) {
  const { t } = useTranslation('editor');
  const { checkRetakes, applyRetakes, retakesBlockedReason, speechDocument } = useWorkspace();

  const analyse = useCallback(
    (reply: string): ReplyAnalysis<CleanupReview> => checkCleanupLines(reply, speechDocument, checkRetakes, t),
    [checkRetakes, speechDocument, t],
  );

  const renderReview = (analysis: ReplyAnalysis<CleanupReview>, accepted: ReadonlySet<string>, onToggle: (key: string) => void) => (
    <TranscriptCompareView
      source={cleanupViewSource(analysis.plan!)}
      accepted={accepted}
      onToggle={onToggle}
      strikeBefore={false}
      itemNoun={t('cleanupDialog.nounOne')}
      excludeVerb={t('cleanupDialog.keep')}
      includeVerb={t('cleanupDialog.cut')}
      blockedLabel={t('cleanupDialog.blocked')}
      afterPaneLabel={t('cleanupDialog.title')}
      formatAfterHeading={(ticked, total) => t('cleanupDialog.heading', { count: ticked, total })}
      previewLabel={t('cleanupDialog.preview')}
      previewResetKey={analysis.plan}
    />
  );

  return (
    <AiReplyDialog
      title={t('cleanupDialog.title')}
      subtitle={t('cleanupDialog.subtitle')}
      reviewTitle={t('cleanupDialog.reviewTitle')}
      reviewSubtitle={t('cleanupDialog.reviewSubtitle')}
      blockedReason={retakesBlockedReason}
      prompt={CLEANUP_PROMPT}
      task={CLEANUP_TASK}
      onDownloadTranscriptForAI={onDownload}
      copyStep={t('cleanupDialog.copyStep')}
      replyStep={t('cleanupDialog.replyStep')}
      placeholder={t('cleanupDialog.placeholder')}
      inputLabel={t('cleanupDialog.inputLabel')}
      noun={{ one: t('cleanupDialog.nounOne'), other: t('cleanupDialog.nounOther') }}
      applyVerb={t('cleanupDialog.apply')}
      analyse={analyse}
      renderReview={renderReview}
      onApply={(review, accepted) => applyRetakes(review.plan, accepted)}
      onClose={onClose}
    />
  );
}
