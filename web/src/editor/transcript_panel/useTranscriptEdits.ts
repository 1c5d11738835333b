// The page's transcript members: the speech document derived from the anchored tip, its removed
// runs, and the commands that turn the editor's new masks and restores into history steps. The
// transcript panel reads them from the workspace context.

import { useCallback, useMemo, useRef } from 'react';
import type { SilencePrefs } from '../../prefs/preferences';
import {
  normalizeCaptionSettings,
  storedCaptionSettings,
  type CaptionBreak,
} from '../../project/model/captionSettings';
import type { ProjectSource } from '../../project/model/sources';
import type { Translate } from '../historySteps';
import type { EditHistory } from '../useEditHistory';
import { recordEditorUsage } from '../usage';
import {
  commitAnchoredMask,
  restoreRemovedRun,
  restoreRemovedWords,
  setWordsHidden as hideWords,
  type AnchoredState,
  type CommitHost,
  type CommitJobs,
  type RemovedPick,
} from '../transcript/editCommit';
import { collectRemovedRuns, type RemovedWords } from '../transcript/removedRuns';
import { buildSpeechDocument, type SpeechDocument } from '../transcript/speechDocument';
import { useStableRecord } from '../workspace/workspaceContext';

export type WordRange = { start: number; end: number };

export interface TranscriptGroup {
  speechDocument: SpeechDocument | null;
  removedWords: RemovedWords;
  handleMaskChange(mask: readonly boolean[]): void;
  handleRestoreRemoved(key: number): void;
  handleRestoreRemovedWords(picks: readonly RemovedPick[], range?: WordRange): void;
  setWordsHidden(range: WordRange, hidden: boolean): string | null;
  /** The user's caption breaks, keyed by the id of a placed word. */
  captionBreaks: Readonly<Record<string, CaptionBreak>>;
  handleChangeCaptionBreaks(breaks: Record<string, CaptionBreak>): void;
}

export interface TranscriptEditsInput {
  edit: EditHistory;
  sources: readonly ProjectSource[];
  busy: boolean;
  silence: SilencePrefs;
  clearDocSelection(): void;
  showInfo(text: string): void;
  t: Translate;
}

const NO_RUNS: RemovedWords = new Map();
const NO_BREAKS: Readonly<Record<string, CaptionBreak>> = {};

export function useTranscriptEdits(input: TranscriptEditsInput): TranscriptGroup {
  const { edit, sources } = input;
  const tip = edit.anchoredTip;
  const transcript = edit.anchoredMode ? tip.transcript : null;

  const speechDocument = useMemo(
    () =>
      transcript
        ? buildSpeechDocument(tip.clips, tip.liftedClips, tip.headGapSec, sources, transcript, tip.cuts)
        : null,
    [transcript, tip.clips, tip.liftedClips, tip.headGapSec, tip.cuts, sources],
  );
  const removedWords = useMemo(
    () => (speechDocument && transcript ? collectRemovedRuns(speechDocument, transcript, tip.cuts) : NO_RUNS),
    [speechDocument, transcript, tip.cuts],
  );

  const captionBreaks = useMemo(() => normalizeCaptionSettings(tip.captions).breaks ?? NO_BREAKS, [tip.captions]);

  // Commands read the state of their call, not of the render that made them.
  const latest = useRef({ input, speechDocument, removedWords });
  latest.current = { input, speechDocument, removedWords };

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
    return {
      applyClips: now.edit.applyClips,
      applyAnchored: now.edit.applyAnchored,
      pushLegacyMask: now.edit.pushLegacyMask,
      // The timeline animates cuts and the preview follows the playhead once they are mounted;
      // until then a cut lands without either.
      announceCut: () => undefined,
      reseat: () => undefined,
      clearDocSelection: now.clearDocSelection,
      showUndoable: (text) => now.edit.showUndoable(text),
      showInfo: now.showInfo,
      writeClipboard: () => {
        throw new Error('the transcript offers no clip copy');
      },
      pasteClips: () => {
        throw new Error('the transcript offers no clip paste');
      },
      recordUsageEvent: recordEditorUsage,
      t: now.t,
    };
  }, []);

  const jobsNow = useCallback((): CommitJobs => ({ busy: latest.current.input.busy, transcribing: false }), []);

  const handleMaskChange = useCallback(
    (mask: readonly boolean[]) => {
      const state = stateNow();
      if (state) commitAnchoredMask(state, mask, jobsNow(), hostNow());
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

  const { updateAnchored } = edit;
  const handleChangeCaptionBreaks = useCallback(
    (breaks: Record<string, CaptionBreak>) =>
      updateAnchored((anchored) => ({
        captions: storedCaptionSettings({ ...normalizeCaptionSettings(anchored.captions), breaks }),
      })),
    [updateAnchored],
  );

  return useStableRecord({
    speechDocument,
    removedWords,
    handleMaskChange,
    handleRestoreRemoved,
    handleRestoreRemovedWords,
    setWordsHidden,
    captionBreaks,
    handleChangeCaptionBreaks,
  });
}
