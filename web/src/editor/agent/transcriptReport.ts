// What an assistant reads of the open project's transcript and how it proposes cuts: the
// transcript as pages of numbered lines after its revision marker, and the preview of a reply's
// cuts with keys the assistant may skip when it applies them. Times are seconds rounded to 3
// decimals.

import type { ProjectTranscript } from '../../project/model/transcript';
import type { CleanupPlan } from '../transcript/cleanupCuts';
import type { RemovedWords } from '../transcript/removedRuns';
import type { SpeechDocument } from '../transcript/speechDocument';
import {
  buildTranscriptLines,
  formatNumberedLines,
  formatRevisionMarker,
  hashTranscriptRevision,
  type TranscriptLine,
} from '../transcript/transcriptForAi';

const seconds = (value: number) => Math.round(value * 1000) / 1000;

/** The transcript as the assistant's replies are checked against it. */
export interface AiTranscript {
  revision: string;
  marker: string;
  lines: TranscriptLine[];
  document: SpeechDocument;
}

export function aiTranscript(
  document: SpeechDocument,
  transcript: ProjectTranscript,
  cuts: readonly string[],
  trims: readonly string[],
): AiTranscript | null {
  const { words } = document.transcript;
  if (words.length === 0) return null;
  const revision = hashTranscriptRevision({ words, anchoredWords: transcript.words, spans: document.clipSpans, cuts, trims });
  return { revision, marker: formatRevisionMarker(revision), lines: buildTranscriptLines(words), document };
}

export interface LinesPageAsk {
  fromLine?: number;
  toLine?: number;
  withTimes?: boolean;
}

export function transcriptLinesPage(transcript: AiTranscript, ask: LinesPageAsk): Record<string, unknown> {
  const { lines } = transcript;
  const words = transcript.document.transcript.words;
  const from = Math.max(ask.fromLine ?? 1, 1);
  const to = Math.min(ask.toLine ?? lines.length, lines.length);
  const page = lines.slice(from - 1, Math.max(to, from - 1));
  const report: Record<string, unknown> = {
    revisionMarker: transcript.marker,
    totalLines: lines.length,
    fromLine: page.length > 0 ? from : 0,
    toLine: page.length > 0 ? to : 0,
    text: formatNumberedLines(page),
  };
  if (ask.withTimes)
    report.lineTimes = page.map((line) => ({
      n: line.n,
      start: seconds(words[line.wordStart]?.start ?? 0),
      end: seconds(words[line.wordEnd - 1]?.end ?? 0),
    }));
  return report;
}

export function cleanupPreview(plan: CleanupPlan): Record<string, unknown> {
  return {
    removals: plan.removals
      .filter((r) => r.error === null)
      .map((r) => ({ key: r.key, atSec: seconds(r.time), text: r.text, reason: r.reason, warning: r.warning })),
    refused: plan.removals.filter((r) => r.error !== null).map((r) => ({ atSec: seconds(r.time), text: r.text, error: r.error })),
    alreadyRemoved: plan.alreadyRemoved.map((run) => ({ atSec: seconds(run.time), text: run.text })),
  };
}

/** The keys of the plan's removals left after the skipped ones, or why the skip list is refused. */
export function cleanupKeys(plan: CleanupPlan, skip: readonly string[]): { ok: true; keys: Set<string> } | { ok: false; error: string } {
  const offered = plan.removals.filter((r) => r.error === null).map((r) => r.key);
  const unknown = [...new Set(skip.filter((key) => !offered.includes(key)))];
  if (unknown.length > 0)
    return { ok: false, error: `Unknown skip key${unknown.length === 1 ? '' : 's'} ${unknown.join(', ')}. Preview again and use its keys.` };
  return { ok: true, keys: new Set(offered.filter((key) => !skip.includes(key))) };
}

const RUNS_LIMIT = 1000;

/** The runs of cut words in transcript order, each keyed by the document word it stands before. */
export function cutRunsReport(transcript: AiTranscript, removed: RemovedWords): Record<string, unknown> {
  const words = transcript.document.transcript.words;
  const runs = [...removed.entries()]
    .sort(([a], [b]) => a - b)
    .slice(0, RUNS_LIMIT)
    .map(([key, run]) => {
      // A cut word that is still heard in a clip is shown struck at its place, not in the run's
      // words; it is as much a cut word of the run.
      const struck = run.cutWordIndices.map((i) => words[i]?.text ?? '').filter((text) => text !== '');
      const text = [...struck, run.text].filter((part) => part !== '').join(' ');
      return { key: String(key), atSec: seconds(words[key]?.start ?? words[words.length - 1]?.end ?? 0), text, words: struck.length + run.words.length };
    });
  return { revisionMarker: transcript.marker, runs };
}

const SOURCE_PAGE = 200;

/** One page of a source's words in the source's own seconds, with the stretches transcription covered. */
export function sourceWordsPage(sourceId: string, transcript: ProjectTranscript | null, startIndex: number): Record<string, unknown> {
  const words = (transcript?.words ?? []).filter((w) => w.sourceId === sourceId).sort((a, b) => a.sourceStart - b.sourceStart);
  const page = words.slice(startIndex, startIndex + SOURCE_PAGE);
  const next = startIndex + page.length;
  return {
    sourceId,
    coverage: (transcript?.coverage ?? [])
      .filter((c) => c.sourceId === sourceId)
      .map((c) => ({ sourceStart: seconds(c.sourceStart), sourceEnd: seconds(c.sourceEnd) })),
    totalWords: words.length,
    startIndex,
    nextStartIndex: next < words.length ? next : null,
    words: page.map((w) => ({
      text: w.text,
      sourceStart: seconds(w.sourceStart),
      sourceEnd: seconds(w.sourceEnd),
      ...(w.speaker !== undefined ? { speaker: w.speaker } : {}),
    })),
  };
}
