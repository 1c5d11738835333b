// Bringing a removed source stretch back: the pieces a cut left of the owner's recording are found,
// the stretch is widened to what the cut took (never over words that stay cut), fill clips are put
// back at every join the cut made on any track, moving the rest of the timeline later, and the
// upper-track clips the cut took whole come back where they played.

import type { CutAwayLifted, LiftedClip, ProjectClip } from '../../project/model/clips';
import { lookFields } from '../../project/model/timeline';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { canonicalJson } from '../../project/model/values';
import { isFreezeFrame, playbackRate, timelineDuration } from '../clip_ops/clipFields';
import { joinFades } from '../clip_ops/fadeFields';
import type { ClipIdMaker } from '../clip_ops/ids';
import { anotherUse, sameLineage, stretchNeighbours, type AudibleOccurrence } from './occurrences';
import { cutIdMaker, placeTracks, rebuildTracks, subClip, type Placed } from './wordCuts';

export interface RestoreInput {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  sources: readonly ProjectSource[];
  owner: AudibleOccurrence;
  /** The stretch in source seconds. */
  start: number;
  end: number;
  /** The project words that stay cut. */
  stillCut: readonly ProjectWord[];
  /** Clips that play their own kept copy of the stretch's words: another use of the recording. */
  otherUses?: ReadonlySet<string>;
  newId?: ClipIdMaker;
}

export interface RestoreResult {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  headGap: number;
  changed: boolean;
  /** Clips that a fill joined to the clip before them: their id, and the id of that clip. */
  joined: Map<string, string>;
}

const EDGE = 1e-6;
const JOIN = 1e-4;
const NEAR_POINT = 0.1;

const endOf = (p: Placed) => p.start + timelineDuration(p.clip);

interface Pair {
  first?: Placed;
  second?: Placed;
}

const FADE_KEYS = [
  'fadeInSec',
  'fadeOutSec',
  'fadeInEase',
  'fadeOutEase',
  'fadeInSoundEase',
  'fadeOutSoundEase',
  'audioFadeInSec',
  'audioFadeOutSec',
  'fadeEffects',
  'edgeTransitions',
];

function settingsKey(clip: ProjectClip): string {
  const look = lookFields(clip);
  for (const key of FADE_KEYS) delete look[key];
  return canonicalJson([clip.sourceId, look]);
}

/** b appended to a when it continues a in source and on the timeline with the same settings. */
function appended(a: Placed, b: Placed): Placed | undefined {
  const continues =
    a.lifted === b.lifted &&
    Math.abs(b.clip.in - a.clip.out) <= EDGE &&
    Math.abs(b.start - endOf(a)) <= JOIN &&
    !isFreezeFrame(a.clip) &&
    !isFreezeFrame(b.clip) &&
    settingsKey(a.clip) === settingsKey(b.clip) &&
    (!a.lifted || sameLineage(a, b));
  if (!continues) return undefined;
  const clip: ProjectClip = joinFades({ ...a.clip, out: b.clip.out }, a.clip, b.clip);
  if (b.clip.gapAfterSec !== undefined) clip.gapAfterSec = b.clip.gapAfterSec;
  else delete clip.gapAfterSec;
  if (b.clip.cutAwayOut !== undefined) clip.cutAwayOut = b.clip.cutAwayOut;
  else delete clip.cutAwayOut;
  const away = [...(a.clip.cutAwayLifted ?? []), ...(b.clip.cutAwayLifted ?? [])];
  if (away.length > 0) clip.cutAwayLifted = away;
  else delete clip.cutAwayLifted;
  return { ...a, clip };
}

/**
 * Fills merged into the neighbours they continue, per track in start order, and the clips that a
 * fill joined to the clip before them (their id, and the id they live on under).
 */
