// The timeline card of the editor: the open project's clips on their tracks with filmstrips and
// waveforms, the ruler and playhead, zoom by toolbar and Ctrl+wheel, pan by Shift+wheel, seeking by
// the ruler and the caret, selection by click and rubber band, and the dissolve and slide of cards
// when the layout changes. Geometry, gestures and motion are the plain models beside this file.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties } from 'react';
import type { PaneProps } from '../workspace/paneProps';
import { useDrawnWorkspace } from '../workspace/useWorkspace';
import type { TransitionsController } from '../workspace/useTransitionsController';
import { SpeedBar } from './SpeedBar';
import { ClipCard, LEAN_CARD_MAX_PX, WIDE_CARD_MIN_PX } from './ClipCard';
import { LeanCards, type LeanCard } from './LeanCards';
import { useKeyframeDrag } from './useKeyframeDrag';
import { ClipMenu, type ClipMenuAt, type DeleteAsk } from './ClipMenu';
import { GapRegion, storylineGaps, type StorylineGap } from './GapRegion';
import { EmptySpaceButton, EmptySpaceHatch, EmptyTrackButton } from './EmptyLaneButtons';
import { emptySpaceRanges, emptyTrackRows, rowMask, spaceMask } from './emptyLanes';
import { TimelineMenu, type TimelineMenuAt } from './TimelineMenu';
import { KeyframeMenu, type KeyframeMenuAt } from './KeyframeMenu';
import { TransitionMenu, type TransitionMenuAt } from './TransitionMenu';
import { clipEdgeFrom } from './keySelection';
import { toolbarTitles, type SplitSpot } from './toolbarTitles';
import { closeAllGaps, deleteThreat, filesOf } from '../clip_ops/timelineCommands';
import { GroupSlabs } from './GroupSlabs';
import { withOpenGroupApart, type GroupSlab } from './groupSlabs';
import { resizeGapAfter } from '../clip_ops/emptySpace';
import { tileWidthPx, wantedTiles } from './filmstripTiles';
import { pageSeek } from '../workspace/gestures';
import { holdMagnetPull } from './magnetPull';
import { cardDragState, carriedCards, carriedFloats, dropGhostsOf, landingStartOf, magnetPullOf, type StoryVisual } from './dragVisuals';
import { DropGhosts, MagnetPull, useDropSettle } from './DragMarks';
import type { LayoutItem } from './layoutMotion';
import { cardNodes, createLayoutMotion, type ShownGhost, type ShownPull } from './layoutMotionController';
import { rulerTicks } from './ruler';
import {
  clampZoom,
  contentWidth,
  dragLaneEnd,
  devicePixel,
  fallbackBaseWidth,
  fitPxPerSec,
  maxPxPerSec,
  zoomStep,
} from './scale';
import {
  clickSelection,
  inCardSources,
  isCombined,
  isOverlayRow,
  isSelected,
  onAudioRow,
  overlappingAudio,
  placeOn,
  soundOnlySources,
  timelineCards,
  timelineDurationOf,
  timelineRanges,
  trackEdges,
  trackName,
  laneRows,
  trackSpans,
  type CardPlace,
  type Lane,
  type TimelineClipCard,
  type TimelineClipRange,
} from '../clip_ops/timelineModel';
import { TimelineResizeHandle } from './TimelineResizeHandle';
import { TimelineScrollbar, TrackScrollbar } from './TimelineScrollbar';
import { TimelineToolbar } from './TimelineToolbar';
import { shellState, TimelineShell } from './TimelineShell';
import { LiveWaveformLane, useLiveWaveform } from './LiveWaveformLane';
import { liveWaveformShown } from '../../recording/voiceover/liveWaveform';
import { canRecordAudioHere } from '../../recording/voiceover/nativeVoiceover';
import { openAudioRecordingFlow } from '../../recording/flow/recordFlow';
import { useClipDrag } from './useClipDrag';
import { usePoolDrop } from './usePoolDrop';
import { noticeText } from '../workspace/noticeText';
import { contextOf, useTimelineCommands } from '../workspace/useTimelineCommands';
import { useTimelineEditMenu } from './useTimelineEditMenu';
import { useTimelineKeys } from './useTimelineKeys';
import { useTimelineMedia } from './useTimelineMedia';
import { TimelineViewportStore } from './viewportStore';
import { TransitionDropGhost } from './TransitionDropGhost';
import { useTransitionDrop } from './useTransitionDrop';
import { useBlockDrops } from './useBlockDrops';
import { CaptionLane } from './CaptionLane';
import { captionLaneBlocks } from './captionLaneBlocks';
import { captionStore } from '../workspace/captionState';
import { captionLanePrefs } from '../../prefs/preferences';
import './timeline.css';
import './timelineMarks.css';
import { useRememberedTranslation } from '../../i18n/rememberedTexts';
import { RULER_HEIGHT } from './ruler';
import { useMarquee } from './useMarquee';
import { usePlayhead } from './usePlayhead';
import { useTimelineViewport } from './useTimelineViewport';
import { useCardDecor } from './useCardDecor';
import { useCardHandlers } from './useCardHandlers';
import { useGroupSlabs } from './useGroupSlabs';

const CARET_HALF = 9.5;

const initialBase = () => (typeof window === 'undefined' ? 800 : Math.max(320, window.innerWidth - 48));
const panelAnimating = () => document.querySelector('[data-panel-animating]') !== null;

