// The composed picture of the edit at a playhead: the storyline played by a playback engine, the
// clips of the other tracks in track order, transitions, spotlights and texts, with the frame moves
// of zoom and keyframe clips applied to every layer below their track (each layer is a full-frame box
// turned about the frame's centre, so the moves compose on each of them as on the whole). The preview pane shows it
// with its overlays; a read-only stage of the pictures below one track, without moves or sound, is
// what the zoom inspector takes its still from.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react';
import { clipRate, normalizeTransform, playingSoundPath } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { documentToTimeline, segmentRate } from '../../project/model/timeline';
import { videoTrackOf } from '../../project/model/tracks';
import { propertyValueAt } from '../clip_ops/appearance';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { layoutBox, pictureMotionAt, pictureMotionCss } from '../render/pictureAnimation';
import { segmentMotion, separateSounds } from '../render/resolveStoryline';
import type { StorylineWords } from '../transcript/speechDocument';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import type { BackdropPicture } from './blurBackdrop';
import { BlurBackdropLayer } from './BlurBackdropLayer';
import { BlurLayer } from './BlurLayer';
import { blurPieces } from './blurLook';
import { ChromaKeyLayer } from './ChromaKeyLayer';
import { shownKeyCanvas, type KeySource } from './chromaKeyPainter';
import { ColorGradeLayer } from './ColorGradeLayer';
import { effectFramingsAt, framingsAbove, moveAbove, spotlightsAt } from './effectLook';
import { colorGradePieces } from './gradeLook';
import { groupClocks, groupDipsAt, groupGain, groupOpacity, groupTransformAt, groupTransformCss } from '../playback/groupBoxes';
import { contentBox, poseTransform, type CanvasLayer, type CanvasPreview, type LayerTransform, type Pose } from './overlayModel';
import { cropAt, cropView, withGain } from '../playback/pieceLook';
import { addressOf, usePlayableSources, type PlayableInput, type PlayableProgress } from '../playback/playableSources';
import type { ProxyNotice } from '../playback/proxyManager';
import { useDraftPictures } from '../workspace/elements/draftPictures';
import { SpotlightLayer } from './SpotlightLayer';
import { storylineOf, type Storyline } from '../workspace/storyline';
import { TextLayer, textClipsAt } from './TextLayer';
import { FollowerAudio, TrackLayers, trackPiecesAt } from './TrackLayers';
import { soundPiecesAt, trackTransitionSpans, trackTransitionsAt } from './trackLook';
import { TransitionLayer } from './TransitionLayer';
import { edgeLookAt, transitionOverlayAt } from './transitionState';
import { usePlaybackEngine, type Engine, type PictureState, type PlaybackErrorKind } from '../playback/usePlaybackEngine';
import { cutoutHoldersKey, withCutoutSources, type CutoutHolder } from '../render/cutoutPictures';
import { pictureClip } from '../render/soundApart';
import { sameList } from '../../project/model/values';
import { afterNextPaint } from '../../ui/idle';
import './stage.css';

export interface StageInput {
  clips: readonly ProjectClip[];
  liftedClips: readonly LiftedClip[];
  headGapSec: number;
  sources: readonly ProjectSource[];
  storylineWords: StorylineWords;
  output: { width: number; height: number };
  playhead: PlayheadTimeStore;
  /** The shown size of the frame in CSS pixels. */
  box: { width: number; height: number };
  /** A picture's or group's pose being dragged on the canvas. */
  canvasPreview?: CanvasPreview | null;
  /** Only the pictures below this track, without frame moves, texts or sound (what a zoom there acts on). */
  belowTrack?: number;
  /** What the user is told about playable copies; a stage without it says nothing. */
  onProxyNotice?: (notice: ProxyNotice, source: ProjectSource) => void;
  /** The main preview watches the project's first video for slow seeking. */
  proxyGate?: PlayableInput['gate'];
}

