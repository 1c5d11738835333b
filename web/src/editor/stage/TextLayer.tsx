// Text clips in the preview: each visible text drawn by the export's own text drawing at the
// project's output size and shown scaled into the frame, so what the user sees is what the export
// overlays, pixel for pixel. Its words are also kept as plain text content for reading and finding.

import { useEffect, useRef } from 'react';
import { isTextClip, type LiftedClip } from '../../project/model/clips';
import type { TextStyle } from '../../project/model/textStyle';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';
import { textClipStateAt, textClipStyleAt, type TextAnimationState } from '../render/textAnimation';
import { drawTextPicture, loadTextFaces } from '../render/textPictures';

/** The text clips shown at editor time t, bottom track first. */
export function textClipsAt(lifted: readonly LiftedClip[], t: number): LiftedClip[] {
  return lifted
    .filter((clip) => isTextClip(clip) && clip.videoEnabled !== false && videoTrackOf(clip) > 0 && t >= liftedStart(clip) && t < liftedEnd(clip))
    .sort((a, b) => videoTrackOf(a) - videoTrackOf(b));
}

/**
 * Paints a text with its state into a canvas of W x H once its faces are loaded, unless a newer
 * paint has been asked for by then.
 */
export async function paintText(canvas: HTMLCanvasElement, style: TextStyle, state: TextAnimationState, W: number, H: number, current: () => boolean = () => true): Promise<void> {
  await loadTextFaces(style, W, H).catch(() => console.warn('[text] font load failed; drawing with the fallback face'));
  if (!current()) return;
  const picture = drawTextPicture(style, W, H, state);
  if (canvas.width !== picture.width) canvas.width = picture.width;
  if (canvas.height !== picture.height) canvas.height = picture.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(picture, 0, 0);
  canvas.dataset.drawn = 'true';
}

interface TextLayerProps {
  clip: LiftedClip;
  /** Editor seconds. */
  time: number;
  /** The project's output size, which the export draws at. */
  width: number;
  height: number;
  zIndex: number;
  /** The frame moves of the effect clips above its track, then its group's move. */
  move?: string | undefined;
  /** Its group's opacity (0..1). */
  opacity?: number;
}

export function TextLayer({ clip, time, width, height, zIndex, move, opacity = 1 }: TextLayerProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const style = textClipStyleAt(clip, time);
  const state = textClipStateAt(clip, time);
  const key = JSON.stringify([style, state, width, height]);
  const drawn = useRef({ key: '', turn: 0 });
  useEffect(() => {
    const target = canvas.current;
    if (!target || drawn.current.key === key) return;
    drawn.current.key = key;
    const turn = ++drawn.current.turn;
    paintText(target, style, state, width, height, () => turn === drawn.current.turn).catch((error: unknown) => console.warn('[text] could not draw the text', error));
  });
  return (
    <div className="lq-preview-layer lq-preview-text" style={{ zIndex, transform: move || undefined, opacity: opacity < 1 ? Math.round(opacity * 1000) / 1000 : undefined }} data-text-clip={clip.id} data-track={videoTrackOf(clip)}>
      <canvas ref={canvas} className="lq-preview-text__picture" aria-hidden />
      <span className="lq-visually-hidden" data-text-content>
        {style.content}
      </span>
    </div>
  );
}