function mergeFills(
  placed: Placed[],
  fills: ReadonlySet<Placed>,
): { placed: Placed[]; joined: Map<string, string> } {
  const laneOf = (p: Placed) =>
    p.lifted
      ? `up:${p.clip.sourceId}:${p.clip.videoEnabled !== false}:${String(p.clip.videoTrack)}:${String(p.clip.audioTrack)}`
      : 'storyline';
  const lanes = new Map<string, Placed[]>();
  for (const p of placed) {
    const lane = lanes.get(laneOf(p));
    if (lane) lane.push(p);
    else lanes.set(laneOf(p), [p]);
  }
  const out: Placed[] = [];
  const joined = new Map<string, string>();
  for (const lane of lanes.values()) {
    lane.sort((a, b) => a.start - b.start);
    // `fill`: the entry ends in a fill; `own`: it holds a clip that was there before.
    const merged: { placed: Placed; fill: boolean; own: boolean }[] = [];
    for (const p of lane) {
      const last = merged[merged.length - 1];
      const isFill = fills.has(p);
      const join = last && (isFill || last.fill) ? appended(last.placed, p) : undefined;
      if (join && last) {
        // The clip keeps the id of the clip it grew from, which words and cuts name as their owner.
        const placed =
          last.own || isFill ? join : { ...join, clip: { ...join.clip, id: p.clip.id } };
        // A clip that joins the one before it is gone by its own id: what named it names that one.
        if (last.own && !isFill) joined.set(p.clip.id, placed.clip.id);
        merged[merged.length - 1] = { placed, fill: isFill, own: last.own || !isFill };
      } else {
        merged.push({ placed: p, fill: isFill, own: !isFill });
      }
    }
    out.push(...merged.map((m) => m.placed));
  }
  return { placed: out, joined };
}

