// Dragging clips on the timeline: a storyline clip moves along the storyline (the others ripple
// around it) or, taken up to a row above, is lifted onto that track; a lifted clip moves on its track,
// to another one, or back into the storyline; a card's edge handle trims or restores that edge. The
// drag shows the edit it would make, computed from the edit at the press, and commits one command
// on release. A storyline clip's detached sound moves in time and between audio tracks. Escape (also
// before a press has become a drag), a lost window or an edit arriving during a track or sound drag
// drop it. A card's speed strip changes
// the clip's speed by where its end is dragged. Selected detached sounds and lifted clips, pressed
// together, move by one shift that lets one of them meet a clip edge or the playhead. A closed group
// moves whole by any of its members, pulled together first when its members stand apart, its
// upper-track members coming along, and taken up by a picture it rises whole; a member of the group
// open for editing moves alone.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { ProjectSource } from '../../project/model/sources';
import { normalizeTracks, videoTrackOf, type TrackState } from '../../project/model/tracks';
import type { SnapTarget } from '../clip_ops/blockMove';
import { edgeLimit, edgeLimitsOf, edgeSnapTargets, type ClipEdge, type EdgeLimits } from '../clip_ops/edgeTrim';
import type { Workspace } from '../workspace/useWorkspace';
import { autoScrollStep, edgeZoneDepth, followPointer } from '../workspace/gestures';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { setClipSpeed } from '../clip_ops/speed';
import { audioTrackAt, dragEdge, dragSpeed, dragStarted, groupRiseTrack, groupShift, grownDwell, rowsOf, snapTargetsOf, snapTolerance, soundTrackHasRoom, trackHasRoom, tracksTarget, videoTrackAt, type RowBox } from './clipDrag';
import { gatheredBlockOf, groupLeadOf, selectedPictureIds, trimEdge, type CommandContext } from '../clip_ops/timelineCommands';
import { dropLiftedClip, groupMoveMembers, liftClip, moveClipAudio, moveClipToTime, moveLiftedClip, moveSelectionBy, moveVideoSelectionToTrack, soundStaysOnLift } from '../clip_ops/timelineMoves';
import { inCardSources, soundOnlySources, timelineRanges, type ClipLaneRef, type Lane, type TimelineClipRange } from '../clip_ops/timelineModel';
import { landingStartOf, type DragVisual, type StoryVisual } from './dragVisuals';
import { contextOf, type TimelineCommands } from '../workspace/useTimelineCommands';
import { magnetPullState } from './magnetPull';

type Commit =
  | { kind: 'move'; blockStart: number; tolerance: number; dwell: number; magnets: SnapTarget[] }
  | { kind: 'lift'; start: number; track: number }
  | { kind: 'drop'; start: number; tolerance: number }
  | { kind: 'lifted'; start: number; track: number }
  | { kind: 'sound'; offset: number; track: number }
  | { kind: 'trim'; edge: ClipEdge; sourceTime: number; limits: EdgeLimits }
  | { kind: 'speed'; speed: number }
  | { kind: 'group'; shift: number }
  | { kind: 'tracks'; ids: string[]; shift: number; target: number; source: number; tolerance: number };

interface Session {
  kind: 'story' | 'lifted' | 'trim' | 'sound' | 'speed' | 'group' | 'tracks';
  /** A group move's spans (pictures of lifted clips, detached sounds) and the pressed one's start. */
  spans?: { ids: Set<string>; starts: number[]; ends: number[]; pressedStart: number };
  /**
   * What a mostly vertical start turns the drag into: a group move of lifted pictures into a move
   * between tracks, a storyline move of a clip that is only sound into a move of that sound.
   */
  vertical?: 'tracks' | 'sound';
  /** What a press that never became a drag does. */
  onClick?: () => void;
  clipId: string;
  lane: Lane;
  edge?: ClipEdge;
  pointerId: number;
  startX: number;
  startY: number;
  lastX: number;
  lastY: number;
  pressTime: number;
  grab: number;
  /** The scale of the press: the lane may grow under a preview, the pointer's times stay put. */
  pxPerSec: number;
  /** The rows as they stood at the press: a row the preview adds must not move the target. */
  rows: RowBox[];
  audioRows: RowBox[];
  started: boolean;
  /** A storyline move that stays on the storyline: a closed group's with upper-track members. */
  along?: boolean;
  /** A closed group of storyline clips alone, or selected storyline pictures: taken up, they are lifted whole. */
  liftIds?: string[];
  /**
   * A closed group reaching from the storyline onto upper tracks, taken up whole: the row pressed and
   * the tracks of its upper pictures, which rise by as many tracks as its storyline clips.
   */
  rise?: { from: number; upper: number[] };
  /** The storyline block is the selection the pressed clip is one of. */
  bySelection?: boolean;
  dwell: number;
  /** The magnet already slid the storyline shut under this drag's lift. */
  liftSlid?: boolean;
  ctx: CommandContext;
  commit: Commit | null;
  visual: DragVisual | null;
  frame: number;
  lastFrame: number;
  stop(): void;
}

