// Proofreading with an outside AI: the user copies the rules and the plain transcript into any AI
// chat (or runs a second speech-to-text tool), pastes the corrected text back, and reviews each
// detected fix before the ticked ones are applied as one undoable change.

import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspace } from '../workspace/useWorkspace';
import { AiReplyDialog, type ReplyAnalysis, type Tone } from './AiReplyDialog';
import { readRevisionMarker } from '../workspace/alignment';
import { countGroups, formatTime } from './compareModel';
import { PROOFREAD_PROMPT, PROOFREAD_TASK } from './prompts';
import { proofreadViewSource, type ProofreadPlan } from '../workspace/proofread';
import { TranscriptCompareView } from './TranscriptCompareView';

export function ProofreadDialog({ onClose, onDownload }: { onClose(): void; onDownload(text: string): void }) {
  const { t } = useTranslation('editor');
  const { checkProofread, applyProofread, readTranscriptRevision, readProofreadTranscriptText, proofreadBlockedReason, speechDocument } = useWorkspace();

  // The check reads the transcript as it is now; a new document (a dependency) checks the reply
  // again, so a plan under review always belongs to the words shown.
  const analyse = useCallback(
    (reply: string): ReplyAnalysis<ProofreadPlan> => {
      const fail = (text: string): ReplyAnalysis<ProofreadPlan> => ({ plan: null, lines: [{ tone: 'error', text }], items: [] });
      // The marker may stand at the top of the reply or at the top of its first fenced block.
      const marker = readRevisionMarker(reply.trim().split('\n')[0] ?? '') ?? readRevisionMarker(reply);
      const revision = readTranscriptRevision();
      if (marker !== null && marker !== revision) return fail(t('proofreadDialog.olderReply'));
      const plan = checkProofread(reply);
      if (!plan) return fail(t('proofreadDialog.noTranscript'));
      if (plan.errors.length > 0) return { plan: null, lines: plan.errors.map((text) => ({ tone: 'error', text })), items: [] };
      const lines: { tone: Tone; text: string }[] = [];
      const match = plan.match;
      if (match) {
        const outside = plan.changes.some((c) => c.docFrom < match.from || c.docTo > match.to);
        const start = formatTime(plan.docWords[match.from]?.start ?? 0);
        const end = formatTime(plan.docWords[match.to - 1]?.end ?? 0);
        lines.push({
          tone: 'ok',
          text:
            match.scope === 'full'
              ? t('proofreadDialog.matchedFull')
              : t(outside ? 'proofreadDialog.matchedExcerptLinked' : 'proofreadDialog.matchedExcerpt', { start, end }),
        });
      }
      const count = countGroups(plan.changes);
      const failed = countGroups(plan.changes.filter((c) => c.error !== null));
      lines.push(
        count === 0
          ? { tone: 'ok', text: t('proofreadDialog.noFixes') }
          : failed > 0
            ? { tone: 'warning', text: t('proofreadDialog.fixesFailed', { count, failed }) }
            : { tone: 'ok', text: t('proofreadDialog.fixesFound', { count }) },
      );
      return { plan, lines, items: plan.changes.map((c) => ({ key: c.key, groupKey: c.groupKey, time: c.time, error: c.error, warning: c.warning })) };
    },
    [checkProofread, readTranscriptRevision, speechDocument, t],
  );

  const renderReview = (analysis: ReplyAnalysis<ProofreadPlan>, accepted: ReadonlySet<string>, onToggle: (key: string) => void) => {
    const plan = analysis.plan!;
    const match = plan.match;
    const excerpt = match?.scope === 'excerpt';
    const linked = match !== undefined && plan.changes.some((c) => c.docFrom < match.from || c.docTo > match.to);
    return (
      <>
        {excerpt && linked && <p className="lq-hint aiReply__note">{t('proofreadDialog.linkedNote')}</p>}
        <TranscriptCompareView
          source={proofreadViewSource(plan)}
          accepted={accepted}
          onToggle={onToggle}
          preciseChanges
          itemNoun={t('proofreadDialog.nounOne')}
          excludeVerb={t('proofreadDialog.leaveOut')}
          includeVerb={t('proofreadDialog.putBack')}
          blockedLabel={t('proofreadDialog.blocked')}
          beforeHeading={excerpt ? t('proofreadDialog.beforeExcerpt') : undefined}
          afterPaneLabel={excerpt ? t('proofreadDialog.afterExcerpt') : t('proofreadDialog.afterFull')}
          formatAfterHeading={(ticked, total) => t('proofreadDialog.afterHeading', { count: ticked, total })}
        />
      </>
    );
  };

  return (
    <AiReplyDialog
      title={t('proofreadDialog.title')}
      subtitle={t('proofreadDialog.subtitle')}
      reviewTitle={t('proofreadDialog.reviewTitle')}
      reviewSubtitle={t('proofreadDialog.reviewSubtitle')}
      blockedReason={proofreadBlockedReason}
      prompt={PROOFREAD_PROMPT}
      task={PROOFREAD_TASK}
      transcriptForAI={readProofreadTranscriptText()}
      onDownloadTranscriptForAI={onDownload}
      copyStep={t('proofreadDialog.copyStep')}
      replyStep={t('proofreadDialog.replyStep')}
      placeholder={t('proofreadDialog.placeholder')}
      inputLabel={t('proofreadDialog.inputLabel')}
      noun={{ one: t('proofreadDialog.nounOne'), other: t('proofreadDialog.nounOther') }}
      applyVerb={t('proofreadDialog.apply')}
      analyse={analyse}
      renderReview={renderReview}
      onApply={(plan, accepted) => applyProofread(plan, accepted)}
      onClose={onClose}
    />
  );
}
