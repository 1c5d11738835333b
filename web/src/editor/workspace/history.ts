// The editor's working copy of a project's edit with its undo and redo. A project is edited in one of
// two modes: legacy (each storyline clip carries its own word mask) and anchored (one project-wide
// transcript; cuts are ids of its words). Each mode keeps its own stack; the first transcription
// moves a project from the first to the second, and the combined history lets undo step back across
// that move. Every function here is pure: it takes a history and gives a new one, sharing every
// unchanged entry, stack and clip record with the old one.

import { normalizeCaptionSettings } from '../../project/model/captionSettings';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import {
  HISTORY_STACK_LIMIT,
  type AnchoredEntry,
  type LegacyEntry,
  type Stack,
  type UndoHistory,
} from '../../project/model/history';
import type { ProjectSource } from '../../project/model/sources';
import {
  LEADING_GAP,
  SHARED_MARK,
  referenceBase,
  sortReferences,
  type ProjectTranscript,
} from '../../project/model/transcript';
import type { TrackState } from '../../project/model/tracks';
import { canonicalJson, isFiniteNumber, sameCanonicalJson, sameList } from '../../project/model/values';
import { buildStoryDocument } from '../clip_ops/wordMasks';
import {
  copyReferences,
  followSplitPieces,
  noFolding,
  pruneWordIds,
  renameJoinedClips,
  type SourceFolding,
} from '../transcript/wordIds';

export type HistoryEntry = LegacyEntry | AnchoredEntry;
export type AnchoredStack = UndoHistory['anchored'];
export type StackName = 'legacy' | 'anchored';

/**
 * The arrangement rules the page applies to every new state (timeline, links, transition lengths,
 * magnetic storyline); the history itself never changes an arrangement.
 */
export type Arrange = (state: TrackState) => TrackState;

export interface HistoryRules {
  arrange: Arrange;
  /** Source identity folding for the word-id rule. */
  fold?: SourceFolding;
}

// ---- stacks ---------------------------------------------------------------------------------

/** The stack with `entry` as its new current entry: the redo tail dropped, at most 100 kept. */
export function pushEntry<T>(stack: Stack<T>, entry: T): Stack<T> {
  const kept = stack.stack.slice(0, stack.pos + 1);
  kept.push(entry);
  const list = kept.length > HISTORY_STACK_LIMIT ? kept.slice(-HISTORY_STACK_LIMIT) : kept;
  return { stack: list, pos: list.length - 1 };
}

/** The stack moved by one step; the same object when it cannot move. The list is kept as it is. */
function stepped<S extends Stack<unknown>>(stack: S, by: -1 | 1): S {
  const pos = stack.pos + by;
  if (pos < 0 || pos >= stack.stack.length) return stack;
  return { ...stack, pos };
}

const current = <T>(stack: Stack<T>): T => stack.stack[stack.pos];

/** The head gap as the model keeps it: 0 when missing or not above 0. */
export const normalizeHeadGap = (value: unknown): number =>
  isFiniteNumber(value) && value > 0 ? value : 0;

// ---- entries --------------------------------------------------------------------------------

/** A legacy entry for a storyline, with the mask and trimmed gaps its clips' own masks give. */
export function legacyEntryOf(state: TrackState): LegacyEntry {
  const story = buildStoryDocument(state.clips, { headGapSec: state.headGapSec });
  return {
    clips: state.clips,
    liftedClips: state.lifted,
    mask: story.mask,
    trimmed: story.trimmedGaps,
    headGapSec: state.headGapSec,
  };
}

/** The captions that make a project without words start with an empty transcript. */
function captionsNeedTranscript(captions: unknown): boolean {
  const settings = normalizeCaptionSettings(captions);
  if (settings.imported) return true;
  return Object.values(settings.videos ?? {}).some((choice) => choice.kind !== 'none');
}

