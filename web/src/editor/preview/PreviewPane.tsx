// The "preview" pane: the composed picture of the edit (the preview stage) in a frame of the
// project's canvas shape, with the burnt-in captions and the canvas editing overlay over it and the
// transport bar below it. The canvas zoom shows the frame larger or smaller inside the pane.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspace } from '../workspace/useWorkspace';
import { projectCanvasLabel } from '../kit/ProjectCanvasButton';
import { LAYOUT_RESIZE_SETTLED, layoutMoving, PANEL_SLIDE_SETTLED } from '../workspace/layoutModel';
import type { PaneProps } from '../workspace/paneProps';
import { CanvasOverlay } from './CanvasOverlay';
import type { CanvasPreview } from '../stage/overlayModel';
import { useCanvasEditing, useRegionPreview } from './useCanvasEditing';
import { applyCaptionPatch } from '../workspace/captions/captionsModel';
import { CaptionLayer } from '../stage/CaptionLayer';
import { baseCaptionOf, captionAt, captionStore, captionTrack } from '../workspace/captionState';
import { storylineCues, storylineSegments } from '../render/resolveStoryline';
import { fittedCaptionOptions } from '../../project/model/captionCues';
import { playedPieces } from '../workspace/sourceUse';
import { TransportBar } from './TransportBar';
import { OriginalClipView } from '../original_clip/OriginalClipView';
import { useOriginalClipRequest } from '../workspace/originalClipState';
import { usePreviewStage } from '../stage/PreviewStage';
import { frameRect } from '../workspace/canvasZoom';
import { useCanvasZoom } from './useCanvasZoom';
import { useFrameExport, type FrameExport } from './useFrameExport';
import { useFullscreenControls } from './useFullscreenControls';
import { fitBox } from './stageFit';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { isControlSpace, isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import { lastComponent } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { useSnackbar, type SnackbarOptions } from '../../ui/snackbar';
import type { ProxyNotice } from '../playback/proxyManager';
import './preview.css';

const PROXY_NOTICE_TONES: Record<ProxyNotice, SnackbarOptions> = {
  preparing: { tone: 'info' },
  preparingHdr: { tone: 'info' },
  ready: { tone: 'success', quiet: true },
  failed: { tone: 'error' },
  missing: { tone: 'info' },
  browser: { tone: 'info' },
};

/** A skip this near its end is already over; seeking again would only stutter. */
const SKIP_SLACK = 0.01;

/**
 * The preview area's size. While the layout around it is being resized the frame keeps the size it
 * had, so the picture and the canvas overlay do not re-fit on every step of the drag; it is measured
 * again once the layout has settled.
 */
function useAreaSize() {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const measure = () => {
      if (layoutMoving()) return;
      const box = element.getBoundingClientRect();
      setSize((was) => (Math.abs(was.width - box.width) > 0.25 || Math.abs(was.height - box.height) > 0.25 ? { width: box.width, height: box.height } : was));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    window.addEventListener(LAYOUT_RESIZE_SETTLED, measure);
    window.addEventListener(PANEL_SLIDE_SETTLED, measure);
    return () => {
      observer.disconnect();
      window.removeEventListener(LAYOUT_RESIZE_SETTLED, measure);
      window.removeEventListener(PANEL_SLIDE_SETTLED, measure);
    };
  }, []);
  return { ref, size };
}

