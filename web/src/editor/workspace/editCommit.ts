// Committing transcript edits to the video. The editor hands over a new kept mask: cutting words
// ripples their time out of every track, turning cut words back to kept puts their stretch back,
// and removed runs can be restored whole or word by word. Each commit is one history step through
// the workspace, announced to the timeline before it lands and finished with an undoable notice.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { UsageEventFields } from '../../shell/slots';
import { snapToFrame, type WordPadding } from '../../project/model/timeline';
import {
  SHARED_MARK,
  referenceBase,
  sortReferences,
  type ProjectTranscript,
  type ProjectWord,
} from '../../project/model/transcript';
import type { ClipboardEntry } from '../clip_ops/timelineClipboard';
import { playbackRate } from '../clip_ops/clipFields';
import type { AnchoredPatch, ClipEdit } from './history';
import type { Translate } from './historySteps';
import type { EditorUsageEvent } from './usage';
import type { AudibleOccurrence } from '../transcript/occurrences';
import { keptCopies, type RemovedWords } from '../transcript/removedRuns';
import type { SpeechDocument } from '../transcript/speechDocument';
import { ownTranscript } from '../../project/model/clipTranscript';
import { keptRangesOfClip, placeTracks, rippleCutWords, subClip, type CutLayout } from '../transcript/wordCuts';
import { generatedOwner, instanceClip, referenceClip, sourceFolding, wordsById, type SourceFolding } from '../transcript/wordIds';
import { restoreSourceStretch } from '../transcript/wordRestore';

/** What the workspace lends a commit: its history step, the timeline's cut signal, notices. */
export interface CommitHost {
  /** One history step with new clips (and cut list); it may land at once or after the call. */
  applyClips(edit: ClipEdit): void;
  /** One history step that patches the anchored tip. */
  applyAnchored(patch: AnchoredPatch): void;
  /** Stores a legacy mask as the new state without touching clips. */
  pushLegacyMask(mask: readonly boolean[], expectedLength: number): void;
  /** Tells the timeline which stretches a cut removes, before the cut lands. */
  announceCut(layout: CutLayout): void;
  /** Moves the preview to the same content in the new clips; may throw. */
  reseat(clips: readonly ProjectClip[], lifted: readonly LiftedClip[], headGapSec: number): void;
  clearDocSelection(): void;
  /** A success notice with "Undo" for the edit about to land. */
  showUndoable(text: string): void;
  showInfo(text: string): void;
  /** Writes copied clips to the timeline clipboard, with the project's id and sources. */
  writeClipboard(entries: ClipboardEntry[]): void;
  /** Asks the timeline clipboard to paste at a timeline second, naming where the paste came from. */
  pasteClips(time: number, origin: 'transcript'): void;
  recordUsageEvent(name: EditorUsageEvent, fields: UsageEventFields): void;
  t: Translate;
}

/** The page's jobs that hold transcript commits back. */
export interface CommitJobs {
  /** An export or another long job runs. */
  busy: boolean;
  /** A transcription run is extracting or transcribing. */
  transcribing: boolean;
}

export interface CutSettings {
  frameRate: (sourceId: string) => number | undefined;
  padding?: WordPadding;
}

/** The anchored tip and the speech document derived from it. */
export interface AnchoredState extends CutSettings {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  sources: readonly ProjectSource[];
  transcript: ProjectTranscript;
  cuts: readonly string[];
  document: SpeechDocument;
}

/** The legacy tip: the storyline word document's mask and trimmed gaps. */
export interface LegacyState extends CutSettings {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  mask: readonly boolean[];
  trimmed: readonly number[];
  fold?: SourceFolding;
}

/** What gives the cut label its name in the re-seat log. */
const ANCHORED_CUT = 'recording word cut';
const LEGACY_CUT = 'cut-commit';

interface Tracks {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  headGap: number;
}

/** Restored tracks, and the clips the restores joined into others (their id, and that clip's). */
interface RestoredTracks extends Tracks {
  joined: Map<string, string>;
}

/** The clip a cut id names: its instance suffix, else its word's origin or generated owner. */
function cutOwner(id: string, byId: ReadonlyMap<string, ProjectWord>): string | undefined {
  const suffix = instanceClip(id);
  if (suffix !== undefined) return suffix;
  const word = byId.get(id);
  return word?.originClipId ?? generatedOwner(id);
}