export interface DragGeometry {
  scroller: HTMLElement | null;
  pxPerSec: number;
  ranges: readonly TimelineClipRange[];
  sources: readonly ProjectSource[];
  /**
   * Called before a storyline move commits; the function it returns runs after the commit, to let
   * the floating cards settle where they landed.
   */
  prepareSettle?(visual: StoryVisual): (() => void) | null;
  /**
   * Called before the preview first takes a clip off the storyline with the magnet on; the function
   * it returns runs once the preview shows it, to slide the cards after it into its place.
   */
  prepareLiftSlide?(ids: readonly string[], span: { start: number; end: number }): (() => void) | null;
}

export interface ClipDrag {
  /** The edit the running drag would make, drawn in place of the project's. */
  preview: TrackState | null;
  /** What the rows draw of the running drag beside the preview's cards. */
  visual: DragVisual | null;
  dragging: boolean;
  press(event: React.PointerEvent, clipId: string, lane: Lane): void;
  pressEdge(event: React.PointerEvent, clipId: string, lane: Lane, edge: ClipEdge): void;
  pressSpeed(event: React.PointerEvent, clipId: string, lane: Lane): void;
  /**
   * Arms a group move when the press is on a member of a selection of detached sounds and lifted
   * clips; false otherwise. `onClick` runs when the press ends without a drag.
   */
  pressGroup(event: React.PointerEvent, clipId: string, lane: Lane, onClick: () => void, selection?: readonly ClipLaneRef[]): boolean;
  /**
   * Arms a move of the selected storyline pictures when the press is on one of several; false
   * otherwise. `onClick` runs when the press ends without a drag.
   */
  pressSelection(event: React.PointerEvent, clipId: string, lane: Lane, onClick: () => void): boolean;
}

