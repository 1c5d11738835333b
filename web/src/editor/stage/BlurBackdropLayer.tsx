// The blurred background behind a clip's picture, painted by the page's backdrop painter.

import { useEffect, useRef } from 'react';
import { blurBackdrops, type BackdropPicture } from './blurBackdrop';

export interface BlurBackdropLayerProps {
  /** The picture behind which it lies, found from the canvas (its siblings). */
  picture(canvas: HTMLCanvasElement): BackdropPicture | null;
  style?: React.CSSProperties;
}

export function BlurBackdropLayer({ picture, style }: BlurBackdropLayerProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const find = useRef(picture);
  find.current = picture;
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    return blurBackdrops.register(element, () => find.current(element));
  }, []);
  // A new look or picture is looked at on the next frame.
  useEffect(() => blurBackdrops.kick());
  return <canvas ref={canvas} className="videoBlurBackdrop" aria-hidden="true" style={style} />;
}