/** The cut list without the ids that cut this word in this clip (an id naming no clip cuts all). */
function withoutCutsOf(
  cuts: readonly string[],
  word: ProjectWord,
  clipId: string,
  byId: ReadonlyMap<string, ProjectWord>,
): string[] {
  const base = referenceBase(word.id);
  return cuts.filter((id) => {
    if (referenceBase(id) !== base) return true;
    const owner = cutOwner(id, byId);
    return owner !== undefined && owner !== clipId;
  });
}

/** The id a newly cut document word is listed under. */
function cutIdOf(word: ProjectWord): string {
  const own = !word.id.includes(SHARED_MARK);
  return own && word.originClipId ? `${word.id}${SHARED_MARK}${word.originClipId}` : word.id;
}

/**
 * The cut ids with each one whose clip a cut took away whole renamed to a clip that stays and plays
 * the word's source: the word's origin clip, else the clip of that source nearest to the word. The
 * word-id rule drops an id whose clip is gone, and the words it cut would then be shown nowhere,
 * neither kept nor struck nor restorable (cutting a word and then the rest of its piece did that).
 */
function cutsNamingLiveClips(
  cuts: readonly string[],
  tracks: Tracks,
  words: readonly ProjectWord[],
  fold: SourceFolding,
): string[] {
  const live = [...tracks.clips, ...tracks.lifted];
  const sourceOf = new Map(live.map((c) => [c.id, fold(c.sourceId)]));
  const byId = wordsById(words);
  return cuts.map((id) => {
    const word = byId.get(referenceBase(id));
    const named = referenceClip(id, word);
    if (!word || named === undefined || sourceOf.has(named)) return id;
    const source = fold(word.sourceId);
    const origin = word.originClipId ?? generatedOwner(word.id);
    let heir = origin !== undefined && sourceOf.get(origin) === source ? origin : undefined;
    if (heir === undefined) {
      const distance = (c: ProjectClip) => Math.max(c.in - word.sourceStart, word.sourceStart - c.out, 0);
      const same = live.filter((c) => fold(c.sourceId) === source).sort((a, b) => distance(a) - distance(b));
      heir = same[0]?.id;
    }
    return heir === undefined ? id : `${word.id}${SHARED_MARK}${heir}`;
  });
}

interface Stretch {
  owner: AudibleOccurrence;
  start: number;
  end: number;
}

/** The tracks with every stretch put back in turn, never over words of the remaining cut list. */
function restoreStretches(
  state: AnchoredState,
  stretches: readonly Stretch[],
  cuts: string[],
): RestoredTracks {
  const byId = wordsById(state.transcript.words);
  const stillCut = sortReferences(cuts.map(referenceBase)).flatMap((id) => {
    const word = byId.get(id);
    return word ? [word] : [];
  });
  let tracks: RestoredTracks = {
    clips: [...state.clips],
    lifted: [...state.lifted],
    headGap: state.headGapSec,
    joined: new Map(),
  };
  const copies = keptCopies(state.document);
  for (const stretch of stretches) {
    const restored = restoreSourceStretch({
      clips: tracks.clips,
      lifted: tracks.lifted,
      headGapSec: tracks.headGap,
      sources: state.sources,
      owner: stretch.owner,
      start: stretch.start,
      end: stretch.end,
      stillCut,
      otherUses: copies(stretch.owner, stretch.start, stretch.end),
    });
    // A clip joined earlier into one that a later stretch joins again lives on in the last.
    const joined = new Map(
      [...tracks.joined].map(([gone, into]) => [gone, restored.joined.get(into) ?? into]),
    );
    for (const [gone, into] of restored.joined) joined.set(gone, into);
    tracks = { ...restored, joined };
  }
  return tracks;
}

const restoreEdit = (tracks: RestoredTracks, cuts: string[]): ClipEdit => ({
  clips: tracks.clips,
  headGapSec: tracks.headGap,
  lifted: tracks.lifted,
  extra: { cuts, joined: tracks.joined },
});

/** The cut lands: announced first, noticed against the entry before it, then finished. */
function finishCut(
  host: CommitHost,
  layout: CutLayout,
  edit: ClipEdit & { headGapSec: number; lifted: LiftedClip[] },
  count: number,
  label: string,
) {
  host.announceCut(layout);
  host.showUndoable(host.t('workspaceFeedback.cutWords', { count }));
  host.applyClips(edit);
  try {
    host.reseat(edit.clips, edit.lifted, edit.headGapSec);
  } catch (error) {
    console.warn(`[workspace] reseat after ${label} failed:`, error);
  }
  host.clearDocSelection();
}