/** `geometry` is read at event time, so it may read values the caller works out after this hook. */
export function useClipDrag(ws: Workspace, commands: TimelineCommands, geometry: () => DragGeometry): ClipDrag {
  const [preview, setPreview] = useState<TrackState | null>(null);
  const [dragging, setDragging] = useState(false);
  const [visual, setVisual] = useState<DragVisual | null>(null);
  const live = useRef({ ws, commands, geometry });
  live.current = { ws, commands, geometry };
  const session = useRef<Session | null>(null);

  useEffect(() => () => session.current?.stop(), []);

  const limitsOf = (range: TimelineClipRange): EdgeLimits => edgeLimitsOf(live.current.geometry().sources.find((s) => s.id === range.sourceId));

  // The preview and the commit for the pointer where it is now.
  const compute = (s: Session) => {
    const { ws: w } = live.current;
    const g = live.current.geometry();
    const element = g.scroller;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    const time = Math.max(0, (s.lastX - rect.left + element.scrollLeft) / s.pxPerSec);
    if (!Number.isFinite(time)) return;
    const tolerance = snapTolerance(s.pxPerSec);
    const range = g.ranges.find((r) => r.clipId === s.clipId);
    if (!range) return;
    const playhead = w.playhead.get();
    let commit: Commit | null = null;
    let edit: TrackState | null = null;
    let shown: DragVisual | null = null;
    let slideAfterLift: (() => void) | null = null;
    // The floating block stands where the pointer holds it; the ghost marks where it lands.
    const landing = (ids: readonly string[], held: number, snapped: boolean, pull: boolean, floatIds: readonly string[]): DragVisual => {
      const landed = landingStartOf(edit ? timelineRanges(edit.clips, edit.lifted, edit.headGapSec) : g.ranges, ids) ?? held;
      return { kind: 'story', movedIds: ids, floatIds, floatShift: held - landed, snapped, pullSec: pull ? Math.max(0, held - landed) : 0 };
    };
    if (s.kind === 'trim') {
      const edge = s.edge!;
      const clip = [...s.ctx.state.clips, ...s.ctx.state.lifted].find((c) => c.id === s.clipId);
      if (!clip) return;
      // Trimming a storyline clip's end moves the clips after it, so they are no targets.
      const excluded = new Set([s.clipId]);
      if (!range.lifted && edge === 'out') for (const r of g.ranges) if (!r.lifted && r.start >= range.end - 1e-9) excluded.add(r.clipId);
      const limits = limitsOf(range);
      const result = dragEdge({
        side: edge,
        sourceIn: range.sourceIn,
        sourceOut: range.sourceOut,
        rate: range.rate,
        start: range.start + (s.lane === 'audio' ? range.audioOffset : 0),
        deltaSec: time - s.pressTime,
        targets: snapTargetsOf(g.ranges, excluded, playhead).map((target) => target.at),
        stops: edgeSnapTargets([...s.ctx.state.clips, ...s.ctx.state.lifted], clip, edge, limits.sourceDuration),
        tolerance,
        resolve: (t) => edgeLimit(clip, edge, t, limits),
      });
      const sourceTime = edge === 'in' ? result.sourceIn : result.sourceOut;
      commit = { kind: 'trim', edge, sourceTime, limits };
      shown = { kind: 'trim', edge };
      const outcome = trimEdge(s.ctx, s.clipId, edge, sourceTime, limits);
      edit = outcome && 'edit' in outcome ? outcome.edit : null;
    } else if (s.kind === 'speed') {
      // The clip and whatever its new length would carry along are no targets.
      const excluded = new Set([s.clipId]);
      if (!range.lifted) {
        for (const r of g.ranges) if ((r.lifted ? r.start > range.start : r.start >= range.end - 1e-9)) excluded.add(r.clipId);
      }
      const result = dragSpeed({
        speed: range.speed ?? 100,
        start: range.start,
        length: range.end - range.start,
        // Unclamped: a pointer left of the lane still shortens the clip.
        travel: (s.lastX - rect.left + element.scrollLeft) / s.pxPerSec - s.pressTime,
        targets: snapTargetsOf(g.ranges, excluded, playhead).map((target) => target.at),
        tolerance,
      });
      commit = { kind: 'speed', speed: result.speed };
      const { clips, lifted } = s.ctx.state;
      edit = range.lifted
        ? { ...s.ctx.state, lifted: setClipSpeed(lifted, s.clipId, result.speed) as typeof lifted }
        : { ...s.ctx.state, clips: setClipSpeed(clips, s.clipId, result.speed) as typeof clips };
    } else if (s.kind === 'group' || s.kind === 'tracks') {
      const { ids, starts, ends, pressedStart } = s.spans!;
      const shift = groupShift({ raw: time - s.grab - pressedStart, starts, ends, targets: snapTargetsOf(g.ranges, ids, playhead).map((target) => target.at), tolerance });
      if (s.kind === 'group') {
        commit = { kind: 'group', shift };
        const outcome = moveSelectionBy(s.ctx, shift);
        edit = outcome && 'edit' in outcome ? outcome.edit : null;
      } else {
        const moved = s.ctx.state.lifted.filter((c) => ids.has(c.id));
        const target = tracksTarget(moved, s.ctx.state.lifted, range.videoTrack, videoTrackAt(s.lastY, s.rows) ?? range.videoTrack, s.rows, shift);
        commit = { kind: 'tracks', ids: [...ids], shift, target, source: range.videoTrack, tolerance };
        const outcome = moveVideoSelectionToTrack(s.ctx, commit.ids, shift, target, range.videoTrack, tolerance);
        edit = outcome && 'edit' in outcome ? outcome.edit : null;
        shown = { kind: 'track', ids: commit.ids, axis: 'video' };
      }
    } else if (s.kind === 'sound') {
      const pointed = audioTrackAt(s.lastY, s.audioRows) ?? range.audioTrack;
      const offset = time - s.grab - range.start;
      // Another sound in the way on the row pointed at keeps the sound on its own track.
      const sets = { inCard: inCardSources(g.sources), audioOnly: soundOnlySources(g.sources) };
      const heard = { start: range.start + offset, end: range.end + offset };
      const track = soundTrackHasRoom(g.ranges, sets, s.clipId, pointed, s.audioRows, heard) ? pointed : range.audioTrack;
      const outcome = moveClipAudio(s.ctx, s.clipId, offset, track);
      // A sound still on the storyline's row stays with its clip.
      commit = outcome ? { kind: 'sound', offset, track } : null;
      edit = outcome && 'edit' in outcome ? outcome.edit : null;
      shown = { kind: 'sound', clipId: s.clipId };
    } else {
      const row = s.along ? 0 : (videoTrackAt(s.lastY, s.rows) ?? 0);
      const pointed = s.rise ? groupRiseTrack(row, s.rise.from, s.rise.upper, s.rows) : row;
      const start = Math.max(0, time - s.grab);
      // One clip taken onto a row where another picture is in its way stays on its own track.
      const own = s.kind === 'lifted' ? range.videoTrack : 0;
      const room = s.liftIds !== undefined || trackHasRoom(s.ctx.state.lifted, new Set([s.clipId]), pointed, s.rows, [{ start, end: start + range.end - range.start }]);
      const track = room ? pointed : own;
      if (s.kind === 'story' && track === 0) {
        // The block as it will move: pulled together when its members stand apart, with the
        // upper-track members of its group, which are no targets either.
        const block = gatheredBlockOf(s.ctx, s.clipId, s.bySelection);
        const blockStart = Math.max(0, start - block.offset);
        // The selection's sounds and lifted clips follow a block that the selection makes.
        const followers = s.bySelection ? s.ctx.selection.map((e) => e.clipId) : [];
        const magnets = snapTargetsOf(g.ranges, new Set([...block.ids, ...block.carried, ...followers]), playhead);
        const dwell = s.ctx.magnet ? 0 : s.dwell;
        commit = { kind: 'move', blockStart, tolerance, dwell, magnets };
        const outcome = moveClipToTime(s.ctx, s.clipId, blockStart, tolerance, dwell, magnets, s.bySelection);
        edit = outcome && 'edit' in outcome ? (block.carried.length > 0 ? normalizeTracks(outcome.edit) : outcome.edit) : null;
        // A refused move shows nothing; one that changes nothing lands where the block stands.
        if (!(outcome && 'refused' in outcome)) shown = landing(block.ids, blockStart, outcome?.snapped === true, s.ctx.magnet, [...new Set([...block.ids, ...block.carried, ...followers])]);
      } else if (s.kind === 'story' && s.liftIds) {
        const shift = start - range.start;
        commit = { kind: 'tracks', ids: s.liftIds, shift, target: track, source: 0, tolerance };
        const outcome = moveVideoSelectionToTrack(s.ctx, s.liftIds, shift, track, 0, tolerance);
        edit = outcome && 'edit' in outcome ? outcome.edit : null;
        shown = { kind: 'track', ids: s.liftIds, axis: 'video' };
      } else if (s.kind === 'story') {
        commit = { kind: 'lift', start, track };
        const outcome = liftClip(s.ctx, s.clipId, start, track);
        edit = outcome && 'edit' in outcome ? normalizeTracks(outcome.edit) : null;
        shown = { kind: 'track', ids: [s.clipId], axis: 'video' };
        if (edit && track !== 0) slideAfterLift = liftSlide(s, range);
      } else if (track === 0) {
        commit = { kind: 'drop', start, tolerance };
        const outcome = dropLiftedClip(s.ctx, s.clipId, start, tolerance);
        edit = outcome && 'edit' in outcome ? normalizeTracks(outcome.edit) : null;
        // Taken down into the storyline, the clip lands like a moved block.
        if (edit) shown = landing([s.clipId], start, false, false, [s.clipId]);
      } else {
        commit = { kind: 'lifted', start, track };
        const outcome = moveLiftedClip(s.ctx, s.clipId, start, track);
        edit = outcome && 'edit' in outcome ? normalizeTracks(outcome.edit) : null;
        shown = { kind: 'track', ids: [s.clipId], axis: 'video' };
      }
    }
    s.commit = commit;
    s.visual = shown;
    setPreview(edit);
    setVisual(shown);
    slideAfterLift?.();
  };

  /**
   * The first time a drag takes a storyline clip up with the magnet on, the storyline closes its
   * place: the cards after it slide in under the magnet's pull, unless the clip's sound stays there.
   */
  const liftSlide = (s: Session, range: TimelineClipRange): (() => void) | null => {
    if (s.liftSlid || !s.ctx.magnet) return null;
    const clip = s.ctx.state.clips.find((c) => c.id === s.clipId);
    if (!clip || soundStaysOnLift(clip)) return null;
    const after = live.current.geometry().ranges.filter((r) => !r.lifted && r.start >= range.end - 1e-9).map((r) => r.clipId);
    if (after.length === 0) return null;
    s.liftSlid = true;
    return live.current.geometry().prepareLiftSlide?.(after, { start: range.start, end: range.end }) ?? null;
  };

  // Once per frame while a drag runs: the latest pointer wins, the view scrolls near its edges, and
  // a storyline clip held against the left edge at the start grows a head gap.
  const tick = (now: number) => {
    const s = session.current;
    if (!s || !s.started) return;
    s.frame = 0;
    const dt = s.lastFrame === 0 ? 0 : (now - s.lastFrame) / 1000;
    s.lastFrame = now;
    const element = live.current.geometry().scroller;
    let again = false;
    if (element) {
      const rect = element.getBoundingClientRect();
      const right = rect.left + element.clientWidth;
      const depth = edgeZoneDepth(s.lastX, rect.left, right);
      if (depth !== 0) {
        const before = element.scrollLeft;
        element.scrollLeft = Math.max(0, before + autoScrollStep(s.lastX, rect.left, right, dt));
        again = true;
        if (s.kind === 'story' && !s.ctx.magnet && depth < 0 && before === 0 && s.lastX < rect.left) s.dwell = grownDwell(s.dwell, dt);
      }
    }
    compute(s);
    if (again) s.frame = requestAnimationFrame(tick);
  };
  const schedule = (s: Session) => {
    if (s.frame === 0) s.frame = requestAnimationFrame(tick);
  };

  const begin = useCallback((event: React.PointerEvent, clipId: string, lane: Lane, kind: Session['kind'], edge?: ClipEdge) => {
    session.current?.stop();
    const { ws: w } = live.current;
    const g = live.current.geometry();
    const element = g.scroller;
    const range = g.ranges.find((r) => r.clipId === clipId);
    if (!element || !range || !(g.pxPerSec > 0) || w.busy) return;
    const rect = element.getBoundingClientRect();
    const pressTime = Math.max(0, (event.clientX - rect.left + element.scrollLeft) / g.pxPerSec);
    const move = (e: PointerEvent) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      s.lastX = e.clientX;
      s.lastY = e.clientY;
      if (!s.started) {
        const dx = e.clientX - s.startX;
        const dy = e.clientY - s.startY;
        if (s.vertical && dragStarted('vertical', dx, dy)) s.kind = s.vertical;
        else if (!dragStarted(s.kind === 'trim' || s.kind === 'group' ? 'sideways' : 'free', dx, dy)) return;
        s.started = true;
        if (s.kind === 'trim') live.current.geometry().scroller?.setAttribute('data-trimming', '');
        setDragging(true);
      }
      schedule(s);
    };
    const up = (e: PointerEvent) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      const started = s.started;
      if (started) {
        s.lastX = e.clientX;
        s.lastY = e.clientY;
        compute(s);
      }
      const commit = s.commit;
      const shownAtRelease = s.visual;
      const ctx = s.ctx;
      const bySelection = s.bySelection;
      s.stop();
      if (!started) s.onClick?.();
      if (!started || !commit) return;
      const { commands: c, ws: now } = live.current;
      const current = contextOf(now).state;
      // A track drag was worked out on the edit of the press; another edit since then wins.
      const changed = current.clips !== ctx.state.clips || current.lifted !== ctx.state.lifted || current.headGapSec !== ctx.state.headGapSec;
      if (changed && commit.kind !== 'move' && commit.kind !== 'trim' && commit.kind !== 'speed') return;
      if (commit.kind === 'group') {
        if (Math.abs(commit.shift) >= 1e-4) c.handleMoveSelectionBy(commit.shift);
        return;
      }
      if (commit.kind === 'tracks') {
        if (commit.source === 0 && commit.target !== 0) magnetPullState().gestureLiftPending = true;
        if (Math.abs(commit.shift) >= 1e-4 || commit.target !== commit.source) c.handleMoveVideoSelectionToTrack(commit.ids, commit.shift, commit.target, commit.source, commit.tolerance);
        return;
      }
      if (commit.kind === 'speed') {
        const before = live.current.geometry().ranges.find((r) => r.clipId === clipId);
        if (before && commit.speed !== (before.speed ?? 100)) now.handleSetClipSpeed(clipId, commit.speed);
        return;
      }
      if (commit.kind === 'move') {
        const settle = shownAtRelease?.kind === 'story' ? live.current.geometry().prepareSettle?.(shownAtRelease) : null;
        c.handleMoveClipToTime(clipId, commit.blockStart, commit.tolerance, commit.dwell, commit.magnets, bySelection);
        settle?.();
      } else if (commit.kind === 'lift') {
        // The storyline already slid shut under the drag: the layout after it must not pull it again.
        if (commit.track !== 0) magnetPullState().gestureLiftPending = true;
        c.handleLiftClip(clipId, commit.start, commit.track);
      }
      else if (commit.kind === 'drop') c.handleDropLiftedClip(clipId, commit.start, commit.tolerance);
      else if (commit.kind === 'lifted') c.handleMoveLiftedClip(clipId, commit.start, commit.track);
      else if (commit.kind === 'sound') c.handleMoveClipAudio(clipId, commit.offset, commit.track);
      else c.handleTrimClipEdge(clipId, commit.edge, commit.sourceTime, commit.limits);
    };
    let unfollow: () => void = () => undefined;
    const s: Session = {
      kind,
      clipId,
      lane,
      edge,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      lastX: event.clientX,
      lastY: event.clientY,
      pressTime,
      grab: pressTime - range.start - (kind === 'sound' ? range.audioOffset : 0),
      pxPerSec: g.pxPerSec,
      rows: rowsOf(element, 'video'),
      audioRows: rowsOf(element, 'audio'),
      // The strip follows the pointer from the press on.
      started: kind === 'speed',
      dwell: 0,
      ctx: contextOf(w),
      commit: null,
      visual: null,
      frame: 0,
      lastFrame: 0,
      stop() {
        cancelAnimationFrame(s.frame);
        unfollow();
        live.current.geometry().scroller?.removeAttribute('data-trimming');
        if (session.current === s) session.current = null;
        setPreview(null);
        setVisual(null);
        setDragging(false);
      },
    };
    session.current = s;
    // Escape drops the press as well as the drag: held still, it must not turn into a drag later.
    unfollow = followPointer({ move, up, cancel: () => session.current?.stop(), takesEscape: () => session.current === s });
  }, []);

  const press = useCallback(
    (event: React.PointerEvent, clipId: string, lane: Lane) => {
      if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
      const range = live.current.geometry().ranges.find((r) => r.clipId === clipId);
      if (!range) return;
      // A closed group moves whole, whichever row of its slab is pressed; pressed on an upper-track
      // clip or a detached sound, its block is led by the group's storyline clip. Taken up by a
      // picture, one of storyline pictures alone is lifted whole, and one reaching onto upper tracks
      // rises whole, its upper members keeping their tracks above its storyline clips.
      const ctx = contextOf(live.current.ws);
      const lead = groupLeadOf(ctx, clipId);
      if (lead !== null) {
        const onStory = !range.lifted && !(lane === 'audio' && !range.linked);
        begin(event, onStory ? clipId : lead, onStory ? lane : 'video', 'story');
        const s = session.current;
        if (!s) return;
        const block = gatheredBlockOf(ctx, s.clipId);
        const pictures = block.ids.every((id) => ctx.state.clips.find((c) => c.id === id)?.videoEnabled !== false);
        if (block.ids.length < 2 && block.carried.length === 0) return;
        if (onStory && lane === 'video' && block.carried.length === 0 && pictures) s.liftIds = block.ids;
        else if (lane === 'video' && pictures) {
          s.liftIds = [...block.ids, ...block.carried];
          const upper = ctx.state.lifted.filter((c) => block.carried.includes(c.id) && c.videoEnabled !== false);
          s.rise = { from: videoTrackAt(event.clientY, s.rows) ?? 0, upper: upper.map(videoTrackOf) };
        } else s.along = true;
        return;
      }
      // A lifted clip moves by its picture; the detached sound of a storyline clip moves on its own.
      if (lane === 'audio' && range.lifted) return;
      begin(event, clipId, lane, range.lifted ? 'lifted' : lane === 'audio' && !range.linked ? 'sound' : 'story');
      // The sound of a clip that has nothing else moves along the storyline, or, taken down, off it.
      const s = session.current;
      if (s?.kind === 'story' && lane === 'audio' && range.linked && s.ctx.soundOnly?.has(range.sourceId)) s.vertical = 'sound';
    },
    [begin],
  );
  const pressSelection = useCallback(
    (event: React.PointerEvent, clipId: string, lane: Lane, onClick: () => void) => {
      if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
      const ctx = contextOf(live.current.ws);
      const range = live.current.geometry().ranges.find((r) => r.clipId === clipId);
      // A member of the group open for editing moves alone.
      const pressed = ctx.state.clips.find((c) => c.id === clipId);
      const open = ctx.openGroupId != null && pressed !== undefined && linkGroupOf(pressed) === ctx.openGroupId;
      if (!range || open || range.lifted || (lane === 'audio' && !range.linked) || selectedPictureIds(ctx, clipId) === null) return false;
      begin(event, clipId, lane, 'story');
      const s = session.current;
      if (!s) return false;
      s.bySelection = true;
      s.onClick = onClick;
      // Taken up by a picture, the block is lifted whole, unless it carries clips of upper tracks.
      const block = gatheredBlockOf(ctx, clipId, true);
      const pictures = block.ids.every((id) => ctx.state.clips.find((c) => c.id === id)?.videoEnabled !== false);
      if (lane === 'video' && block.carried.length === 0 && pictures) s.liftIds = block.ids;
      else s.along = true;
      return true;
    },
    [begin],
  );
  const pressEdge = useCallback(
    (event: React.PointerEvent, clipId: string, lane: Lane, edge: ClipEdge) => {
      if (event.button !== 0) return;
      begin(event, clipId, lane, 'trim', edge);
    },
    [begin],
  );
  const pressSpeed = useCallback(
    (event: React.PointerEvent, clipId: string, lane: Lane) => {
      if (event.button !== 0) return;
      begin(event, clipId, lane, 'speed');
      if (session.current?.kind === 'speed') setDragging(true);
    },
    [begin],
  );
  const pressGroup = useCallback(
    (event: React.PointerEvent, clipId: string, lane: Lane, onClick: () => void, selection?: readonly ClipLaneRef[]) => {
      if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
      const { ws: w } = live.current;
      // The selection this press makes, when it has not reached the workspace yet.
      const ctx = selection ? { ...contextOf(w), selection } : contextOf(w);
      const members = groupMoveMembers(ctx);
      if (!members) return false;
      const { ranges } = live.current.geometry();
      const pressedIsMember = lane === 'audio' ? members.soundIds.includes(clipId) : members.liftedIds.includes(clipId);
      if (!pressedIsMember) return false;
      const starts: number[] = [];
      const ends: number[] = [];
      let pressedStart = 0;
      for (const id of [...members.liftedIds, ...members.soundIds]) {
        const r = ranges.find((x) => x.clipId === id);
        if (!r) return false;
        const offset = r.lifted ? 0 : r.audioOffset;
        starts.push(r.start + offset);
        ends.push(r.end + offset);
        if (id === clipId) pressedStart = r.start + offset;
      }
      begin(event, clipId, lane, 'group');
      const s = session.current;
      if (!s || s.kind !== 'group') return false;
      s.ctx = { ...s.ctx, selection: ctx.selection };
      s.spans = { ids: new Set([...members.soundIds, ...members.liftedIds]), starts, ends, pressedStart };
      s.grab = s.pressTime - pressedStart;
      s.onClick = onClick;
      // Lifted pictures alone, pressed on a picture, also move between tracks.
      const { lifted } = s.ctx.state;
      if (lane === 'video' && members.soundIds.length === 0 && members.liftedIds.every((id) => lifted.find((c) => c.id === id)?.videoEnabled !== false)) s.vertical = 'tracks';
      return true;
    },
    [begin],
  );
  return { preview, visual, dragging, press, pressSelection, pressEdge, pressSpeed, pressGroup };
}
