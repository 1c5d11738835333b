// The editor's transcript commands for an assistant: reading the transcript as numbered lines and a
// file's words, saving it, cutting the words an assistant marked, listing and restoring cut words,
// and taking words' text out while their video stays. Word positions and marked replies are checked
// against the transcript's revision marker, so a reply made for an older transcript changes nothing.
// Every change goes through the transcript panel's own operations, one undo step each.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import type { SilencePrefs } from '../../prefs/preferences';
import { methodEntry, type MethodState } from '../../transcription/methods';
import type { ProjectSource } from '../../project/model/sources';
import { exportSession } from '../export/exportSession';
import { timelineClipboard } from '../workspace/clipboard';
import { checkCleanup, cleanupMask, parseMarkedReply } from '../transcript/cleanupCuts';
import { retakesBlockedReason } from '../workspace/proofreadCommit';
import { formatPlainLines, parseNumberedReply, visiblePlainText } from '../transcript/transcriptForAi';
import type { ProofreadChange } from '../workspace/proofread';
import { transcriptJson } from '../workspace/transcriptFiles';
import type { TranscriptGroup } from '../workspace/useTranscriptEdits';
import { recordEditorUsage } from '../workspace/usage';
import type { EditHistory } from '../workspace/useEditHistory';
import type { WordPosition } from './requestShapes';
import { refuseTimelessCuts } from './timelessCuts';
import { aiTranscript, cleanupKeys, cleanupPreview, cutRunsReport, sourceWordsPage, transcriptLinesPage, type AiTranscript } from './transcriptReport';

export const EDITOR_BUSY = 'Lumenquill is busy. Retry when the current operation finishes.';
export const NO_TRANSCRIPT = 'This project has no transcript yet. Call transcribe_project first.';
export const NO_CUT_WORDS = 'This project has no transcript, so it has no cut words.';
export const JOB_BUSY = 'Lumenquill is busy. Retry when the current job finishes.';
export const CUTS_LANDED_NOWHERE = 'The transcript changed before the cuts could be applied. Read it again with get_transcript.';

export const TRANSCRIPT_COMMANDS = new Set([
  'get_transcript',
  'get_source_transcript',
  'export_transcript',
  'cut_words',
  'proofread',
  'cut_runs',
  'restore_cut',
  'hide_words',
  'copy_words',
  'paste_words',
  'cancel_transcription',
  'transcription_status',
  'transcribe',
]);
export const FIXES_LANDED_NOWHERE = 'The transcript changed before the fixes could be applied. Read it again with get_transcript.';

export interface TranscriptInputs {
  edit: EditHistory;
  sources: readonly ProjectSource[];
  /** Media is being added, or another job of the editor runs. */
  busy: boolean;
  /** The padding the transcript's cuts keep around the words beside them. */
  wordPadding: SilencePrefs;
  transcript: Pick<
    TranscriptGroup,
    | 'speechDocument'
    | 'handleMaskChange'
    | 'removedWords'
    | 'handleRestoreRemoved'
    | 'handleRestoreRemovedWords'
    | 'setWordsHidden'
    | 'copyWords'
    | 'cutWords'
    | 'pasteWords'
    | 'applyPastedClips'
    | 'captions'
    | 'storylineWords'
    | 'checkProofread'
    | 'applyProofread'
    | 'proofreadBlockedReason'
  >;
  /** The project transcription's state: idle, extracting, transcribing, done, failed. */
  transcriptionStatus: string;
  /** Stops the project transcription as its Cancel button does. */
  cancelTranscription(): void;
  /** The project transcription as the transcript panel shows it, and its start as its button does. */
  transcriptionRun: {
    stage: string;
    fraction: number;
    detail: string;
    error: string | null;
    provider: string;
    methodState: MethodState;
    untranscribedParts: number;
    /** Starts a run of the parts without words, or of everything; a refusal sentence, or none. */
    start(everything: boolean): Promise<string | undefined>;
  };
}