/**
 * Commits a new kept mask in the anchored mode. Turning any cut word back to kept only restores;
 * otherwise the newly cut words are rippled out of every track. A mask made for another document
 * (another length, or from kept flags `basedOn` that are no longer the document's), a busy
 * workspace or a cut that removes nothing changes nothing, and a cut says why.
 */
export function commitAnchoredMask(
  state: AnchoredState,
  mask: readonly boolean[],
  jobs: CommitJobs,
  host: CommitHost,
  basedOn?: readonly boolean[],
): void {
  const document = state.document;
  const cutting = mask.some((keep, i) => !keep && document.mask[i] !== false);
  const refuse = (key: string) => {
    if (cutting) host.showInfo(host.t(`workspaceFeedback.${key}`));
  };
  if (mask.length !== document.words.length) return refuse('cutStale');
  if (basedOn && (basedOn.length !== mask.length || basedOn.some((keep, i) => keep !== document.mask[i]))) return refuse('cutStale');
  if (jobs.busy) return refuse('waitForCut');
  // One pass over the words: the ones turned back to kept, the ones newly cut, and the flags to cut
  // by, where the words cut before keep their place so that only the new cuts remove time.
  const restored: number[] = [];
  const newlyCut: number[] = [];
  const unkept: number[] = [];
  const keep: boolean[] = [];
  for (let i = 0; i < mask.length; i += 1) {
    const now = mask[i];
    const was = document.mask[i];
    if (now && !was) restored.push(i);
    else if (!now && was) newlyCut.push(i);
    keep.push(now || !was);
    if (!now) unkept.push(i);
  }
  if (restored.length > 0) {
    const byId = wordsById(state.transcript.words);
    let cuts = [...state.cuts];
    for (const i of restored) {
      cuts = withoutCutsOf(cuts, document.words[i], document.owners[i].clip.id, byId);
    }
    const stretches = restored.map((i) => ({
      owner: document.owners[i],
      start: document.words[i].sourceStart,
      end: document.words[i].sourceEnd,
    }));
    host.applyClips(restoreEdit(restoreStretches(state, stretches, cuts), cuts));
    return;
  }
  if (newlyCut.length === 0) return;
  const result = rippleCutWords({
    clips: state.clips,
    lifted: state.lifted,
    headGapSec: state.headGapSec,
    words: document.words,
    owners: document.owners,
    keep,
    frameRate: state.frameRate,
    padding: state.padding,
  });
  if (!result.changed) return refuse('nothingToCut');
  const added = unkept.map((i) => cutIdOf(document.words[i]));
  for (const i of result.swept) added.push(cutIdOf(document.words[i]));
  const cuts = sortReferences(
    cutsNamingLiveClips(
      [...state.cuts, ...added].filter((id) => id !== ''),
      result,
      state.transcript.words,
      sourceFolding(state.sources),
    ),
  );
  const edit = {
    clips: result.clips,
    headGapSec: result.headGap,
    lifted: result.lifted,
    extra: { cuts },
  };
  finishCut(host, result.layout, edit, newlyCut.length, ANCHORED_CUT);
}

/**
 * Commits a new kept mask in the legacy mode: newly cut words are cut from the clips while no job
 * holds cuts back; otherwise (and for restores) the mask is stored as it is, and the next cut that
 * runs removes the words it still cuts.
 */
export function commitLegacyMask(
  state: LegacyState,
  mask: readonly boolean[],
  jobs: CommitJobs,
  host: CommitHost,
): void {
  if (mask.length !== state.mask.length) return;
  const becomesCut = mask.some((keep, i) => !keep && state.mask[i]);
  if (becomesCut && !jobs.busy && !jobs.transcribing) {
    const result = keptRangesOfClip({
      clips: state.clips,
      lifted: state.lifted,
      headGapSec: state.headGapSec,
      fold: state.fold,
      keep: mask,
      trimmedGaps: state.trimmed,
      frameRate: state.frameRate,
      padding: state.padding,
    });
    if (!result.noop && (result.clips.length > 0 || state.lifted.length === 0)) {
      const edit = { clips: result.clips, headGapSec: state.headGapSec, lifted: result.lifted };
      finishCut(host, result.layout, edit, result.cutWords, LEGACY_CUT);
      return;
    }
  }
  host.pushLegacyMask(mask, state.mask.length);
}

function restoreHeldBack(jobs: CommitJobs, host: CommitHost): boolean {
  if (!jobs.busy && !jobs.transcribing) return false;
  host.showInfo(host.t('workspaceFeedback.waitForJob'));
  return true;
}

