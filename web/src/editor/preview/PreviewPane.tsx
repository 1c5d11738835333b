// The "preview" pane: the composed picture of the edit (the preview stage) in a frame of the
// project's canvas shape, with the burnt-in captions and the canvas editing overlay over it and the
// transport bar below it. The canvas zoom shows the frame larger or smaller inside the pane.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspace } from '../workspace/useWorkspace';
import type { PaneProps } from '../layout/viewSlots';
import { CanvasOverlay, type CanvasPreview } from './CanvasOverlay';
import { applyCaptionPatch } from '../captions/captionsModel';
import { CaptionLayer } from './CaptionLayer';
import { baseCaptionOf, captionAt, captionStore, captionTrack } from './captionState';
import { storylineCues, storylineSegments } from '../render/resolveStoryline';
import { overlayItems, stackTexts, type OverlayItem, type Pose } from './overlayModel';
import { clipRate } from '../../project/model/clipLook';
import { isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { normalizeTextStyle, type TextStyle } from '../../project/model/textStyle';
import { videoTrackOf } from '../../project/model/tracks';
import { normalizeGroupLook } from '../../project/model/groupLook';
import { resetClipProperties } from '../clip_ops/appearance';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { textClipStateAt } from '../render/textAnimation';
import { useTimelineCommands } from '../timeline/useTimelineCommands';
import type { WordMenuItem } from '../transcript_panel/WordMenu';
import { framingChoice, trackMoves, type TrackMove } from './canvasMenu';
import { effectRegionAt, type Region, type RegionEffect } from './effectRegion';
import { textBlockBox } from './textBox';
import { textClipsAt } from './TextLayer';
import { cropAt } from './pieceLook';
import { TransportBar } from './TransportBar';
import { OriginalClipView } from '../original_clip/OriginalClipView';
import { useOriginalClipRequest } from '../original_clip/originalClipState';
import { usePreviewStage } from './PreviewStage';
import { frameRect } from './canvasZoom';
import { useCanvasZoom } from './useCanvasZoom';
import { useFrameExport, type FrameExport } from './useFrameExport';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { isControlSpace, isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import './preview.css';

/** A skip this near its end is already over; seeking again would only stutter. */
const SKIP_SLACK = 0.01;

/** The largest box of the given aspect inside the area. */
function fitBox(area: { width: number; height: number }, aspect: number) {
  if (!(area.width > 0 && area.height > 0 && aspect > 0)) return { width: 0, height: 0 };
  const width = Math.min(area.width, area.height * aspect);
  return { width: Math.floor(width), height: Math.floor(width / aspect) };
}

function useAreaSize() {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => {
      const box = element.getBoundingClientRect();
      setSize((was) => (Math.abs(was.width - box.width) > 0.25 || Math.abs(was.height - box.height) > 0.25 ? { width: box.width, height: box.height } : was));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, size };
}

const RESET_SETTINGS = ['x', 'y', 'scale'];

/** Renders again each time the page loads a font, so texts are measured again in it. */
function useFontLoads(): void {
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const bump = () => setLoads((n) => n + 1);
    window.addEventListener('lumenquill:custom-font-loaded', bump);
    document.fonts?.addEventListener?.('loadingdone', bump);
    return () => {
      window.removeEventListener('lumenquill:custom-font-loaded', bump);
      document.fonts?.removeEventListener?.('loadingdone', bump);
    };
  }, []);
  void loads;
}