export interface CommandRunner {
  /** The editor's inputs as they are now. */
  inputs(): TranscriptInputs;
  t(key: string, values?: Record<string, unknown>): string;
  /** The current entry of the undo history. */
  entryNow(): unknown;
  /** Waits until the history moved off `before`; whether it did. */
  committed(before: unknown): Promise<boolean>;
}

const TRANSCRIBING = ['extracting', 'transcribing'];

const plural = (count: number) => (count === 1 ? '' : 's');

/** The numbered transcript an assistant's word positions and markers are read against, or null without words. */
export function transcriptViewOf(inputs: Pick<TranscriptInputs, 'edit' | 'transcript'>): AiTranscript | null {
  const { edit, transcript } = inputs;
  const tip = edit.anchoredTip;
  if (!edit.anchoredMode || !tip.transcript || !transcript.speechDocument) return null;
  return aiTranscript(transcript.speechDocument, tip.transcript, tip.cuts, tip.trims);
}

/** The document index of a {line, word} of the transcript as it is now, or why there is none. */
export function wordIndexAt(view: AiTranscript, at: WordPosition): number | string {
  const line = view.lines[at.line - 1];
  if (!line) return `Line ${at.line} is not in the transcript (it has ${view.lines.length}).`;
  const count = line.wordEnd - line.wordStart;
  return at.word <= count ? line.wordStart + at.word - 1 : `Line ${at.line} has ${count} word${plural(count)}, not ${at.word}.`;
}

/** Each storyline clip and whether its stretch of the file has words yet. */
function clipsTranscribed(inputs: Pick<TranscriptInputs, 'edit' | 'transcript'>): { id: string; transcribed: boolean }[] {
  const spans = inputs.transcript.speechDocument?.clipSpans;
  if (spans) return spans.map((span) => ({ id: span.clip.id, transcribed: span.transcribed }));
  return inputs.edit.tip.clips.map((clip) => ({ id: clip.id, transcribed: false }));
}

/** The storyline clips whose stretch has words, or none without a transcript. */
export function transcribedClipIds(inputs: Pick<TranscriptInputs, 'transcript'>): ReadonlySet<string> | undefined {
  const spans = inputs.transcript.speechDocument?.clipSpans;
  return spans ? new Set(spans.filter((span) => span.transcribed).map((span) => span.clip.id)) : undefined;
}

export const STALE_MARKER = 'The transcript changed since that marker. Read it again with get_transcript and use the new line numbers.';

