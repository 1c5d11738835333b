// The "preview" pane: the storyline played by the playback engine in a picture of the project's
// canvas shape, with the transport bar below it.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useWorkspace } from '../workspace/useWorkspace';
import type { PaneProps } from '../layout/viewSlots';
import { directUrl, usePlayableSources } from './playableSources';
import { useDraftPictures } from './draftPictures';
import { FollowerAudio, TrackLayers, trackPiecesAt } from './TrackLayers';
import { soundPiecesAt } from './trackLook';
import { storylineOf, type Storyline } from './storyline';
import { CanvasOverlay } from './CanvasOverlay';
import { applyCaptionPatch } from '../captions/captionsModel';
import { CaptionLayer } from './CaptionLayer';
import { TextLayer, textClipsAt } from './TextLayer';
import { videoTrackOf } from '../../project/model/tracks';
import { baseCaptionOf, captionAt, captionStore, captionTrack } from './captionState';
import { separateSounds, storylineCues, storylineSegments } from '../render/resolveStoryline';
import { contentBox, poseTransform, type Pose } from './overlayModel';
import { spotlightsAt } from './effectLook';
import { cropView } from './pieceLook';
import { SpotlightLayer } from './SpotlightLayer';
import type { PictureState } from './usePlaybackEngine';
import { documentToTimeline, segmentRate } from '../../project/model/timeline';
import { clipRate, normalizeTransform } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { propertyValueAt } from '../clip_ops/appearance';
import { TransitionLayer } from './TransitionLayer';
import { transitionOverlayAt } from './transitionState';
import { TransportBar } from './TransportBar';
import { OriginalClipView } from '../original_clip/OriginalClipView';
import { useOriginalClipRequest } from '../original_clip/originalClipState';
import { usePlaybackEngine } from './usePlaybackEngine';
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

/** The storyline picture at the playhead that the canvas can move and scale. */
function activePicture(
  storyline: Storyline,
  picture: PictureState,
  clips: readonly ProjectClip[],
  sources: readonly ProjectSource[],
  time: number,
  frame: { width: number; height: number },
) {
  if (picture.blank) return null;
  const segment = storyline.segments[picture.clipIndex];
  const clip = segment && clips.find((c) => c.id === segment.clipId);
  const source = segment && sources.find((s) => s.id === segment.sourceId);
  if (!clip || !source || !(source.info.hasVideo || source.info.isImage)) return null;
  const t = documentToTimeline(storyline.segments, storyline.gaps, time);
  const sourceTime = segment.sourceIn + Math.max(0, t - segment.timelineIn) * segmentRate(segment);
  const fill = clip.fit === 'fill';
  const own = { width: source.info.width ?? frame.width, height: source.info.height ?? frame.height };
  return {
    clipId: clip.id,
    sourceTime,
    fill,
    rotation: normalizeTransform(clip.transform)?.rotation ?? 0,
    pose: { x: propertyValueAt(clip, 'x', sourceTime), y: propertyValueAt(clip, 'y', sourceTime), scale: propertyValueAt(clip, 'scale', sourceTime) },
    content: contentBox(frame, own, fill),
    crop: cropView(clip, sourceTime, own, frame),
  };
}