function finishRestore(host: CommitHost, edit: ClipEdit, count: number) {
  host.showUndoable(host.t('workspaceFeedback.restoredWords', { count }));
  host.applyClips(edit);
  host.clearDocSelection();
}

/** Restores a whole removed run, keyed by the document index it is shown before. */
export function restoreRemovedRun(
  state: AnchoredState,
  removed: RemovedWords,
  key: number,
  jobs: CommitJobs,
  host: CommitHost,
): void {
  if (restoreHeldBack(jobs, host)) return;
  const run = removed.get(key);
  if (!run) return;
  const ids = new Set(run.ids);
  const cuts = state.cuts.filter((id) => !ids.has(id));
  const tracks = restoreStretches(state, run.speechRestores, cuts);
  finishRestore(host, restoreEdit(tracks, cuts), run.ids.length);
}

/** Words chosen inside a removed run: its key and the inclusive positions among its words. */
export interface RemovedPick {
  beforeWord: number;
  from: number;
  to: number;
}

/**
 * Restores the picked words of removed runs, and the cut words of a display range [start, end)
 * with them, as one step.
 */
export function restoreRemovedWords(
  state: AnchoredState,
  removed: RemovedWords,
  picks: readonly RemovedPick[],
  range: { start: number; end: number } | undefined,
  jobs: CommitJobs,
  host: CommitHost,
): void {
  const picked = picks.flatMap((pick) => {
    const run = removed.get(pick.beforeWord);
    if (!run) return [];
    const from = Math.max(0, pick.from);
    return run.words
      .slice(from, pick.to + 1)
      .map((word, k) => ({ key: pick.beforeWord, word, owner: run.wordOwners[from + k] }));
  });
  if (picked.length === 0) return;
  if (restoreHeldBack(jobs, host)) return;
  const document = state.document;
  const inRange: number[] = [];
  if (range) {
    for (let i = Math.max(0, range.start); i < Math.min(range.end, document.words.length); i += 1) {
      if (!document.mask[i]) inRange.push(i);
    }
  }
  const pickedIds = new Set(picked.map((p) => p.word.id));
  const byId = wordsById(state.transcript.words);
  let cuts = state.cuts.filter((id) => !pickedIds.has(id));
  for (const i of inRange) {
    cuts = withoutCutsOf(cuts, document.words[i], document.owners[i].clip.id, byId);
  }
  const groups = new Map<string, Stretch>();
  for (const { key, word, owner } of picked) {
    const name = `${key}\u0000${owner.clip.id}`;
    const group = groups.get(name);
    if (group) {
      group.start = Math.min(group.start, word.sourceStart);
      group.end = Math.max(group.end, word.sourceEnd);
    } else {
      groups.set(name, { owner, start: word.sourceStart, end: word.sourceEnd });
    }
  }
  const stretches = [
    ...groups.values(),
    ...inRange.map((i) => ({
      owner: document.owners[i],
      start: document.words[i].sourceStart,
      end: document.words[i].sourceEnd,
    })),
  ];
  const tracks = restoreStretches(state, stretches, cuts);
  finishRestore(host, restoreEdit(tracks, cuts), picked.length + inRange.length);
}

/**
 * Why the transcript's texts cannot be edited now (proofreading, hiding, corrections), or null: the
 * project needs words, and no transcription or export may be running.
 */
export function proofreadBlockedReason(
  transcript: ProjectTranscript | null | undefined,
  jobs: CommitJobs,
  t: Translate,
): string | null {
  if (!transcript || transcript.words.length === 0) return t('workspaceFeedback.transcribeFirst');
  if (jobs.busy || jobs.transcribing) return t('workspaceFeedback.waitForRun');
  return null;
}

/**
 * Takes the text of the display range's words out of transcript and captions (or brings it back)
 * while their video stays. Returns the reason when it cannot, else null.
 */
export function setWordsHidden(
  state: AnchoredState | null,
  range: { start: number; end: number },
  hidden: boolean,
  jobs: CommitJobs,
  host: CommitHost,
): string | null {
  if (!state) return host.t('workspaceFeedback.transcriptGone');
  const blocked = proofreadBlockedReason(state.transcript, jobs, host.t);
  if (blocked) return blocked;
  const ids = new Set(
    state.document.words.slice(Math.max(0, range.start), range.end).map((w) => referenceBase(w.id)),
  );
  let count = 0;
  const words = state.transcript.words.map((word): ProjectWord => {
    if (!ids.has(word.id) || (word.hidden === true) === hidden) return word;
    count += 1;
    if (hidden) return { ...word, hidden: true as const };
    const { hidden: _shown, ...shown } = word;
    return shown;
  });
  if (count === 0) return null;
  const key = hidden ? 'workspaceFeedback.hidWords' : 'workspaceFeedback.showedWords';
  host.showUndoable(host.t(key, { count }));
  host.applyAnchored({ transcript: { ...state.transcript, words } });
  host.clearDocSelection();
  return null;
}

