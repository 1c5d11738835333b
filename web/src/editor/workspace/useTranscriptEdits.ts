// The page's transcript members: the speech document derived from the anchored tip, its removed
// runs, and the commands that turn the editor's new masks and restores into history steps. The
// transcript panel reads them from the workspace context.

import { useCallback, useMemo, useRef } from 'react';
import type { SilencePrefs } from '../../prefs/preferences';
import {
  normalizeCaptionSettings,
  storedCaptionSettings,
  type CaptionBreak,
  type CaptionSettings,
} from '../../project/model/captionSettings';
import type { ProjectSource } from '../../project/model/sources';
import { clipboardRecord } from '../clip_ops/timelineClipboard';
import type { ClipEdit } from './history';
import type { Translate } from './historySteps';
import type { EditHistory } from './useEditHistory';
import { recordEditorUsage } from './usage';
import { timelineClipboard } from './clipboard';
import { filesOf, pasteClips } from '../clip_ops/timelineCommands';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import { noticeText } from './noticeText';
import {
  commitAnchoredMask,
  copyWords as copyWordVideo,
  cutWords as cutWordVideo,
  pasteWords as pasteAtTime,
  restoreRemovedRun,
  restoreRemovedWords,
  proofreadBlockedReason as proofreadBlocked,
  setWordsHidden as hideWords,
  type AnchoredState,
  type CommitHost,
  type CommitJobs,
  type RemovedPick,
} from './editCommit';
import { applyProofreadPlan, checkNumberedFixes, checkPastedProofread, checkSelectionCorrection, type ProofreadPlan } from './proofread';
import { checkCleanup, cleanupMask, type CleanupPlan, type MarkedReply } from '../transcript/cleanupCuts';
import { commitProofreadFixes, proofreadSource, retakesBlockedReason, type ProofreadSource } from './proofreadCommit';
import { transcriptForAi, type NumberedReply } from '../transcript/transcriptForAi';
import { collectRemovedRuns, type RemovedWords } from '../transcript/removedRuns';
import { pastedClipsPatch } from './pasteCommit';
import { reseatTime } from '../transcript/reseat';
import { buildSpeechDocument, type SpeechDocument, type StorylineWords } from '../transcript/speechDocument';
import type { PlayheadTimeStore } from './playheadStore';
import type { TranscriptCutSignal } from './cutSignal';
import { useStableRecord } from './workspaceContext';

export type WordRange = { start: number; end: number };

export interface TranscriptGroup {
  speechDocument: SpeechDocument | null;
  /** The transcript, cut words and trimmed pauses that the played storyline leaves out. */
  storylineWords: StorylineWords;
  removedWords: RemovedWords;
  /** Commits a kept mask; one made from other kept flags than the document's (`basedOn`) is refused. */
  handleMaskChange(mask: readonly boolean[], basedOn?: readonly boolean[]): void;
  handleRestoreRemoved(key: number): void;
  handleRestoreRemovedWords(picks: readonly RemovedPick[], range?: WordRange): void;
  setWordsHidden(range: WordRange, hidden: boolean): string | null;
  /** Puts the video of the words in the timeline clipboard; false when they leave none to copy. */
  copyWords(range: WordRange, notify?: boolean): boolean;
  /** Copies the words' video and cuts them, as one undoable step; false when nothing was copied. */
  cutWords(range: WordRange): boolean;
  /** Pastes the timeline clipboard at a timeline second, as a paste at the text cursor. */
  pasteWords(time: number): void;
  /** Lands a paste made elsewhere (the timeline's) as the transcript's own paste lands. */
  applyPastedClips(edit: ClipEdit, newIds: readonly string[]): void;
  /** The transcript's revision fingerprint; null without words. */
  readTranscriptRevision(): string | null;
  /** The revision marker and the numbered lines an AI answers by. */
  readTranscriptText(): string;
  /** The plain lines handed out for proofreading. */
  readProofreadTranscriptText(): string;
  /** A pasted corrected text, or parsed numbered fixes of the current revision, as a plan. */
  checkProofread(input: string | NumberedReply): ProofreadPlan | null;
  /** Applies the accepted fixes as one undoable step; the number applied. */
  applyProofread(plan: ProofreadPlan, accepted: ReadonlySet<string>, correction?: boolean): number;
  /** Corrects the selected words' texts; the reason when it cannot, else null. */
  correctSelection(range: WordRange, original: readonly string[], draft: string): string | null;
  proofreadBlockedReason: string | null;
  /** A parsed clean-up reply checked against the transcript; null without words or revision. */
  checkRetakes(reply: MarkedReply): CleanupPlan | null;
  /** Cuts the accepted runs as one undoable step; the number of runs cut. */
  applyRetakes(plan: CleanupPlan, accepted: ReadonlySet<string>): number;
  retakesBlockedReason: string | null;
  /** The project's caption settings, read into their full form. */
  captions: CaptionSettings;
  /** The user's caption breaks, keyed by the id of a placed word. */
  captionBreaks: Readonly<Record<string, CaptionBreak>>;
  handleChangeCaptionBreaks(breaks: Record<string, CaptionBreak>): void;
  /** The captions the user keeps longer than two lines: word id → lines accepted. */
  keepLong: Readonly<Record<string, number>>;
  handleChangeKeepLong(keepLong: Record<string, number>): void;
}