/** The source seconds each source plays on the timeline. */
function sourceRanges(clips: readonly { sourceId: string; in: number; out: number }[]): Map<string, { start: number; end: number }[]> {
  const ranges = new Map<string, { start: number; end: number }[]>();
  for (const clip of clips) {
    const list = ranges.get(clip.sourceId) ?? [];
    list.push({ start: clip.in, end: clip.out });
    ranges.set(clip.sourceId, list);
  }
  return ranges;
}

export interface ActivePicture {
  clipId: string;
  sourceTime: number;
  fill: boolean;
  rotation: number;
  pose: Pose;
  content: ReturnType<typeof contentBox>;
  crop: ReturnType<typeof cropView>;
}

export interface Stage {
  engine: Engine;
  storyline: Storyline;
  time: number;
  active: ActivePicture | null;
  /** The pictures the canvas can edit at the playhead, bottom to top. */
  canvasLayers: CanvasLayer[];
  /** A group's transform at the playhead (the identity for a group without one). */
  groupTransform(groupId: string): LayerTransform;
  /** The group whose look moves the clip, if any. */
  groupOf(clip: ProjectClip): string | null;
  /** The frame moves of the effects above a track at the playhead, in the order they act on its layers. */
  movesAbove(track: number): LayerTransform[];
  /** The element the layers go into; the caller renders it with `layers` inside. */
  viewport: React.RefObject<HTMLDivElement | null>;
  layers: ReactNode;
  /** Playable copies being made for the edit's sources. */
  preparing: PlayableProgress;
}