export function PreviewPane(_: PaneProps) {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  // The clip lists with any look a field is still previewing, so the picture follows the drag.
  const { previewClips: clips, previewLifted: lookedLifted, headGapSec, sources, output, storylineWords, captions: committedCaptions, captionStylePreview } = workspace;
  // A style the user is trying out shows on the picture before it is committed.
  const captions = useMemo(
    () => (captionStylePreview ? applyCaptionPatch(committedCaptions, { style: captionStylePreview }) : committedCaptions),
    [committedCaptions, captionStylePreview],
  );
  const { playhead } = workspace;
  // A blur or spotlight region being dragged on the canvas shows on the picture before it is stored.
  const [regionPreview, setRegionPreview] = useState<{ clipId: string; effect: RegionEffect; patch: Partial<Region> } | null>(null);
  const liftedClips = useMemo(
    () =>
      regionPreview
        ? lookedLifted.map((c) => (c.id === regionPreview.clipId ? { ...c, [regionPreview.effect]: { ...(c[regionPreview.effect] as object | undefined), ...regionPreview.patch } } : c))
        : lookedLifted,
    [lookedLifted, regionPreview],
  );
  const panel = useRef<HTMLDivElement>(null);
  const area = useAreaSize();
  const [canvasPreview, setCanvasPreview] = useState<CanvasPreview | null>(null);
  const fitSize = fitBox(area.size, output.width / output.height);
  // The canvas zoom moves and sizes the stage's box inside the fitted frame; every layer, the
  // captions and the editing overlay follow the box, so handles stay on the picture.
  const canvasFrame = useRef<HTMLDivElement>(null);
  const zoom = useCanvasZoom({ region: area.ref, frame: canvasFrame, box: fitSize, enabled: clips.length + liftedClips.length > 0 });
  const zoomed = frameRect(zoom.view, fitSize);
  const frameSize = { width: zoomed.width, height: zoomed.height };
  // The playable-sources layer decides what a failed source needs; until it has, the failure is logged.
  const onSourceError = useCallback((id: string, kind: string | null) => {
    console.warn(`[preview] source ${id} cannot play${kind ? ` (${kind})` : ''}`);
  }, []);
  const stage = usePreviewStage({ clips, liftedClips, headGapSec, sources, storylineWords, output, playhead, box: frameSize, canvasPreview, onSourceError });
  const { engine, storyline, time, viewport } = stage;
  // The canvas's items follow the stage's layers, grouped clips as one item unless their group is
  // open, with the texts at the playhead among them by track.
  useFontLoads();
  const canvasItems = (() => {
    const members = (id: string) => liftedClips.filter((c) => linkGroupOf(c) === id);
    const trackOf = (item: OverlayItem) => {
      if (item.kind === 'group') return Math.max(0, ...members(item.id).map(videoTrackOf));
      const clip = liftedClips.find((c) => c.id === item.id);
      return clip ? videoTrackOf(clip) : 0;
    };
    const pictures = overlayItems(frameSize, stage.canvasLayers, stage.groupTransform, workspace.openGroupId).map((item) => ({ item, track: trackOf(item) }));
    const texts = textClipsAt(liftedClips, time).flatMap((clip) => {
      const style = clip.text as TextStyle;
      const content = textBlockBox(style, frameSize);
      if (!content) return [];
      const motion = textClipStateAt(clip, time);
      const item: OverlayItem = {
        id: clip.id,
        kind: 'text',
        content,
        own: { x: 0, y: 0, scale: 100, rotation: 0 },
        outer: null,
        sourceTime: null,
        text: { x: style.x, y: style.y, scale: style.fontSize },
        motion: { x: motion.translate.x, y: motion.translate.y, scale: motion.scale },
      };
      return [{ item, track: videoTrackOf(clip) }];
    });
    return stackTexts(pictures, texts);
  })();
  const textDrag = useRef<string | null>(null);
  const previewCanvas = (preview: CanvasPreview | null) => {
    setCanvasPreview(preview);
    if (preview?.kind === 'text') {
      textDrag.current = preview.id;
      workspace.handlePreviewTextStyle(preview.id, { x: preview.pose.x, y: preview.pose.y, fontSize: preview.pose.scale });
    } else if (textDrag.current !== null) {
      workspace.handlePreviewTextStyle(textDrag.current, null);
      textDrag.current = null;
    }
  };
  const commitCanvas = (item: OverlayItem, pose: Pose) => {
    if (item.kind === 'text') workspace.handleSetTextStyle(item.id, { x: pose.x, y: pose.y, fontSize: pose.scale });
    else if (item.kind === 'group') workspace.handleSetGroupLook(item.id, { transform: pose }, time);
    else workspace.handleSetClipTransform(item.id, pose, item.sourceTime);
  };
  const membersOf = (item: OverlayItem) => (item.kind === 'group' ? [...clips, ...liftedClips].filter((c) => linkGroupOf(c) === item.id).map((c) => c.id) : [item.id]);
  const canvasSelected = (item: OverlayItem) => {
    const chosen = new Set(workspace.clipSelection.filter((entry) => entry.lane !== 'audio').map((entry) => entry.clipId));
    return membersOf(item).every((id) => chosen.has(id));
  };
  const selectCanvasItem = (item: OverlayItem) => workspace.setClipSelection(membersOf(item).map((clipId) => ({ clipId, lane: null })));
  const storedText = (clipId: string) => {
    const clip = workspace.liftedClips.find((c) => c.id === clipId);
    return clip && isTextClip(clip) ? normalizeTextStyle(clip.text) : null;
  };
  const textEditing = {
    storedStyle: storedText,
    preview: workspace.handlePreviewTextStyle,
    commit: workspace.handleSetTextStyle,
    pause: () => {
      if (engineNow.current.playing) engineNow.current.togglePlay();
    },
  };
  const timeline = useTimelineCommands();
  const selectedId = workspace.clipSelection.length === 1 ? workspace.clipSelection[0]!.clipId : null;
  const shownRegion = selectedId && workspace.clipSelection[0]!.lane !== 'audio' ? effectRegionAt(liftedClips, selectedId, time) : null;
  const canvasRegion =
    shownRegion && selectedId
      ? {
          clipId: selectedId,
          region: shownRegion.region,
          preview: (patch: Partial<Region> | null) => setRegionPreview(patch ? { clipId: selectedId, effect: shownRegion.effect, patch } : null),
          commit: (patch: Partial<Region>) => workspace.handleSetEffectRecord(selectedId, shownRegion.effect, patch),
          menu: (): WordMenuItem[] => [
            ...(workspace.inspectorCollapsed ? [{ label: t('preview.canvasMenu.openInspector'), run: () => workspace.setInspectorCollapsed(false) }] : []),
            { label: t('preview.canvasMenu.deleteClip'), run: () => timeline.handleRemoveClip(selectedId, 'video', false), danger: true },
          ],
        }
      : null;
  const canvasMenu = (item: OverlayItem): WordMenuItem[] => {
    const entries: WordMenuItem[] = [];
    const entry = (key: string, run: () => void, extra: Partial<WordMenuItem> = {}) => entries.push({ label: t(`preview.canvasMenu.${key}`), run, ...extra });
    const first = membersOf(item)[0];
    const clip: ProjectClip | undefined = [...clips, ...liftedClips].find((c) => c.id === item.id);
    const lifted: LiftedClip | null = liftedClips.find((c) => c.id === item.id) ?? null;
    if (item.kind === 'group' && first) entry('ungroup', () => timeline.handleToggleClipGroup(first));
    if (item.kind === 'picture' && clip) {
      const source = sources.find((s) => s.id === clip.sourceId);
      const crop = cropAt(clip, item.sourceTime ?? 0);
      const picture = source?.info.width && source.info.height ? { width: (source.info.width * (100 - crop.left - crop.right)) / 100, height: (source.info.height * (100 - crop.top - crop.bottom)) / 100 } : null;
      const choice = framingChoice(clip.fit === 'fill' ? 'fill' : 'fit', item.own, picture, output);
      const atLane = item.sourceTime ?? 0;
      entry(choice.fit === 'fit' ? 'fitCanvas' : 'fillCanvas', () =>
        workspace.handleSetClipFraming([item.id], { fit: choice.fit }, { clipId: item.id, patch: { x: 0, y: 0, ...(choice.scale === null ? {} : { scale: choice.scale }) }, atLane }),
      );
    }
    if (item.kind === 'text' && item.text && (item.text.x !== 50 || item.text.y !== 50)) entry('resetPosition', () => workspace.handleSetTextStyle(item.id, { x: 50, y: 50 }));
    if (item.kind === 'picture' && clip && resetClipProperties([clip], clip.id, RESET_SETTINGS)[0] !== clip) entry('resetPositionSize', () => workspace.handleResetClipLook(item.id, RESET_SETTINGS));
    if (item.kind === 'group') {
      const member = liftedClips.find((c) => linkGroupOf(c) === item.id) ?? clips.find((c) => linkGroupOf(c) === item.id);
      const look = member ? normalizeGroupLook(member.groupLook) : null;
      const moved = item.own.x !== 0 || item.own.y !== 0 || item.own.scale !== 100 || RESET_SETTINGS.some((name) => (look?.keyframes?.[name]?.length ?? 0) > 0);
      if (moved) entry('resetPositionSize', () => workspace.handleResetClipLook(item.id, RESET_SETTINGS));
    }
    if (item.kind !== 'group' && clip) {
      const moves = trackMoves(lifted, item.kind === 'text', liftedClips);
      const hint = (move: TrackMove) => (move.blocked ? { disabledHint: t(`preview.canvasMenu.${move.blocked === 'overlap' ? 'trackTaken' : 'onMainTrack'}`) } : {});
      const start = lifted?.connectStartSec ?? 0;
      if (moves.forward) entry('bringForward', () => timeline.handleMoveLiftedClip(item.id, start, moves.forward!.track), hint(moves.forward));
      if (moves.backward) entry('sendBackward', () => timeline.handleMoveLiftedClip(item.id, start, moves.backward!.track), hint(moves.backward));
    }
    if (workspace.inspectorCollapsed) entry('openInspector', () => workspace.setInspectorCollapsed(false));
    if (first) entry(item.kind === 'group' ? 'deleteGroup' : 'deleteClip', () => timeline.handleRemoveClip(first, 'video', false), { danger: true });
    return entries;
  };

  // The burnt-in captions of the export, on the same storyline time as its pieces.
  const captionCues = useMemo(
    () => captionTrack(captions.enabled ? storylineCues({ clips, headGapSec, sources, ...storylineWords }, captions) : [], captions.style.highlight !== null),
    [captions, clips, headGapSec, sources, storylineWords],
  );
  // The transcript lays its paragraphs out by these cues and seeks to where a word's cue shows.
  const { speechDocument } = workspace;
  useEffect(() => {
    if (captionCues.cues.length === 0 || !speechDocument) return captionStore.publish(null);
    const view = storylineSegments({ clips, headGapSec, sources, ...storylineWords }).view;
    const base = baseCaptionOf(captionCues, storyline, view.words.map((w) => w.ref), speechDocument.words.map((w) => w.id));
    captionStore.publish(base);
  }, [captionCues, storyline, speechDocument, clips, headGapSec, sources, storylineWords]);
  useEffect(() => () => captionStore.publish(null), []);
  const { picture } = engine;

  // Stretches the silence tool marks are jumped over while playing, so the user hears the result.
  const { pendingSilenceSkip } = workspace;
  const { playing, seekToTime } = engine;
  useEffect(() => {
    if (!playing) return;
    const inside = pendingSilenceSkip.find((range) => time >= range.start && time < range.end - SKIP_SLACK);
    if (inside) seekToTime(inside.end);
  }, [playing, time, pendingSilenceSkip, seekToTime]);
  const box = frameSize;
  const frame = useFrameExport({ viewport, time });
  const original = useOriginalClipRequest();
  const placedPieces = useMemo(
    () => [
      ...storyline.segments,
      ...liftedClips.map((c) => ({ clipId: c.id, sourceId: c.sourceId, sourceIn: c.in, sourceOut: c.out, timelineIn: c.connectStartSec, timelineOut: c.connectStartSec + (c.out - c.in) / clipRate(c) })),
    ],
    [storyline.segments, liftedClips],
  );
  const engineNow = useRef(engine);
  engineNow.current = engine;
  const pauseEditor = useCallback(() => {
    if (engineNow.current.playing) engineNow.current.togglePlay();
  }, []);

  // The play key works wherever the page has the focus, unless a field, menu, dialog or a control
  // reached by keyboard takes the key; inside the preview its own keys below answer first.
  // The full-screen and frame keys follow the same rule; they act only when the edit has pictures.
  const { togglePlay } = engine;
  const frameKeys = useRef({ frame: null as FrameExport | null, pictures: false });
  frameKeys.current = { frame, pictures: workspace.hasVideo && workspace.clips.length + workspace.liftedClips.length > 0 };
  useEffect(() => {
    const onWindowKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (event.defaultPrevented || isDialogOpen() || isMenuOrSelectOpen()) return;
      const play = matchesShortcut(event, 'play-pause');
      const fullscreen = !play && matchesShortcut(event, 'preview-fullscreen');
      const saveFrame = !play && !fullscreen && matchesShortcut(event, 'export-frame');
      if (!play && !fullscreen && !saveFrame) return;
      // A slider keeps its arrows but not the full-screen key.
      const slider = target instanceof HTMLInputElement && target.type === 'range';
      if (isTextEntry(target) && !(fullscreen && slider)) return;
      if (play && isControlSpace(event, target)) return;
      const { frame, pictures } = frameKeys.current;
      if (fullscreen) {
        if (document.fullscreenElement) {
          event.preventDefault();
          void document.exitFullscreen().catch(() => {});
        } else if (pictures) {
          event.preventDefault();
          void panel.current?.requestFullscreen().catch(() => {});
        }
        return;
      }
      if (saveFrame) {
        if (!pictures || !frame?.available) return;
        event.preventDefault();
        frame.exportFrame(false);
        return;
      }
      event.preventDefault();
      togglePlay();
    };
    window.addEventListener('keydown', onWindowKey);
    return () => window.removeEventListener('keydown', onWindowKey);
  }, [togglePlay]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLTextAreaElement) return;
    if (event.key === 'k' || event.key === 'K' || event.key === ' ') {
      event.preventDefault();
      engine.togglePlay();
    } else if (event.key === 'm' || event.key === 'M') engine.toggleMute();
  };

  return (
    <div className="lq-preview" ref={panel} onKeyDown={onKeyDown} data-preview-panel>
      <div
        className="lq-preview-area videoPreviewWrap"
        ref={area.ref}
        tabIndex={-1}
        data-pan-own
        data-canvas-zoom={zoom.view ? 'on' : undefined}
      >
        <div
          className="videoCanvasFrame"
          ref={canvasFrame}
          style={
            {
              width: fitSize.width,
              height: fitSize.height,
              '--cz-left': `${zoomed.left}px`,
              '--cz-top': `${zoomed.top}px`,
              '--cz-width': `${zoomed.width}px`,
              '--cz-height': `${zoomed.height}px`,
            } as CSSProperties
          }
        >
          <div className="videoPictureViewport lq-preview-stage" ref={viewport} data-blank={picture.blank || undefined}>
            {stage.layers}
            <CaptionLayer caption={captionAt(captionCues, storyline, time)} style={captions.style} frame={box} />
            <CanvasOverlay
              frame={box}
              items={canvasItems}
              onPreview={previewCanvas}
              onCommit={commitCanvas}
              onOpenGroup={workspace.handleOpenGroup}
              openGroupId={workspace.openGroupId}
              onSelect={selectCanvasItem}
              textEditing={textEditing}
              menuFor={canvasMenu}
              region={canvasRegion}
              isSelected={canvasSelected}
            />
          </div>
        </div>
        {zoom.tip && (
          <div className="canvasZoomTip" role="status">
            {t('preview.zoomHint')}
          </div>
        )}
      </div>
      {original && (
        <OriginalClipView
          key={original.token}
          sourceId={original.sourceId}
          pieces={placedPieces}
          editorPlaying={engine.playing}
          pauseEditor={pauseEditor}
          seekEditor={engine.seekToTime}
        />
      )}
      <TransportBar
        time={time}
        duration={engine.duration}
        playing={engine.playing}
        onSeek={engine.seekToTime}
        onTogglePlay={engine.togglePlay}
        onFullscreen={() => void panel.current?.requestFullscreen().catch(() => {})}
        onExportFrame={frame.exportFrame}
        exportFrameTitle={frame.title}
        canExportFrame={frame.available}
        zoom={clips.length + liftedClips.length > 0 ? zoom : null}
      />
    </div>
  );
}
