// The clips of the upper (and lower) video tracks at the playhead, drawn above (or below) the
// storyline picture in track order. Their videos follow the playhead: they play while playback
// runs and are put back on time when they drift. Each clip lies in a full-frame box that carries
// what the export does to the clip's placed picture as a whole: the frame moves of the effects
// above its track and its own entrance or exit, whose wipe edge is measured on the frame (not on
// the moved and scaled picture) and whose slide or scale moves the picture with its pose. Where two
// pictures of a track transition into each other, the live one plays and the other's held frame lies
// over it in a box of its own. A track's boxes lie together in one box of the track, in which the
// pair of a transition that the export adds up by weight is added up before it covers what lies
// below, so that where a picture lets the picture below through, each of the pair shows at its own
// weight only; a light leak's spots are screened over the track.

import { Fragment, useEffect, useRef, type CSSProperties } from 'react';
import { clipRate } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip } from '../../project/model/clips';
import type { Fade } from '../render/clipFilters';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';
import { propertyValueAt } from '../clip_ops/appearance';
import { pictureMotionCss, type FractionBox } from '../render/pictureAnimation';
import { applyClipAudio, disconnectElement } from '../playback/audioGraph';
import { mediaTime, seekMedia } from '../playback/onDemandPlayback';
import { ChromaKeyLayer, enabledKey } from './ChromaKeyLayer';
import { shownKeyCanvas, type KeySource } from './chromaKeyPainter';
import type { BackdropPicture } from './blurBackdrop';
import { BlurBackdropLayer } from './BlurBackdropLayer';
import { colourFilterUrl, flipTransform } from '../playback/lookWriters';
import { poseTransform } from './overlayModel';
import { cropAt, cropView, withGain, type PieceSound } from '../playback/pieceLook';
import { liftedEdgeAt, liftedMotionAt, liftedPictureAt, liftedSoundAt, liftedSourceTime, type TrackSpan, type TrackTransition } from './trackLook';
import type { HeldFrame } from './transitionState';
import { TransitionLight } from './TransitionLight';

export const DRIFT_PLAYING = 0.12;
export const DRIFT_PAUSED = 0.02;

export interface TrackPiece {
  clip: LiftedClip;
  track: number;
  sourceTime: number;
  image: boolean;
}

/** The picture clips of the other tracks at editor time t, bottom first. */
export function trackPiecesAt(lifted: readonly LiftedClip[], sources: ReadonlyMap<string, ProjectSource>, t: number): TrackPiece[] {
  const pieces: TrackPiece[] = [];
  for (const clip of lifted) {
    if (clip.videoEnabled === false || isTextClip(clip) || isEffectClip(clip)) continue;
    const source = sources.get(clip.sourceId);
    if (!source || !(source.info.hasVideo || source.info.isImage)) continue;
    const start = liftedStart(clip);
    if (!(t >= start && t < liftedEnd(clip))) continue;
    pieces.push({ clip, track: videoTrackOf(clip), sourceTime: clip.in + (t - start) * clipRate(clip), image: source.info.isImage === true });
  }
  return pieces.sort((a, b) => a.track - b.track);
}

/** Whether a follower element must be put back on time. */
export const drifted = (current: number, wanted: number, playing: boolean) =>
  Math.abs(current - wanted) > (playing ? DRIFT_PLAYING : DRIFT_PAUSED);

export interface FollowerProps {
  sourceTime: number;
  rate: number;
  url: string;
  playing: boolean;
  muted: boolean;
  /** Its level through the page's audio graph; without it the element plays at its own. */
  sound?: PieceSound;
  style?: React.CSSProperties;
}

function useFollower<T extends HTMLMediaElement>({ sourceTime, rate, playing, sound }: FollowerProps) {
  const ref = useRef<T>(null);
  useEffect(() => {
    const media = ref.current;
    if (!media) return;
    if (sound) applyClipAudio(media, sound);
    if (media.readyState < 1) return;
    if (media.playbackRate !== rate) media.playbackRate = rate;
    if (drifted(mediaTime(media), sourceTime, playing)) seekMedia(media, sourceTime);
    if (playing && media.paused) media.play().catch(() => {});
    if (!playing && !media.paused) media.pause();
  });
  useEffect(() => {
    const media = ref.current;
    return () => {
      if (media) disconnectElement(media);
    };
  }, []);
  return ref;
}

