// Committing corrected word texts. Proofreading and corrections end in new project words (and the
// cut and trimmed-gap lists that follow them); they land on the anchored tip as one step, and every
// storyline clip that plays words gets its own transcript made anew from them, so that what a clip
// carries never disagrees with the project transcript.

import type { ProjectWord } from '../../project/model/transcript';
import type { ClipSpan } from '../../project/model/wordView';
import type { DisplayWord } from '../transcript/speechDocument';
import { ownTranscript } from '../../project/model/clipTranscript';
import {
  proofreadBlockedReason,
  type AnchoredState,
  type CommitHost,
  type CommitJobs,
} from './editCommit';

/** What the proofreading and correction tools read of the open transcript. */
export interface ProofreadSource {
  /** The document revision, read anew on every access. */
  readonly revision: string | null;
  docWords: readonly DisplayWord[];
  anchoredWords: readonly ProjectWord[];
  mask: readonly boolean[];
  spans: readonly ClipSpan[];
  projectWords: readonly ProjectWord[];
  cuts: readonly string[];
  trims: readonly string[];
}

/**
 * The proofread source of an anchored project: the speech document's words and spans where there is
 * one, else the anchored view's. Null without a view or a project transcript.
 */
export function proofreadSource(
  state: AnchoredState | null,
  view: object | null,
  trims: readonly string[],
  readRevision: () => string | null,
): ProofreadSource | null {
  if (!state || !view) return null;
  const document = state.document;
  return {
    get revision() {
      return readRevision();
    },
    docWords: document.transcript.words,
    anchoredWords: document.words,
    mask: document.mask,
    spans: document.clipSpans,
    projectWords: state.transcript.words,
    cuts: state.cuts,
    trims,
  };
}

/** New project words with the cut and trimmed-gap lists that go with them. */
export interface ProofreadFixes {
  words: ProjectWord[];
  cuts: string[];
  trims: string[];
  /** How many fixes the words carry. */
  applied: number;
}

/**
 * Lands proofread fixes (or a correction) as one undoable step: the project words, cuts and trims,
 * and the storyline clips with their own transcripts made from the new words. A clip without a
 * transcript that plays none of the words stays as it is. Returns the number of fixes applied; 0
 * while proofreading is blocked, when the fixes were made for another revision, or when there are none.
 */
export function commitProofreadFixes(
  state: AnchoredState | null,
  fixes: ProofreadFixes | null,
  revisions: { plan: string; current: string | null },
  correction: boolean,
  jobs: CommitJobs,
  host: CommitHost,
): number {
  if (!state || !fixes || fixes.applied <= 0) return 0;
  if (proofreadBlockedReason(state.transcript, jobs, host.t) !== null) return 0;
  if (revisions.current === null || revisions.plan !== revisions.current) return 0;
  const clips = state.clips.map((clip) => {
    const transcript = ownTranscript(clip, fixes.words);
    return clip.transcript === null && transcript === null ? clip : { ...clip, transcript };
  });
  host.showUndoable(
    correction
      ? host.t('workspaceFeedback.corrected')
      : host.t('workspaceFeedback.appliedFixes', { count: fixes.applied }),
  );
  host.applyAnchored({
    clips,
    transcript: { ...state.transcript, words: fixes.words },
    cuts: fixes.cuts,
    trims: fixes.trims,
  });
  host.clearDocSelection();
  host.recordUsageEvent('proofread', {
    item: correction ? 'correction' : 'plan',
    value: fixes.applied,
  });
  return fixes.applied;
}

/** Why retakes cannot be removed now, or null: the document needs words and a mask. */
export function retakesBlockedReason(
  words: readonly unknown[] | null | undefined,
  mask: readonly boolean[] | null | undefined,
  host: Pick<CommitHost, 't'>,
): string | null {
  if (words && words.length > 0 && mask) return null;
  return host.t('workspaceFeedback.transcribeForRetakes');
}