export function transcriptCommands(runner: CommandRunner) {
  const transcriptNow = () => transcriptViewOf(runner.inputs());
  const transcriptionReport = () => ({ status: runner.inputs().transcriptionStatus, hasTranscript: transcriptNow() !== null });

  const getTranscript = (args: Record<string, unknown>): BridgeReply => {
    const view = transcriptNow();
    if (!view) return { ok: true, message: NO_TRANSCRIPT, data: { transcription: transcriptionReport() } };
    return { ok: true, data: { ...transcriptLinesPage(view, args), transcription: transcriptionReport() } };
  };

  const cutWords = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    const text = runner.t;
    const view = transcriptNow();
    const blocked = retakesBlockedReason(view?.document.words, view?.document.mask, { t: (key, values) => text(key, values) });
    if (blocked !== null || !view) return { ok: false, message: blocked ?? NO_TRANSCRIPT };
    const reply = parseMarkedReply(args.marks as string);
    if (!reply.ok) return { ok: false, message: reply.error };
    const { words } = view.document.transcript;
    const checked = checkCleanup(reply.value, view.revision, words, view.document.mask);
    if (checked.errors.length > 0) return { ok: false, message: checked.errors.join(' ') };
    const tooShort = text('workspaceFeedback.nothingToCut');
    const rates = new Map(now.sources.map((s) => [s.id, s.info.frameRate]));
    const timing = { frameRate: (id: string) => rates.get(id), padding: { padIn: now.wordPadding.padInSec, padOut: now.wordPadding.padOutSec } };
    const plan = refuseTimelessCuts(checked, view.document, timing, tooShort);
    const preview = cleanupPreview(plan);
    if (args.apply !== true) return { ok: true, data: { applied: false, ...preview } };
    const picked = cleanupKeys(plan, args.skip as string[]);
    if (!picked.ok) return { ok: false, message: picked.error };
    if (picked.keys.size === 0) {
      // Marks that asked only for words too short to cut hear why nothing was cut, as the user does.
      const onlyShort = plan.removals.every((r) => r.error !== null) && plan.removals.some((r) => r.error === tooShort);
      return { ok: true, message: onlyShort ? tooShort : 'Nothing to cut.', data: { applied: true, cuts: 0, refused: preview.refused } };
    }
    if (now.busy || exportSession.get().busy) return { ok: false, message: EDITOR_BUSY };
    const mask = cleanupMask(plan, picked.keys, view.document.mask);
    if (mask === null) return { ok: false, message: CUTS_LANDED_NOWHERE };
    const cuts = plan.removals.filter((r) => picked.keys.has(r.key) && view.document.mask.slice(r.docFrom, r.docTo).some(Boolean)).length;
    const before = runner.entryNow();
    now.transcript.handleMaskChange(mask);
    if (!(await runner.committed(before))) return { ok: false, message: CUTS_LANDED_NOWHERE };
    recordEditorUsage('clean_up', { value: cuts });
    return {
      ok: true,
      message: `Cut ${cuts} run${plural(cuts)} as one undo step. The transcript has a new revision now; call get_transcript before planning more cuts.`,
      data: { applied: true, cuts, refused: preview.refused },
    };
  };

  const proofread = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    const view = transcriptNow();
    const blocked = now.transcript.proofreadBlockedReason;
    if (blocked !== null || !view) return { ok: false, message: blocked ?? NO_TRANSCRIPT };
    const reply = parseNumberedReply(args.fixes as string);
    if (!reply.ok) return { ok: false, message: reply.error };
    if (reply.value.revision === undefined) return { ok: false, message: 'fixes must start with the revision marker line from get_transcript.' };
    const older = 'These fixes were made for an older transcript. Read it again with get_transcript and redo them.';
    if (reply.value.revision !== view.revision) return { ok: false, message: older };
    const plan = now.transcript.checkProofread(reply.value);
    if (plan === null) return { ok: false, message: 'The transcript is not ready. Read it again with get_transcript.' };
    if (plan.errors.length > 0) return { ok: false, message: plan.errors.join(' ') };
    // Copies of one fix where the storyline plays the same words again are one fix to take or skip.
    const groups = new Map<string, ProofreadChange[]>();
    for (const change of plan.changes) {
      if (change.error !== null) continue;
      const id = change.groupKey ?? change.key;
      groups.set(id, [...(groups.get(id) ?? []), change]);
    }
    const atSec = (change: ProofreadChange) => Math.round(change.time * 1000) / 1000;
    const fixes = [...groups.values()]
      .map(([first, ...copies]) => ({ key: first!.key, atSec: atSec(first!), before: first!.before, after: first!.after, warning: first!.warning, copies: copies.length }))
      .sort((x, y) => x.atSec - y.atSec);
    const refused = plan.changes
      .filter((c) => c.error !== null)
      .map((c) => ({ atSec: atSec(c), before: c.before, after: c.after, error: c.error }))
      .sort((x, y) => x.atSec - y.atSec);
    if (args.apply !== true) return { ok: true, data: { applied: false, fixes, refused } };
    const known = new Set(fixes.map((f) => f.key));
    const unknown = [...new Set((args.skip as string[]).filter((key) => !known.has(key)))];
    if (unknown.length > 0) return { ok: false, message: `Unknown skip key${plural(unknown.length)} ${unknown.join(', ')}. Preview again and use its keys.` };
    const skipped = new Set(args.skip as string[]);
    const accepted = new Set(
      [...groups.values()].filter(([first]) => !skipped.has(first!.key)).flatMap((group) => group.map((c) => c.key)),
    );
    if (accepted.size === 0) return { ok: true, message: 'Nothing to fix.', data: { applied: true, fixes: 0, refused } };
    if (now.busy || exportSession.get().busy) return { ok: false, message: EDITOR_BUSY };
    const before = runner.entryNow();
    const applied = now.transcript.applyProofread(plan, accepted);
    if (applied === 0 || !(await runner.committed(before))) return { ok: false, message: FIXES_LANDED_NOWHERE };
    return {
      ok: true,
      message: `Applied ${applied} fix${applied === 1 ? '' : 'es'} as one undo step. Word timings are kept. The transcript has a new revision now; call get_transcript before any further edit.`,
      data: { applied: true, fixes: applied, refused },
    };
  };

  const sourceTranscript = (args: Record<string, unknown>): BridgeReply => {
    const { sources, edit } = runner.inputs();
    const source = sources.find((s) => s.id === args.sourceId);
    if (!source) return { ok: false, message: 'This source is not in the project media pool.' };
    const transcript = edit.anchoredMode ? edit.anchoredTip.transcript : null;
    return {
      ok: true,
      data: {
        ...sourceWordsPage(source.id, transcript ?? null, args.startIndex as number),
        sourcePath: source.sourcePath,
        durationSec: Math.round(source.info.duration * 1000) / 1000,
        transcription: transcriptionReport(),
      },
    };
  };

  const exportTranscript = (format: string): BridgeReply => {
    if (runner.inputs().busy || exportSession.get().busy) return { ok: false, message: EDITOR_BUSY };
    const view = transcriptNow();
    if (!view) return { ok: false, message: 'This project has no transcript yet.' };
    // "text" is the transcript as the user saves it (no line numbers, no revision marker).
    const text =
      format === 'json'
        ? transcriptJson(view.document)
        : format === 'text'
          ? visiblePlainText(view.document.transcript.words, view.document.mask)
          : formatPlainLines(view.lines);
    if (text.trim() === '') return { ok: false, message: 'This project has no transcript text to save.' };
    return { ok: true, data: { text, format } };
  };

  /** The transcript and the word range a word command names, or the refusal. */
  const markedRange = (args: Record<string, unknown>): { view: AiTranscript; start: number; end: number } | BridgeReply => {
    const view = transcriptNow();
    if (!view) return { ok: false, message: NO_TRANSCRIPT };
    if (args.marker !== view.marker)
      return { ok: false, message: STALE_MARKER };
    const from = wordIndexAt(view, args.from as WordPosition);
    if (typeof from === 'string') return { ok: false, message: from };
    const to = wordIndexAt(view, args.to as WordPosition);
    if (typeof to === 'string') return { ok: false, message: to };
    return { view, start: from, end: to + 1 };
  };

  const hideWords = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    if (!now.edit.anchoredMode) return { ok: false, message: 'Remove text, keep video needs a transcribed project.' };
    const range = markedRange(args);
    if ('ok' in range) return range;
    const hidden = args.hidden !== false;
    const words = range.view.document.transcript.words.slice(range.start, range.end);
    if (words.every((w) => (w.hidden === true) === hidden))
      return { ok: true, message: hidden ? 'Those words already show as No words.' : 'Those words already show their text.', data: { changed: false } };
    const before = runner.entryNow();
    const refused = now.transcript.setWordsHidden({ start: range.start, end: range.end }, hidden);
    if (refused !== null) return { ok: false, message: refused };
    const changed = await runner.committed(before);
    const next = 'The transcript has a new revision now; call get_transcript before any further edit.';
    return {
      ok: true,
      message: hidden
        ? `Took those words out of the Transcript and captions; their video stays, marked No words (one undo step). ${next}`
        : `Brought those words’ text back (one undo step). ${next}`,
      data: { changed },
    };
  };

  const newRevision = 'The transcript has a new revision now; call get_transcript before';

  /** Copies the video of the marked words to the timeline clipboard, or cuts it as one step. */
  const copyWords = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    if (!now.edit.anchoredMode) return { ok: false, message: 'Copying words with their video needs a transcribed project.' };
    const range = markedRange(args);
    if ('ok' in range) return range;
    const words = { start: range.start, end: range.end };
    if (args.cut !== true) {
      return now.transcript.copyWords(words, false)
        ? { ok: true, message: 'Copied those words with their video. Paste them with paste_words.', data: { changed: false } }
        : { ok: true, message: 'Nothing kept to copy there: those words are cut.', data: { changed: false } };
    }
    if (now.busy || exportSession.get().busy) return { ok: false, message: JOB_BUSY };
    const before = runner.entryNow();
    if (!now.transcript.cutWords(words)) return { ok: true, message: 'Nothing kept to cut there: those words are already cut.', data: { changed: false } };
    const changed = await runner.committed(before);
    return { ok: true, message: `Cut those words with their video (one undo step); paste them with paste_words. ${newRevision} pasting.`, data: { changed } };
  };

  /** Pastes the timeline clipboard before a word, or after the last one. */
  const pasteWords = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    const view = transcriptNow();
    if (!now.edit.anchoredMode || !view) return { ok: false, message: 'Pasting words needs a transcribed project.' };
    if (args.marker !== view.marker)
      return { ok: false, message: STALE_MARKER };
    if (timelineClipboard.copiedClipCount() === 0) return { ok: false, message: 'Nothing is copied. Copy or cut words with copy_words first.' };
    if (now.busy || exportSession.get().busy) return { ok: false, message: JOB_BUSY };
    const shown = view.document.transcript.words;
    let time: number;
    if (args.before !== undefined) {
      const index = wordIndexAt(view, args.before as WordPosition);
      if (typeof index === 'string') return { ok: false, message: index };
      time = shown[index]!.start;
    } else {
      const last = shown.at(-1);
      if (!last) return { ok: false, message: 'There is nowhere to paste in this transcript.' };
      time = last.end;
    }
    const before = runner.entryNow();
    now.transcript.pasteWords(time);
    if (!(await runner.committed(before))) return { ok: true, message: 'The paste did not change the edit.', data: { changed: false } };
    return { ok: true, message: `Pasted the copied words with their video (one undo step). ${newRevision} any further edit.`, data: { changed: true } };
  };

  const cutRuns = (): BridgeReply => {
    const view = transcriptNow();
    if (!view) return { ok: true, message: NO_CUT_WORDS, data: { runs: [] } };
    return { ok: true, data: cutRunsReport(view, runner.inputs().transcript.removedWords) };
  };

  const restoreCut = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    const now = runner.inputs();
    const view = transcriptNow();
    if (!view) return { ok: false, message: NO_CUT_WORDS };
    if (args.marker !== view.marker)
      return { ok: false, message: 'The transcript changed since get_cut_words. Read the cut words again and use the new keys.' };
    if (now.busy || exportSession.get().busy || TRANSCRIBING.includes(now.transcriptionStatus)) return { ok: false, message: JOB_BUSY };
    const removed = now.transcript.removedWords;
    const parts = args.parts as { key: string; fromWord: number; toWord: number }[];
    const keys = parts.length > 0 ? parts.map((p) => p.key) : (args.keys as string[]);
    const unknown = [...new Set(keys.filter((key) => !/^\d+$/.test(key) || !removed.has(Number(key))))];
    if (unknown.length > 0)
      return { ok: false, message: `Unknown key${plural(unknown.length)} ${unknown.join(', ')}. Read them again with get_cut_words.` };
    const newRevision = 'The transcript has a new revision now; call get_transcript before any further edit.';
    if (parts.length > 0) {
      for (const part of parts) {
        const count = removed.get(Number(part.key))!.words.length;
        if (part.toWord > count) return { ok: false, message: `Run ${part.key} has ${count} word${plural(count)}, not ${part.toWord}.` };
      }
      const before = runner.entryNow();
      now.transcript.handleRestoreRemovedWords(parts.map((p) => ({ beforeWord: Number(p.key), from: p.fromWord - 1, to: p.toWord - 1 })));
      if (!(await runner.committed(before))) return { ok: false, message: 'Those words could not be restored. Read them again with get_cut_words.' };
      const words = parts.reduce((sum, p) => sum + p.toWord - p.fromWord + 1, 0);
      return {
        ok: true,
        message: `Restored ${words} word${plural(words)} as one undo step; the rest of each run stays cut. ${newRevision}`,
        data: { restored: new Set(keys).size, restoredWords: words },
      };
    }
    let restored = 0;
    for (const key of [...new Set(keys.map(Number))].sort((a, b) => b - a)) {
      const before = runner.entryNow();
      runner.inputs().transcript.handleRestoreRemoved(key);
      if (await runner.committed(before)) restored += 1;
    }
    return { ok: true, message: `Restored ${restored} run${plural(restored)}, one undo step each. ${newRevision}`, data: { restored } };
  };

  const commands: Record<string, (args: Record<string, unknown>) => BridgeReply | Promise<BridgeReply>> = {
    get_transcript: getTranscript,
    get_source_transcript: sourceTranscript,
    export_transcript: (args) => exportTranscript(args.format as string),
    cut_words: cutWords,
    proofread,
    cut_runs: cutRuns,
    restore_cut: restoreCut,
    hide_words: hideWords,
    copy_words: copyWords,
    paste_words: pasteWords,
    transcription_status: () => {
      const now = runner.inputs();
      const run = now.transcriptionRun;
      return {
        ok: true,
        data: {
          status: now.transcriptionStatus,
          stage: run.stage,
          fraction: Math.round(run.fraction * 1000) / 1000,
          ...(run.detail !== '' ? { detail: run.detail } : {}),
          ...(now.transcriptionStatus === 'failed' && run.error ? { error: run.error } : {}),
          method: methodEntry(run.provider).label,
          hasTranscript: transcriptNow() !== null,
          untranscribedParts: run.untranscribedParts,
          clips: clipsTranscribed(now),
        },
      };
    },
    transcribe: async (args) => {
      const now = runner.inputs();
      const run = now.transcriptionRun;
      if (TRANSCRIBING.includes(now.transcriptionStatus)) return { ok: false, message: 'A transcription is already running. Follow it with transcription_status.' };
      if (now.busy || exportSession.get().busy) return { ok: false, message: 'The project is busy. Retry after the current operation finishes.' };
      const method = methodEntry(run.provider);
      if (run.methodState === 'missing')
        return { ok: false, message: `No ${method.vendor} API key is saved. Ask the user to add one in Lumenquill's transcription settings, or choose another method there.` };
      const refusal = await run.start(args.mode === 'all');
      if (refusal !== undefined) return { ok: false, message: refusal };
      return { ok: true, message: `Transcription started with ${method.label}. Follow it with transcription_status, then read it with get_transcript.` };
    },
    cancel_transcription: () => {
      const now = runner.inputs();
      if (!TRANSCRIBING.includes(now.transcriptionStatus)) return { ok: false, message: 'No transcription is running.' };
      now.cancelTranscription();
      return { ok: true, message: 'Transcription canceled. Words already transcribed are kept.' };
    },
  };
  return { run: (command: string, args: Record<string, unknown>) => commands[command]!(args) };
}
