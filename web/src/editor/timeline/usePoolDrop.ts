// The timeline as the place pool cards are dropped on: while the cards are held over it, the view
// zooms out so the project and the new material fit, and the storyline shows the clips landing where
// a release would put them; the release applies that edit as one undoable step and keeps the zoom.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { TrackState } from '../../project/model/tracks';
import type { Workspace } from '../workspace/useWorkspace';
import { rowsOf, snapTargetsOf, snapTolerance, videoTrackAt, type RowBox } from './clipDrag';
import { registerPoolDropTarget, type PoolDropExtra } from '../workspace/dropTargets';
import type { ProjectClip } from '../../project/model/clips';
import { withGraphicStart } from '../../project/model/graphicsCatalogue';
import { autoScrollStep, edgeZoneDepth } from '../workspace/gestures';
import { droppableMedia, dropOnStoryline, dropOnTrack, hasPicture, poolDropScale, type StorylineDrop } from '../clip_ops/poolDrop';
import { maxPxPerSec } from './scale';
import { withStreamClips } from '../../media/streamClips';
import { timelineRanges, type TimelineClipRange } from '../clip_ops/timelineModel';
import type { DragVisual } from './dragVisuals';
import { contextOf } from '../workspace/useTimelineCommands';

export interface PoolDropGeometry {
  root: HTMLElement | null;
  scroller: HTMLElement | null;
  pxPerSec: number;
  width: number;
  duration: number;
  baseWidth: number;
  /** The project's ranges, without any preview. */
  ranges: readonly TimelineClipRange[];
}

export interface PoolDropView {
  /** The edit a release would make, drawn in place of the project's. */
  preview: TrackState | null;
  /** The px/s that replaces the zoom while material is held over the timeline. */
  scale: number | null;
  over: boolean;
  /** The snap targets the landing block's start or end meets. */
  guides: readonly number[];
  /** The clips the held material would become, drawn as ghosts of the drop. */
  newIds: readonly string[];
  /** Material going into the storyline lands like a moved block that does not float. */
  visual: DragVisual | null;
}

interface Gesture {
  scale: number | null;
  /** Whether the gesture's scale differs from the view's, so a drop keeps it as the zoom. */
  rescaled: boolean;
  held: { x: number; y: number; ids: readonly string[]; extra?: PoolDropExtra } | null;
  /** The video rows as they stood when the material came over: a row the preview adds must not move the target. */
  rows: RowBox[];
  landing: Extract<StorylineDrop, { edit: TrackState }> | null;
}

const IDLE: PoolDropView = { preview: null, scale: null, over: false, guides: [], newIds: [], visual: null };
const MEETS_SEC = 1e-4;

/** The targets that the new clips' block starts or ends on. */
function guidesOf(edit: TrackState, newIds: readonly string[], targets: readonly number[]): number[] {
  const fresh = new Set(newIds);
  const placed = timelineRanges(edit.clips, edit.lifted, edit.headGapSec).filter((r) => fresh.has(r.clipId));
  if (placed.length === 0) return [];
  const start = Math.min(...placed.map((r) => r.start));
  const end = Math.max(...placed.map((r) => r.end));
  return [...new Set(targets.filter((t) => Math.abs(t - start) < MEETS_SEC || Math.abs(t - end) < MEETS_SEC))];
}

