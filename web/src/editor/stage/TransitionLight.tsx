// A light leak's two spots, screened over the pair of pictures of a transition (the storyline's or a
// track's) at the leak's strength and place, and drawn the same way into a saved frame.

import { useEffect, useRef } from 'react';
import { LIGHT_SPOTS } from '../../project/model/transitionMotion';
import { framePictures } from '../playback/frameCapture';
import type { TransitionOverlay } from './transitionState';

/** A light spot's screened gradient: its colour at the leak's strength at its centre, none at its edge. */
function spotBackground(spot: Spot, light: Light) {
  const [r, g, b] = spot.colour.map((c) => Math.round(c * 255));
  const alpha = Math.round(light.strength * spot.gain * 1e4) / 1e4;
  const at = (v: number) => `${Math.round(v * 1e4) / 100}%`;
  return `radial-gradient(ellipse ${at(spot.rx)} ${at(spot.ry)} at ${at(light.x + spot.offsetX)} ${at(spot.y)}, rgba(${r}, ${g}, ${b}, ${alpha}) 0%, rgba(${r}, ${g}, ${b}, 0) 100%)`;
}

type Spot = (typeof LIGHT_SPOTS)[number];
type Light = NonNullable<TransitionOverlay['light']>;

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

/** Both spots of a light leak, over everything its pair covers and under the tracks above it. */
export function TransitionLight({ light, zIndex, move }: { light: Light; zIndex: number; move: string | undefined }) {
  return (
    <>
      {LIGHT_SPOTS.map((spot, i) => (
        <LightSpot key={i} spot={spot} light={light} zIndex={zIndex} move={move} />
      ))}
    </>
  );
}
