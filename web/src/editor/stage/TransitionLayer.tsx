// The held frame of a storyline transition's other clip, laid over the storyline picture with the
// weight, the wipe edge or the push's place and the zoom's scale the transition gives it at the
// playhead, in that clip's own look. A light leak's two spots are screened over the pair. Where a
// zoom shrinks the pictures, the frame around each is filled with the other picture unscaled, as the
// export fills it.

import { useLayoutEffect, useRef } from 'react';
import { normalizeTransform } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { propertyValueAt } from '../clip_ops/appearance';
import { writeLook } from '../playback/lookWriters';
import { poseTransform } from './overlayModel';
import { pieceLookAt } from '../playback/pieceLook';
import { FollowerVideo } from './TrackLayers';
import { TransitionLight } from './TransitionLight';
import type { HeldFrame, TransitionOverlay } from './transitionState';

function Held({ held, url, image, shown, playing = false }: { held: HeldFrame; url: string; image: boolean; shown: boolean; playing?: boolean }) {
  const frame = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (frame.current) writeLook(frame.current, pieceLookAt(held.segment, held.lookTime));
  });
  const clip = held.segment.look as ProjectClip;
  const s = held.sourceTime;
  const pose = { x: propertyValueAt(clip, 'x', s), y: propertyValueAt(clip, 'y', s), scale: propertyValueAt(clip, 'scale', s) };
  const rotation = normalizeTransform(clip.transform)?.rotation ?? 0;
  const style = { transform: `${poseTransform(pose)} rotate(${rotation}deg) var(--clip-flip,)`, objectFit: clip.fit === 'fill' ? ('cover' as const) : ('contain' as const) };
  return (
    <div className="videoTransitionFrame" ref={frame} data-transition-clip={held.segment.clipId} style={{ visibility: shown ? 'visible' : 'hidden' }}>
      {/* A still picture is no video: it is drawn as the image it is. */}
      {image ? <img className="lq-preview-layer" src={url} alt="" crossOrigin="anonymous" style={style} /> : <FollowerVideo sourceTime={s} rate={1} url={url} playing={playing} muted style={style} />}
    </div>
  );
}

export interface TransitionLayerProps {
  overlay: TransitionOverlay | null;
  urlFor(sourceId: string): string | null;
  /** Whether a source is a still picture. */
  isImage(sourceId: string): boolean;
  zIndex: number;
  /** The frame moves of the effect clips above the storyline. */
  move?: string;
  /** Whether playback runs, so that the live picture's copy round a shrunken held one plays along. */
  playing?: boolean;
}

export function TransitionLayer({ overlay, urlFor, isImage, zIndex, move, playing = false }: TransitionLayerProps) {
  if (!overlay) return null;
  const sides = (['incoming', 'outgoing'] as const).flatMap((side) => {
    const held = overlay[side];
    const url = urlFor(held.segment.sourceId);
    return url ? [{ side, held, url }] : [];
  });
  const { light, ring } = overlay;
  const liveUrl = ring ? urlFor(ring.live.segment.sourceId) : null;
  const ringStyle = (clipPath: string, opacity: number) => ({ zIndex, opacity, clipPath, transform: move || undefined });
  return (
    <>
      {ring && (
        <div className="videoLiftedLayers videoTransitionLayers" data-transition-ring="held" style={ringStyle(ring.aroundLive, 1)}>
          {sides.map(({ side, held, url }) => (
            <Held key={side} held={held} url={url} image={isImage(held.segment.sourceId)} shown={side === overlay.shown} />
          ))}
        </div>
      )}
      <div className="videoLiftedLayers videoTransitionLayers" style={{ zIndex, opacity: overlay.opacity, clipPath: overlay.clip || undefined, transform: [move, overlay.heldTransform].filter(Boolean).join(' ') || undefined }}>
        {sides.map(({ side, held, url }) => (
          <Held key={side} held={held} url={url} image={isImage(held.segment.sourceId)} shown={side === overlay.shown} />
        ))}
      </div>
      {ring && liveUrl && (
        <div className="videoLiftedLayers videoTransitionLayers" data-transition-ring="live" style={ringStyle(ring.aroundHeld, overlay.opacity)}>
          <Held key={ring.live.segment.clipId} held={ring.live} url={liveUrl} image={isImage(ring.live.segment.sourceId)} shown playing={playing} />
        </div>
      )}
      {light && <TransitionLight light={light} zIndex={zIndex} move={move} />}
    </>
  );
}
