// The AI analysis dialog's reading of a footage review: the plans with their numbered groups, the
// clips left out or not yet noted, the folder's figures, the search over every note text, and the
// spans each player mode plays.

import type { ProjectSource } from '../../project/model/sources';
import type { ClipNote, FootageReview, Range, ReviewClip, Sequence } from '../workspace/reviewModel';
import { splitMediaPath } from '../workspace/reviewModel';

export const MAX_NOTE_FOLDERS = 12;

export type OutKind = 'duplicate' | 'unusable' | 'notPicked';

export interface ClipEntry {
  clip: ReviewClip;
  position?: number;
  scene?: string;
  moveReason?: string;
  out?: OutKind;
}

export interface PlanGroup {
  key: string;
  name: string;
  note: string;
  number?: number;
  clips: ClipEntry[];
  seconds: number;
}

export interface Plan {
  sequence?: Sequence;
  groups: PlanGroup[];
}

export interface Tally {
  label: string;
  count: number;
}

export interface FolderStats {
  total: number;
  noted: number;
  footageSeconds: number;
  used: number;
  usedSeconds: number;
  duplicates: number;
  unusable: number;
  notPicked: number;
  flagged: number;
  withPeople: number;
  shots: Tally[];
  motion: Tally[];
}

export interface FolderAnalysis {
  plans: Plan[];
  leftOut: ClipEntry[];
  unnoted: ClipEntry[];
  stats: FolderStats;
}

const isMadeSource = (s: ProjectSource) =>
  s.solidColor !== undefined || s.gradient !== undefined || s.elementGraphic !== undefined || s.stillLook !== undefined;

/** The footage folders of a project's sources, distinct ignoring case, in source order, at most 12. */
export function projectNoteFolders(sources: readonly ProjectSource[]): string[] {
  const seen = new Set<string>();
  const folders: string[] = [];
  for (const source of sources) {
    if (isMadeSource(source)) continue;
    const folder = splitMediaPath(source.sourcePath)?.folder;
    if (!folder || seen.has(folder.toLowerCase())) continue;
    seen.add(folder.toLowerCase());
    folders.push(folder);
    if (folders.length === MAX_NOTE_FOLDERS) break;
  }
  return folders;
}

const rangeLength = (range: Range | undefined) => (range ? range[1] - range[0] : 0);
/** A clip's length in a plan: its best part when the AI picked one, else the whole clip. */
const planLength = (clip: ReviewClip) => (clip.note?.bestPart ? rangeLength(clip.note.bestPart) : (clip.durationSec ?? 0));

const upperFirst = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function tally(values: (string | undefined)[]): Tally[] {
  const counts = new Map<string, Tally>();
  for (const value of values) {
    if (!value) continue;
    const key = value.toLowerCase();
    const entry = counts.get(key) ?? { label: upperFirst(key), count: 0 };
    entry.count += 1;
    counts.set(key, entry);
  }
  return [...counts.values()].sort((a, b) => b.count - a.count || a.label.localeCompare(b.label));
}

/** The plans, left-out and unnoted clips and figures of one folder's review. */
export function analyseFolder(review: FootageReview): FolderAnalysis {
  const placed = new Set<string>();
  const byName = new Map(review.clips.map((c) => [c.name, c]));
  const plans: Plan[] = review.sequences.map((sequence) => {
    let position = 0;
    const groups: PlanGroup[] = [];
    sequence.scenes.forEach((scene, index) => {
      const clips = scene.clips.flatMap((name): ClipEntry[] => {
        const clip = byName.get(name);
        if (!clip) return [];
        placed.add(name);
        position += 1;
        const entry: ClipEntry = { clip, position };
        if (scene.name) entry.scene = scene.name;
        const reason = sequence.moves.get(name);
        if (reason) entry.moveReason = reason;
        if (clip.note?.skip) entry.out = clip.note.skip.kind;
        return [entry];
      });
      if (clips.length === 0) return;
      groups.push({
        key: `${sequence.shape}:${index}`,
        name: scene.name,
        note: scene.note,
        number: groups.length + 1,
        clips,
        seconds: clips.reduce((sum, e) => sum + planLength(e.clip), 0),
      });
    });
    return { sequence, groups };
  });

  const leftOut: ClipEntry[] = [];
  const unnoted: ClipEntry[] = [];
  const byPlace = new Map<string, PlanGroup>();
  let placeless: PlanGroup | undefined;
  for (const clip of review.clips) {
    if (placed.has(clip.name)) continue;
    const entry: ClipEntry = { clip };
    if (clip.note?.place) entry.scene = clip.note.place;
    if (clip.note?.skip) leftOut.push({ ...entry, out: clip.note.skip.kind });
    else if (!clip.note) unnoted.push(entry);
    else if (review.sequences.length > 0) leftOut.push({ ...entry, out: 'notPicked' });
    else {
      const place = clip.note.place;
      const key = place ? `place:${place.toLowerCase()}` : 'place:';
      let group = place ? byPlace.get(key) : placeless;
      if (!group) {
        group = { key, name: place ?? '', note: '', clips: [], seconds: 0 };
        if (place) byPlace.set(key, group);
        else placeless = group;
      }
      group.clips.push(entry);
      group.seconds += planLength(clip);
    }
  }
  if (review.sequences.length === 0 && (byPlace.size > 0 || placeless)) {
    plans.push({ groups: [...byPlace.values(), ...(placeless ? [placeless] : [])] });
  }

  const used = plans.flatMap((p) => p.groups.flatMap((g) => g.clips)).filter((e) => !e.out);
  const notes = review.clips.flatMap((c) => (c.note ? [c.note] : []));
  const stats: FolderStats = {
    total: review.clips.length,
    noted: notes.length,
    footageSeconds: review.clips.reduce((sum, c) => sum + (c.durationSec ?? 0), 0),
    used: used.length,
    usedSeconds: used.reduce((sum, e) => sum + planLength(e.clip), 0),
    duplicates: review.counts.duplicates,
    unusable: review.counts.unusable,
    notPicked: leftOut.filter((e) => e.out === 'notPicked').length,
    flagged: notes.filter((n) => n.flagged.length > 0).length,
    withPeople: notes.filter((n) => n.people === true).length,
    shots: tally(notes.map((n) => n.shotType)),
    motion: tally(notes.map((n) => n.cameraMotion)),
  };
  return { plans, leftOut, unnoted, stats };
}