/** A playable copy of a source being made: how far it is. */
function PreparingChip({ fraction, label }: { fraction: number; label: string }) {
  const percent = Math.round(Math.min(1, Math.max(0, fraction)) * 100);
  return (
    <div className="proxyChip" role="progressbar" aria-label={label} title={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
      <span className="proxyChipBar" style={{ width: `${percent}%` }} />
    </div>
  );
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
  const { liftedClips, setRegionPreview } = useRegionPreview(lookedLifted);
  const panel = useRef<HTMLDivElement>(null);
  const fullscreen = useFullscreenControls(panel);
  const area = useAreaSize();
  const [canvasPreview, setCanvasPreview] = useState<CanvasPreview | null>(null);
  const fitSize = fitBox(area.size, output.width / output.height);
  // The canvas zoom moves and sizes the stage's box inside the fitted frame; every layer, the
  // captions and the editing overlay follow the box, so handles stay on the picture.
  const canvasFrame = useRef<HTMLDivElement>(null);
  const zoom = useCanvasZoom({ region: area.ref, frame: canvasFrame, box: fitSize, enabled: clips.length + liftedClips.length > 0 });
  const zoomed = frameRect(zoom.view, fitSize);
  const frameSize = { width: zoomed.width, height: zoomed.height };
  const snackbar = useSnackbar();
  const onProxyNotice = useCallback(
    (notice: ProxyNotice, source: ProjectSource) => {
      const options = PROXY_NOTICE_TONES[notice];
      snackbar.show(t(`preview.proxyNotices.${notice}`, { name: lastComponent(source.sourcePath) }), options);
    },
    [snackbar, t],
  );
  // Stretches the silence tool marks are jumped over while playing, so the user hears the result.
  const { pendingSilenceSkip, handleSwitchProxy } = workspace;
  const proxyGate = useMemo(
    () => ({ pendingGaps: pendingSilenceSkip.length > 0, switchProxy: (source: ProjectSource, path: string) => handleSwitchProxy(source.id, path) }),
    [pendingSilenceSkip.length, handleSwitchProxy],
  );
  const stage = usePreviewStage({ clips, liftedClips, headGapSec, sources, storylineWords, output, playhead, box: frameSize, canvasPreview, onProxyNotice, proxyGate });
  const { engine, storyline, time, viewport } = stage;
  // The canvas overlay's items at the playhead and what its gestures and menu do.
  const canvas = useCanvasEditing({ frame: frameSize, stage, clips, liftedClips, sources, output, setCanvasPreview, setRegionPreview, pause: () => pauseEditor() });

  // The burnt-in captions of the export, on the same storyline time as its pieces.
  const captionCues = useMemo(
    () =>
      captionTrack(
        captions.enabled ? storylineCues({ clips, liftedClips, headGapSec, sources, ...storylineWords }, captions, fittedCaptionOptions(captions.style, output.width, output.height)) : [],
        captions.style.highlight !== null,
      ),
    [captions, clips, liftedClips, headGapSec, sources, storylineWords, output.width, output.height],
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

  const { playing, seekToTime } = engine;
  useEffect(() => {
    if (!playing) return;
    const inside = pendingSilenceSkip.find((range) => time >= range.start && time < range.end - SKIP_SLACK);
    if (inside) seekToTime(inside.end);
  }, [playing, time, pendingSilenceSkip, seekToTime]);
  const box = frameSize;
  const frame = useFrameExport({ viewport, time });
  const original = useOriginalClipRequest();
  const placedPieces = useMemo(() => playedPieces(storyline.segments, clips, liftedClips), [storyline.segments, clips, liftedClips]);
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
      // Escape leaves full screen, as in a browser.
      if (event.key === 'Escape' && document.fullscreenElement) {
        event.preventDefault();
        void document.exitFullscreen().catch(() => {});
        return;
      }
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
    <div
      className={['lq-preview', fullscreen.active && 'fullscreenActive', fullscreen.controlsHidden && 'fullscreenControlsHidden'].filter(Boolean).join(' ')}
      ref={panel}
      onKeyDown={onKeyDown}
      data-preview-panel
    >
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
            <CanvasOverlay frame={box} {...canvas} />
          </div>
          {/* The players stay mounted under it, so the first clip added plays at once. */}
          {clips.length + liftedClips.length === 0 && <div className="videoPreviewPlaceholder" aria-hidden="true" />}
        </div>
        {stage.preparing.count > 0 && <PreparingChip fraction={stage.preparing.fraction} label={t('preview.proxyChip')} />}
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
        canvasLabel={projectCanvasLabel(output)}
        zoom={clips.length + liftedClips.length > 0 ? zoom : null}
      />
    </div>
  );
}
