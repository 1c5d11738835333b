// Frames of a clip read in the page: a hidden video element (or an image) seeks to each time and
// a canvas copies the picture, scaled so that its long side stays within the maximum.

import type { ProjectClip } from '../../project/model/clips';
import { cancelError, type SampledFrame } from './chromaEstimate';

export interface SampleOptions {
  signal?: AbortSignal;
  isImage?: boolean;
  sourceTime?: number;
  maxSide?: number;
  timeoutMs?: number;
  frameRate?: number;
  maxFrames?: number;
}

const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));

/** The source times to sample for the clip. */
export function sampleTimes(clip: { in: number; out: number; freezeSec?: unknown }, options: SampleOptions): number[] {
  const { in: start, out: end } = clip;
  if (options.sourceTime !== undefined) return [clamp(options.sourceTime, start, end - Math.min(0.001, (end - start) / 20))];
  if (!Number.isFinite(start) || !Number.isFinite(end) || !(end > start)) return [];
  if (options.isImage) return [start];
  const fps = options.frameRate !== undefined && options.frameRate > 0 ? options.frameRate : undefined;
  if (clip.freezeSec !== undefined || (fps !== undefined && (end - start) * fps < 1.5)) return [start];
  const count = clamp(Math.round(options.maxFrames ?? 5), 1, 5);
  const times = Array.from({ length: count }, (_, k) => {
    const t = start + ((end - start) * (k + 0.5)) / count;
    return fps === undefined ? t : clamp(Math.floor(t * fps) / fps + 0.5 / fps, start, end);
  });
  return [...new Set(times)];
}

const EMPTY_COPY_RETRY_MS = 40;
const EMPTY_COPY_GRACE_MS = 2000;

/** Whether every pixel of the copy is transparent. */
function isEmpty(frame: SampledFrame): boolean {
  for (let i = 3; i < frame.data.length; i += 4) if (frame.data[i] !== 0) return false;
  return true;
}

function draw(picture: CanvasImageSource, width: number, height: number, maxSide: number): SampledFrame | undefined {
  if (!(width > 0 && height > 0)) return undefined;
  const scale = Math.min(1, Math.min(4096, maxSide) / Math.max(width, height));
  const w = Math.max(1, Math.round(width * scale));
  const h = Math.max(1, Math.round(height * scale));
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('Canvas frame sampling is unavailable.');
  context.drawImage(picture, 0, 0, w, h);
  return { width: w, height: h, sourceWidth: width, sourceHeight: height, data: context.getImageData(0, 0, w, h).data };
}

export async function sampleClipFrames(clip: ProjectClip, url: string | null, options: SampleOptions = {}): Promise<SampledFrame[]> {
  if (!url) throw new Error('This clip’s preview is not ready yet. Try again once it has loaded.');
  const times = sampleTimes(clip, options);
  if (times.length === 0) throw new Error('This clip has no valid video range to sample.');
  const maxSide = options.maxSide ?? 640;
  const deadline = Date.now() + clamp(options.timeoutMs ?? 8000, 500, 30000);
  const { signal } = options;
  const wait = <T,>(what: (resolve: (value: T) => void, reject: (error: Error) => void) => () => void, timeout: string) =>
    new Promise<T>((resolve, reject) => {
      let undo = () => {};
      const timer = setTimeout(() => finish(() => reject(new Error(timeout))), Math.max(0, deadline - Date.now()));
      const onAbort = () => finish(() => reject(cancelError()));
      const finish = (settle: () => void) => {
        clearTimeout(timer);
        signal?.removeEventListener('abort', onAbort);
        undo();
        settle();
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      if (signal?.aborted) return onAbort();
      undo = what((value) => finish(() => resolve(value)), (error) => finish(() => reject(error)));
    });

  if (options.isImage) {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    await wait<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error('The source image could not be decoded.'));
      image.src = url;
      return () => ((image.onload = null), (image.onerror = null));
    }, 'Timed out loading the source image.');
    const frame = draw(image, image.naturalWidth, image.naturalHeight, maxSide);
    return frame ? [frame] : [];
  }

  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
  video.crossOrigin = 'anonymous';
  Object.assign(video.style, { position: 'fixed', left: '-10px', top: '-10px', width: '2px', height: '2px', opacity: '0', pointerEvents: 'none' });
  document.body.appendChild(video);
  const on = (event: string, resolve: () => void, reject: (error: Error) => void) => {
    const fail = () => reject(new Error('The source video could not be decoded.'));
    video.addEventListener(event, resolve, { once: true });
    video.addEventListener('error', fail, { once: true });
    return () => {
      video.removeEventListener(event, resolve);
      video.removeEventListener('error', fail);
    };
  };
  try {
    video.src = `${url}#t=${times[0]}`;
    if (video.readyState < 1) await wait<void>((resolve, reject) => on('loadedmetadata', resolve, reject), 'Timed out while reading a preview frame.');
    const frames: SampledFrame[] = [];
    for (const time of times) {
      if (Math.abs(video.currentTime - time) > 0.001) {
        await wait<void>((resolve, reject) => {
          const undo = on('seeked', resolve, reject);
          video.currentTime = time;
          return undo;
        }, 'Timed out while reading a preview frame.');
      }
      if (video.readyState < 2) await wait<void>((resolve, reject) => on('loadeddata', resolve, reject), 'Timed out while reading a preview frame.');
      let frame = draw(video, video.videoWidth, video.videoHeight, maxSide);
      // On a busy machine the engine can report the frame ready before it hands the picture to a
      // canvas, and the copy comes out wholly transparent. A cut-out's frame may truly be so, which
      // is why an empty copy is tried again only for a while.
      const givenUp = Math.min(deadline, Date.now() + EMPTY_COPY_GRACE_MS);
      while (frame && isEmpty(frame) && Date.now() + EMPTY_COPY_RETRY_MS < givenUp) {
        await wait<void>((resolve) => {
          const timer = setTimeout(resolve, EMPTY_COPY_RETRY_MS);
          return () => clearTimeout(timer);
        }, 'Timed out while reading a preview frame.');
        frame = draw(video, video.videoWidth, video.videoHeight, maxSide);
      }
      if (frame) frames.push(frame);
    }
    return frames;
  } finally {
    video.removeAttribute('src');
    video.load();
    video.remove();
  }
}