export interface TranscriptEditsInput {
  edit: EditHistory;
  sources: readonly ProjectSource[];
  busy: boolean;
  /** A project transcription is preparing audio or transcribing. */
  transcribing: boolean;
  /** Media is being added: its sources are not in yet, so the clipboard waits. */
  addingMedia: boolean;
  silence: SilencePrefs;
  projectId: string;
  magneticTimeline: boolean;
  clipSelection: readonly ClipLaneRef[];
  setClipSelection(selection: ClipLaneRef[]): void;
  addPastedSources(sources: readonly ProjectSource[]): void;
  /** The editor's playhead, kept on the same content when a cut removes time before it. */
  playhead: PlayheadTimeStore;
  /** Tells the timeline of a cut or a paste just before it lands. */
  cutSignal: TranscriptCutSignal;
  clearDocSelection(): void;
  showInfo(text: string): void;
  t: Translate;
}

const NO_RUNS: RemovedWords = new Map();
const NO_WORDS: StorylineWords = { projectTranscript: null, cutIds: [], trimmedGapIds: [] };
const NO_BREAKS: Readonly<Record<string, CaptionBreak>> = {};
const NO_KEEP_LONG: Readonly<Record<string, number>> = {};

const clipboardBusy = (input: TranscriptEditsInput) => input.busy || input.addingMedia;

/**
 * The timeline clipboard pasted at a timeline second as the timeline pastes it (sources added,
 * the new clips selected), told as a paste at the text cursor; a refusal says why.
 */
export function pasteClipboardAt(input: TranscriptEditsInput, document: SpeechDocument | null, time: number): void {
  const record = timelineClipboard.read();
  if (!record || clipboardBusy(input)) return;
  const tip = input.edit.tip;
  const context = {
    state: { clips: tip.clips, lifted: tip.liftedClips, headGapSec: tip.headGapSec },
    magnet: input.magneticTimeline,
    selection: input.clipSelection,
    fileOf: filesOf(input.sources),
  };
  const outcome = pasteClips(context, record, input.sources, time);
  if (outcome === null) return;
  if ('refused' in outcome) {
    input.showInfo(noticeText(input.t, outcome.refused));
    return;
  }
  if (outcome.addedSources && outcome.addedSources.length > 0) input.addPastedSources(outcome.addedSources);
  input.edit.showUndoable(input.t('workspaceFeedback.pastedAtTextCursor'));
  const arrangement = { clips: outcome.edit.clips, headGapSec: outcome.edit.headGapSec, lifted: outcome.edit.lifted };
  landPastedClips(input, document, arrangement, (outcome.selection ?? []).map((entry) => entry.clipId));
  if (outcome.selection) input.setClipSelection(outcome.selection);
}

/**
 * Lands a paste as one undoable step, from the transcript or the timeline alike: in a project
 * with a project-wide transcript the pasted clips' own words join it, so that words copied from
 * another project show, cut and search here.
 */