export function PreviewPane(_: PaneProps) {
  const workspace = useWorkspace();
  // The clip lists with any look a field is still previewing, so the picture follows the drag.
  const { previewClips: clips, previewLifted: liftedClips, headGapSec, sources, output, storylineWords, captions: committedCaptions, captionStylePreview } = workspace;
  // A style the user is trying out shows on the picture before it is committed.
  const captions = useMemo(
    () => (captionStylePreview ? applyCaptionPatch(committedCaptions, { style: captionStylePreview }) : committedCaptions),
    [committedCaptions, captionStylePreview],
  );
  const { playhead } = workspace;
  const time = useSyncExternalStore(playhead.subscribe, playhead.get);
  const videoA = useRef<HTMLVideoElement>(null);
  const videoB = useRef<HTMLVideoElement>(null);
  const videos = useMemo(() => ({ a: videoA, b: videoB }), []);
  const panel = useRef<HTMLDivElement>(null);
  const storylineFrame = useRef<HTMLDivElement>(null);
  const viewport = useRef<HTMLDivElement>(null);
  const area = useAreaSize();

  const storyline = useMemo(
    () => storylineOf(clips, liftedClips, headGapSec, sources, storylineWords),
    [clips, liftedClips, headGapSec, sources, storylineWords],
  );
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
  const { urlFor, isImage } = usePlayableSources(sources);
  const byId = useMemo(() => new Map(sources.map((s) => [s.id, s])), [sources]);
  // A look being tried out in the inspector shows in place of its source's picture.
  const drafts = useDraftPictures();
  const followerUrl = useCallback((id: string) => {
    const source = byId.get(id);
    return drafts.get(id) ?? (source ? directUrl(source) : null);
  }, [byId, drafts]);
  // The playable-sources layer decides what a failed source needs; until it has, the failure is logged.
  const onSourceError = useCallback((id: string, kind: string | null) => {
    console.warn(`[preview] source ${id} cannot play${kind ? ` (${kind})` : ''}`);
  }, []);

  const engine = usePlaybackEngine({
    videos,
    frame: storylineFrame,
    segments: storyline.segments,
    gaps: storyline.gaps,
    total: storyline.total,
    urlFor,
    isImage,
    playhead,
    onSourceError,
  });
  const { picture } = engine;

  // Stretches the silence tool marks are jumped over while playing, so the user hears the result.
  const { pendingSilenceSkip } = workspace;
  const { playing, seekToTime } = engine;
  useEffect(() => {
    if (!playing) return;
    const inside = pendingSilenceSkip.find((range) => time >= range.start && time < range.end - SKIP_SLACK);
    if (inside) seekToTime(inside.end);
  }, [playing, time, pendingSilenceSkip, seekToTime]);
  const [dragPose, setDragPose] = useState<Pose | null>(null);
  const frameSize = fitBox(area.size, output.width / output.height);
  const active = activePicture(storyline, picture, clips, sources, time, frameSize);
  const pose = dragPose ?? active?.pose ?? null;
  const pieces = trackPiecesAt(liftedClips, byId, time);
  const separate = useMemo(() => separateSounds(liftedClips, sources), [liftedClips, sources]);
  const heard = useMemo(() => new Set(separate.map((s) => s.clip.id)), [separate]);
  const spotlights = spotlightsAt(liftedClips, time);
  const lowest = Math.min(0, ...pieces.map((p) => p.track), ...spotlights.map((p) => p.track));
  const layers = (below: boolean) => (
    <TrackLayers pieces={pieces.filter((p) => (p.track < 0) === below)} urlFor={followerUrl} playing={engine.playing} muted={engine.muted} heard={heard} lowest={lowest} time={time} />
  );
  const sounds = soundPiecesAt(separate, new Set(pieces.filter((p) => !p.image).map((p) => p.clip.id)), time);
  const transition = transitionOverlayAt(storyline.segments, documentToTimeline(storyline.segments, storyline.gaps, time));
  const still = !picture.blank && picture.sourceId !== null && isImage(picture.sourceId) ? (drafts.get(picture.sourceId) ?? urlFor(picture.sourceId)) : null;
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

  const videoProps = (side: 'a' | 'b') => ({
    className: 'lq-preview-video',
    'data-side': side,
    crossOrigin: 'anonymous' as const,
    playsInline: true,
    preload: 'auto',
    style: {
      visibility: !picture.blank && !still && picture.activeSide === side ? ('visible' as const) : ('hidden' as const),
      transform: `${pose ? `${poseTransform(pose)} rotate(${active?.rotation ?? 0}deg) ` : ''}${active?.crop?.transform ?? ''} var(--clip-flip,)`,
      clipPath: active?.crop?.clipPath,
      // A cropped picture is laid out contained and enlarged by its crop view, as the export does.
      objectFit: active?.fill && !active.crop ? ('cover' as const) : ('contain' as const),
    },
  });

  return (
    <div className="lq-preview" ref={panel} onKeyDown={onKeyDown} data-preview-panel>
      <div className="lq-preview-area" ref={area.ref}>
        <div className="videoPictureViewport lq-preview-stage" ref={viewport} style={{ width: box.width, height: box.height }} data-blank={picture.blank || undefined}>
          {layers(true)}
          <div className="videoStorylineFrame" ref={storylineFrame} style={{ zIndex: 1 - 2 * lowest, transform: transition?.liveTransform || undefined }}>
            <video ref={videoA} {...videoProps('a')} />
            <video ref={videoB} {...videoProps('b')} />
            {still && <img className="lq-preview-still" src={still} alt="" crossOrigin="anonymous" />}
          </div>
          <TransitionLayer overlay={transition} urlFor={followerUrl} zIndex={2 - 2 * lowest} />
          {layers(false)}
          {spotlights.map((piece) => (
            <SpotlightLayer key={piece.clipId} piece={piece} frame={box} zIndex={2 * (piece.track - lowest) + 1} />
          ))}
          {textClipsAt(liftedClips, time).map((clip) => (
            <TextLayer key={clip.id} clip={clip} time={time} width={output.width} height={output.height} zIndex={2 * (videoTrackOf(clip) - lowest) + 1} />
          ))}
          {sounds.map(({ clip, sourceTime, sound }) => {
            const url = followerUrl(clip.sourceId);
            return url ? (
              <FollowerAudio key={`${clip.id}|${clip.sourceId}`} sourceTime={sourceTime} rate={clipRate(clip)} url={url} playing={engine.playing} muted={engine.muted} sound={sound} />
            ) : null;
          })}
          <CaptionLayer caption={captionAt(captionCues, storyline, time)} style={captions.style} frame={box} />
          <CanvasOverlay
            frame={box}
            content={active?.content ?? null}
            itemId={active?.clipId ?? null}
            pose={active?.pose ?? { x: 0, y: 0, scale: 100 }}
            onPreview={setDragPose}
            onCommit={(next) => active && workspace.handleSetClipTransform(active.clipId, next, active.sourceTime)}
          />
        </div>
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
      />
    </div>
  );
}