/** The storyline picture at the playhead that the canvas can move and scale. */
function activePicture(
  storyline: Storyline,
  picture: PictureState,
  clips: readonly ProjectClip[],
  sources: readonly ProjectSource[],
  time: number,
  frame: { width: number; height: number },
): ActivePicture | null {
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

/** The storyline's keyed picture: the still while one shows, else the video its engine shows. */
function storylineSource(frame: Element): KeySource | null {
  const still = frame.querySelector<HTMLImageElement>('img.lq-preview-still');
  if (still) return still;
  return [...frame.querySelectorAll<HTMLVideoElement>('video.lq-preview-video')].find((video) => video.style.visibility !== 'hidden') ?? null;
}

/** Each stage's own number, which keeps the filter ids of two previews apart. */
let stages = 0;

export function usePreviewStage(input: StageInput): Stage {
  const { clips, liftedClips, headGapSec, storylineWords, playhead, box, belowTrack } = input;
  // A clip whose background was removed shows its cut-out, read as a source of its own.
  const holders = cutoutHoldersKey([...clips, ...liftedClips]);
  const sources = useMemo(() => withCutoutSources(input.sources, JSON.parse(holders) as CutoutHolder[]), [input.sources, holders]);
  const still = belowTrack !== undefined;
  const time = useSyncExternalStore(playhead.subscribe, playhead.get);
  const videoA = useRef<HTMLVideoElement>(null);
  const videoB = useRef<HTMLVideoElement>(null);
  const videos = useMemo(() => ({ a: videoA, b: videoB }), []);
  const storylineFrame = useRef<HTMLDivElement>(null);
  const viewport = useRef<HTMLDivElement>(null);
  const [namespace] = useState(() => (stages += 1));

  // The storyline is a pass over every clip and kept word, a long edit's largest cost after a word
  // cut, while the picture it leads to shows only once the video has sought, frames later: it
  // follows an edit in a render of its own just after the edit's frame is painted.
  const parts = { clips, liftedClips, headGapSec, sources, storylineWords };
  const [made, setMade] = useState(parts);
  const latestParts = useRef(parts);
  latestParts.current = parts;
  useEffect(
    () => afterNextPaint(() => setMade((shown) => (sameList(Object.values(shown), Object.values(latestParts.current)) ? shown : latestParts.current))),
    [clips, liftedClips, headGapSec, sources, storylineWords],
  );
  const { clips: storylineClips, liftedClips: storylineLifted, headGapSec: storylineHeadGap, sources: storylineSources, storylineWords: keptWords } = made;
  const storyline = useMemo(
    () => storylineOf(storylineClips, storylineLifted, storylineHeadGap, storylineSources, keptWords),
    [storylineClips, storylineLifted, storylineHeadGap, storylineSources, keptWords],
  );
  const timelineRanges = useMemo(() => sourceRanges([...clips, ...liftedClips]), [clips, liftedClips]);
  const playable = usePlayableSources({ sources, timelineRanges, onNotice: input.onProxyNotice, gate: input.proxyGate });
  const { urlFor, copyUrlFor, isImage, handleSourceError, onSeekMeasured } = playable;
  const byId = useMemo(() => new Map(sources.map((s) => [s.id, s])), [sources]);
  const shownLifted = useMemo(() => liftedClips.map((clip) => pictureClip(clip, byId)), [liftedClips, byId]);
  // A look being tried out in the inspector shows in place of its source's picture.
  const drafts = useDraftPictures();
  const followerUrl = useCallback((id: string) => drafts.get(id) ?? copyUrlFor(id), [drafts, copyUrlFor]);
  const onSourceError = useCallback(
    (id: string, kind: PlaybackErrorKind | null) => {
      console.debug(`[preview] source ${id} cannot play${kind ? ` (${kind})` : ''}`);
      handleSourceError(id, kind);
    },
    [handleSourceError],
  );

  // The groups' looks, on their own clocks: moves, fades and levels of their members, and dips.
  const { clocks, layers: trackPictures } = useMemo(
    () => groupClocks(storyline.segments, storylineLifted, storylineSources),
    [storyline.segments, storylineLifted, storylineSources],
  );

  const engine = usePlaybackEngine({
    videos,
    groups: clocks,
    frame: storylineFrame,
    segments: storyline.segments,
    gaps: storyline.gaps,
    total: storyline.total,
    urlFor,
    isImage,
    playhead,
    onSourceError,
    onSeekMeasured,
  });
  // A still makes no sound.
  const { muted, toggleMute } = engine;
  useEffect(() => {
    if (still && !muted) toggleMute();
  }, [still, muted, toggleMute]);
  const { picture } = engine;

  // The picture's clip is read from the clips its storyline was made of, so the two agree.
  const active = activePicture(storyline, picture, storylineClips, storylineSources, time, box);
  const activeClip = active ? storylineClips.find((c) => c.id === active.clipId) : undefined;
  const backdrop = activeClip && activeClip.blurBackground === true && activeClip.fit !== 'fill' && active ? { crop: cropAt(activeClip, active.sourceTime), flipH: activeClip.flipH === true, flipV: activeClip.flipV === true } : null;
  const backdropPicture = (canvas: HTMLCanvasElement): BackdropPicture | null => {
    const frame = canvas.parentElement;
    const source = frame && (shownKeyCanvas(frame) ?? storylineSource(frame));
    return backdrop && source ? { source, ...backdrop } : null;
  };
  const preview = input.canvasPreview ?? null;
  const posed = (id: string, pose: Pose) => (preview && preview.kind === 'picture' && preview.id === id ? preview.pose : pose);
  const pose = active ? posed(active.clipId, active.pose) : null;
  // A group's look moves its members on top of their own moves.
  const groupTransform = (groupId: string): LayerTransform => {
    const clock = clocks.get(groupId);
    const transform = clock ? groupTransformAt(clock, time) : { x: 0, y: 0, scale: 100, rotation: 0 };
    return preview && preview.kind === 'group' && preview.id === groupId ? { ...transform, ...preview.pose } : transform;
  };
  const styledGroup = (clip: ProjectClip | undefined): string | null => {
    const id = clip && linkGroupOf(clip);
    return id && clocks.has(id) ? id : null;
  };
  const groupMove = (clip: ProjectClip | undefined) => {
    const id = styledGroup(clip);
    return id ? groupTransformCss(groupTransform(id)) : '';
  };
  const groupFade = (clip: ProjectClip) => {
    const id = styledGroup(clip);
    const clock = id ? clocks.get(id) : undefined;
    // As in the export, a group with storyline clips fades through a dip over its tracks, not through its members.
    return clock && clock.storyline.length === 0 ? groupOpacity(clock, time) : 1;
  };
  const below = (track: number) => belowTrack === undefined || track < belowTrack;
  const pieces = trackPiecesAt(shownLifted, byId, time).filter((p) => below(p.track));
  const transitionSpans = useMemo(() => trackTransitionSpans(shownLifted, byId), [shownLifted, byId]);
  const trackTransitions = trackTransitionsAt(transitionSpans, time).filter((t) => below(t.track));
  const dips = groupDipsAt(clocks, trackPictures, time).filter((dip) => below(dip.track));
  const separate = useMemo(
    () => [...separateSounds(storylineLifted, storylineSources), ...storyline.sounds],
    [storylineLifted, storylineSources, storyline.sounds],
  );
  const heard = useMemo(() => new Map(still ? [] : separate.map((s) => [s.clip.id, s.soundFades])), [separate, still]);
  const spotlights = spotlightsAt(liftedClips, time).filter((p) => below(p.track));
  const blurs = useMemo(() => blurPieces(liftedClips), [liftedClips]);
  const grades = useMemo(() => colorGradePieces(liftedClips), [liftedClips]);
  const shownBlurs = blurs.filter((p) => p.timelineIn <= time && time < p.timelineOut && below(p.track));
  const shownGrades = grades.filter((p) => p.timelineIn <= time && time < p.timelineOut && below(p.track));
  const lowest = Math.min(0, ...pieces.map((p) => p.track), ...spotlights.map((p) => p.track), ...shownBlurs.map((p) => p.track), ...shownGrades.map((p) => p.track));
  const muteAll = engine.muted || still;
  const timelineTime = documentToTimeline(storyline.segments, storyline.gaps, time);
  const transition = transitionOverlayAt(storyline.segments, timelineTime);
  // The storyline clip's own entrance or exit.
  const edge = picture.blank ? null : edgeLookAt(storyline.segments[picture.clipIndex]?.edgeTransitions, timelineTime);
  const stillImage = !picture.blank && picture.sourceId !== null && isImage(picture.sourceId) ? (drafts.get(picture.sourceId) ?? urlFor(picture.sourceId)) : null;
  // The storyline clip's own slide, pop, wipe or reveal, on the picture it shows (a still is drawn unposed).
  const pieceMotion = picture.blank ? undefined : storyline.segments[picture.clipIndex] && segmentMotion(storyline.segments[picture.clipIndex]);
  const motionCss = (own: { x: number; y: number }) => {
    if (!pieceMotion || !active) return {};
    const { content } = active;
    const fitted = { x: content.x / box.width, y: content.y / box.height, w: content.width / box.width, h: content.height / box.height };
    return pictureMotionCss(pictureMotionAt(pieceMotion, timelineTime), own, fitted, box, active.crop?.insets);
  };
  // An entrance or exit blur goes before the piece's colour, which the stage's style gives otherwise.
  const blurred = (motion: { filter?: string }) => (motion.filter ? `${motion.filter} var(--clip-color,)` : undefined);
  const videoMotion = motionCss(pose ?? { x: 0, y: 0 });
  const stillMotion = motionCss({ x: 0, y: 0 });

  const videoProps = (side: 'a' | 'b') => ({
    className: 'lq-preview-video',
    'data-side': side,
    crossOrigin: 'anonymous' as const,
    playsInline: true,
    preload: 'auto',
    style: {
      visibility: !picture.blank && !stillImage && picture.activeSide === side ? ('visible' as const) : ('hidden' as const),
      transform: `${groupMove(activeClip)} ${videoMotion.transform ?? ''} ${pose ? `${poseTransform(pose)} rotate(${active?.rotation ?? 0}deg) ` : ''}${active?.crop?.transform ?? ''} var(--clip-flip,)`,
      // A wipe or a reveal running clips the picture within its crop.
      clipPath: videoMotion.clipPath ?? active?.crop?.clipPath,
      objectPosition: videoMotion.objectPosition,
      filter: blurred(videoMotion),
      // A cropped picture is laid out contained and enlarged by its crop view, as the export does.
      objectFit: active?.fill && !active.crop ? ('cover' as const) : ('contain' as const),
    },
  });

  const framings = still ? [] : effectFramingsAt(liftedClips, time);
  const move = (track: number) => moveAbove(framings, track);
  const movesAbove = (track: number) => framingsAbove(framings, track);
  const joined = (...parts: (string | undefined)[]) => parts.filter(Boolean).join(' ') || undefined;
  const layers = (track: 'below' | 'above') => (
    <TrackLayers
      pieces={pieces.filter((p) => (p.track < 0) === (track === 'below'))}
      transitions={trackTransitions.filter((t) => (t.track < 0) === (track === 'below'))}
      urlFor={followerUrl}
      playing={engine.playing}
      muted={muteAll}
      heard={heard}
      lowest={lowest}
      time={time}
      moveFor={move}
      poseFor={posed}
      groupFor={(clip) => ({ move: groupMove(clip), opacity: groupFade(clip), gain: groupGain(clocks, clip, time) })}
      layoutFor={(clip) => {
        const info: { width?: number; height?: number } = byId.get(clip.sourceId)?.info ?? {};
        return { box: layoutBox(info, { W: box.width, H: box.height }, clip.fit === 'fill'), frame: box, ...(info.width && info.height ? { source: { width: info.width, height: info.height } } : {}) };
      }}
    />
  );
  // A cut-out on a track, or a picture whose enhanced speech plays, makes no sound of its own: its clip's sound follows apart.
  const sounds = still ? [] : soundPiecesAt(separate, new Set(pieces.filter((p) => !p.image && p.clip.audioEnabled !== false).map((p) => p.clip.id)), time);
  const content = (
    <>
      {layers('below')}
      <div className="videoStorylineFrame" ref={storylineFrame} style={{ zIndex: 1 - 2 * lowest, transform: joined(move(0), transition?.liveTransform, edge?.transform), clipPath: edge?.clip || undefined, ...(edge && edge.opacity < 1 ? { '--edge-opacity': edge.opacity } : {}) } as CSSProperties}>
        {backdrop && <BlurBackdropLayer picture={backdropPicture} />}
        <video ref={videoA} {...videoProps('a')} />
        <video ref={videoB} {...videoProps('b')} />
        {stillImage && (
          <img
            className="lq-preview-still"
            src={stillImage}
            alt=""
            crossOrigin="anonymous"
            style={{ transform: stillMotion.transform ? `${stillMotion.transform} var(--clip-flip,)` : undefined, clipPath: stillMotion.clipPath, objectPosition: stillMotion.objectPosition, filter: blurred(stillMotion) }}
          />
        )}
        <ChromaKeyLayer settings={picture.blank ? undefined : storyline.segments[picture.clipIndex]?.look.chromaKey} source={(canvas) => (canvas.parentElement ? storylineSource(canvas.parentElement) : null)} className="lq-preview-keyed" />
      </div>
      <TransitionLayer overlay={transition} urlFor={followerUrl} isImage={(id) => byId.get(id)?.info.isImage === true} zIndex={2 - 2 * lowest} move={move(0)} playing={engine.playing} />
      {layers('above')}
      {/* Effects in the export's order: by track, then by start. */}
      {[
        ...shownBlurs.map((piece) => ({ track: piece.track, start: piece.timelineIn, layer: <BlurLayer key={`b${piece.clipId}`} piece={piece} time={time} frame={box} zIndex={2 * (piece.track - lowest) + 1} move={move(piece.track)} /> })),
        ...shownGrades.map((piece) => ({ track: piece.track, start: piece.timelineIn, layer: <ColorGradeLayer key={`g${piece.clipId}`} piece={piece} frame={box} namespace={namespace} zIndex={2 * (piece.track - lowest) + 1} move={move(piece.track)} /> })),
        ...spotlights.map((piece) => ({ track: piece.track, start: piece.timelineIn, layer: <SpotlightLayer key={`s${piece.clipId}`} piece={piece} frame={box} zIndex={2 * (piece.track - lowest) + 1} move={move(piece.track)} /> })),
      ]
        .sort((a, b) => a.track - b.track || a.start - b.start)
        .map((effect) => effect.layer)}
      {/* Over everything up to the group's top track, as the export lays it. */}
      {dips.map((dip) => (
        <div key={`dip${dip.groupId}`} className="videoGroupDip" aria-hidden="true" style={{ zIndex: 2 * (dip.track - lowest) + 2, opacity: dip.opacity, transform: move(dip.track) || undefined }} />
      ))}
      {!still &&
        textClipsAt(liftedClips, time).map((clip) => (
          <TextLayer key={clip.id} clip={clip} time={time} width={input.output.width} height={input.output.height} zIndex={2 * (videoTrackOf(clip) - lowest) + 1} move={joined(move(videoTrackOf(clip)), groupMove(clip))} opacity={groupFade(clip)} />
        ))}
      {sounds.map(({ clip, sourceTime, sound }) => {
        // Enhanced speech is a file of its own, timed as the source: it plays at the source's times.
        const enhanced = playingSoundPath(clip);
        const url = enhanced ? addressOf(enhanced) : followerUrl(clip.sourceId);
        return url ? (
          <FollowerAudio key={`${clip.id}|${enhanced ?? clip.sourceId}`} sourceTime={sourceTime} rate={clipRate(clip)} url={url} playing={engine.playing} muted={engine.muted} sound={withGain(sound, groupGain(clocks, clip, time))} />
        ) : null;
      })}
    </>
  );
  const canvasLayers: CanvasLayer[] = [];
  const layerOf = (clip: ProjectClip, track: number, content: CanvasLayer['content'], own: Pose, rotation: number, sourceTime: number): CanvasLayer => ({
    id: clip.id,
    groupId: styledGroup(clip),
    track,
    content,
    own: { ...own, rotation },
    moves: movesAbove(track),
    sourceTime,
  });
  const canvasPieces = pieces.map((piece) => {
    const source = byId.get(piece.clip.sourceId);
    const size = { width: source?.info.width ?? box.width, height: source?.info.height ?? box.height };
    const own = posed(piece.clip.id, { x: propertyValueAt(piece.clip, 'x', piece.sourceTime), y: propertyValueAt(piece.clip, 'y', piece.sourceTime), scale: propertyValueAt(piece.clip, 'scale', piece.sourceTime) });
    // The track layers draw no turn of their own, so the canvas takes none either.
    return layerOf(piece.clip, piece.track, contentBox(box, size, piece.clip.fit === 'fill'), own, 0, piece.sourceTime);
  });
  const firstAbove = pieces.findIndex((p) => p.track > 0);
  canvasLayers.push(...canvasPieces.slice(0, firstAbove < 0 ? pieces.length : firstAbove));
  if (active && activeClip && pose) canvasLayers.push(layerOf(activeClip, 0, active.content, pose, active.rotation, active.sourceTime));
  if (firstAbove >= 0) canvasLayers.push(...canvasPieces.slice(firstAbove));
  return { engine, storyline, time, active, canvasLayers, groupTransform, groupOf: styledGroup, movesAbove, viewport, layers: content, preparing: playable.progress };
}
