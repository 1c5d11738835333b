// The held frame of a storyline transition's other clip, laid over the storyline picture with the
// weight, the wipe edge or the push's place and the zoom's scale the transition gives it at the
// playhead, in that clip's own look. A light leak's two spots are screened over the pair.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { normalizeTransform } from '../../project/model/clipLook';
import { LIGHT_SPOTS } from '../../project/model/transitionMotion';
import type { ProjectClip } from '../../project/model/clips';
import { propertyValueAt } from '../clip_ops/appearance';
import { framePictures } from './frameCapture';
import { writeLook } from './lookWriters';
import { poseTransform } from './overlayModel';
import { pieceLookAt } from './pieceLook';
import { FollowerVideo } from './TrackLayers';
import type { HeldFrame, TransitionOverlay } from './transitionState';

function Held({ held, url, shown }: { held: HeldFrame; url: string; shown: boolean }) {
  const frame = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (frame.current) writeLook(frame.current, pieceLookAt(held.segment, held.lookTime));
  });
  const clip = held.segment.look as ProjectClip;
  const s = held.sourceTime;
  const pose = { x: propertyValueAt(clip, 'x', s), y: propertyValueAt(clip, 'y', s), scale: propertyValueAt(clip, 'scale', s) };
  const rotation = normalizeTransform(clip.transform)?.rotation ?? 0;
  return (
    <div className="videoTransitionFrame" ref={frame} data-transition-clip={held.segment.clipId} style={{ visibility: shown ? 'visible' : 'hidden' }}>
      <FollowerVideo
        sourceTime={s}
        rate={1}
        url={url}
        playing={false}
        muted
        style={{
          transform: `${poseTransform(pose)} rotate(${rotation}deg) var(--clip-flip,)`,
          objectFit: clip.fit === 'fill' ? 'cover' : 'contain',
        }}
      />
    </div>
  );
}

/** A light spot's screened gradient: its colour at the leak's strength at its centre, none at its edge. */
function spotBackground(spot: Spot, light: Light) {
  const [r, g, b] = spot.colour.map((c) => Math.round(c * 255));
  const alpha = Math.round(light.strength * spot.gain * 1e4) / 1e4;
  const at = (v: number) => `${Math.round(v * 1e4) / 100}%`;
  return `radial-gradient(ellipse ${at(spot.rx)} ${at(spot.ry)} at ${at(light.x + spot.offsetX)} ${at(spot.y)}, rgba(${r}, ${g}, ${b}, ${alpha}) 0%, rgba(${r}, ${g}, ${b}, 0) 100%)`;
}

type Spot = (typeof LIGHT_SPOTS)[number];
type Light = { strength: number; x: number };

/** The spot as a saved frame of width × height pixels draws it: the same gradient, screened. */
function spotPicture(spot: Spot, light: Light, width: number, height: number) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return null;
  const [r, g, b] = spot.colour.map((c) => Math.round(c * 255));
  // The ellipse is the unit circle scaled by its radii.
  context.translate((light.x + spot.offsetX) * width, spot.y * height);
  context.scale(spot.rx * width, spot.ry * height);
  const gradient = context.createRadialGradient(0, 0, 0, 0, 0, 1);
  gradient.addColorStop(0, `rgba(${r}, ${g}, ${b}, ${light.strength * spot.gain})`);
  gradient.addColorStop(1, `rgba(${r}, ${g}, ${b}, 0)`);
  context.fillStyle = gradient;
  context.fillRect(-1, -1, 2, 2);
  return { image: canvas, top: 0, blend: 'screen' as const };
}

function LightSpot({ spot, light, zIndex, move }: { spot: Spot; light: Light; zIndex: number; move: string | undefined }) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const layer = element.current;
    if (!layer) return;
    framePictures.set(layer, (width, height) => Promise.resolve(spotPicture(spot, light, width, height)));
    return () => {
      framePictures.delete(layer);
    };
  });
  return <div ref={element} className="videoTransitionLight" aria-hidden="true" style={{ zIndex, transform: move || undefined, background: spotBackground(spot, light) }} />;
}

export interface TransitionLayerProps {
  overlay: TransitionOverlay | null;
  urlFor(sourceId: string): string | null;
  zIndex: number;
  /** The frame moves of the effect clips above the storyline. */
  move?: string;
}

export function TransitionLayer({ overlay, urlFor, zIndex, move }: TransitionLayerProps) {
  if (!overlay) return null;
  const sides = (['incoming', 'outgoing'] as const).flatMap((side) => {
    const held = overlay[side];
    const url = urlFor(held.segment.sourceId);
    return url ? [{ side, held, url }] : [];
  });
  const { light } = overlay;
  return (
    <>
      <div className="videoLiftedLayers videoTransitionLayers" style={{ zIndex, opacity: overlay.opacity, clipPath: overlay.clip || undefined, transform: [move, overlay.heldTransform].filter(Boolean).join(' ') || undefined }}>
        {sides.map(({ side, held, url }) => (
          <Held key={side} held={held} url={url} shown={side === overlay.shown} />
        ))}
      </div>
      {light && LIGHT_SPOTS.map((spot, i) => <LightSpot key={i} spot={spot} light={light} zIndex={zIndex} move={move} />)}
    </>
  );
}