/** A video that follows the playhead at a source time; paused, it holds that frame. */
export function FollowerVideo(props: FollowerProps) {
  const ref = useFollower<HTMLVideoElement>(props);
  return (
    <video
      ref={ref}
      className="lq-preview-layer"
      src={props.url}
      crossOrigin="anonymous"
      preload="auto"
      muted={props.muted}
      style={props.style}
      onLoadedMetadata={(event) => seekMedia(event.currentTarget, props.sourceTime)}
    />
  );
}

/** Sound of another track that no picture layer plays, following the playhead. */
export function FollowerAudio(props: FollowerProps) {
  const ref = useFollower<HTMLAudioElement>(props);
  return (
    <audio
      ref={ref}
      className="lq-preview-sound"
      src={props.url}
      crossOrigin="anonymous"
      preload="auto"
      muted={props.muted}
      onLoadedMetadata={(event) => seekMedia(event.currentTarget, props.sourceTime)}
    />
  );
}

export interface TrackLayersProps {
  pieces: readonly TrackPiece[];
  urlFor(sourceId: string): string | null;
  playing: boolean;
  muted: boolean;
  /** The clips whose sound the export mixes in (sound on, not a freeze frame), with the sound fades it gives them when they are not their own alone. */
  heard: ReadonlyMap<string, readonly Fade[] | undefined>;
  /** The lowest track shown, for the stacking order. */
  lowest: number;
  /** Editor seconds, for the clips' levels. */
  time: number;
  /** The frame moves of the effect clips above a track, as a CSS transform. */
  moveFor?: (track: number) => string;
  /** The pose a canvas drag shows in place of the clip's own. */
  poseFor?: (clipId: string, pose: { x: number; y: number; scale: number }) => { x: number; y: number; scale: number };
  /** The move, opacity (0..1) and sound gain of the clip's group look. */
  groupFor?: (clip: LiftedClip) => { move: string; opacity: number; gain: number };
  /** The transitions between pictures of one track at the playhead. */
  transitions?: readonly TrackTransition[];
  /** Where a clip's picture lies in the frame, for its wipes and reveals. */
  layoutFor?: (clip: LiftedClip) => PictureLayout;
}

/** A track layer's keyed picture is the element just before its key's canvas. */
const layerSource = (canvas: HTMLCanvasElement) => canvas.previousElementSibling as KeySource | null;

/** The picture after a track layer's backdrop canvas: its key's canvas while that shows, else the picture itself. */
function backdropSource(canvas: HTMLCanvasElement): BackdropPicture['source'] | null {
  const picture = canvas.nextElementSibling;
  const keyed = shownKeyCanvas(picture?.nextElementSibling ?? null);
  if (keyed) return keyed;
  return picture instanceof HTMLVideoElement || picture instanceof HTMLImageElement ? picture : null;
}

export interface LayerLook {
  /** The frame moves of the effect clips above its track, as a CSS transform. */
  move: string;
  pose: { x: number; y: number; scale: number };
  /** The move and opacity (0..1) of the clip's group look. */
  group: { move: string; opacity: number };
  /** What a transition with the next or previous picture of its track does to the whole box. */
  transition?: { transform: string; clip: string; opacity: number; summed: boolean };
  /** Where the picture lies in its box before its pose, and the box's size on screen; the frame by default. */
  layout?: PictureLayout;
}

export interface PictureLayout {
  box: FractionBox;
  frame: { width: number; height: number };
  /** The picture's own size, which places its crop. */
  source?: { width: number; height: number };
}

const WHOLE_FRAME: PictureLayout = { box: { x: 0, y: 0, w: 1, h: 1 }, frame: { width: 0, height: 0 } };

