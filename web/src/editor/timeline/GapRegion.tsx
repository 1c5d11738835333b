// An empty gap of the storyline with a resize handle on each side: dragging a handle (after 2 px)
// or its arrow keys change the gap's length in hundredths of a second between 0 and one hour, with
// a badge of the new length while it previews. Escape, a cancel or a lost window drop the change.

import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { formatDurationShort } from '../../ui/format';
import { LONGEST_GAP } from '../clip_ops/gaps';
import type { ProjectClip } from '../../project/model/clips';
import { storylineStarts } from '../../project/model/tracks';
import { timelineDuration } from '../clip_ops/clipFields';
import { followPointer } from '../workspace/gestures';

export interface StorylineGap {
  start: number;
  end: number;
  gapIndex: number;
  /** The clip the gap follows; null for the head gap. */
  afterClipId: string | null;
}

const GAP_DRAG_START_PX = 2;
const KEY_STEP = 0.1;
const SHIFT_KEY_STEP = 1;

/** The storyline's gaps longer than nothing: the head gap and the gaps after clips. */
export function storylineGaps(clips: readonly ProjectClip[], headGapSec: number): StorylineGap[] {
  const starts = storylineStarts(clips, headGapSec);
  const gaps: StorylineGap[] = headGapSec > 0 ? [{ start: 0, end: headGapSec, gapIndex: 0, afterClipId: null }] : [];
  clips.forEach((clip, i) => {
    const gap = (clip.gapAfterSec as number | undefined) ?? 0;
    if (!(gap > 0) || i === clips.length - 1) return;
    const start = starts[i]! + timelineDuration(clip);
    gaps.push({ start, end: start + gap, gapIndex: i + 1, afterClipId: clip.id });
  });
  return gaps;
}

/** A gap's length as its title gives it: one decimal below 10 s, whole seconds from there. */
export function gapSecondsText(seconds: number): string {
  return seconds < 10 ? seconds.toFixed(1) : String(Math.round(seconds));
}

/** A gap's length after a handle moved `dx` pixels: hundredths of a second within 0 to one hour. */
export function resizedGapSeconds(length: number, dx: number, edge: 'start' | 'end', pxPerSec: number): number {
  const moved = length + (edge === 'end' ? dx : -dx) / pxPerSec;
  return Math.min(LONGEST_GAP, Math.max(0, Math.round(moved * 100) / 100));
}

interface Props {
  gap: StorylineGap;
  pxPerSec: number;
  disabled: boolean;
  /** The length a running resize of this gap shows, or null. */
  previewSeconds: number | null;
  /** Seconds the gaps before this one grew by in a running resize. */
  shiftSec: number;
  onPreview(gap: StorylineGap, seconds: number | null): void;
  onResize(gap: StorylineGap, seconds: number): void;
  onMenu(event: React.MouseEvent, gap: StorylineGap): void;
}

export function GapRegion({ gap, pxPerSec, disabled, previewSeconds, shiftSec, onPreview, onResize, onMenu }: Props) {
  const { t } = useTranslation('editor');
  const stop = useRef<(() => void) | null>(null);
  const [resizing, setResizing] = useState(false);
  const length = gap.end - gap.start;
  // A changed gap or a disabled timeline ends a running resize.
  useEffect(() => () => stop.current?.(), [gap.start, gap.end, disabled]);

  const press = (event: React.PointerEvent<HTMLButtonElement>, edge: 'start' | 'end') => {
    if (event.button !== 0 || disabled || !(pxPerSec > 0)) return;
    event.preventDefault();
    event.stopPropagation();
    stop.current?.();
    const handle = event.currentTarget;
    const pointerId = event.pointerId;
    const startX = event.clientX;
    let started = false;
    let seconds = length;
    let frame = 0;
    try {
      handle.setPointerCapture(pointerId);
    } catch {
      // Without capture the window's events still end the resize.
    }
    const move = (e: PointerEvent) => {
      if (e.pointerId !== pointerId) return;
      const dx = e.clientX - startX;
      if (!started && Math.abs(dx) <= GAP_DRAG_START_PX) return;
      started = true;
      setResizing(true);
      seconds = resizedGapSeconds(length, dx, edge, pxPerSec);
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          onPreview(gap, seconds);
        });
      }
    };
    const finish = (commit: boolean) => {
      cancelAnimationFrame(frame);
      unfollow();
      handle.removeEventListener('lostpointercapture', drop);
      stop.current = null;
      setResizing(false);
      onPreview(gap, null);
      if (commit && started && Math.abs(seconds - length) > 1e-9) onResize(gap, seconds);
    };
    const up = (e: PointerEvent) => {
      if (e.pointerId === pointerId) finish(true);
    };
    const drop = () => finish(false);
    stop.current = drop;
    const unfollow = followPointer({ move, up, cancel: drop, takesEscape: () => true });
    handle.addEventListener('lostpointercapture', drop);
  };

  const keyDown = (event: React.KeyboardEvent, edge: 'start' | 'end') => {
    if (disabled || (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft')) return;
    event.preventDefault();
    const step = (event.shiftKey ? SHIFT_KEY_STEP : KEY_STEP) * (event.key === 'ArrowRight' ? 1 : -1) * (edge === 'end' ? 1 : -1);
    const seconds = Math.min(LONGEST_GAP, Math.max(0, Math.round((length + step) * 100) / 100));
    if (Math.abs(seconds - length) > 1e-9) onResize(gap, seconds);
  };

  const shown = previewSeconds ?? length;
  const style = { '--card-start': gap.start + shiftSec, '--card-length': shown, '--gap-handle-width': `${Math.min(8, (shown * pxPerSec) / 2)}px` } as CSSProperties;
  const handle = (edge: 'start' | 'end') => {
    const side = t(`timelineEdits.gap.${edge}`);
    return (
      <button
        type="button"
        className="timelineGapResizeHandle"
        data-edge={edge}
        disabled={disabled}
        aria-label={t('timelineEdits.gap.resize', { side })}
        title={t('timelineEdits.gap.resizeTip', { side })}
        onPointerDown={(event) => press(event, edge)}
        onKeyDown={(event) => keyDown(event, edge)}
      />
    );
  };
  return (
    <div
      className="timelineGapRegion"
      data-gap-index={gap.gapIndex}
      title={t('timelineEdits.gap.title', { seconds: gapSecondsText(shown) })}
      data-resize-gap-start={gap.start}
      data-resize-gap-end={gap.end}
      style={style}
      onContextMenu={(event) => onMenu(event, gap)}
    >
      {handle('start')}
      {(resizing || previewSeconds !== null) && <span className="timelineClipBadge timelineGapBadge">{formatDurationShort(shown)}</span>}
      {handle('end')}
    </div>
  );
}
