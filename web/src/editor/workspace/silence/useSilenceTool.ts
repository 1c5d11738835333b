// The silence tool's state for the editor page: the settings, the scan of the first media file (as
// its clips play it: its own sound, or its streams' clips under its picture), the silences found
// and the ones the user keeps, the timeline marks and playback skips, and the removal of the rest
// in one undoable step; and the transcript's long word gaps, which the transcript's word-gap bar
// marks, skips and removes through the same marks, skips and range removal. The page puts the
// group it returns into the workspace context.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { silenceToolPrefs, type SilencePrefs, type SilenceToolPrefs } from '../../../prefs/preferences';
import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import { mergeContinuousClips } from '../../clip_ops/joins';
import { removeSourceRanges, type RangeRemoval, type WordGapRemoval } from '../../clip_ops/sourceRanges';
import type { ClipEdit } from '../history';
import type { ClipLaneRef } from '../../clip_ops/timelineModel';
import { reseatTime } from '../../transcript/reseat';
import { trimmedGapIndexes, type SpeechDocument } from '../../transcript/speechDocument';
import { recordEditorUsage } from '../usage';
import type { PlayheadTimeStore } from '../playheadStore';
import { detectSilences, type Detection, type SilenceBlip } from './detect';
import { followHeardStreams, heardSound, type HeardSound } from './heardSound';
import { marksOf, pendingSilencesOf, silenceSeekTime, skipsOf, spokenStretchesOf, type Silence, type SilenceMark } from './silenceState';
import { useSilenceScan, type SilenceScan } from './useSilenceScan';
import { findWordGaps, wordGapRemoval } from './wordGaps';

type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface SilenceSummary {
  removedSec: number;
  skippedRanges: number;
  clipsAfter: number;
  /** Removing the active silences would cut something. */
  cutsSomething: boolean;
}

export type SilenceGroup = {
  silenceScan: SilenceScan;
  silenceSettings: SilenceToolPrefs;
  updateSilenceSettings(patch: Partial<SilenceToolPrefs>): void;
  /** The silences that land in storyline clips, kept ones included. */
  pendingSilences: readonly Silence[];
  activeSilences: readonly Silence[];
  detectedBlips: readonly SilenceBlip[];
  pendingSilenceOverlay: readonly SilenceMark[];
  blipOverlay: readonly SilenceMark[];
  /** Timeline stretches that playback jumps over. */
  pendingSilenceSkip: readonly { start: number; end: number }[];
  silenceSummary: SilenceSummary;
  sparedSilenceIds: ReadonlySet<string>;
  toggleSpareSilence(id: string): void;
  spareAllSilences(): void;
  restoreAllSilences(): void;
  silencePreviewOn: boolean;
  setSilencePreviewOn(on: boolean): void;
  silenceSkipOn: boolean;
  setSilenceSkipOn(on: boolean): void;
  showAbsorbedBlips: boolean;
  setShowAbsorbedBlips(on: boolean): void;
  armSilenceTool(): void;
  seekToSilence(silence: Silence): void;
  silenceBusy: boolean;
  handleConfirmSilences(): void;
  /** What the primary source offers the tool. */
  silenceSource: { source: ProjectSource | null; clipCount: number; soundDeletedClips: number };
  /** While the word-gap bar is open, the transcript's word gaps at its threshold that land in storyline clips. */
  auditionGapOffers: readonly WordGapRemoval[];
  wordGapBarOpen: boolean;
  setWordGapBarOpen(open: boolean): void;
  wordGapPreviewOn: boolean;
  setWordGapPreviewOn(on: boolean): void;
  wordGapSkipOn: boolean;
  setWordGapSkipOn(on: boolean): void;
  handleRemoveWordGaps(thresholdSec: number): void;
};

export interface SilenceToolInput {
  sources: readonly ProjectSource[];
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  headGapSec: number;
  isDesktop: boolean;
  /** Another job holds the edit. */
  busy: boolean;
  applyClips(edit: ClipEdit): void;
  showUndoable(text: string): void;
  showInfo(text: string): void;
  playhead: PlayheadTimeStore;
  clipSelection: readonly ClipLaneRef[];
  setClipSelection(selection: readonly ClipLaneRef[]): void;
  /** The transcript the word gaps are found in, and the word-gap bar's settings. */
  speechDocument: SpeechDocument | null;
  /** The transcript's trimmed word gaps (anchored mode), removed with the long ones and then cleared. */
  trimmedGapIds: readonly string[];
  wordGapSettings: SilencePrefs;
  t: Translate;
}