function searchText(clip: ReviewClip): string {
  const note: Partial<ClipNote> = clip.note ?? {};
  return [
    clip.name,
    note.description,
    note.place,
    note.subject,
    note.comment,
    note.lighting,
    note.sound,
    note.speech,
    note.handling,
    note.skip?.reason,
    ...(note.observations ?? []).map((o) => o.text),
    ...(note.flagged ?? []).map((f) => f.reason),
  ]
    .filter(Boolean)
    .join(' ')
    .toLowerCase();
}

/** The analysis with only the clips whose texts hold every word of the query; figures stay whole. */
export function searchAnalysis(analysis: FolderAnalysis, query: string): FolderAnalysis {
  const terms = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (terms.length === 0) return analysis;
  const matches = (entry: ClipEntry) => {
    const text = searchText(entry.clip);
    return terms.every((term) => text.includes(term));
  };
  const plans = analysis.plans
    .map((plan) => ({
      ...plan,
      groups: plan.groups.map((g) => ({ ...g, clips: g.clips.filter(matches) })).filter((g) => g.clips.length > 0),
    }))
    .filter((plan) => plan.groups.length > 0);
  return { ...analysis, plans, leftOut: analysis.leftOut.filter(matches), unnoted: analysis.unnoted.filter(matches) };
}

// ---- the player -----------------------------------------------------------------------------

export type PlayerMode = 'whole' | 'kept' | 'cut' | 'best' | 'skip';
export const PLAYER_MODES: PlayerMode[] = ['whole', 'kept', 'cut', 'best', 'skip'];
const MIN_CUT_PIECE = 0.05;
const SPAN_END_SLACK = 0.02;

/** The spans each mode plays, from the clip's length, the parts the edit uses and its note. */
export function playerSpans(
  mode: PlayerMode,
  durationSec: number,
  used: readonly Range[],
  note: ClipNote | undefined,
): Range[] {
  if (!(durationSec > 0)) return [];
  switch (mode) {
    case 'whole':
      return [[0, durationSec]];
    case 'kept':
      return used.filter(([a, b]) => b > a).map(([a, b]) => [a, b]);
    case 'cut': {
      const pieces: Range[] = [];
      let at = 0;
      for (const [a, b] of used) {
        if (a - at > MIN_CUT_PIECE) pieces.push([at, a]);
        at = Math.max(at, b);
      }
      if (durationSec - at > MIN_CUT_PIECE) pieces.push([at, durationSec]);
      return pieces;
    }
    case 'best':
      return note?.bestPart ? [note.bestPart] : [];
    case 'skip':
      return (note?.flagged ?? []).map((f) => [f.start, f.end]);
  }
}

/** Where playback starts: the first span at or after the position, else the first span. */
export function startOfSpans(spans: readonly Range[], position: number): number | undefined {
  const next = spans.find(([, end]) => end - SPAN_END_SLACK > position);
  if (!next) return spans[0]?.[0];
  return position >= next[0] ? position : next[0];
}

/** What one playback frame does at a position: keep going, jump to a span's start, or pause at the last end. */
export function stepThroughSpans(
  spans: readonly Range[],
  position: number,
): { kind: 'play' } | { kind: 'jump'; to: number } | { kind: 'stop'; at: number } {
  const next = spans.find(([, end]) => end - SPAN_END_SLACK > position);
  if (!next) return { kind: 'stop', at: spans.at(-1)?.[1] ?? position };
  if (position < next[0]) return { kind: 'jump', to: next[0] };
  return { kind: 'play' };
}