function landPastedClips(
  input: Pick<TranscriptEditsInput, 'edit' | 'cutSignal'>,
  document: SpeechDocument | null,
  arrangement: ClipEdit,
  newIds: readonly string[],
): void {
  const { edit } = input;
  input.cutSignal.prepareInsert(newIds);
  if (edit.anchoredMode && edit.anchoredTip.transcript) {
    const paste = {
      clips: arrangement.clips,
      headGapSec: arrangement.headGapSec ?? edit.anchoredTip.headGapSec,
      lifted: arrangement.lifted ?? edit.anchoredTip.liftedClips,
      newIds,
    };
    edit.applyAnchored(pastedClipsPatch(edit.anchoredTip, document ?? undefined, paste));
  } else {
    edit.applyClips(arrangement);
  }
}

/** The words as the storyline's clips lay them out; null for a project without an anchored transcript. */
export function transcriptLayout(
  anchoredMode: boolean,
  tip: Pick<EditHistory['anchoredTip'], 'clips' | 'liftedClips' | 'headGapSec' | 'transcript' | 'cuts'>,
  sources: readonly ProjectSource[],
): SpeechDocument | null {
  if (!anchoredMode || !tip.transcript) return null;
  return buildSpeechDocument(tip.clips, tip.liftedClips, tip.headGapSec, sources, tip.transcript, tip.cuts);
}

/**
 * What the transcript shows of the history's tip, in a hook of its own: the commands below are made
 * once and keep the scope of the render that made them, and these factories are closures of that
 * scope, so made there they kept the tip and the words of the first render (those the project
 * opened with) for as long as it stayed open.
 */
function useTranscriptViews(edit: EditHistory, sources: readonly ProjectSource[]) {
  const tip = edit.anchoredTip;
  const transcript = edit.anchoredMode ? tip.transcript : null;

  const speechDocument = useMemo(
    () => transcriptLayout(edit.anchoredMode, { clips: tip.clips, liftedClips: tip.liftedClips, headGapSec: tip.headGapSec, transcript, cuts: tip.cuts }, sources),
    [edit.anchoredMode, transcript, tip.clips, tip.liftedClips, tip.headGapSec, tip.cuts, sources],
  );
  const storylineWords = useMemo(
    () => (transcript ? { projectTranscript: transcript, cutIds: tip.cuts, trimmedGapIds: tip.trims } : NO_WORDS),
    [transcript, tip.cuts, tip.trims],
  );
  const removedWords = useMemo(
    () => (speechDocument && transcript ? collectRemovedRuns(speechDocument, transcript, tip.cuts) : NO_RUNS),
    [speechDocument, transcript, tip.cuts],
  );

  // One reader per transcript state, so a revision read now stays valid while nothing changes.
  const aiText = useMemo(
    () =>
      transcriptForAi(
        speechDocument && transcript
          ? { words: speechDocument.transcript.words, anchoredWords: transcript.words, spans: speechDocument.clipSpans, cuts: tip.cuts, trims: tip.trims }
          : { words: [] },
      ),
    [speechDocument, transcript, tip.cuts, tip.trims],
  );

  const captions = useMemo(() => normalizeCaptionSettings(tip.captions), [tip.captions]);
  return { transcript, speechDocument, storylineWords, removedWords, aiText, captions };
}

