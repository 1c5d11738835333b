// The assistant's silence and word-gap commands: scanning the first file with the page's silence
// tool, reading its state, removing the silences it found (sparing the ones the assistant names)
// and removing long pauses between transcript words. Removals go through the silence tool's own
// confirm, or the same range removal it uses, so each is one step of the user's undo history.

import type { SilencePrefs, SilenceToolPrefs } from '../../prefs/preferences';
import type { ProjectSource } from '../../project/model/sources';
import type { BridgeReply } from '../../assistant/bridgeLoop';
import { lastComponent } from '../../project/model/paths';
import { mergeContinuousClips } from '../clip_ops/joins';
import { exportSession } from '../export/exportSession';
import { editorPanels } from '../workspace/layoutModel';
import { followHeardStreams, heardSound } from '../workspace/silence/heardSound';
import { silenceStatusReport } from '../workspace/silence/silenceState';
import { wordGapRemoval } from '../workspace/silence/wordGaps';
import type { SilenceGroup } from '../workspace/silence/useSilenceTool';
import type { SpeechDocument } from '../transcript/speechDocument';
import type { EditHistory } from '../workspace/useEditHistory';
import { EDITOR_BUSY } from './transcriptCommands';

export interface SilenceInputs {
  edit: EditHistory;
  busy: boolean;
  silence: SilenceGroup;
  /** The padding kept around speech when pauses are trimmed. */
  wordPadding: SilencePrefs;
  transcript: { speechDocument: SpeechDocument | null };
  sources: readonly ProjectSource[];
}

export interface SilenceRunner {
  inputs(): SilenceInputs;
  entryNow(): unknown;
  committed(before: unknown): Promise<boolean>;
  sleep(ms: number): Promise<unknown>;
  /** Waits, bounded, until the check holds; whether it does. */
  until(check: () => boolean): Promise<boolean>;
}

/** The silence settings as an assistant names them, and the tool's key of each, with their ranges. */
export const SILENCE_SETTINGS: Readonly<Record<string, { key: keyof SilenceToolPrefs; min: number; max: number }>> = {
  thresholdDb: { key: 'thresholdDb', min: -60, max: -20 },
  minSilenceSec: { key: 'minSilenceSec', min: 0.2, max: 10 },
  ignoreNoisesShorterThanSec: { key: 'minSpeechSec', min: 0, max: 3 },
  keepAfterSpeechSec: { key: 'padOutSec', min: 0, max: 3 },
  keepBeforeSpeechSec: { key: 'padInSec', min: 0, max: 3 },
};

const ARM_SETTLE_MS = 150;
const SCAN_START_MS = 1_000;
const POLL_MS = 25;
const RANGE_LIMIT = 300;

const plural = (count: number) => (count === 1 ? '' : 's');
const round3 = (x: number) => Math.round(x * 1000) / 1000;

/** The silence report with the settings under the names an assistant gives them. */
export function silenceReport(group: SilenceGroup, clips: SilenceInputs['edit']['tip']['clips'], headGapSec: number): Record<string, unknown> {
  const report = silenceStatusReport({
    status: group.silenceScan.status,
    fraction: group.silenceScan.fraction,
    error: group.silenceScan.error,
    fileName: group.silenceSource.source ? lastComponent(group.silenceSource.source.sourcePath) : null,
    settings: group.silenceSettings,
    pending: group.pendingSilences,
    spared: group.sparedSilenceIds,
    clips,
    headGapSec,
    summary: group.silenceSummary,
  });
  report.settings = Object.fromEntries(Object.entries(SILENCE_SETTINGS).map(([name, { key }]) => [name, group.silenceSettings[key]]));
  return report;
}

/** The word gaps at or above the threshold: the document index of the word before each (-1 before the first). */
export function longWordGaps(document: Pick<SpeechDocument, 'words' | 'mask'>, thresholdSec: number): number[] {
  const kept = document.words.flatMap((word, index) => (document.mask[index] !== false ? [{ word, index }] : []));
  const gaps: number[] = [];
  kept.forEach(({ word, index }, k) => {
    const next = kept[k + 1];
    if (next && next.word.sourceId === word.sourceId && next.word.sourceStart - word.sourceEnd >= thresholdSec) gaps.push(index);
  });
  return gaps;
}