/** The one-entry stacks of a freshly opened document. */
export function startHistory(document: ProjectDocument, rules: HistoryRules): UndoHistory {
  const state = rules.arrange({
    clips: document.clips,
    lifted: document.liftedClips ?? [],
    headGapSec: normalizeHeadGap(document.headGapSec),
  });
  // Clips that still carried their own transcripts were merged into the project transcript when
  // the document was read, so a document with words always has one here.
  let transcript: ProjectTranscript | null = document.projectTranscript;
  if (!transcript && captionsNeedTranscript(document.captions)) transcript = { words: [] };
  const start: AnchoredEntry = {
    clips: state.clips,
    liftedClips: state.lifted,
    cuts: transcript ? sortReferences(document.cutIds) : [],
    trims: transcript ? sortReferences(document.trimmedGapIds) : [],
    transcript,
    headGapSec: state.headGapSec,
  };
  if (document.captions !== undefined) start.captions = document.captions;
  return {
    legacy: { stack: [legacyEntryOf(state)], pos: 0 },
    anchored: { stack: [start], pos: 0 },
    retiredSources: [],
  };
}

// ---- the combined history -------------------------------------------------------------------

export interface CombinedHistory {
  stack: readonly HistoryEntry[];
  pos: number;
  undo: StackName;
  redo: StackName;
}

/** Whether the page edits in the anchored mode: the anchored stack's current entry has a transcript. */
export const isAnchoredMode = (history: UndoHistory) =>
  current(history.anchored).transcript !== null;

// Clip edits of the legacy mode land on the legacy stack only, so there the anchored stack's tip
// still holds the arrangement the project was opened with (nothing, for a new project). What the
// user sees, and what a first transcription turns into the anchored form, is the legacy tip's.
const seenTips = new WeakMap<LegacyEntry, { from: AnchoredEntry; entry: AnchoredEntry }>();

/**
 * The anchored entry of the edit the user sees: the anchored tip in the anchored mode; in the legacy
 * mode that tip with the legacy tip's clips, upper-track clips and head gap. The same object for the
 * same two tips, so that what is derived from it is kept.
 */
export function anchoredTipOf(history: UndoHistory): AnchoredEntry {
  const tip = current(history.anchored);
  if (tip.transcript !== null) return tip;
  const seen = current(history.legacy);
  if (
    tip.clips === seen.clips &&
    tip.liftedClips === seen.liftedClips &&
    tip.headGapSec === seen.headGapSec
  ) {
    return tip;
  }
  const kept = seenTips.get(seen);
  if (kept?.from === tip) return kept.entry;
  const entry: AnchoredEntry = {
    ...tip,
    clips: seen.clips,
    liftedClips: seen.liftedClips,
    headGapSec: seen.headGapSec,
  };
  seenTips.set(seen, { from: tip, entry });
  return entry;
}

/** What undo, redo and the status see: one history across the first transcription. */
export function combinedHistory(history: UndoHistory): CombinedHistory {
  const anchored = history.anchored;
  const legacy = history.legacy;
  const anchoredNow = current(anchored).transcript !== null;
  const base = anchored.stack[0].transcript === null ? anchored.legacyBase : undefined;
  if (base && (anchoredNow || (legacy.stack === base.stack && legacy.pos <= base.pos))) {
    return {
      stack: [...base.stack.slice(0, base.pos + 1), ...anchored.stack.slice(1)],
      pos: anchoredNow ? base.pos + anchored.pos : legacy.pos,
      undo: anchored.pos > 0 ? 'anchored' : 'legacy',
      redo: anchoredNow || legacy.pos === base.pos ? 'anchored' : 'legacy',
    };
  }
  if (anchoredNow) return { ...anchored, undo: 'anchored', redo: 'anchored' };
  return { ...legacy, undo: 'legacy', redo: 'legacy' };
}

export const combinedEntry = (combined: CombinedHistory): HistoryEntry | undefined =>
  combined.stack[combined.pos];

function moved(history: UndoHistory, name: StackName, by: -1 | 1): UndoHistory {
  if (name === 'legacy') {
    const legacy = stepped(history.legacy, by);
    return legacy === history.legacy ? history : { ...history, legacy };
  }
  const anchored = stepped(history.anchored, by);
  return anchored === history.anchored ? history : { ...history, anchored };
}