export function restoreSourceStretch(input: RestoreInput): RestoreResult {
  const unchanged: RestoreResult = {
    clips: [...input.clips],
    lifted: [...input.lifted],
    headGap: input.headGapSec,
    changed: false,
    joined: new Map(),
  };
  const placed = placeTracks(input.clips, input.lifted, input.headGapSec);
  const owner = { clip: input.owner.clip, lifted: input.owner.lifted };
  const lineage = placed.filter(
    (p) => sameLineage(p, owner) && !anotherUse(p, owner) && !input.otherUses?.has(p.clip.id),
  );
  let { start, end } = input;
  const meet = (a: Placed, b: Placed) => Math.abs(b.start - endOf(a)) <= JOIN;
  const { covering, previous, next } = stretchNeighbours(lineage, start, end, meet);
  if (covering) return unchanged;
  const reference = previous ?? next;
  if (!reference) return unchanged;
  const refRate = playbackRate(reference.clip);

  const cutWords = input.stillCut.filter((w) => w.sourceId === input.owner.clip.sourceId);
  const endsBefore = (limit: number, at: number) =>
    Math.max(limit, ...cutWords.filter((w) => w.sourceEnd <= at + EDGE).map((w) => w.sourceEnd));
  const startsAfter = (limit: number, at: number) =>
    Math.min(
      limit,
      ...cutWords.filter((w) => w.sourceStart >= at - EDGE).map((w) => w.sourceStart),
    );
  // The padding of a neighbouring piece can still hold an edge of the stretch: what a piece
  // plays is not put back a second time.
  let floor = previous?.clip.out;
  let ceiling = next?.clip.in;
  if (previous && next) {
    // Between two clips that a cut did not split, only what a cut took beside them comes back:
    // the source between the two that no cut took was never in the edit.
    const { cutAwayOut } = previous.clip;
    const { cutAwayIn } = next.clip;
    const from = cutAwayOut ?? previous.clip.out;
    const to = cutAwayIn ?? next.clip.in;
    if ((cutAwayOut !== undefined || cutAwayIn !== undefined) && to - from > EDGE) {
      if (start < from) ceiling = from;
      else floor = to;
    }
  }
  if (floor !== undefined) start = Math.max(floor, Math.min(start, endsBefore(floor, start)));
  if (ceiling !== undefined) end = Math.min(ceiling, Math.max(end, startsAfter(ceiling, end)));

  // The joins the cut made at the insertion point, on every track.
  const point = previous ? endOf(previous) : next!.start;
  const nearby = placed
    .filter((p) => !isFreezeFrame(p.clip))
    .map((p) => ({ p, distance: Math.min(Math.abs(p.start - point), Math.abs(endOf(p) - point)) }))
    .filter((x) => x.distance <= NEAR_POINT)
    .sort((a, b) => a.distance - b.distance);
  const used = new Set<Placed>();
  const pairs: Pair[] = [];
  for (const { p } of nearby) {
    if (used.has(p)) continue;
    const partner = (q: Placed) =>
      q !== p && !used.has(q) && sameLineage(q, p) && !anotherUse(q, p);
    // Only a join at the insertion point is the cut's: a clip pairs across the edge that lies
    // there, never across its far edge, where an earlier cut of other words may have joined it.
    const endNear = Math.abs(endOf(p) - point) <= NEAR_POINT;
    const startNear = Math.abs(p.start - point) <= NEAR_POINT;
    const after = endNear
      ? placed.find((q) => partner(q) && Math.abs(q.start - endOf(p)) <= JOIN)
      : undefined;
    const before =
      after || !startNear
        ? undefined
        : placed.find((q) => partner(q) && Math.abs(endOf(q) - p.start) <= JOIN);
    if (after) pairs.push({ first: p, second: after });
    else if (before) pairs.push({ first: before, second: p });
    else if (Math.abs(endOf(p) - point) <= JOIN) pairs.push({ first: p });
    else if (Math.abs(p.start - point) <= JOIN) pairs.push({ second: p });
    else continue;
    const pair = pairs[pairs.length - 1];
    if (pair.first) used.add(pair.first);
    if (pair.second) used.add(pair.second);
  }
  const needsFill = (pair: Pair) =>
    !(pair.first && pair.second && pair.second.clip.in <= pair.first.clip.out + EDGE);
  if (!previous !== !next) {
    const gaps = pairs
      .filter((pair) => pair.first && pair.second)
      .map(
        ({ first, second }) =>
          ((second!.clip.in - first!.clip.out) / playbackRate(first!.clip)) * refRate,
      );
    const wanted = gaps.length > 0 ? Math.min(...gaps) : 0;
    // The join gaps of other tracks also hold what a cut across clips took from the other clips
    // of its run: never past how far the cut reached into this lineage.
    if (wanted > end - start) {
      if (previous) {
        const reach = previous.clip.cutAwayOut ?? Infinity;
        end = Math.max(end, Math.min(start + wanted, startsAfter(Infinity, end), reach));
      } else {
        const reach = next!.clip.cutAwayIn ?? -Infinity;
        start = Math.min(start, Math.max(0, end - wanted, endsBefore(-Infinity, start), reach));
      }
    }
  }

  const inserted = (end - start) / refRate;
  if (!(inserted > JOIN)) return unchanged;
  const newId = cutIdMaker(input.clips, input.lifted, input.newId);
  const duration = (id: string) => input.sources.find((s) => s.id === id)?.info.duration;
  const fills: Placed[] = [];
  const filledSeconds = new Set<Placed>();
  for (const pair of pairs) {
    if (!needsFill(pair)) continue;
    let from: number;
    let to: number;
    let base: Placed;
    // A clip whose end (or start) lay inside the cut has no partner: what it remembers is its fill.
    // Only between two pieces of the lineage is all that the cut took at the point this stretch's;
    // with one piece, the far side of the point may be another clip's part of the same cut.
    const loneSecond = !pair.first && pair.second?.clip.cutAwayIn !== undefined;
    const loneFirst = !pair.second && pair.first?.clip.cutAwayOut !== undefined;
    if (previous && next && loneSecond) {
      base = pair.second!;
      const rate = playbackRate(base.clip);
      to = base.clip.in;
      from = Math.max(base.clip.cutAwayIn!, to - inserted * rate);
    } else if (previous) {
      if (!pair.first || (!pair.second && next && !loneFirst)) continue;
      base = pair.first;
      const rate = playbackRate(base.clip);
      from = base.clip.out + ((start - previous.clip.out) / refRate) * rate;
      to = from + inserted * rate;
      if (pair.second) {
        from = Math.min(from, pair.second.clip.in);
        to = Math.min(to, pair.second.clip.in);
      } else {
        const limit = duration(base.clip.sourceId);
        if (limit !== undefined && limit > 0) {
          if (to > limit + JOIN) continue;
          to = Math.min(to, limit);
        }
        if (base.clip.cutAwayOut !== undefined) to = Math.min(to, base.clip.cutAwayOut);
      }
    } else {
      if (!pair.second) continue;
      base = pair.second;
      const rate = playbackRate(base.clip);
      to = base.clip.in - ((next!.clip.in - end) / refRate) * rate;
      from = to - inserted * rate;
      const floor = pair.first ? pair.first.clip.out : (base.clip.cutAwayIn ?? 0);
      from = Math.max(from, floor);
      to = Math.max(to, floor);
    }
    if (!(to - from > EDGE)) continue;
    // A fill before a lone clip ends where that clip starts once it has moved on.
    const at = pair.first
      ? endOf(pair.first)
      : pair.second!.start + inserted - (to - from) / playbackRate(base.clip);
    const offset = base.sound - base.start;
    const clip: ProjectClip = {
      ...subClip(base.clip, from, to, newId()),
      windowFinal: true,
    };
    // The fill keeps how far the cut reached on the side it grows towards, until it gets there.
    if ((clip.cutAwayIn ?? -Infinity) >= from - EDGE) delete clip.cutAwayIn;
    if ((clip.cutAwayOut ?? Infinity) <= to + EDGE) delete clip.cutAwayOut;
    if (base.lifted) delete clip.gapAfterSec;
    // What the cut took whole comes back on its own, below.
    delete clip.cutAwayLifted;
    fills.push({ clip, start: at, sound: at + offset, lifted: base.lifted });
    if (pair.second) filledSeconds.add(pair.second);
  }
  // Upper-track clips that the cut took whole come back where the restored seconds play.
  const taken = new Set(placed.map((p) => p.clip.id));
  const hosts = [previous, next].filter((p): p is Placed => p !== undefined);
  const backs: Placed[] = [];
  const kept = new Map<Placed, CutAwayLifted[]>();
  for (const host of hosts) {
    const records = host.clip.cutAwayLifted ?? [];
    const stay = records.filter((record) => {
      const offset = (record.atSource - start) / refRate;
      const fits = offset >= -JOIN && offset + timelineDuration(record.clip) <= inserted + JOIN;
      if (!fits) return true;
      const id = taken.has(record.clip.id) ? newId() : record.clip.id;
      taken.add(id);
      const at = point + Math.max(0, offset);
      backs.push({ clip: { ...record.clip, id }, start: at, sound: at, lifted: true });
      return false;
    });
    if (stay.length !== records.length) kept.set(host, stay);
  }
  if (fills.length === 0 && backs.length === 0) return unchanged;
  const moved = placed.map((p) => {
    const stay = kept.get(p);
    const clip = stay === undefined ? p.clip : withCutAwayLifted(p.clip, stay);
    return p.start >= point - JOIN || filledSeconds.has(p)
      ? { ...p, clip, start: p.start + inserted, sound: p.sound + inserted }
      : { ...p, clip };
  });
  const { placed: rejoined, joined } = mergeFills([...moved, ...fills], new Set(fills));
  return { ...rebuildTracks([...rejoined, ...backs]), changed: true, joined };
}

function withCutAwayLifted(clip: ProjectClip, records: CutAwayLifted[]): ProjectClip {
  const { cutAwayLifted: _old, ...rest } = clip;
  return records.length > 0 ? { ...rest, cutAwayLifted: records } : (rest as ProjectClip);
}