const paddingOf = (settings: SilencePrefs) => ({ padIn: settings.padInSec, padOut: settings.padOutSec });

/** The gaps of a transcript at a threshold and what removing them cuts from the storyline as heard. */
function wordGapCut(
  input: Pick<SilenceToolInput, 'speechDocument' | 'trimmedGapIds' | 'wordGapSettings' | 'sources' | 'liftedClips'>,
  heard: HeardSound,
  thresholdSec: number,
) {
  const document = input.speechDocument;
  if (!document || document.words.length === 0) return null;
  const info = (id: string) => input.sources.find((s) => s.id === id)?.info;
  const padding = paddingOf(input.wordGapSettings);
  const gaps = findWordGaps(document, thresholdSec, padding, (id) => {
    const duration = info(id)?.duration;
    return typeof duration === 'number' && duration > 0;
  });
  const trimmed = trimmedGapIndexes(document.words, input.trimmedGapIds);
  const all = [...new Set([...gaps, ...trimmed])].sort((a, b) => a - b);
  const ids = input.liftedClips.map((c) => c.id);
  return { gaps, ...wordGapRemoval(document, all, padding, heard.clips, (id) => info(id)?.frameRate, ids, heard.under) };
}

const NO_DETECTION: Detection = { ranges: [], blips: [] };

