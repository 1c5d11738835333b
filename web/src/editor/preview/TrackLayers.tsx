// The clips of the upper (and lower) video tracks at the playhead, drawn above (or below) the
// storyline picture in track order. Their videos follow the playhead: they play while playback
// runs and are put back on time when they drift.

import { useEffect, useRef } from 'react';
import { clipRate } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';
import { propertyValueAt } from '../clip_ops/appearance';
import { poseTransform } from './overlayModel';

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

function FollowerVideo({ piece, url, playing, muted, style }: { piece: TrackPiece; url: string; playing: boolean; muted: boolean; style: React.CSSProperties }) {
  const ref = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const video = ref.current;
    if (!video || video.readyState < 1) return;
    const rate = clipRate(piece.clip);
    if (video.playbackRate !== rate) video.playbackRate = rate;
    if (drifted(video.currentTime, piece.sourceTime, playing)) video.currentTime = piece.sourceTime;
    if (playing && video.paused) video.play().catch(() => {});
    if (!playing && !video.paused) video.pause();
  });
  return (
    <video
      ref={ref}
      className="lq-preview-layer"
      src={url}
      crossOrigin="anonymous"
      preload="auto"
      muted={muted || piece.clip.audioEnabled === false}
      style={style}
      onLoadedMetadata={(event) => (event.currentTarget.currentTime = piece.sourceTime)}
    />
  );
}

export interface TrackLayersProps {
  pieces: readonly TrackPiece[];
  urlFor(sourceId: string): string | null;
  playing: boolean;
  muted: boolean;
  /** The lowest track shown, for the stacking order. */
  lowest: number;
}

export function TrackLayers({ pieces, urlFor, playing, muted, lowest }: TrackLayersProps) {
  return (
    <>
      {pieces.map((piece) => {
        const url = urlFor(piece.clip.sourceId);
        if (!url) return null;
        const { clip, sourceTime } = piece;
        const pose = { x: propertyValueAt(clip, 'x', sourceTime), y: propertyValueAt(clip, 'y', sourceTime), scale: propertyValueAt(clip, 'scale', sourceTime) };
        const style: React.CSSProperties = {
          zIndex: 2 * (piece.track - lowest) + 1,
          transform: poseTransform(pose),
          objectFit: clip.fit === 'fill' ? 'cover' : 'contain',
        };
        const key = `${clip.id}|${clip.sourceId}`;
        return piece.image ? (
          <img key={key} className="lq-preview-layer" src={url} alt="" crossOrigin="anonymous" style={style} />
        ) : (
          <FollowerVideo key={key} piece={piece} url={url} playing={playing} muted={muted} style={style} />
        );
      })}
    </>
  );
}