/** The styles of a track layer's full-frame box and of its picture at editor time t. */
export function trackLayerStyles(clip: LiftedClip, t: number, { move, pose, group, transition, layout = WHOLE_FRAME }: LayerLook): { frame: CSSProperties; picture: CSSProperties } {
  const look = liftedPictureAt(clip, t);
  const edge = liftedEdgeAt(clip, t);
  const motionState = liftedMotionAt(clip, t);
  const crop = layout.source ? cropView(clip, liftedSourceTime(clip, t), layout.source, layout.frame) : null;
  const motion = motionState ? pictureMotionCss(motionState, pose, layout.box, layout.frame, crop?.insets) : {};
  const fade = look.fade * group.opacity;
  const frameTransform = [move, transition?.transform, edge?.transform].filter(Boolean).join(' ');
  const opacity = (edge?.opacity ?? 1) * (transition?.opacity ?? 1);
  return {
    frame: {
      transform: frameTransform || undefined,
      // A box takes one clip path: where a wipe edge runs inside a track's wipe, the track's wins.
      clipPath: transition?.clip || edge?.clip || undefined,
      opacity: opacity < 1 ? Math.round(opacity * 1000) / 1000 : undefined,
      mixBlendMode: transition?.summed ? 'plus-lighter' : undefined,
    },
    picture: {
      transform: [group.move, motion.transform, poseTransform(pose), crop?.transform, flipTransform(look)].filter(Boolean).join(' '),
      clipPath: motion.clipPath ?? crop?.clipPath,
      objectPosition: motion.objectPosition,
      // A cropped picture is laid out contained and enlarged by its crop view, as the export does.
      objectFit: clip.fit === 'fill' && !crop ? 'cover' : 'contain',
      opacity: fade < 1 ? Math.round(fade * 1000) / 1000 : undefined,
      filter: [motion.filter, colourFilterUrl(look.colour)].filter(Boolean).join(' ') || undefined,
    },
  };
}

interface LayerPictureProps {
  clip: LiftedClip;
  url: string;
  image: boolean;
  sourceTime: number;
  style: CSSProperties;
  /** How its video follows the playhead; a held frame plays nothing. */
  rate: number;
  playing: boolean;
  muted: boolean;
  sound?: PieceSound;
}

/** A track clip's picture in its box, with its blurred backdrop and its key. */
function LayerPicture({ clip, url, image, sourceTime, style, ...follow }: LayerPictureProps) {
  const flips = { flipH: clip.flipH === true, flipV: clip.flipV === true };
  return (
    <>
      {clip.blurBackground === true && clip.fit !== 'fill' && (
        <BlurBackdropLayer
          picture={(canvas) => {
            const source = backdropSource(canvas);
            return source ? { source, crop: cropAt(clip, sourceTime), ...flips } : null;
          }}
        />
      )}
      {image ? (
        <img className="lq-preview-layer" src={url} alt="" crossOrigin="anonymous" style={style} />
      ) : (
        <FollowerVideo sourceTime={sourceTime} url={url} style={style} {...follow} />
      )}
      {enabledKey(clip.chromaKey) && <ChromaKeyLayer settings={clip.chromaKey} source={layerSource} className="lq-preview-layer" />}
    </>
  );
}

/**
 * A track transition's picture in a box of its own: the held frame of its other picture over the
 * live one, or, round a zoom's shrunken pictures, a picture unscaled filling the rest of the frame.
 */
function TransitionTrackFrame({ held, shown, url, look, box, playing = false }: { held: HeldFrame<TrackSpan>; shown: boolean; url: string; look: Omit<LayerLook, 'pose' | 'transition'>; box: NonNullable<LayerLook['transition']>; playing?: boolean }) {
  const clip = held.segment.clip;
  const s = held.sourceTime;
  const pose = { x: propertyValueAt(clip, 'x', s), y: propertyValueAt(clip, 'y', s), scale: propertyValueAt(clip, 'scale', s) };
  const { frame, picture } = trackLayerStyles(clip, held.lookTime, { ...look, pose, transition: box });
  return (
    <div className="videoLiftedFrame" data-transition-clip={clip.id} style={{ ...frame, visibility: shown ? undefined : 'hidden' }}>
      <LayerPicture clip={clip} url={url} image={held.segment.image} sourceTime={s} style={picture} rate={1} playing={playing} muted />
    </div>
  );
}

/** The transition of its track in which `piece` is the live picture, if any. */
const liveIn = (transitions: readonly TrackTransition[], piece: TrackPiece) =>
  transitions.find((t) => t.track === piece.track && t.overlay[t.overlay.shown === 'incoming' ? 'outgoing' : 'incoming'].segment.clipId === piece.clip.id);