/** One step back on the stack the combined history names; the same history at the first entry. */
export const undo = (history: UndoHistory) => moved(history, combinedHistory(history).undo, -1);

/** One step forward on the stack the combined history names; the same history at the last entry. */
export const redo = (history: UndoHistory) => moved(history, combinedHistory(history).redo, 1);

// ---- output settings ------------------------------------------------------------------------

/** The output settings the combined history's current entry holds, if it holds any. */
export const outputOf = (history: UndoHistory): ExportSettings | undefined =>
  combinedEntry(combinedHistory(history))?.output;

/**
 * A new entry of the mode the page edits in: the current edit with other output settings (a canvas
 * change). Settings equal to the current ones add no step.
 */
export function applyOutput(history: UndoHistory, output: ExportSettings): UndoHistory {
  if (sameCanonicalJson(outputOf(history), output)) return history;
  if (isAnchoredMode(history)) {
    const anchored: AnchoredStack = pushEntry(history.anchored, { ...current(history.anchored), output });
    if (history.anchored.legacyBase) anchored.legacyBase = history.anchored.legacyBase;
    return { ...history, anchored };
  }
  const legacy = pushEntry(history.legacy, { ...current(history.legacy), output });
  return { ...history, legacy };
}

/**
 * The fields of the output settings that finished exports set, kept beside the history (undefined
 * for a field an export cleared). An export is not an edit: it adds no step, and every state that
 * undo or redo reaches shows the settings the export used, as the saved project does.
 */
export type KeptOutput = Readonly<Partial<Record<keyof ExportSettings, unknown>>>;

export const NOTHING_KEPT: KeptOutput = {};

/** The fields in which `next` differs from `shown`. */
function changedFields(shown: ExportSettings, next: ExportSettings): (keyof ExportSettings)[] {
  const keys = new Set([...Object.keys(shown), ...Object.keys(next)] as (keyof ExportSettings)[]);
  return [...keys].filter((key) => !sameCanonicalJson(shown[key], next[key]));
}

/** `settings` with the kept fields over them. */
export function withKeptOutput(settings: ExportSettings, kept: KeptOutput): ExportSettings {
  const keys = Object.keys(kept) as (keyof ExportSettings)[];
  if (keys.length === 0) return settings;
  const out: Partial<Record<keyof ExportSettings, unknown>> = { ...settings };
  for (const key of keys) {
    if (kept[key] === undefined) delete out[key];
    else out[key] = kept[key];
  }
  return out as ExportSettings;
}

/** `kept` with the fields an export of `output` changes in `shown`, the settings shown before it. */
export function keepOutput(kept: KeptOutput, shown: ExportSettings, output: ExportSettings): KeptOutput {
  const changed = changedFields(shown, output);
  if (changed.length === 0) return kept;
  const next: Partial<Record<keyof ExportSettings, unknown>> = { ...kept };
  for (const key of changed) next[key] = output[key];
  return next;
}

/**
 * `kept` without the fields that a settings step from `shown` to `output` changes: the step's own
 * values show, and undoing it takes them back.
 */
export function releaseOutput(kept: KeptOutput, shown: ExportSettings, output: ExportSettings): KeptOutput {
  const changed = changedFields(shown, output).filter((key) => key in kept);
  if (changed.length === 0) return kept;
  const next: Partial<Record<keyof ExportSettings, unknown>> = { ...kept };
  for (const key of changed) delete next[key];
  return next;
}

/**
 * The history after an edit, with the output settings of the state it was made from given to every
 * entry the edit added without its own: an edit of the clips keeps the canvas as it was.
 */