/**
 * A copied source interval of a clip widened to hold every copied word that reaches into it, each
 * word's edges moved outward onto frames: the cut's interval ends where the padding of the kept
 * words beside it begins, snapped outward into the interval, which can fall a frame inside a
 * copied word, and that word would be pasted without its first or last frame, or without its text.
 */
function holdingWords(
  interval: { sourceIn: number; sourceOut: number },
  clip: ProjectClip,
  words: readonly ProjectWord[],
  frameRate: number | undefined,
): { sourceIn: number; sourceOut: number } {
  let { sourceIn, sourceOut } = interval;
  for (const word of words) {
    if (word.sourceEnd <= interval.sourceIn || word.sourceStart >= interval.sourceOut) continue;
    sourceIn = Math.min(sourceIn, snapToFrame(word.sourceStart, frameRate, 'down'));
    sourceOut = Math.max(sourceOut, snapToFrame(word.sourceEnd, frameRate, 'up'));
  }
  return { sourceIn: Math.max(clip.in, sourceIn), sourceOut: Math.min(clip.out, sourceOut) };
}

/** The mask with the display range [start, end) cut as well. */
const cuttingRange = (mask: readonly boolean[], range: { start: number; end: number }) =>
  mask.map((kept, i) => kept && !(i >= range.start && i < range.end));

/**
 * Writes the video of the display range [start, end) to the timeline clipboard: every stretch that
 * cutting the range would remove, from every track, in timeline order. False when it would remove
 * nothing, or the range's words are all cut already.
 */
export function copyWords(
  state: AnchoredState,
  range: { start: number; end: number },
  host: CommitHost,
  notify = true,
): boolean {
  const document = state.document;
  const keep = cuttingRange(document.mask, range);
  if (keep.every((kept, i) => kept === document.mask[i])) return false;
  const result = rippleCutWords({
    clips: state.clips,
    lifted: state.lifted,
    headGapSec: state.headGapSec,
    words: document.words,
    owners: document.owners,
    keep,
    frameRate: state.frameRate,
    padding: state.padding,
  });
  if (!result.changed || result.layout.removed.length === 0) return false;
  const placed = new Map(
    placeTracks(state.clips, state.lifted, state.headGapSec).map((p) => [p.clip.id, p]),
  );
  const copied = (clipId: string) =>
    document.words.filter(
      (_, i) =>
        i >= range.start && i < range.end && document.mask[i] && document.owners[i].clip.id === clipId,
    );
  const entries: ClipboardEntry[] = result.layout.removed.flatMap((interval, n) => {
    const at = placed.get(interval.clipId);
    if (!at) return [];
    const frameRate = state.frameRate(at.clip.sourceId);
    const removed = holdingWords(interval, at.clip, copied(interval.clipId), frameRate);
    const piece: ProjectClip = {
      ...subClip(at.clip, removed.sourceIn, removed.sourceOut, at.clip.id),
      transcript: null,
      mask: null,
      trimmedGaps: [],
    };
    delete piece.connectStartSec;
    if (!at.lifted) delete piece.videoTrack;
    const transcript = ownTranscript(piece, state.transcript.words);
    if (transcript) piece.transcript = transcript;
    const startSec = at.start + (removed.sourceIn - at.clip.in) / playbackRate(at.clip);
    return [{ originalId: `${interval.clipId}#${n}`, clip: piece, startSec }];
  });
  entries.sort((a, b) => a.startSec - b.startSec);
  host.writeClipboard(entries);
  if (notify) host.showInfo(host.t('workspaceFeedback.copiedWords'));
  return true;
}

/** Copies the display range's video to the clipboard and then cuts the range. */
export function cutWords(
  state: AnchoredState | null,
  range: { start: number; end: number },
  jobs: CommitJobs,
  host: CommitHost,
): boolean {
  if (!state || jobs.busy) return false;
  if (!copyWords(state, range, host, false)) return false;
  commitAnchoredMask(state, cuttingRange(state.document.mask, range), jobs, host);
  return true;
}

/** Pastes the timeline clipboard at a timeline second, as a paste from the transcript. */
export function pasteWords(time: number, host: CommitHost): void {
  host.pasteClips(time, 'transcript');
}
