// The live camera picture: the core's JPEG frames from a subscription, decoded one at a time (a
// picture that arrives meanwhile waits as the single pending one, and a newer one replaces it, so
// the preview always catches up and never queues), drawn whole or cropped to fractions of the
// picture. Mirroring is left to the page's style (data-mirror); it does not start the camera.

import { useEffect, useRef, type CSSProperties } from 'react';
import type { Crop } from '../cameraCrop';
import { subscribeCameraFrames } from '../cameraCore';

export interface CameraPreviewCanvasProps {
  className?: string;
  style?: CSSProperties;
  mirror?: boolean;
  label: string;
  crop?: Crop;
}

/** The canvas size and the source rectangle for a picture and an optional crop. */
export function previewGeometry(width: number, height: number, crop?: Crop) {
  if (!crop) return { canvas: { width, height }, source: { x: 0, y: 0, width, height } };
  return {
    canvas: { width: Math.max(1, Math.round(width * crop.width)), height: Math.max(1, Math.round(height * crop.height)) },
    source: { x: width * crop.left, y: height * crop.top, width: width * crop.width, height: height * crop.height },
  };
}

export function CameraPreviewCanvas({ className, style, mirror, label, crop }: CameraPreviewCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const latestCrop = useRef(crop);
  latestCrop.current = crop;

  useEffect(() => {
    let live = true;
    let decoding = false;
    let pending: Uint8Array | null = null;
    let stop: (() => Promise<void>) | undefined;

    const draw = (picture: ImageBitmap) => {
      const element = canvas.current;
      const context = element?.getContext('2d');
      if (!element || !context) return;
      const { canvas: size, source } = previewGeometry(picture.width, picture.height, latestCrop.current);
      if (element.width !== size.width) element.width = size.width;
      if (element.height !== size.height) element.height = size.height;
      context.drawImage(picture, source.x, source.y, source.width, source.height, 0, 0, size.width, size.height);
    };

    const decode = async (jpeg: Uint8Array) => {
      decoding = true;
      try {
        const picture = await createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
        if (live) draw(picture);
        picture.close();
      } catch {
        // A picture that cannot be decoded is skipped; the next one follows at once.
      }
      decoding = false;
      const next = pending;
      pending = null;
      if (next && live) void decode(next);
    };

    subscribeCameraFrames((jpeg) => {
      if (!live) return;
      if (decoding) pending = jpeg;
      else void decode(jpeg);
    }).then(
      (unsubscribe) => {
        if (live) stop = unsubscribe;
        else void unsubscribe();
      },
      (error: unknown) => console.warn('[recorder] could not subscribe to camera frames', error),
    );
    return () => {
      live = false;
      pending = null;
      void stop?.();
    };
  }, []);

  return <canvas ref={canvas} className={className} style={style} role="img" aria-label={label} data-mirror={mirror ? '' : undefined} />;
}