export function carryOutput(before: UndoHistory, after: UndoHistory): UndoHistory {
  const output = outputOf(before);
  if (!output || after === before) return after;
  const carried = <T extends HistoryEntry>(stack: Stack<T>, old: Stack<T>): Stack<T> => {
    if (stack === old) return stack;
    const known = new Set(old.stack);
    let changed = false;
    const list = stack.stack.map((entry) => {
      if (known.has(entry) || entry.output !== undefined) return entry;
      changed = true;
      return { ...entry, output };
    });
    return changed ? { ...stack, stack: list } : stack;
  };
  // A legacy base is the legacy stack as it was before an edit, never a stack an edit added to.
  const legacy = carried(after.legacy, before.legacy);
  const anchored: AnchoredStack = carried(after.anchored, before.anchored);
  if (legacy === after.legacy && anchored === after.anchored) return after;
  return { ...after, legacy, anchored };
}

// ---- anchored edits -------------------------------------------------------------------------

export type AnchoredPatch = Partial<AnchoredEntry>;

function anchoredEntryFrom(tip: AnchoredEntry, patch: AnchoredPatch, rules: HistoryRules) {
  const state = rules.arrange({
    clips: patch.clips ?? tip.clips,
    lifted: patch.liftedClips ?? tip.liftedClips,
    headGapSec: normalizeHeadGap(patch.headGapSec ?? tip.headGapSec),
  });
  const entry: AnchoredEntry = {
    clips: state.clips,
    liftedClips: state.lifted,
    cuts: sortReferences((patch.cuts ?? tip.cuts).filter((id) => id !== '')),
    trims: sortReferences((patch.trims ?? tip.trims).filter((id) => id !== '')),
    transcript: patch.transcript !== undefined ? patch.transcript : tip.transcript,
    headGapSec: state.headGapSec,
  };
  const captions = 'captions' in patch ? patch.captions : tip.captions;
  if (captions !== undefined) entry.captions = captions;
  return entry;
}

/** A new anchored entry made of the current one and the patch. */
export function applyAnchored(
  history: UndoHistory,
  patch: AnchoredPatch,
  rules: HistoryRules,
): UndoHistory {
  const entry = anchoredEntryFrom(anchoredTipOf(history), patch, rules);
  const anchored: AnchoredStack = pushEntry(history.anchored, entry);
  if (history.anchored.legacyBase) anchored.legacyBase = history.anchored.legacyBase;
  return { ...history, anchored };
}

/**
 * An anchored edit computed from the current entry (null changes nothing). The first transcription
 * lands as two entries, the edit the user sees without and then with the transcript, on a fresh
 * anchored stack that rests on the legacy history as it is now, so that undo walks back into the
 * legacy edit with its clips and redo brings them back with their words.
 */
export function updateAnchored(
  history: UndoHistory,
  edit: (tip: AnchoredEntry) => AnchoredPatch | null,
  rules: HistoryRules,
): UndoHistory {
  const tip = anchoredTipOf(history);
  const patch = edit(tip);
  if (!patch) return history;
  if (tip.transcript !== null || !patch.transcript) return applyAnchored(history, patch, rules);
  const before = anchoredEntryFrom(tip, { ...patch, transcript: null }, rules);
  const after = anchoredEntryFrom(before, { transcript: patch.transcript }, rules);
  return {
    ...history,
    anchored: { stack: [before, after], pos: 1, legacyBase: history.legacy },
  };
}

/**
 * `updateAnchored` for work that went on while the user stepped back, a transcription run: the
 * steps that redo brings back take the same change, one by one on their own edits, so the work's
 * step goes in beneath them and redo still reaches them. A user's own edit drops them instead, as
 * every new step does.
 */
export function updateAnchoredKeepingRedo(
  history: UndoHistory,
  edit: (tip: AnchoredEntry) => AnchoredPatch | null,
  rules: HistoryRules,
): UndoHistory {
  const combined = combinedHistory(history);
  const next = updateAnchored(history, edit, rules);
  const ahead = combined.stack.slice(combined.pos + 1);
  if (next === history || ahead.length === 0) return next;
  const seen = anchoredTipOf(history);
  const kept: AnchoredEntry[] = [];
  for (const entry of ahead) {
    // A legacy step is the edit as the user saw it there, in the form the change turned the tip into.
    const before: AnchoredEntry =
      'cuts' in entry ? entry : { ...seen, clips: entry.clips, liftedClips: entry.liftedClips, headGapSec: entry.headGapSec };
    const patch = edit(before);
    if (!patch) break;
    const changed: AnchoredEntry = { ...before, ...anchoredEntryFrom(before, patch, rules) };
    if (entry.output !== undefined) changed.output = entry.output;
    else delete changed.output;
    kept.push(changed);
  }
  const { anchored } = next;
  const stack = [...anchored.stack.slice(0, anchored.pos + 1), ...kept].slice(0, HISTORY_STACK_LIMIT);
  return { ...next, anchored: { ...anchored, stack } };
}