export function TrackLayers({ pieces, urlFor, playing, muted, heard, lowest, time, moveFor, poseFor, groupFor, transitions = [], layoutFor }: TrackLayersProps) {
  const zOf = (track: number) => 2 * (track - lowest) + 1;
  const groupOf = (clip: LiftedClip) => groupFor?.(clip) ?? { move: '', opacity: 1, gain: 1 };
  const tracks = [...new Set([...pieces.map((p) => p.track), ...transitions.map((t) => t.track)])].sort((a, b) => a - b);
  return (
    <>
      {tracks.map((track) => {
        const running = transitions.filter((t) => t.track === track);
        return (
          <Fragment key={track}>
            <div className="videoLiftedTrack" data-track={track} style={{ zIndex: zOf(track) }}>
              {pieces
                .filter((piece) => piece.track === track)
                .map((piece) => {
                  const url = urlFor(piece.clip.sourceId);
                  if (!url) return null;
                  const { clip, sourceTime } = piece;
                  const ownPose = { x: propertyValueAt(clip, 'x', sourceTime), y: propertyValueAt(clip, 'y', sourceTime), scale: propertyValueAt(clip, 'scale', sourceTime) };
                  const pose = poseFor ? poseFor(clip.id, ownPose) : ownPose;
                  const group = groupOf(clip);
                  // The live picture of a track transition moves as the transition moves it, at its weight in the pair.
                  const live = liveIn(running, piece)?.overlay;
                  const transition = live ? { transform: live.liveTransform, clip: live.liveClip, opacity: live.liveOpacity, summed: live.summed } : undefined;
                  const layout = layoutFor?.(clip);
                  const styles = trackLayerStyles(clip, time, { move: moveFor?.(track) ?? '', pose, group, ...(transition ? { transition } : {}), ...(layout ? { layout } : {}) });
                  // The box stays while an edge or a transition comes and goes, so the picture in it is never loaded again.
                  return (
                    <div key={`${clip.id}|${clip.sourceId}`} className="videoLiftedFrame" data-clip-id={clip.id} style={styles.frame}>
                      <LayerPicture
                        clip={clip}
                        url={url}
                        image={piece.image}
                        sourceTime={sourceTime}
                        style={styles.picture}
                        rate={clipRate(clip)}
                        playing={playing}
                        muted={muted || !heard.has(clip.id)}
                        sound={withGain(liftedSoundAt(clip, time, heard.get(clip.id)), group.gain)}
                      />
                    </div>
                  );
                })}
              {/* Over the live picture of the same track. */}
              {running.flatMap(({ overlay }) => {
                const around = (clip: LiftedClip) => ({ move: moveFor?.(track) ?? '', group: groupOf(clip), ...(layoutFor ? { layout: layoutFor(clip) } : {}) });
                const { ring } = overlay;
                const frames = (['incoming', 'outgoing'] as const).flatMap((side) => {
                  const held = overlay[side];
                  const url = urlFor(held.segment.clip.sourceId);
                  if (!url) return [];
                  const key = `${held.segment.clip.id}|${held.segment.clip.sourceId}|${side}`;
                  const shown = overlay.shown === side;
                  const frame = <TransitionTrackFrame key={key} held={held} shown={shown} url={url} look={around(held.segment.clip)} box={{ transform: overlay.heldTransform, clip: overlay.clip, opacity: overlay.opacity, summed: overlay.summed }} />;
                  // The held picture fills the frame round the shrunken live one at the live one's weight.
                  return ring ? [<TransitionTrackFrame key={`${key}|ring`} held={held} shown={shown} url={url} look={around(held.segment.clip)} box={{ transform: '', clip: ring.aroundLive, opacity: overlay.liveOpacity, summed: true }} />, frame] : [frame];
                });
                const liveUrl = ring ? urlFor(ring.live.segment.clip.sourceId) : null;
                // And the live picture, at the playhead, fills it round the shrunken held one at the held one's weight.
                if (ring && liveUrl) {
                  const clip = ring.live.segment.clip;
                  frames.push(<TransitionTrackFrame key={`${clip.id}|${clip.sourceId}|live`} held={ring.live} shown url={liveUrl} look={around(clip)} box={{ transform: '', clip: ring.aroundHeld, opacity: overlay.opacity, summed: true }} playing={playing} />);
                }
                return frames;
              })}
            </div>
            {running.map(({ overlay }, i) => overlay.light && <TransitionLight key={i} light={overlay.light} zIndex={zOf(track)} move={moveFor?.(track) || undefined} />)}
          </Fragment>
        );
      })}
    </>
  );
}