export function TimelinePane({ active }: PaneProps) {
  // The lanes follow an edit's clips a task after the transcript shows it. Edits from the timeline go
  // through its commands, which act on the project as it stands.
  const ws = useDrawnWorkspace();
  const { t } = useRememberedTranslation('editor');

  // ---- the model ----
  const committedRanges = useMemo(() => timelineRanges(ws.clips, ws.liftedClips, ws.headGapSec), [ws.clips, ws.liftedClips, ws.headGapSec]);
  const scroller = useRef<HTMLDivElement>(null);
  const commands = useTimelineCommands();
  const settleDrop = useRef<(visual: StoryVisual) => (() => void) | null>(() => null);
  const settleLift = useRef<(ids: readonly string[], span: { start: number; end: number }) => (() => void) | null>(() => null);
  const drag = useClipDrag(ws, commands, () => ({
    scroller: scroller.current,
    pxPerSec: live.current.pxPerSec,
    ranges: committedRanges,
    sources: ws.sources,
    prepareSettle: (visual) => settleDrop.current(visual),
    prepareLiftSlide: (ids, span) => settleLift.current(ids, span),
  }));
  const root = useRef<HTMLDivElement>(null);
  const pool = usePoolDrop(
    ws,
    () => ({ root: root.current, scroller: scroller.current, ...live.current, ranges: committedRanges }),
    (scale) => setZoom(scale),
  );
  // A gap being resized shows its edit; the gaps themselves stay those of the project.
  const gaps = useMemo(() => (ws.magneticTimeline ? [] : storylineGaps(ws.clips, ws.headGapSec)), [ws.magneticTimeline, ws.clips, ws.headGapSec]);
  const [gapResize, setGapResize] = useState<{ gap: StorylineGap; seconds: number } | null>(null);
  const gapEdit = useMemo(
    () => gapResize && resizeGapAfter(ws.clips, ws.headGapSec, ws.liftedClips, gapResize.gap.afterClipId, gapResize.seconds),
    [gapResize, ws.clips, ws.headGapSec, ws.liftedClips],
  );
  const ranges = useMemo(() => {
    if (drag.preview) return timelineRanges(drag.preview.clips, drag.preview.lifted, drag.preview.headGapSec);
    if (pool.preview) return timelineRanges(pool.preview.clips, pool.preview.lifted, pool.preview.headGapSec);
    if (gapEdit) return timelineRanges(gapEdit.clips, gapEdit.lifted, gapEdit.headGap);
    // A freeze frame's or a zoom block's length being chosen in the inspector.
    const lengthPreview = ws.freezePreviewClips !== ws.clips || ws.durationPreviewLifted !== ws.liftedClips;
    return lengthPreview ? timelineRanges(ws.freezePreviewClips, ws.durationPreviewLifted, ws.headGapSec) : committedRanges;
  }, [drag.preview, pool.preview, gapEdit, committedRanges, ws.freezePreviewClips, ws.durationPreviewLifted, ws.clips, ws.liftedClips, ws.headGapSec]);
  // The project's length sets the scale. A drag's edit does not: the lane it paints grows past the
  // dragged end instead, so the scale under the pointer holds.
  const dragEdit = Boolean(drag.preview || pool.preview || gapEdit);
  const shownDuration = useMemo(() => timelineDurationOf(ranges), [ranges]);
  const duration = useMemo(
    () => (dragEdit ? timelineDurationOf(committedRanges) : Math.max(shownDuration, ranges === committedRanges ? 0 : timelineDurationOf(committedRanges))),
    [dragEdit, shownDuration, ranges, committedRanges],
  );

  // ---- scale ----
  const [baseWidth, setBaseWidth] = useState(initialBase);
  const [zoom, setZoom] = useState<number | null>(null);
  const limits = useMemo(() => ({ fit: fitPxPerSec(baseWidth, duration), max: maxPxPerSec(baseWidth, duration) }), [baseWidth, duration]);
  // Media held over the timeline shows it at the drop's own scale.
  const pxPerSec = pool.scale ?? (zoom === null ? limits.fit : clampZoom(zoom, limits, zoom));
  const width = zoom === null && pool.scale === null ? Math.round(baseWidth) : contentWidth(pxPerSec, duration);
  const [viewport] = useState(() => new TimelineViewportStore({ scrollLeft: 0, width: baseWidth, pxPerSec }));
  const live = useRef({ pxPerSec, width, duration, zoom, limits, baseWidth });
  live.current = { pxPerSec, width, duration, zoom, limits, baseWidth };
  // The lane the cards are drawn on: the project's, or as far as a running drag reaches.
  const view = viewport.get();
  const laneDuration = dragEdit ? Math.max(duration, dragLaneEnd(shownDuration, pxPerSec, view.scrollLeft, view.width)) : duration;
  const laneWidth = laneDuration > duration ? laneDuration * pxPerSec : width;
  const sourceById = useMemo(() => new Map(ws.sources.map((s) => [s.id, s])), [ws.sources]);
  const sets = useMemo(
    () => ({
      inCard: inCardSources(ws.sources),
      audioOnly: soundOnlySources(ws.sources),
    }),
    [ws.sources],
  );
  const cards = useMemo(() => timelineCards(ranges, laneDuration), [ranges, laneDuration]);
  const transitionDrop = useTransitionDrop(() => ({
    root: root.current,
    scroller: scroller.current,
    pxPerSec: live.current.pxPerSec,
    cards,
    transitions: ws.transitions as TransitionsController | undefined,
    busy: ws.busy || drag.dragging,
  }));
  const transitionGhostTrack = transitionDrop && cards.find((c) => c.clipId === transitionDrop.outClipId)?.videoTrack;
  const heldBlock = useBlockDrops(() => ({
    root: root.current,
    scroller: scroller.current,
    pxPerSec: live.current.pxPerSec,
    ranges: committedRanges,
    lifted: ws.liftedClips,
    playhead: ws.playhead.get(),
    busy: ws.busy || ws.addingMedia || drag.dragging,
    addEffect: ws.handleAddEffect,
    addText: ws.handleAddText,
  }));
  const spans = useMemo(() => trackSpans(ranges, sets), [ranges, sets]);
  const committedSpans = useMemo(() => trackSpans(committedRanges, sets), [committedRanges, sets]);
  // A clip drag, or material held over the timeline, lands where its preview has it.
  const dragVisual = drag.visual ?? pool.visual;
  const dropGhosts = useMemo(() => dropGhostsOf(dragVisual, ranges, sets), [dragVisual, ranges, sets]);
  const landingStart = useMemo(() => (dragVisual?.kind === 'story' ? landingStartOf(ranges, dragVisual.movedIds) : null), [dragVisual, ranges]);
  const overlaps = useMemo(() => overlappingAudio(ranges, sets), [ranges, sets]);
  const usedIds = useMemo(() => new Set(ranges.map((r) => r.sourceId)), [ranges]);
  const missing = useMemo(() => new Set(ws.missingSourceIds), [ws.missingSourceIds]);
  const media = useTimelineMedia(ws.sources, usedIds, active && ws.isDesktop, ws.missingSourceIds);
  const showsPicture = useCallback(
    (c: TimelineClipCard) =>
      c.videoEnabled && (c.text !== undefined || c.effect !== undefined || (sourceById.get(c.sourceId)?.info.hasVideo ?? true)),
    [sourceById],
  );

  // ---- the caption lane ----
  const baseCaption = useSyncExternalStore(captionStore.subscribe, captionStore.getSnapshot).baseCaption;
  const captionBlocks = useMemo(() => captionLaneBlocks(baseCaption), [baseCaption]);
  const [captionLane, updateCaptionLane] = captionLanePrefs.usePrefs();

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const measure = () => {
      if (panelAnimating()) return;
      let next = element.clientWidth;
      if (next <= 1) next = element.getBoundingClientRect().width;
      if (next <= 1) next = fallbackBaseWidth(element.parentElement?.clientWidth ?? 0, window.innerWidth);
      setBaseWidth(next);
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    window.addEventListener('lumenquill:panel-slide-settled', measure);
    window.addEventListener('lumenquill:layout-resize-settled', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('lumenquill:panel-slide-settled', measure);
      window.removeEventListener('lumenquill:layout-resize-settled', measure);
    };
  }, [ranges.length > 0]);

  const { mountWindow, zoomRun, scrollRun, publish, requestZoom, fitView, anchorPlaced } = useTimelineViewport({
    scroller,
    live,
    viewport,
    playhead: ws.playhead,
    setZoom,
    pxPerSec,
    width,
    baseWidth,
    zoom,
    duration,
    hasClips: ranges.length > 0,
  });

  // ---- playhead ----
  const frameRateOf = useCallback((sourceId: string) => sourceById.get(sourceId)?.info.frameRate, [sourceById]);
  const { playheadFlags, playheadLine, caret, seekInput, dpr, startScrub } = usePlayhead({ scroller, live, playhead: ws.playhead, ranges, committedRanges, duration, width, hasClips: ranges.length > 0, frameRateOf });

  // ---- selection ----
  const liveIds = useMemo(() => new Set(ranges.map((r) => r.clipId)), [ranges]);
  const selection = useMemo(() => ws.clipSelection.filter((e) => liveIds.has(e.clipId)), [ws.clipSelection, liveIds]);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const anchorRef = useRef<string | null>(null);
  // Members of the open group are picked one by one; every other group stays whole.
  const { openGroupId } = ws;
  const rangesRef = useRef<readonly TimelineClipRange[]>(ranges);
  rangesRef.current = useMemo(() => withOpenGroupApart(ranges, openGroupId), [ranges, openGroupId]);
  const { setClipSelection, setInspectorCollapsed } = ws;
  const [menu, setMenu] = useState<ClipMenuAt | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const [spaceMenu, setSpaceMenu] = useState<TimelineMenuAt | null>(null);
  const closeSpaceMenu = useCallback(() => setSpaceMenu(null), []);
  const [transitionMenu, setTransitionMenu] = useState<TransitionMenuAt | null>(null);
  const closeTransitionMenu = useCallback(() => setTransitionMenu(null), []);
  const [keyframeMenu, setKeyframeMenu] = useState<KeyframeMenuAt | null>(null);
  const closeKeyframeMenu = useCallback(() => setKeyframeMenu(null), []);
  // The delete pointed at: a menu's entries, or the toolbar's Delete of the selection.
  const [deleteAsk, setDeleteAsk] = useState<DeleteAsk | 'toolbar' | null>(null);
  const toolbarDeleteHover = useCallback((on: boolean) => setDeleteAsk(on ? 'toolbar' : null), []);
  const threat = useMemo(() => {
    if (deleteAsk === null || ws.busy || dragVisual) return null;
    const ctx = contextOf(ws);
    return deleteThreat({ ...ctx, selection: deleteAsk === 'toolbar' ? selection : deleteAsk.entries }, deleteAsk !== 'toolbar' && deleteAsk.closeGap);
  }, [deleteAsk, ws, dragVisual, selection]);
  // The menu of empty timeline space below the ruler, or of a gap there.
  const openSpaceMenu = useCallback(
    (event: React.MouseEvent, gap: StorylineGap | null) => {
      const target = event.target as Element;
      if (event.defaultPrevented) return;
      if (target.closest('input, textarea, select, [role="menu"], [role="dialog"], [data-seekable], .timelinePlayhead, [data-clip-select]')) return;
      const button = target.closest('button');
      if (button && !button.classList.contains('timelineGapResizeHandle')) return;
      event.preventDefault();
      event.stopPropagation();
      setMenu(null);
      setTransitionMenu(null);
      setKeyframeMenu(null);
      setClipSelection([]);
      setSpaceMenu({ x: event.clientX, y: event.clientY, gap });
    },
    [setClipSelection],
  );
  const nodes = useRef(new Map<string, HTMLElement>());
  const inner = useRef<HTMLDivElement>(null);
  const slabLeads = useRef(new Map<string, string>());
  const liveKeys = useRef({ selected: ws.selectedKeyframes, select: ws.handleSelectKeyframes });
  liveKeys.current = { selected: ws.selectedKeyframes, select: ws.handleSelectKeyframes };
  const clearKeys = useCallback(() => {
    if (liveKeys.current.selected.length > 0) liveKeys.current.select([]);
  }, []);
  const keyDrag = useKeyframeDrag(() => ({
    ws,
    pxPerSec: live.current.pxPerSec,
    selectClip(keyOwner, lane, add) {
      // A group's own key selects the group, through its lead clip.
      const clipId = slabLeads.current.get(keyOwner) ?? keyOwner;
      const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, add ? 'additive' : 'plain', rangesRef.current);
      anchorRef.current = next.anchor;
      setClipSelection(next.selection);
    },
    closeMenus() {
      setMenu(null);
      setSpaceMenu(null);
      setTransitionMenu(null);
      setKeyframeMenu(null);
    },
  }));
  const handlers = useCardHandlers({
    ws,
    live,
    nodes,
    selectionRef,
    anchorRef,
    rangesRef,
    ranges,
    clearKeys,
    drag,
    keyDrag,
    menus: { setMenu, setSpaceMenu, setTransitionMenu, setKeyframeMenu },
  });

  // Whether deleting every gap and empty track would change anything.
  // What closing every gap would delete, named on its button; null when there is nothing to close.
  const closing = useMemo(() => {
    const outcome = closeAllGaps({ state: { clips: ws.clips, lifted: ws.liftedClips, headGapSec: ws.headGapSec }, magnet: false, selection: [], fileOf: filesOf(ws.sources) });
    return outcome !== null && 'edit' in outcome ? (outcome.notice ?? null) : null;
  }, [ws.clips, ws.liftedClips, ws.headGapSec, ws.sources]);
  const closable = closing !== null;
  useTimelineEditMenu(active, ws, commands, committedRanges, selection, closable);
  useTimelineKeys({
    active,
    ws,
    commands,
    ranges: committedRanges,
    selection,
    duration,
    zoom: (direction) => {
      if (direction === 'fit') return fitView();
      const next = zoomStep(zoom === null ? null : pxPerSec, limits, direction);
      if (next !== null) requestZoom(next);
    },
  });

  const { band, startMarquee } = useMarquee({ scroller, pxPerSec, cards, sets, showsPicture, selectionRef, rangesRef, clearKeys, setClipSelection });

  // ---- drag marks ----
  const dragPull = magnetPullOf(dragVisual, landingStart, pxPerSec);
  // The magnet button pings while the drag shows a pull.
  const pulling = dragPull !== null;
  useEffect(() => (pulling ? holdMagnetPull() : undefined), [pulling]);
  const settle = useDropSettle(nodes, inner);
  settleDrop.current = (visual) => settle.prepare(visual, magnetPullOf(visual, landingStart, live.current.pxPerSec));
  settleLift.current = settle.prepareLift;

  // ---- layout motion ----
  const layoutItems = useMemo<LayoutItem[]>(() => {
    // Every card of a long edit at every edit: written straight into one list, without a list and
    // a copied record per card.
    const items: LayoutItem[] = [];
    for (const c of cards) {
      const { clipId, sourceId, sourceIn, sourceOut } = c;
      const text = c.text !== undefined;
      const effect = c.effect !== undefined;
      if (showsPicture(c)) items.push({ key: `video:${clipId}`, clipId, lane: 'video', track: c.videoTrack, start: c.start, end: c.end, sourceId, sourceIn, sourceOut, text, effect });
      if (onAudioRow(c, sets))
        items.push({ key: `audio:${clipId}`, clipId, lane: 'audio', track: c.audioTrack, start: c.start + c.audioOffset, end: c.end + c.audioOffset, sourceId, sourceIn, sourceOut, text, effect });
    }
    return items;
  }, [cards, sets, showsPicture]);
  const [ghosts, setGhosts] = useState<ShownGhost[]>([]);
  const [glidePulls, setGlidePulls] = useState<ShownPull[]>([]);
  const [laneHold, setLaneHold] = useState<number | null>(null);
  const [motion] = useState(() =>
    createLayoutMotion({
      // Cards mounted by this very commit have not joined the registry yet, so they are read from the rows.
      nodes: () => cardNodes(inner.current),
      inner: () => inner.current,
      playheadLine: () => playheadLine.current,
      setGhosts,
      setPulls: setGlidePulls,
      holdLane: setLaneHold,
      disarm: () => setDeleteAsk(null),
    }),
  );
  useEffect(() => {
    const stopCut = ws.cutSignal.subscribe((layout, options) => motion.prepareCut(layout, options));
    const stopInsert = ws.cutSignal.subscribeInsert((ids) => motion.prepareInsert(ids));
    return () => {
      stopCut();
      stopInsert();
    };
  }, [ws.cutSignal, motion]);
  useEffect(() => () => motion.dispose(), [motion]);
  // The used space ends where the shown clips end; a drag's lane may reach past it.
  const spaceEndPx = laneDuration > 0 ? Math.min(1, Math.max(0, shownDuration / laneDuration)) * laneWidth : laneWidth;
  useLayoutEffect(() => {
    // A drag, or pool media held over the lane, redraws the layout on every frame at the scale it
    // shows; only the edit it commits is animated, against what was last shown.
    motion.observeLayout({ items: layoutItems, pxPerSec, laneWidth, spaceEndPx }, drag.dragging || pool.over, ws.magneticTimeline);
    // A zoom alone plays nothing, but the next change is measured against the scale it left.
  }, [layoutItems, pxPerSec, laneWidth, spaceEndPx]);

  // ---- drawing ----
  // An element outside the painted rows: near the view, or reached by the selection or the keyboard.
  const mountedHere = (c: TimelineClipCard, lane: Lane) => {
    if (isSelected(selection, c.clipId, lane) || holdsFocus(c, lane)) return true;
    const from = lane === 'audio' ? c.start + c.audioOffset : c.start;
    const to = lane === 'audio' ? c.end + c.audioOffset : c.end;
    return to >= mountWindow.from && from <= mountWindow.to;
  };

  const { groupLeads, marksFor, videoBlocks, soundBlocks, cardKeys } = useCardDecor({ ws, t, cards, ranges, committedRanges, sets, threat, showsPicture, pxPerSec, keyDragPreview: keyDrag.preview });

  const cardFor = (c: TimelineClipCard, lane: Lane, edge: ReturnType<typeof trackEdges>) => {
    const dragState = cardDragState(dragVisual, c.clipId, lane);
    const blocks = lane === 'video' ? videoBlocks.get(c.clipId) : showsPicture(c) ? undefined : soundBlocks.get(c.clipId);
    const source = sourceById.get(c.sourceId);
    const isMissing = c.text === undefined && c.effect === undefined && missing.has(c.sourceId);
    const name = source ? (source.sourcePath.split(/[\\/]/).pop() ?? '') : '';
    return (
      <ClipCard
        key={`${lane}:${c.clipId}`}
        t={t}
        card={c}
        lane={lane}
        combined={combinedOn(c, lane)}
        selected={isSelected(selection, c.clipId, lane)}
        threatened={threatened(c, lane)}
        edge={edge.get(c.clipId) ?? 'solo'}
        overlap={lane === 'audio' && overlaps.has(c.clipId)}
        missingName={isMissing ? name : null}
        groupLead={lane === 'video' && groupLeads.has(c.clipId)}
        groupClosed={c.groupId !== undefined && closedGroups.has(c.groupId)}
        waveform={media.waveforms.get(c.sourceId)}
        detail={media.details.get(c.sourceId)}
        sourceDuration={source?.info.duration ?? 0}
        strip={media.strips.get(c.sourceId)}
        viewport={viewport}
        handlers={handlers}
        marks={marksFor(c, lane)}
        keys={cardKeys.get(`${lane}:${c.clipId}`)}
        transitions={blocks}
        floating={dragState.floating}
        trackDragging={dragState.trackDragging}
        audioDragging={dragState.audioDragging}
        snapped={dragState.snapped}
        fileName={name}
        poolGhost={pool.newIds.includes(c.clipId)}
      />
    );
  };

  /** A picture card whose sound rides inside it. */
  const combinedOn = (c: TimelineClipCard, lane: Lane) => lane === 'video' && isCombined(c, sets.inCard);
  // A card with nothing of its own to show is painted with the rest of its row's: a lean one shows
  // only its frame, a wider one its picture and sound too, but no name, badge or keyframe. Those too
  // narrow for trim handles are always painted, wider ones while a zoom or a scroll runs, so that
  // its steps mount and unmount no cards.
  const paints = (c: TimelineClipCard, lane: Lane, place: CardPlace | null) => {
    if (!place || c.speedBar) return false;
    const widthPx = place.lengthSec * pxPerSec;
    if (widthPx >= LEAN_CARD_MAX_PX && !showsOnlyMedia(c, lane)) return false;
    if (widthPx >= WIDE_CARD_MIN_PX && !zoomRun.running && !scrollRun.running) return false;
    if (holdsFocus(c, lane)) return false;
    const dragState = cardDragState(dragVisual, c.clipId, lane);
    if (dragState.floating || dragState.trackDragging !== undefined || dragState.audioDragging) return false;
    if (isSelected(selection, c.clipId, lane) || threatened(c, lane) || marksFor(c, lane) !== undefined) return false;
    if (c.text === undefined && c.effect === undefined && missing.has(c.sourceId)) return false;
    if ((c.groupId !== undefined && closedGroups.has(c.groupId)) || (lane === 'audio' && overlaps.has(c.clipId))) return false;
    const blocks = lane === 'video' ? videoBlocks.get(c.clipId) : showsPicture(c) ? undefined : soundBlocks.get(c.clipId);
    return blocks === undefined && !(cardKeys.size > 0 && cardKeys.has(`${lane}:${c.clipId}`)) && !pool.newIds.includes(c.clipId);
  };
  const showsOnlyMedia = (c: TimelineClipCard, lane: Lane) =>
    c.text === undefined &&
    c.effect === undefined &&
    c.speed === undefined &&
    !c.freeze &&
    !c.soundMuted &&
    !(c.keyframeTimes?.length || c.volumeKeyframeTimes?.length) &&
    !(lane === 'video' && groupLeads.has(c.clipId));
  // A row's cards split in one pass: those painted on its canvas and those drawn as elements.
  const drawRow = (cardsOnRow: readonly TimelineClipCard[], lane: Lane) => {
    const lean: LeanCard[] = [];
    const elements: TimelineClipCard[] = [];
    for (const c of cardsOnRow) {
      const place = placeOn(c, lane);
      if (place && paints(c, lane, place)) {
        const combined = combinedOn(c, lane);
        const waveform = media.waveforms.get(c.sourceId);
        const sourceDuration = sourceById.get(c.sourceId)?.info.duration ?? 0;
        lean.push({
          card: c,
          place,
          combined,
          strip: lane === 'video' ? media.strips.get(c.sourceId) : undefined,
          wave: waveform && sourceDuration > 0 && (combined || lane === 'audio') ? { waveform, sourceDuration } : undefined,
        });
      } else if (mountedHere(c, lane)) elements.push(c);
    }
    return { lean, elements };
  };
  // On the audio lane only a clip without a picture shows its strip, and only while linked.
  const speedBarFor = (c: TimelineClipCard, lane: Lane) =>
    c.speedBar && (lane === 'video' || (!showsPicture(c) && c.linked)) ? <SpeedBar key={`speed:${lane}:${c.clipId}`} card={c} lane={lane} handlers={handlers} /> : null;

  const ghostsOn = (lane: Lane, track: number) =>
    ghosts
      .filter((g) => g.lane === lane && g.track === track)
      .map((g) => (
        <div
          key={`${g.key}#${g.generation}`}
          ref={(element) => motion.attachGhost(g, element)}
          className="timelineClipCard timelineDeleteGhost"
          data-delete-key={g.key}
          data-delete-motion={g.animation ? 'restore' : undefined}
          data-lane={lane}
          aria-hidden="true"
          style={{ left: g.leftPx, width: Math.max(3, g.widthPx), '--delete-dissolve-duration': '300ms' } as CSSProperties}
        />
      ));

  // Tile requests follow the view once per frame: the cards of each source ask for their tiles.
  useEffect(() => {
    let frame = 0;
    const ask = () => {
      frame = 0;
      const view = viewport.get();
      if (!(view.pxPerSec > 0)) return;
      for (const [sourceId, store] of media.strips) {
        const using = cards.filter((c) => c.sourceId === sourceId && showsPicture(c));
        if (using.length === 0) continue;
        const wanted = wantedTiles({ cards: using, viewport: view, tileWidthPx: tileWidthPx(store.aspect), duration: store.duration, marginPx: view.width / 2 });
        store.want(wanted.level, wanted.indices);
      }
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(ask);
    };
    schedule();
    const stop = viewport.subscribe(schedule);
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [media.strips, cards, viewport, showsPicture]);

  const jumpEdge = (direction: -1 | 1) => {
    const edge = clipEdgeFrom(committedRanges, ws.playhead.get(), direction);
    if (edge !== null) ws.playhead.set(edge);
  };
  const magnetPress = () => ws.handleToggleMagneticTimeline(!ws.magneticTimeline);
  const recordAudio = !canRecordAudioHere()
    ? { enabled: false, title: t('timeline.recordAudioUnavailable') }
    : ws.busy || ws.addingMedia
      ? { enabled: false, title: t('timeline.recordAudioBusy') }
      : { enabled: true, title: t('timeline.recordAudioTitle') };
  // While a delete is hovered or focused, the cards it would take show it (a lane entry only its card).
  const threatened = (c: TimelineClipCard, lane: Lane) => threat !== null && threat.cards.some((e) => e.clipId === c.clipId && (e.lane === null || e.lane === lane));
  const spots: Record<string, SplitSpot> = { i: 'inside', j: 'join', o: 'outside' };
  const titles = toolbarTitles(
    { busy: ws.busy || ws.addingMedia, spot: spots[playheadFlags[0]!] ?? 'outside', selection, closable: closing },
    t,
    (notice) => noticeText(t, notice),
  );
  const toolbar = (
    <TimelineToolbar
      disabled={ranges.length === 0}
      magnetOn={ws.magneticTimeline}
      onMagnetPress={magnetPress}
      onUndo={ws.handleUndo}
      canUndo={ws.historyStatus.pos > 0}
      onRedo={ws.handleRedo}
      canRedo={ws.historyStatus.pos < ws.historyStatus.stackLength - 1}
      zoomInTo={zoomStep(zoom === null ? null : pxPerSec, limits, 'in')}
      zoomOutTo={zoomStep(zoom === null ? null : pxPerSec, limits, 'out')}
      onZoomRequest={(next) => (next === null ? fitView() : requestZoom(next))}
      canCloseGaps={!ws.busy && closable}
      onCloseGaps={commands.handleCloseAllEmptySpace}
      canSplit={!ws.busy && playheadFlags[0] === 'i'}
      titles={titles}
      onSplit={() => commands.handleSplitAtPlayhead(ws.playhead.get())}
      canDelete={!ws.busy && selection.length > 0}
      onDelete={() => commands.handleDeleteSelection(false)}
      onDeleteHoverChange={toolbarDeleteHover}
      canPrevious={playheadFlags[1] === '1'}
      onPrevious={() => jumpEdge(-1)}
      canNext={playheadFlags[2] === '1'}
      onNext={() => jumpEdge(1)}
      {...(captionBlocks.length > 0 ? { captionLaneShown: captionLane.show } : {})}
      onToggleCaptionLane={() => updateCaptionLane({ show: !captionLane.show })}
      recordAudio={recordAudio}
      onRecordAudio={() => openAudioRecordingFlow(ws.setError)}
      canAddText={!ws.busy && !ws.addingMedia}
      onAddText={() => ws.handleAddText(ws.playhead.get())}
    />
  );

  const seekHidden = (
    <input
      ref={seekInput}
      className="timelineSeekInput"
      type="range"
      aria-label={t('timeline.seek')}
      min={0}
      max={duration}
      step={0.05}
      defaultValue={0}
      onChange={(event) => ws.playhead.set(Number(event.currentTarget.value))}
    />
  );

  // Rows a drag may make stand ready, hidden until the drag points at them.
  const addsVideoTrack = pool.over || dragVisual?.kind === 'story' || (dragVisual?.kind === 'track' && dragVisual.axis === 'video');
  const addsAudioTrack = dragVisual?.kind === 'sound';
  // Each row's cards and how they touch, worked out once per layout rather than on every scroll.
  // Cards carried to another row stay in their own row's markup and float to the row they would
  // land on, so they keep their drawn pictures and sound while the pointer travels.
  const carried = useMemo(() => carriedCards(dragVisual, committedRanges), [dragVisual, committedRanges]);
  const rows = useMemo(() => {
    // Each lane's cards by track, in one pass over the cards rather than several for every row.
    const onTrack = { video: new Map<number, TimelineClipCard[]>(), audio: new Map<number, TimelineClipCard[]>() };
    const drawnOnTrack = { video: new Map<number, TimelineClipCard[]>(), audio: new Map<number, TimelineClipCard[]>() };
    const put = (into: Map<number, TimelineClipCard[]>, track: number, c: TimelineClipCard) => {
      const list = into.get(track);
      if (list) list.push(c);
      else into.set(track, [c]);
    };
    for (const c of cards) {
      if (showsPicture(c)) {
        put(onTrack.video, c.videoTrack, c);
        put(drawnOnTrack.video, carried.video.get(c.clipId) ?? c.videoTrack, c);
      }
      if (onAudioRow(c, sets)) {
        put(onTrack.audio, c.audioTrack, c);
        put(drawnOnTrack.audio, carried.audio.get(c.clipId) ?? c.audioTrack, c);
      }
    }
    const video = laneRows('video', committedSpans.video, spans.video, { above: addsVideoTrack, below: false }).map(({ track, slot, open }) => {
      const onRow = onTrack.video.get(track) ?? [];
      const drawn = drawnOnTrack.video.get(track) ?? [];
      return {
        track,
        slot,
        open,
        cards: drawn,
        edges: trackEdges(drawn.filter((c) => !carried.video.has(c.clipId)).map((c) => ({ id: c.clipId, start: c.start, end: c.end }))),
        attached: onRow.some((c) => isCombined(c, sets.inCard)),
        speed: onRow.some((c) => c.speedBar),
        overlay: isOverlayRow(cards, track),
      };
    });
    const audio = laneRows('audio', committedSpans.audio, spans.audio, { above: addsAudioTrack, below: addsAudioTrack }).map(({ track, slot, open }) => {
      const onRow = onTrack.audio.get(track) ?? [];
      const drawn = drawnOnTrack.audio.get(track) ?? [];
      return {
        track,
        slot,
        open,
        cards: drawn,
        edges: trackEdges(drawn.filter((c) => !carried.audio.has(c.clipId)).map((c) => ({ id: c.clipId, start: c.start + c.audioOffset, end: c.end + c.audioOffset }))),
        speed: onRow.some((c) => c.speedBar && !showsPicture(c) && c.linked),
      };
    });
    return { video, audio, hasAudio: audio.some((row) => row.cards.length > 0) };
  }, [cards, spans, committedSpans, addsVideoTrack, addsAudioTrack, sets, showsPicture, carried]);
  // The float of each carried card: from its own row to the one it would land on, as laid out now
  // (a row opening for a new track moves the rows below it).
  useLayoutEffect(() => {
    const element = inner.current;
    if (!element) return;
    const floated = carriedFloats(element, carried, cards);
    return () => floated.forEach((card) => card.style.removeProperty(card.dataset.lane === 'audio' ? '--audio-drag-y' : '--video-drag-y'));
  }, [carried, cards, rows]);
  const wave = useLiveWaveform();
  const waveShown = liveWaveformShown(wave);
  const waveLane = waveShown ? <LiveWaveformLane pxPerSec={pxPerSec} playhead={ws.playhead} /> : null;
  const waveOwnRow = waveShown && !(rows.hasAudio && rows.audio.some((row) => row.track === wave.lane));

  // ---- empty space and empty tracks ----
  const emptySpaces = useMemo(() => emptySpaceRanges(ws.clips, ws.headGapSec, ws.liftedClips), [ws.clips, ws.headGapSec, ws.liftedClips]);
  const emptyTracks = useMemo(
    () => new Set(emptyTrackRows(rows.video, rows.hasAudio ? rows.audio : [], waveShown ? wave.lane : null).map((e) => `${e.lane}:${e.track}`)),
    [rows, waveShown, wave.lane],
  );
  const anyDrag = drag.dragging || pool.over || gapResize !== null || Boolean(transitionDrop) || Boolean(heldBlock) || Boolean(keyDrag.preview);
  const emptyShown = !anyDrag;
  // The hatch hides over the rows that are empty tracks, measured from below the ruler.
  useLayoutEffect(() => {
    const element = inner.current;
    if (!element) return;
    const measure = () => {
      const top = element.getBoundingClientRect().top + RULER_HEIGHT;
      const boxes = [...element.querySelectorAll<HTMLElement>('[data-empty-track]')].map((row) => {
        const box = row.getBoundingClientRect();
        return { top: box.top - top, bottom: box.bottom - top };
      });
      element.style.setProperty('--empty-gap-row-mask', rowMask(boxes));
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [emptyTracks, emptySpaces, rows, emptyShown, captionLane.show, ranges.length > 0]);
  const emptyTrackButton = (lane: Lane, track: number) => {
    if (!emptyShown || !emptyTracks.has(`${lane}:${track}`)) return null;
    const name = trackName(lane, track);
    return (
      <EmptyTrackButton
        t={t}
        trackText={t(`timeline.trackNames.${name.key}`, { number: name.number })}
        mask={spaceMask(emptySpaces, duration)}
        disabled={ws.busy}
        onDelete={() => commands.handleDeleteEmptyTrack(lane, track)}
      />
    );
  };

  // ---- groups ----
  const { slabs, groupKeys, closedGroups, selectedGroups, uncleanGroups } = useGroupSlabs({ ws, rows, selection, ranges, committedRanges });
  slabLeads.current = new Map(slabs.map((slab) => [slab.groupId, slab.leadId]));
  const openGroup = useCallback((groupId: string) => ws.handleOpenGroup(groupId), [ws.handleOpenGroup]);
  const slabsOn = (lane: Lane, track: number) => {
    if (drag.dragging) return null;
    const here: GroupSlab[] = slabs.filter((slab) => slab.lane === lane && slab.track === track);
    return here.length > 0 ? (
      <GroupSlabs slabs={here} selectedGroups={selectedGroups} uncleanGroups={uncleanGroups} handlers={handlers} onOpen={openGroup} keys={groupKeys} selectedKeys={ws.selectedKeyframes} />
    ) : null;
  };

  if (ranges.length === 0) {
    const audioSeconds = Math.max(0, ...ws.sources.filter((s) => s.info.hasAudio !== false).map((s) => s.info.duration));
    const shell = shellState(ws.addingMedia, ws.clips.length + ws.liftedClips.length, audioSeconds);
    return (
      <div
        ref={root}
        className="timeline timelineCard"
        role="group"
        aria-label={t(shell.kind === 'empty' ? 'timeline.label' : 'timeline.title')}
        tabIndex={-1}
        data-dragover={pool.over || undefined}
      >
        <TimelineResizeHandle />
        {toolbar}
        <TimelineShell state={shell} error={media.error} />
        {seekHidden}
      </div>
    );
  }

  const gapRegions = gaps.map((gap) => {
    const resized = gapResize !== null && gapResize.gap.gapIndex === gap.gapIndex;
    const before = gapResize !== null && gapResize.gap.gapIndex < gap.gapIndex;
    return (
      <GapRegion
        key={gap.afterClipId ?? ''}
        gap={gap}
        pxPerSec={pxPerSec}
        disabled={ws.busy || drag.dragging}
        previewSeconds={resized ? gapResize.seconds : null}
        shiftSec={before ? gapResize.seconds - (gapResize.gap.end - gapResize.gap.start) : 0}
        onPreview={(g, seconds) => setGapResize(seconds === null ? null : { gap: g, seconds })}
        onResize={(g, seconds) => commands.handleResizeGap(g.afterClipId, seconds)}
        onMenu={openSpaceMenu}
      />
    );
  });
  // The ruler labels what the edit would last; a drag's lane may reach past it.
  const ticks = rulerTicks(laneDuration, laneWidth, { from: mountWindow.from, to: Math.min(mountWindow.to, Math.max(duration, shownDuration)) });
  const floatPx = dragVisual?.kind === 'story' ? dragVisual.floatShift * pxPerSec : 0;
  // A glide after a deletion keeps the lane painted as wide as it was until the used space has shrunk.
  const paintedWidth = Math.max(laneWidth, laneHold ?? 0);
  const innerStyle = {
    width: paintedWidth,
    '--lane-duration': laneDuration,
    '--lane-k': paintedWidth > 0 ? laneWidth / paintedWidth : 1,
    '--space-k': `${spaceEndPx}px`,
    ...(floatPx !== 0 ? { '--drag-float': `${floatPx}px` } : {}),
  } as CSSProperties;
  const trimmedEdge = dragVisual?.kind === 'trim' ? dragVisual.edge : gapResize !== null ? 'out' : undefined;
  const scrollLeft = viewport.get().scrollLeft;
  // The card holding the keyboard focus stays an element wherever the view goes, or the focus would
  // fall out of the timeline.
  const focused = document.activeElement;
  const focusedCard = focused instanceof HTMLElement && focused.dataset.clipSelect !== undefined ? `${focused.dataset.clipLane}:${focused.dataset.clipSelect}` : null;
  // Asked of every card at every render, where the focus is usually on none: no key built then.
  const holdsFocus = (c: TimelineClipCard, lane: Lane) => focusedCard !== null && focusedCard === `${lane}:${c.clipId}`;
  const rowLabel = (lane: Lane, track: number) => {
    if (lane === 'video' && track === 0) return t('timeline.videoClips');
    const name = trackName(lane, track);
    const text = t(`timeline.trackNames.${name.key}`, { number: name.number });
    return text.charAt(0).toUpperCase() + text.slice(1);
  };

  return (
    <div ref={root} className="timeline timelineCard" role="group" aria-label={t('timeline.label')} tabIndex={-1} data-pan-scope="" data-dragover={pool.over || undefined}>
      <TimelineResizeHandle />
      {toolbar}
      {media.error && (
        <div className="timelineError" role="alert">
          {t('timeline.waveformFailed', { error: media.error })}
        </div>
      )}
      <div
        ref={scroller}
        id="waveform-track"
        className="timelineScroll"
        data-pan-scroller=""
        data-fitted={width - baseWidth <= 1 || undefined}
        aria-label={t('timeline.scroller')}
        onScroll={(event) => {
          // The zoom's own anchor scroll only puts its rest off. Any other scroll is a step of a
          // run of scrolls, right after a zoom step too, but a drag keeps its cards' elements: the
          // layout it drops animates from them.
          const zooming = zoomRun.going();
          if (zooming) zoomRun.wait();
          const anchored = zooming && event.currentTarget.scrollLeft === anchorPlaced.current;
          if (!anchored && !anyDrag) scrollRun.step();
          publish(true);
        }}
        onPointerDown={startMarquee}
        onContextMenu={(event) => openSpaceMenu(event, null)}
      >
        <div
          ref={inner}
          className="timelineInner"
          style={innerStyle}
          data-clip-drag={(drag.visual?.kind === 'story' && drag.dragging) || undefined}
          data-edge-trimming={trimmedEdge}
        >
          <div className="timelineRuler" data-seekable="" onPointerDown={startScrub}>
            {ticks.map((tick) => (
              <span
                key={`${tick.time}:${tick.terminal ? 't' : ''}`}
                className="timelineTick"
                data-major={tick.major || undefined}
                data-terminal={tick.terminal || undefined}
                style={{ left: devicePixel((tick.time / laneDuration) * laneWidth - 0.5, dpr) }}
              >
                {tick.label && <span className="timelineTickLabel">{tick.label}</span>}
              </span>
            ))}
          </div>
          {captionLane.show && (
            <CaptionLane
              blocks={captionBlocks}
              pxPerSec={pxPerSec}
              docSelection={ws.docSelection}
              onSeek={(time) => ws.playhead.set(time)}
              onSelectWords={(range) => ws.setDocSelection(range)}
            />
          )}
          {rows.video.map((row) => {
            const drawn = drawRow(row.cards, 'video');
            return (
              <div
                key={`v${row.track}`}
                className="filmstripLane"
                {...(row.slot && !row.open ? { 'aria-hidden': true } : { role: 'group', 'aria-label': rowLabel('video', row.track) })}
                data-video-track={row.track}
                data-video-track-slot={row.slot || undefined}
                data-open={row.open || undefined}
                data-attached-audio-row={row.attached || undefined}
                data-overlay-row={row.overlay || undefined}
                data-speed-row={row.speed || undefined}
                data-empty-track={emptyTracks.has(`video:${row.track}`) || undefined}
              >
                <LeanCards t={t} cards={drawn.lean} lane="video" viewport={viewport} handlers={handlers} />
                {row.track === 0 && gapRegions}
                {row.track === 0 &&
                  emptyShown &&
                  emptySpaces.map((space) => (
                    <EmptySpaceButton key={space.start} t={t} space={space} disabled={ws.busy} onClose={(s) => commands.handleCloseEmptySpace(s.start, s.end)} />
                  ))}
                {drawn.elements.map((c) => cardFor(c, 'video', row.edges))}
                {drawn.elements.map((c) => speedBarFor(c, 'video'))}
                {slabsOn('video', row.track)}
                {ghostsOn('video', row.track)}
                {emptyTrackButton('video', row.track)}
                {dropGhosts.length > 0 && <DropGhosts ghosts={dropGhosts.filter((g) => g.lane === 'video' && g.track === row.track)} snapped={dragVisual?.kind === 'story' && dragVisual.snapped} />}
                {row.track === 0 && dragPull && <MagnetPull start={dragPull.start} end={dragPull.end} />}
                {row.track === 0 && settle.pull && <MagnetPull key={settle.pull.key} start={settle.pull.start} end={settle.pull.end} motion="settle" onDone={settle.done} />}
                {row.track === 0 && glidePulls.map((p) => <MagnetPull key={p.key} start={p.start} end={p.end} motion="glide" />)}
                {transitionDrop && transitionGhostTrack === row.track && <TransitionDropGhost plan={transitionDrop} pxPerSec={pxPerSec} />}
                {heldBlock && row === rows.video[0] && (
                  <div
                    className="timelineBlockDropGhost"
                    data-kind={heldBlock.label}
                    aria-hidden="true"
                    style={{ left: heldBlock.start * pxPerSec, width: Math.max(3, heldBlock.length * pxPerSec) }}
                  />
                )}
              </div>
            );
          })}
          <div className="timelineAudioRows" data-collapsed={(!rows.hasAudio && !waveShown) || undefined}>
            {rows.hasAudio &&
              rows.audio.map((row) => {
                const drawn = drawRow(row.cards, 'audio');
                return (
                  <div
                    key={`a${row.track}`}
                    className="timelineTrack"
                    data-audio-track={row.track}
                    data-audio-track-slot={row.slot || undefined}
                    data-slot-edge={row.slot && row.track < committedSpans.audio.min ? 'start' : undefined}
                    data-open={row.open || undefined}
                    data-speed-row={row.speed || undefined}
                    data-empty-track={emptyTracks.has(`audio:${row.track}`) || undefined}
                    {...(row.slot && !row.open ? { 'aria-hidden': true } : rows.audio.length > 1 ? { role: 'group', 'aria-label': rowLabel('audio', row.track) } : {})}
                  >
                    <LeanCards t={t} cards={drawn.lean} lane="audio" viewport={viewport} handlers={handlers} />
                    {drawn.elements.map((c) => cardFor(c, 'audio', row.edges))}
                    {drawn.elements.map((c) => speedBarFor(c, 'audio'))}
                    {slabsOn('audio', row.track)}
                    {ghostsOn('audio', row.track)}
                    {emptyTrackButton('audio', row.track)}
                    {dropGhosts.length > 0 && <DropGhosts ghosts={dropGhosts.filter((g) => g.lane === 'audio' && g.track === row.track)} snapped={dragVisual?.kind === 'story' && dragVisual.snapped} />}
                    {!waveOwnRow && row.track === wave.lane && waveLane}
                  </div>
                );
              })}
            {waveOwnRow && (
              <div className="timelineTrack" data-audio-track={wave.lane} data-live-preview="">
                {waveLane}
              </div>
            )}
          </div>
          {emptyShown && emptySpaces.map((space) => <EmptySpaceHatch key={space.start} space={space} />)}
          {[...pool.guides, ...(heldBlock?.guides ?? [])].map((time) => (
            <div key={time} className="timelineSnapGuide" style={{ left: devicePixel(time * pxPerSec - 1, dpr) }} />
          ))}
          {band && (
            <div className="timelineMarquee" style={{ left: band.left, top: band.top, width: band.right - band.left, height: band.bottom - band.top }} />
          )}
          <div ref={playheadLine} className="timelinePlayhead">
            <div
              ref={caret}
              className="timelinePlayheadCaret"
              role="slider"
              tabIndex={0}
              title={t('timeline.caret')}
              aria-label={t('timeline.caret')}
              aria-valuemin={0}
              aria-valuemax={duration}
              onPointerDown={startScrub}
              onKeyDown={(event) => {
                if (event.key !== 'PageUp' && event.key !== 'PageDown') return;
                event.preventDefault();
                ws.playhead.set(pageSeek(ws.playhead.get(), duration, event.key));
              }}
              style={{ '--caret-overhang': `${CARET_HALF}px`, '--scroll-left': `${scrollLeft}px` } as CSSProperties}
            />
          </div>
        </div>
      </div>
      <TrackScrollbar scroller={scroller} />
      <TimelineScrollbar viewport={viewport} laneWidth={paintedWidth} scroller={() => scroller.current} />
      {seekHidden}
      {menu && <ClipMenu at={menu} ws={ws} commands={commands} ranges={committedRanges} onClose={closeMenu} onThreat={setDeleteAsk} />}
      {spaceMenu && <TimelineMenu at={spaceMenu} ws={ws} commands={commands} onClose={closeSpaceMenu} />}
      {transitionMenu && <TransitionMenu at={transitionMenu} ws={ws} commands={commands} onClose={closeTransitionMenu} />}
      {keyframeMenu && <KeyframeMenu at={keyframeMenu} ws={ws} onOpenInspector={() => setInspectorCollapsed(false)} onClose={closeKeyframeMenu} />}
    </div>
  );
}