/** `geometry` is read at event time, so it may read values the caller works out after this hook. */
export function usePoolDrop(ws: Workspace, geometry: () => PoolDropGeometry, keepZoom: (pxPerSec: number) => void): PoolDropView {
  const [view, setView] = useState<PoolDropView>(IDLE);
  const live = useRef({ ws, geometry, keepZoom });
  live.current = { ws, geometry, keepZoom };
  const gesture = useRef<Gesture | null>(null);

  // Where the held material lands at the gesture's scale, for the pointer as it stands now.
  const land = (g: Gesture): boolean => {
    const held = g.held;
    const { ws: w, geometry: read } = live.current;
    const at = read();
    const medias = held ? droppableMedia(held.ids, w.sources) : [];
    const scale = g.scale;
    let landing: Gesture['landing'] = null;
    let guides: number[] = [];
    let storyline = false;
    if (held && medias.length > 0 && !w.busy && scale !== null && scale > 0) {
      const ctx = contextOf(w);
      let blockStart = 0;
      // On an empty timeline the material starts at 0 wherever it is held.
      if (at.ranges.length > 0 && at.scroller) {
        const rect = at.scroller.getBoundingClientRect();
        blockStart = Math.max(0, (held.x - rect.left + at.scroller.scrollLeft) / scale);
      }
      const magnets = snapTargetsOf(at.ranges, new Set(), w.playhead.get());
      const tolerance = snapTolerance(scale);
      // Pictures held over an upper row land on that track; anything else goes into the storyline.
      const track = ctx.state.clips.length > 0 && hasPicture(medias) ? (videoTrackAt(held.y, g.rows) ?? 0) : 0;
      storyline = track <= 0;
      const result =
        track > 0
          ? dropOnTrack(ctx.state, medias, blockStart, track, tolerance, magnets.map((m) => m.at))
          : dropOnStoryline(ctx.state, medias, blockStart, tolerance, magnets, ctx.magnet);
      if ('edit' in result) {
        // Catalogue graphics land sized for the canvas and turned as their panel item is.
        const rotation = held.extra?.elementGraphicRotation;
        const start = <C extends ProjectClip>(list: C[]) => withGraphicStart(list, result.newIds, w.sources, w.output, rotation);
        // Each sound stream of a file with several lands as a sound clip of its own under the picture.
        const edit = withStreamClips(result.edit, result.newIds, w.sources);
        landing = { ...result, edit: { ...edit, clips: start(edit.clips), lifted: start(edit.lifted) } };
        guides = guidesOf(landing.edit, result.newIds, magnets.map((m) => m.at));
      }
    }
    g.landing = landing;
    const newIds = landing?.newIds ?? [];
    const visual: DragVisual | null =
      landing && storyline ? { kind: 'story', movedIds: newIds, floatIds: [], floatShift: 0, snapped: guides.length > 0, pullSec: 0 } : null;
    setView({ preview: landing?.edit ?? null, scale: g.scale, over: true, guides, newIds, visual });
    return landing !== null;
  };

  // Held near an edge of the view, the lane scrolls under the material once per frame.
  const scrolling = useRef({ frame: 0, last: 0 });
  const stopScrolling = () => {
    cancelAnimationFrame(scrolling.current.frame);
    scrolling.current = { frame: 0, last: 0 };
  };
  const followPointer = () => {
    const s = scrolling.current;
    if (s.frame !== 0) return;
    const step = (now: number) => {
      s.frame = 0;
      const g = gesture.current;
      const element = live.current.geometry().scroller;
      if (!g?.held || !element) return stopScrolling();
      const rect = element.getBoundingClientRect();
      const right = rect.left + element.clientWidth;
      if (edgeZoneDepth(g.held.x, rect.left, right) === 0) return stopScrolling();
      const dt = s.last === 0 ? 0 : (now - s.last) / 1000;
      s.last = now;
      const before = element.scrollLeft;
      element.scrollLeft = Math.max(0, before + autoScrollStep(g.held.x, rect.left, right, dt));
      if (element.scrollLeft !== before) land(g);
      s.frame = requestAnimationFrame(step);
    };
    s.frame = requestAnimationFrame(step);
  };
  useEffect(() => stopScrolling, []);

  const over = (x: number, y: number, ids: readonly string[], extra?: PoolDropExtra): boolean => {
    let g = gesture.current;
    if (!g) {
      const at = live.current.geometry();
      const block = droppableMedia(ids, live.current.ws.sources).reduce((sum, m) => sum + m.duration, 0);
      const hasClips = at.ranges.length > 0;
      const scale = poolDropScale({
        viewportPx: at.scroller?.clientWidth || at.root?.clientWidth || at.baseWidth,
        durationSec: hasClips ? at.duration : 0,
        contentPx: hasClips ? at.width : 0,
        blockSec: block,
        maxPxPerSec: maxPxPerSec(at.baseWidth, at.duration + block),
      });
      const rows = at.scroller ? rowsOf(at.scroller, 'video') : [];
      g = { scale, rescaled: scale !== null && Math.abs(scale - at.pxPerSec) > 1e-9, held: null, rows, landing: null };
      gesture.current = g;
    }
    g.held = { x, y, ids, extra };
    const accepted = land(g);
    followPointer();
    return accepted;
  };

  const leave = () => {
    stopScrolling();
    gesture.current = null;
    setView(IDLE);
  };

  // A new scale lays the lane out again: the held pointer then means another time.
  useLayoutEffect(() => {
    const g = gesture.current;
    if (g && g.held && view.scale !== null) land(g);
  }, [view.scale]);

  useEffect(
    () =>
      registerPoolDropTarget({
        element: () => live.current.geometry().root,
        over,
        leave,
        drop(ids, x, y, extra) {
          over(x, y, ids, extra);
          const g = gesture.current;
          leave();
          if (!g?.landing) return;
          live.current.ws.applyClips({ clips: g.landing.edit.clips, headGapSec: g.landing.edit.headGapSec, lifted: g.landing.edit.lifted });
          if (g.rescaled && g.scale !== null) live.current.keepZoom(g.scale);
        },
      }),
    [],
  );

  return view;
}