// ---- clip edits -----------------------------------------------------------------------------

export interface ClipEdit {
  clips: ProjectClip[];
  headGapSec?: number;
  /**
   * Cut and trimmed-gap lists that replace the current ones (anchored mode), and the clips the edit
   * joined into others (their id, and the id of the clip that holds their time now), whose words
   * both lists go on naming under that clip.
   */
  extra?: {
    cuts?: readonly string[];
    trims?: readonly string[];
    joined?: ReadonlyMap<string, string>;
  };
  lifted?: LiftedClip[];
  /** Duplicated clips (each original's id and a copy's, a pair for each copy): the copies' words are cut and trimmed as the originals' are. */
  copies?: readonly (readonly [string, string])[];
}

export interface ClipEditResult {
  history: UndoHistory;
  /** Whether anything differs from the entry before (for the first-edit milestone). */
  changed: boolean;
}

/** The one entry point for clip edits, in both modes. */
export function applyClips(
  history: UndoHistory,
  edit: ClipEdit,
  rules: HistoryRules,
): ClipEditResult {
  const anchoredMode = isAnchoredMode(history);
  const tip: HistoryEntry = anchoredMode ? current(history.anchored) : current(history.legacy);
  const headGapSec =
    edit.clips.length === 0 ? 0 : normalizeHeadGap(edit.headGapSec ?? tip.headGapSec);
  const state = rules.arrange({
    clips: edit.clips,
    lifted: edit.lifted ?? tip.liftedClips,
    headGapSec,
  });
  let changed =
    !sameList(edit.clips, tip.clips) ||
    headGapSec !== tip.headGapSec ||
    (edit.lifted !== undefined && !sameList(edit.lifted, tip.liftedClips));
  if (!anchoredMode) {
    const legacy = pushEntry(history.legacy, legacyEntryOf(state));
    return { history: { ...history, legacy }, changed };
  }
  const anchoredTip = tip as AnchoredEntry;
  const words = anchoredTip.transcript?.words ?? [];
  const heard = [...state.clips, ...state.lifted];
  const fold = rules.fold ?? noFolding;
  const joined = edit.extra?.joined ?? new Map<string, string>();
  const copies = edit.copies ?? [];
  // References follow a split clip's words into its new pieces before the word-id rule runs, and
  // those of a clip joined into another to that clip; a duplicate's copies of its words are no
  // pieces, and take the original's references as their own.
  const before = [...anchoredTip.clips, ...anchoredTip.liftedClips];
  const live = (ids: readonly string[]) =>
    renameJoinedClips(
      words,
      followSplitPieces(words, copyReferences(words, ids, copies, before, heard, fold), before, heard, fold),
      joined,
    );
  const cuts = pruneWordIds(
    words,
    live(edit.extra?.cuts ?? anchoredTip.cuts),
    undefined,
    heard,
    fold,
  );
  const trims = pruneWordIds(
    words,
    live(edit.extra?.trims ?? anchoredTip.trims),
    LEADING_GAP,
    heard,
    fold,
  );
  if (edit.extra?.cuts) changed ||= !sameList(sortReferences(edit.extra.cuts), anchoredTip.cuts);
  if (edit.extra?.trims) changed ||= !sameList(sortReferences(edit.extra.trims), anchoredTip.trims);
  const entry: AnchoredEntry = {
    ...anchoredTip,
    clips: state.clips,
    liftedClips: state.lifted,
    headGapSec: state.headGapSec,
    cuts,
    trims,
  };
  const anchored: AnchoredStack = pushEntry(history.anchored, entry);
  if (history.anchored.legacyBase) anchored.legacyBase = history.anchored.legacyBase;
  return { history: { ...history, anchored }, changed };
}