export function useSilenceTool(input: SilenceToolInput): SilenceGroup {
  const { sources, clips, headGapSec, isDesktop, liftedClips } = input;
  const [settings, updateSettings] = silenceToolPrefs.usePrefs();
  const [armed, setArmed] = useState(false);
  const [spared, setSpared] = useState<ReadonlySet<string>>(() => new Set());
  const [previewOn, setPreviewOnState] = useState(true);
  const [skipOn, setSkipOn] = useState(false);
  const [showBlips, setShowBlips] = useState(false);
  const [working, setWorking] = useState(false);
  const [gapBarOpen, setGapBarOpen] = useState(false);
  const [gapPreviewOn, setGapPreviewOnState] = useState(true);
  const [gapSkipOn, setGapSkipOn] = useState(false);

  const source = sources[0];
  // Everything below reads the storyline as heard: a picture clip whose streams play under it
  // carries their sound, and the stream clips follow its cuts.
  const heard = useMemo(() => heardSound(source, sources, clips, liftedClips, headGapSec), [source, sources, clips, liftedClips, headGapSec]);
  const heardClips = heard.clips;
  const silenceSource = useMemo(() => {
    const own = source ? heardClips.filter((c) => c.sourceId === source.id) : [];
    return { source: source ?? null, clipCount: own.length, soundDeletedClips: own.filter((c) => c.audioEnabled === false).length };
  }, [source, heardClips]);
  const hasSound = source !== undefined && source.info.hasAudio !== false && silenceSource.clipCount > silenceSource.soundDeletedClips;
  const duration = source?.info.duration ?? 0;
  const scan = useSilenceScan(heard.scanned, duration, armed && hasSound, isDesktop);

  const detection = useMemo(
    () => (scan.envelope ? detectSilences(scan.envelope, scan.hop, duration, settings) : NO_DETECTION),
    [scan.envelope, scan.hop, duration, settings],
  );
  // The silences stay off the transcript's words: removing one never takes a word that is heard.
  // Words heard on the file's stream clips are the file's words.
  const documentWords = input.speechDocument?.words;
  const spoken = useMemo(() => {
    const streams = new Set(heard.scanned.filter((s) => s !== source).map((s) => s.id));
    const words = documentWords ?? [];
    return spokenStretchesOf(streams.size === 0 || !source ? words : words.map((w) => (streams.has(w.sourceId) ? { ...w, sourceId: source.id } : w)));
  }, [documentWords, heard.scanned, source]);
  const pending = useMemo(
    () => (source ? pendingSilencesOf(detection, source.id, heardClips, spoken, settings.minSilenceSec, source.info.frameRate) : []),
    [detection, source, heardClips, spoken, settings.minSilenceSec],
  );
  const active = useMemo(() => pending.filter((s) => !spared.has(s.id)), [pending, spared]);
  const frameRateOf = useCallback((id: string) => sources.find((s) => s.id === id)?.info.frameRate, [sources]);
  const summary = useMemo<SilenceSummary>(() => {
    const result = removeSourceRanges(heardClips, active, frameRateOf);
    return { removedSec: result.removedSec, skippedRanges: result.skippedRanges, clipsAfter: result.clipsAfter, cutsSomething: !result.noop };
  }, [heardClips, active, frameRateOf]);

  const { speechDocument, trimmedGapIds, wordGapSettings } = input;
  // Only the open bar shows, marks and skips the gaps; a pass over a long transcript on every edit
  // would otherwise go to a bar nobody sees.
  const gapOffers = useMemo(
    () =>
      gapBarOpen
        ? (wordGapCut({ speechDocument, trimmedGapIds, wordGapSettings, sources, liftedClips }, heard, wordGapSettings.autoTrimThresholdSec)?.offers ?? [])
        : [],
    [gapBarOpen, speechDocument, trimmedGapIds, wordGapSettings, sources, liftedClips, heard],
  );
  // The gaps the bar would remove are marked like silences while the bar is open.
  const gapMarksShown = gapBarOpen && gapPreviewOn;
  const gapMarks = useMemo(
    () => (gapMarksShown ? marksOf(gapOffers.flatMap((offer) => offer.ranges), heardClips, headGapSec) : []),
    [gapMarksShown, gapOffers, heardClips, headGapSec],
  );
  const silenceMarks = useMemo(() => (previewOn ? marksOf(active, heardClips, headGapSec) : []), [previewOn, active, heardClips, headGapSec]);
  const overlay = useMemo(() => (gapMarks.length === 0 ? silenceMarks : [...silenceMarks, ...gapMarks]), [silenceMarks, gapMarks]);
  const blipOverlay = useMemo(() => {
    if (!previewOn || !showBlips || !source) return [];
    const keptAnchors = new Set(pending.filter((s) => spared.has(s.id)).map((s) => s.anchor));
    const shown = detection.blips.filter((b) => !keptAnchors.has(b.parentAnchor)).map((b) => ({ sourceId: source.id, start: b.start, end: b.end }));
    return marksOf(shown, heardClips, headGapSec);
  }, [previewOn, showBlips, source, pending, spared, detection.blips, heardClips, headGapSec]);
  const skips = useMemo(() => {
    const marks = [...(previewOn && skipOn ? silenceMarks : []), ...(gapSkipOn ? gapMarks : [])];
    return marks.length > 0 ? skipsOf(marks) : [];
  }, [previewOn, skipOn, silenceMarks, gapSkipOn, gapMarks]);

  const setPreviewOn = useCallback((on: boolean) => {
    setPreviewOnState(on);
    if (!on) setSkipOn(false);
  }, []);

  const setGapPreviewOn = useCallback((on: boolean) => {
    setGapPreviewOnState(on);
    if (!on) setGapSkipOn(false);
  }, []);

  const toggleSpareSilence = useCallback((id: string) => {
    setSpared((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;
  const spareAllSilences = useCallback(() => setSpared(new Set(pendingRef.current.map((s) => s.id))), []);
  const restoreAllSilences = useCallback(() => setSpared(new Set()), []);

  const latest = useRef({ input, active, heard });
  latest.current = { input, active, heard };
  const busyNow = useRef(false);

  /**
   * Lands a removal as one step, after the press has been drawn: `plan` works it out from the edit
   * as it stands then (null when there is nothing to take out; it says so itself); the playhead and
   * the selection follow the edit, and the notice counts what went under `countKey`.
   */
  const landRemoval = useCallback(
    (
      plan: (now: SilenceToolInput) => { result: RangeRemoval; extra?: ClipEdit['extra']; heard?: HeardSound } | null,
      usage: string,
      countKey: string,
    ) => {
      if (busyNow.current || latest.current.input.busy) return;
      busyNow.current = true;
      setWorking(true);
      setTimeout(() => {
        try {
          const now = latest.current.input;
          const { clips: before, headGapSec: head, t } = now;
          const planned = plan(now);
          if (!planned) return;
          const { result, heard: heardThen } = planned;
          const followed = heardThen ? followHeardStreams(heardThen, now.clips, now.liftedClips, result.clips, head) : null;
          const after = mergeContinuousClips(followed ? followed.clips : result.clips);
          now.applyClips({ clips: after, ...(followed ? { lifted: followed.lifted } : {}), ...(planned.extra ? { extra: planned.extra } : {}) });
          now.playhead.setAfterEdit(reseatTime({ clips: before, headGapSec: head }, { clips: after, headGapSec: head }, now.playhead.get()));
          const still = new Set(after.map((c) => c.id));
          now.setClipSelection(now.clipSelection.filter((entry) => still.has(entry.clipId)));
          recordEditorUsage('silence_removed', { item: usage, value: result.appliedRanges.length });
          now.showUndoable(
            t('workspaceFeedback.removedSilentAudio', {
              removed: t(countKey, { count: result.appliedRanges.length }),
              duration: result.removedSec.toFixed(1),
              clips: t('workspaceFeedback.clipCount', { count: after.length }),
              skipped: result.skippedRanges > 0 ? t('workspaceFeedback.skippedTooShort', { count: result.skippedRanges }) : '',
            }),
          );
        } finally {
          busyNow.current = false;
          setWorking(false);
        }
      }, 0);
    },
    [],
  );

  const handleConfirmSilences = useCallback(
    () =>
      landRemoval(
        (now) => {
          const rateOf = (id: string) => now.sources.find((s) => s.id === id)?.info.frameRate;
          const { heard: heardNow } = latest.current;
          const result = removeSourceRanges(heardNow.clips, latest.current.active, rateOf, now.liftedClips.map((c) => c.id));
          if (result.noop) {
            now.showInfo(now.t('workspaceFeedback.noSilenceInClip'));
            return null;
          }
          setSpared(new Set());
          return { result, heard: heardNow };
        },
        'silences',
        'workspaceFeedback.silenceCount',
      ),
    [landRemoval],
  );

  const handleRemoveWordGaps = useCallback(
    (thresholdSec: number) => {
      const { input: now, heard: heardNow } = latest.current;
      const cut = wordGapCut(now, heardNow, thresholdSec);
      if (!cut) return;
      if (cut.gaps.length === 0 || cut.offers.length === 0) {
        now.showInfo(now.t('workspaceFeedback.noWordGapsAboveThreshold', { threshold: thresholdSec.toFixed(1) }));
        return;
      }
      landRemoval(
        (latestInput) => {
          // The edit may have moved on since the press: the gaps are found again in the latest one,
          // and the trimmed gaps go with the long ones, so the trim list is emptied either way.
          const { heard: heardThen } = latest.current;
          const again = wordGapCut(latestInput, heardThen, thresholdSec);
          const clearTrims = latestInput.trimmedGapIds.length > 0 ? { extra: { trims: [] } } : {};
          if (!again || again.result.noop) {
            if (latestInput.trimmedGapIds.length > 0) latestInput.applyClips({ clips: latestInput.clips, ...clearTrims });
            latestInput.showInfo(latestInput.t('workspaceFeedback.noWordGapInClip'));
            return null;
          }
          return { result: again.result, heard: heardThen, ...clearTrims };
        },
        'word-gaps',
        'workspaceFeedback.wordGapCount',
      );
    },
    [landRemoval],
  );

  const seekToSilence = useCallback(
    (silence: Silence) => {
      const { input: now, heard: heardNow } = latest.current;
      now.playhead.set(silenceSeekTime(silence, heardNow.clips, now.headGapSec));
    },
    [],
  );

  // Turning skipping on while the playhead stands in a marked stretch takes it out of it.
  const { playhead } = input;
  useEffect(() => {
    if (skips.length === 0) return;
    const time = playhead.get();
    const inside = skips.find((r) => time >= r.start && time < r.end);
    if (inside) playhead.set(inside.end);
    // Only when skipping starts or the stretches change, not on every tick.
  }, [skips, playhead]);

  const armSilenceTool = useCallback(() => setArmed(true), []);

  return {
    silenceScan: scan,
    silenceSettings: settings,
    updateSilenceSettings: updateSettings,
    pendingSilences: pending,
    activeSilences: active,
    detectedBlips: detection.blips,
    pendingSilenceOverlay: overlay,
    blipOverlay,
    pendingSilenceSkip: skips,
    silenceSummary: summary,
    sparedSilenceIds: spared,
    toggleSpareSilence,
    spareAllSilences,
    restoreAllSilences,
    silencePreviewOn: previewOn,
    setSilencePreviewOn: setPreviewOn,
    silenceSkipOn: skipOn,
    setSilenceSkipOn: setSkipOn,
    showAbsorbedBlips: showBlips,
    setShowAbsorbedBlips: setShowBlips,
    armSilenceTool,
    seekToSilence,
    silenceBusy: working,
    handleConfirmSilences,
    silenceSource,
    auditionGapOffers: gapOffers,
    wordGapBarOpen: gapBarOpen,
    setWordGapBarOpen: setGapBarOpen,
    wordGapPreviewOn: gapPreviewOn,
    setWordGapPreviewOn: setGapPreviewOn,
    wordGapSkipOn: gapSkipOn,
    setWordGapSkipOn: setGapSkipOn,
    handleRemoveWordGaps,
  };
}