export function silenceCommands(runner: SilenceRunner) {
  const busyNow = () => runner.inputs().busy || exportSession.get().busy;
  const report = () => {
    const { silence, edit } = runner.inputs();
    return silenceReport(silence, edit.tip.clips, edit.tip.headGapSec);
  };

  const findSilences = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    // The tool measures the first file only while the timeline plays it with its sound; otherwise
    // its scan stays idle, and a report of that would leave the assistant waiting for nothing.
    const { silence } = runner.inputs();
    const { source, clipCount, soundDeletedClips } = silence.silenceSource;
    if (!source || clipCount === 0) return { ok: false, message: 'Add media to the timeline first.' };
    if (source.info.hasAudio === false || soundDeletedClips === clipCount) return { ok: false, message: 'The first file has no sound to scan.' };
    const patch = args.settings as Partial<SilenceToolPrefs>;
    if (Object.keys(patch).length > 0) silence.updateSilenceSettings(patch);
    silence.armSilenceTool();
    // The user sees the silences the assistant works with, marked in the tool's own panel.
    editorPanels()?.set({ view: 'special' });
    await runner.sleep(ARM_SETTLE_MS);
    if (runner.inputs().silence.silenceScan.status === 'idle') runner.inputs().silence.silenceScan.analyse();
    for (let waited = 0; waited < SCAN_START_MS && runner.inputs().silence.silenceScan.status === 'idle'; waited += POLL_MS) await runner.sleep(POLL_MS);
    return { ok: true, data: report() };
  };

  const removeSilences = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    if (busyNow()) return { ok: false, message: EDITOR_BUSY };
    const { silence } = runner.inputs();
    if (silence.silenceScan.status !== 'ready')
      return { ok: false, message: 'Find the silences first with find_silences, and wait until its status is ready.' };
    const skip = args.skip as string[];
    const known = new Set(silence.pendingSilences.map((s) => s.id));
    const unknown = [...new Set(skip.filter((id) => !known.has(id)))];
    if (unknown.length > 0)
      return { ok: false, message: `Unknown silence id${plural(unknown.length)} ${unknown.join(', ')}. Call find_silences again and use its ids.` };
    const skipped = new Set(skip);
    if (silence.pendingSilences.every((s) => skipped.has(s.id) || silence.sparedSilenceIds.has(s.id)))
      return { ok: true, message: 'No silences to remove with the current settings.', data: { changed: false } };
    for (const id of skipped) if (!silence.sparedSilenceIds.has(id)) silence.toggleSpareSilence(id);
    // The confirm reads the spared set the page holds, so it waits until the page has taken them.
    await runner.until(() => [...skipped].every((id) => runner.inputs().silence.sparedSilenceIds.has(id)));
    const before = runner.entryNow();
    runner.inputs().silence.handleConfirmSilences();
    const changed = await runner.committed(before);
    return { ok: true, message: changed ? 'Removed silences.' : 'Nothing changed.', data: { changed } };
  };

  const wordGaps = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const { transcript, edit, wordPadding, sources } = runner.inputs();
    const document = transcript.speechDocument;
    if (!document || document.words.length === 0)
      return {
        ok: false,
        message: 'Word gaps come from the transcript. Transcribe the project first, or use find_silences, which measures the audio.',
      };
    const threshold = args.thresholdSec as number;
    const rateOf = (id: string) => sources.find((s) => s.id === id)?.info.frameRate;
    const { clips, liftedClips, headGapSec } = edit.tip;
    const padding = { padIn: wordPadding.padInSec, padOut: wordPadding.padOutSec };
    // The gaps are cut as the word-gap bar cuts them: from the storyline as heard, the streams of a
    // camera placed under its picture following the picture's pieces.
    const heard = heardSound(sources[0], sources, clips, liftedClips, headGapSec);
    const gaps = longWordGaps(document, threshold);
    const { offers, result } = wordGapRemoval(document, gaps, padding, heard.clips, rateOf, liftedClips.map((c) => c.id), heard.under);
    if (args.apply !== true) {
      const previews = offers.flatMap((r) => r.preview);
      return {
        ok: true,
        data: {
          applied: false,
          gaps: result.appliedRanges.length,
          removedSec: round3(result.removedSec),
          clipsAfter: result.clipsAfter,
          ranges: previews.slice(0, RANGE_LIMIT).map((p) => ({ timeline: { start: round3(p.start), end: round3(p.end) }, durationSec: round3(p.end - p.start) })),
        },
      };
    }
    if (busyNow()) return { ok: false, message: EDITOR_BUSY };
    if (result.noop) return { ok: true, message: `No word gaps of ${threshold}s or more to remove.`, data: { applied: true, changed: false } };
    const before = runner.entryNow();
    edit.showUndoable(`Removed ${result.appliedRanges.length} word gap${plural(result.appliedRanges.length)}`);
    const followed = followHeardStreams(heard, clips, liftedClips, result.clips, headGapSec);
    edit.applyClips({ clips: mergeContinuousClips(followed.clips), ...(heard.under.size > 0 ? { lifted: followed.lifted } : {}) });
    const changed = await runner.committed(before);
    return { ok: true, message: changed ? 'Removed word gaps.' : 'Nothing changed.', data: { applied: true, changed } };
  };

  const commands: Record<string, (args: Record<string, unknown>) => BridgeReply | Promise<BridgeReply>> = {
    find_silences: findSilences,
    silence_status: () => ({ ok: true, data: report() }),
    remove_silences: removeSilences,
    word_gaps: wordGaps,
  };
  return { run: (command: string, args: Record<string, unknown>) => commands[command]!(args) };
}

export const SILENCE_COMMANDS = new Set(['find_silences', 'silence_status', 'remove_silences', 'word_gaps']);