/**
 * The history with a clip edit made to its current entry in place, taking no step: what opening a
 * project completes once its files are read (a sound clip for each stream of a file the project's
 * writer named one stream of) belongs to the project as opened, and undo must not take it back.
 */
export function completeClips(history: UndoHistory, edit: ClipEdit, rules: HistoryRules): UndoHistory {
  const pushed = applyClips(history, edit, rules).history;
  const inPlace = <S extends Stack<unknown>>(was: S, now: S): S =>
    was === now ? was : { ...was, stack: was.stack.map((entry, i) => (i === was.pos ? current(now) : entry)) };
  return isAnchoredMode(history)
    ? { ...pushed, anchored: inPlace(history.anchored, pushed.anchored) }
    : { ...pushed, legacy: inPlace(history.legacy, pushed.legacy) };
}

// ---- legacy word edits ----------------------------------------------------------------------

/** A legacy entry with a new mask; undefined (nothing pushed) when the mask has the wrong length. */
/** Whether a mask may be pushed: it has the expected length, when one is given. */
export const maskFits = (mask: readonly boolean[], expectedLength?: number) =>
  expectedLength === undefined || mask.length === expectedLength;

export function pushLegacyMask(
  history: UndoHistory,
  mask: readonly boolean[],
  expectedLength?: number,
): UndoHistory | undefined {
  if (!maskFits(mask, expectedLength)) return undefined;
  const tip = current(history.legacy);
  const legacy = pushEntry(history.legacy, { ...tip, mask: [...mask] });
  return { ...history, legacy };
}

/** A legacy entry with new trimmed gaps from the current entry; null from `edit` changes nothing. */
export function pushLegacyTrimmed(
  history: UndoHistory,
  edit: (tip: LegacyEntry) => number[] | null,
): UndoHistory {
  const tip = current(history.legacy);
  const trimmed = edit(tip);
  if (!trimmed) return history;
  const legacy = pushEntry(history.legacy, { ...tip, mask: [...tip.mask], trimmed });
  return { ...history, legacy };
}

// ---- cuts of a split-off clip ---------------------------------------------------------------

/** What the split helper reads of the anchored view. */
export interface SplitView {
  words: readonly { id: string; sourceId: string; sourceStart: number }[];
  mask: readonly boolean[];
  clipSpans: readonly { clipId: string; wordStart: number; wordEnd: number }[];
}

/**
 * The cut and trimmed-gap lists after a clip was split (or duplicated, or pasted): the copies of the
 * split clip's words that the new clip plays are cut or trimmed as their originals were.
 */
export function splitCutIds(
  tip: AnchoredEntry,
  view: SplitView | undefined,
  splitClipId: string,
  newClip: ProjectClip | undefined,
): { cuts: string[]; trims: string[] } | undefined {
  const span = view?.clipSpans.find((s) => s.clipId === splitClipId);
  if (!view || !span || !newClip) return undefined;
  const trims = new Set(tip.trims);
  const addedCuts: string[] = [];
  const addedTrims: string[] = [];
  for (let i = span.wordStart; i < span.wordEnd; i += 1) {
    const word = view.words[i];
    if (word.sourceId !== newClip.sourceId) continue;
    if (!(word.sourceStart >= newClip.in && word.sourceStart < newClip.out)) continue;
    const base = referenceBase(word.id);
    const copy = `${base}${SHARED_MARK}${newClip.id}`;
    if (view.mask[i] === false) addedCuts.push(copy);
    if (trims.has(word.id) || trims.has(`${base}${SHARED_MARK}${splitClipId}`))
      addedTrims.push(copy);
  }
  return {
    cuts: sortReferences([...tip.cuts, ...addedCuts]),
    trims: sortReferences([...tip.trims, ...addedTrims]),
  };
}

