// What the clean-up dialog says about an AI's marked reply: the parse, the check against the
// transcript, the summary and repeated-line notices, and the cuts as the review shows them.

import type { Translate } from '../workspace/historySteps';
import { parseMarkedReply, type CleanupPlan, type MarkedReply } from '../transcript/cleanupCuts';
import type { SpeechDocument } from '../transcript/speechDocument';
import type { ReplyAnalysis, Tone } from './AiReplyDialog';
import type { CompareSource } from '../workspace/proofread';

/** A checked reply with the words it was checked against. */
export interface CleanupReview {
  plan: CleanupPlan;
  document: SpeechDocument;
}

function repeatedLine(repeated: readonly number[], t: Translate): string | null {
  if (repeated.length === 0) return null;
  if (repeated.length === 1) return t('cleanupDialog.repeatedOne', { lines: String(repeated[0]) });
  if (repeated.length <= 3) return t('cleanupDialog.repeatedFew', { lines: repeated.join(', ') });
  return t('cleanupDialog.repeatedMany', { lines: repeated.slice(0, 3).join(', '), more: repeated.length - 3 });
}

export function checkCleanupLines(
  reply: string,
  document: SpeechDocument | null,
  check: (reply: MarkedReply) => CleanupPlan | null,
  t: Translate,
): ReplyAnalysis<CleanupReview> {
  const fail = (text: string): ReplyAnalysis<CleanupReview> => ({ plan: null, lines: [{ tone: 'error', text }], items: [] });
  const parsed = parseMarkedReply(reply);
  if (!parsed.ok) return fail(parsed.error);
  const plan = document ? check(parsed.value) : null;
  if (!plan || !document) return fail(t('cleanupDialog.noTranscript'));
  if (plan.errors.length > 0) return { plan: null, lines: plan.errors.map((text) => ({ tone: 'error', text })), items: [] };
  const count = plan.removals.length;
  const failed = plan.removals.filter((r) => r.error !== null).length;
  const skipped = plan.alreadyRemoved.length;
  let summary: string;
  if (count === 0)
    summary =
      skipped === 0
        ? t('cleanupDialog.nothing')
        : skipped === 1
          ? t('cleanupDialog.allCutOne')
          : t('cleanupDialog.allCut', { count: skipped });
  else {
    summary = t('cleanupDialog.found', { count });
    if (failed > 0) summary += t('cleanupDialog.foundFailed', { failed });
    if (skipped > 0) summary += t('cleanupDialog.foundSkipped', { skipped });
  }
  const lines: { tone: Tone; text: string }[] = [{ tone: failed > 0 ? 'warning' : 'ok', text: summary }];
  const repeated = repeatedLine(parsed.value.repeated, t);
  if (repeated) lines.push({ tone: 'warning', text: repeated });
  return {
    plan: { plan, document },
    lines,
    items: plan.removals.map((r) => ({ key: r.key, time: r.time, error: r.error, warning: r.warning })),
  };
}

/** The transcript with every proposed cut as a removal; the note joins reason and warning. */
export function cleanupViewSource({ plan, document }: CleanupReview): CompareSource {
  return {
    words: document.transcript.words,
    segments: document.transcript.segments,
    changes: plan.removals.map((r) => ({
      key: r.key,
      time: r.time,
      docFrom: r.docFrom,
      docTo: r.docTo,
      before: r.text,
      after: null,
      note: [r.reason, r.warning].filter((part): part is string => !!part).join(' · ') || null,
      error: r.error,
    })),
  };
}