export function useTranscriptEdits(input: TranscriptEditsInput): TranscriptGroup {
  const { edit } = input;
  const { transcript, speechDocument, storylineWords, removedWords, aiText, captions } = useTranscriptViews(edit, input.sources);
  const captionBreaks = captions.breaks ?? NO_BREAKS;
  const keepLong = captions.keepLong ?? NO_KEEP_LONG;

  // Commands read the state of their call, not of the render that made them.
  const latest = useRef({ input, speechDocument, removedWords, aiText });
  latest.current = { input, speechDocument, removedWords, aiText };

  const stateNow = useCallback((): AnchoredState | null => {
    const { input: now, speechDocument: document } = latest.current;
    const anchored = now.edit.anchoredTip;
    if (!document || !anchored.transcript) return null;
    const rates = new Map(now.sources.map((s) => [s.id, s.info.frameRate]));
    return {
      clips: anchored.clips,
      lifted: anchored.liftedClips,
      headGapSec: anchored.headGapSec,
      sources: now.sources,
      transcript: anchored.transcript,
      cuts: anchored.cuts,
      document,
      frameRate: (sourceId) => rates.get(sourceId),
      padding: { padIn: now.silence.padInSec, padOut: now.silence.padOutSec },
    };
  }, []);

  const hostNow = useCallback((): CommitHost => {
    const now = latest.current.input;
    const before = now.edit.anchoredTip;
    return {
      applyClips: now.edit.applyClips,
      applyAnchored: now.edit.applyAnchored,
      pushLegacyMask: now.edit.pushLegacyMask,
      // The reseat keeps the playhead on its content; while playing, the preview moves it instead.
      announceCut: (layout) => now.cutSignal.prepare(layout, { playheadRides: !now.playhead.isPlaying() }),
      reseat: (clips, _lifted, headGapSec) => {
        const time = now.playhead.get();
        const target = reseatTime(before, { clips, headGapSec }, time);
        if (Math.abs(target - time) > 1e-9) now.playhead.setAfterEdit(target);
      },
      clearDocSelection: now.clearDocSelection,
      showUndoable: (text) => now.edit.showUndoable(text),
      showInfo: now.showInfo,
      writeClipboard: (entries) => timelineClipboard.write(clipboardRecord(now.projectId, now.sources, entries)),
      pasteClips: (time) => pasteClipboardAt(now, latest.current.speechDocument, time),
      recordUsageEvent: recordEditorUsage,
      t: now.t,
    };
  }, []);

  const jobsNow = useCallback((): CommitJobs => ({ busy: latest.current.input.busy, transcribing: latest.current.input.transcribing }), []);

  const handleMaskChange = useCallback(
    (mask: readonly boolean[], basedOn?: readonly boolean[]) => {
      const state = stateNow();
      if (state) commitAnchoredMask(state, mask, jobsNow(), hostNow(), basedOn);
    },
    [stateNow, jobsNow, hostNow],
  );
  const handleRestoreRemoved = useCallback(
    (key: number) => {
      const state = stateNow();
      if (state) restoreRemovedRun(state, latest.current.removedWords, key, jobsNow(), hostNow());
    },
    [stateNow, jobsNow, hostNow],
  );
  const handleRestoreRemovedWords = useCallback(
    (picks: readonly RemovedPick[], range?: WordRange) => {
      const state = stateNow();
      if (state) restoreRemovedWords(state, latest.current.removedWords, picks, range, jobsNow(), hostNow());
    },
    [stateNow, jobsNow, hostNow],
  );
  const setWordsHidden = useCallback(
    (range: WordRange, hidden: boolean) => hideWords(stateNow(), range, hidden, jobsNow(), hostNow()),
    [stateNow, jobsNow, hostNow],
  );

  const copyWords = useCallback(
    (range: WordRange, notify = true) => {
      const state = stateNow();
      if (!state || clipboardBusy(latest.current.input)) return false;
      return copyWordVideo(state, range, hostNow(), notify);
    },
    [stateNow, hostNow],
  );
  const cutWords = useCallback(
    (range: WordRange) => !clipboardBusy(latest.current.input) && cutWordVideo(stateNow(), range, jobsNow(), hostNow()),
    [stateNow, jobsNow, hostNow],
  );
  const pasteWords = useCallback((time: number) => pasteAtTime(time, hostNow()), [hostNow]);

  const readTranscriptRevision = useCallback(() => latest.current.aiText.revision(), []);
  const readTranscriptText = useCallback(() => latest.current.aiText.text(), []);
  const readProofreadTranscriptText = useCallback(() => latest.current.aiText.proofreadText(), []);

  const sourceNow = useCallback((): ProofreadSource | null => {
    const state = stateNow();
    return proofreadSource(state, state?.document ?? null, latest.current.input.edit.anchoredTip.trims, readTranscriptRevision);
  }, [stateNow, readTranscriptRevision]);

  const checkProofread = useCallback(
    (input: string | NumberedReply) => {
      const source = sourceNow();
      const revision = readTranscriptRevision();
      if (!source || revision === null) return null;
      if (typeof input === 'string') return checkPastedProofread(source, input);
      return input.revision === revision ? checkNumberedFixes(source, input) : null;
    },
    [sourceNow, readTranscriptRevision],
  );

  const applyProofread = useCallback(
    (plan: ProofreadPlan, accepted: ReadonlySet<string>, correction = false) => {
      const source = sourceNow();
      if (!source) return 0;
      const fixes = applyProofreadPlan(source, plan, accepted);
      const revisions = { plan: plan.revision ?? '', current: readTranscriptRevision() };
      return commitProofreadFixes(stateNow(), fixes, revisions, correction, jobsNow(), hostNow());
    },
    [sourceNow, stateNow, jobsNow, hostNow, readTranscriptRevision],
  );

  const correctSelection = useCallback(
    (range: WordRange, original: readonly string[], draft: string) => {
      const { t } = latest.current.input;
      const state = stateNow();
      const source = sourceNow();
      if (!state || !source) return t('workspaceFeedback.transcriptGone');
      const blocked = proofreadBlocked(state.transcript, jobsNow(), t);
      if (blocked) return blocked;
      const texts = source.docWords.slice(range.start, range.end).map((w) => w.text);
      if (range.end - range.start !== original.length || texts.some((text, i) => text !== original[i]))
        return t('workspaceFeedback.selectionChanged');
      const plan = checkSelectionCorrection(source, range.start, range.end, draft);
      const refused = plan.errors[0] ?? plan.changes.find((c) => c.error !== null)?.error;
      if (refused) return refused;
      if (plan.changes.length === 0) return null;
      const applied = applyProofread(plan, new Set(plan.changes.map((c) => c.key)), true);
      return applied > 0 ? null : t('workspaceFeedback.correctionStale');
    },
    [stateNow, sourceNow, jobsNow, applyProofread],
  );

  const checkRetakes = useCallback(
    (reply: MarkedReply) => {
      const document = latest.current.speechDocument;
      const revision = readTranscriptRevision();
      if (!document || document.transcript.words.length === 0 || revision === null) return null;
      return checkCleanup(reply, revision, document.transcript.words, document.mask);
    },
    [readTranscriptRevision],
  );

  const applyRetakes = useCallback(
    (plan: CleanupPlan, accepted: ReadonlySet<string>) => {
      const state = stateNow();
      if (!state || plan.revision !== readTranscriptRevision()) return 0;
      const mask = cleanupMask(plan, accepted, state.document.mask);
      if (!mask) return 0;
      const runs = plan.removals.filter(
        (r) => r.error === null && accepted.has(r.key) && state.document.mask.slice(r.docFrom, r.docTo).some(Boolean),
      ).length;
      // The cut may remove nothing (breathing room covers the words) or be held back by a job.
      const host = hostNow();
      let landed = false;
      commitAnchoredMask(state, mask, jobsNow(), {
        ...host,
        applyClips: (clipEdit) => {
          landed = true;
          host.applyClips(clipEdit);
        },
      });
      if (!landed) return 0;
      recordEditorUsage('clean_up', { value: runs });
      return runs;
    },
    [stateNow, readTranscriptRevision, hostNow, jobsNow],
  );

  const proofreadBlockedReason = proofreadBlocked(transcript, { busy: input.busy, transcribing: input.transcribing }, input.t);
  const retakesBlocked = retakesBlockedReason(speechDocument?.transcript.words, speechDocument?.mask, { t: input.t });

  const { updateAnchored } = edit;
  const handleChangeCaptionBreaks = useCallback(
    (breaks: Record<string, CaptionBreak>) =>
      updateAnchored((anchored) => ({
        captions: storedCaptionSettings({ ...normalizeCaptionSettings(anchored.captions), breaks }),
      })),
    [updateAnchored],
  );

  const handleChangeKeepLong = useCallback(
    (next: Record<string, number>) =>
      updateAnchored((anchored) => ({
        captions: storedCaptionSettings({ ...normalizeCaptionSettings(anchored.captions), keepLong: next }),
      })),
    [updateAnchored],
  );

  const applyPastedClips = useCallback((arrangement: ClipEdit, newIds: readonly string[]) => {
    const { input: now, speechDocument: document } = latest.current;
    landPastedClips(now, document, arrangement, newIds);
  }, []);

  return useStableRecord({
    speechDocument,
    storylineWords,
    removedWords,
    handleMaskChange,
    handleRestoreRemoved,
    handleRestoreRemovedWords,
    setWordsHidden,
    copyWords,
    cutWords,
    pasteWords,
    applyPastedClips,
    readTranscriptRevision,
    readTranscriptText,
    readProofreadTranscriptText,
    checkProofread,
    applyProofread,
    correctSelection,
    proofreadBlockedReason,
    checkRetakes,
    applyRetakes,
    retakesBlockedReason: retakesBlocked,
    captions,
    captionBreaks,
    handleChangeCaptionBreaks,
    keepLong,
    handleChangeKeepLong,
  });
}