// ---- restoring a stored history -------------------------------------------------------------

/**
 * The stored history brought in, with every entry normalised by the current rules; undefined when
 * the page's history has moved on from its start state (the user edited before it arrived).
 */
export function restoreHistory(
  now: UndoHistory,
  start: UndoHistory,
  stored: UndoHistory,
  rules: HistoryRules,
): UndoHistory | undefined {
  if (now.legacy !== start.legacy || now.anchored !== start.anchored) return undefined;
  const done = new Map<object, HistoryEntry>();
  const once = <T extends HistoryEntry>(entry: T, make: () => T): T => {
    const found = done.get(entry);
    if (found) return found as T;
    const made = make();
    done.set(entry, made);
    return made;
  };
  const arranged = (entry: HistoryEntry) =>
    rules.arrange({
      clips: entry.clips,
      lifted: entry.liftedClips,
      headGapSec: normalizeHeadGap(entry.headGapSec),
    });
  const legacyEntry = (entry: LegacyEntry) =>
    once(entry, () => {
      const state = arranged(entry);
      if (canonicalJson(state.clips) !== canonicalJson(entry.clips)) return legacyEntryOf(state);
      return { ...entry, liftedClips: state.lifted, headGapSec: state.headGapSec };
    });
  const anchoredEntry = (entry: AnchoredEntry) =>
    once(entry, () => {
      const state = arranged(entry);
      return {
        ...entry,
        clips: state.clips,
        liftedClips: state.lifted,
        headGapSec: state.headGapSec,
      };
    });
  const lists = new Map<readonly LegacyEntry[], LegacyEntry[]>();
  const legacyStack = (stack: Stack<LegacyEntry>): Stack<LegacyEntry> => {
    let list = lists.get(stack.stack);
    if (!list) {
      list = stack.stack.map(legacyEntry);
      lists.set(stack.stack, list);
    }
    return { stack: list, pos: stack.pos };
  };
  const anchored: AnchoredStack = {
    stack: stored.anchored.stack.map(anchoredEntry),
    pos: stored.anchored.pos,
  };
  const legacy = legacyStack(stored.legacy);
  if (stored.anchored.legacyBase) anchored.legacyBase = legacyStack(stored.anchored.legacyBase);
  return { legacy, anchored, retiredSources: stored.retiredSources };
}

/** The retired sources of a restored history that the page must add back, and the ids to mark removed. */
export function retiredSourcesToAdd(
  retired: readonly ProjectSource[],
  documentSources: readonly ProjectSource[],
  added: readonly ProjectSource[],
): { add: ProjectSource[]; removed: string[] } {
  const known = new Set([...documentSources, ...added].map((s) => s.id));
  return {
    add: retired.filter((s) => !known.has(s.id)),
    removed: retired.map((s) => s.id),
  };
}

export interface SourceBook {
  /** The sources of the document the page opened, and those added since. */
  opened: readonly ProjectSource[];
  added: readonly ProjectSource[];
  /** Ids of the sources the project currently keeps. */
  persisted: ReadonlySet<string>;
  /** Ids of the sources removed since the page opened. */
  removed: ReadonlySet<string>;
}

/** The removed sources that some history entry still plays, sent along with the history. */
export function retiredSources(history: UndoHistory, book: SourceBook): ProjectSource[] {
  if (book.removed.size === 0) return [];
  const used = new Set<string>();
  const note = (entry: HistoryEntry) => {
    for (const clip of entry.clips) used.add(clip.sourceId);
    for (const clip of entry.liftedClips) used.add(clip.sourceId);
  };
  history.legacy.stack.forEach(note);
  history.anchored.stack.forEach(note);
  history.anchored.legacyBase?.stack.forEach(note);
  const out = new Map<string, ProjectSource>();
  for (const source of [...book.opened, ...book.added]) {
    const retired =
      used.has(source.id) && !book.persisted.has(source.id) && book.removed.has(source.id);
    if (retired && !out.has(source.id)) out.set(source.id, source);
  }
  return [...out.values()];
}
