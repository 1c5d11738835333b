// Pressing and dragging the keyframe diamonds of the cards: a press selects (Ctrl and Shift add
// more), a click takes the playhead to the key, a drag past a few pixels moves the selected keys and
// commits them on release as one step. Escape, a lost pointer or a blurred window drops the drag.

import { useCallback, useEffect, useRef, useState } from 'react';
import { hasMark, keyframePress, type KeyframeMark } from '../workspace/keyframeMarks';
import type { Workspace } from '../workspace/useWorkspace';
import type { KeyframeMenuAt } from './KeyframeMenu';
import type { Lane } from '../clip_ops/timelineModel';

/** The keys being dragged and how far, in timeline seconds. */
export interface KeyframeDragPreview {
  marks: readonly KeyframeMark[];
  laneDelta: number;
}

/** Where the pressed key sits: its card's lane span and the source span shown there. */
export interface KeyPlace {
  clipId: string;
  lane: Lane;
  t: number;
  /** Every key time of the card, for a Shift range. */
  times: readonly number[];
  laneStart: number;
  laneLength: number;
  sourceIn: number;
  sourceOut: number;
}

const DRAG_THRESHOLD = 6;

/** The lane second of a key on its card. */
export const keyLaneTime = (key: KeyPlace) => key.laneStart + ((key.t - key.sourceIn) * key.laneLength) / (key.sourceOut - key.sourceIn);

/**
 * The lane distance a key moves when the pointer travels `dx` pixels: the key stays inside its
 * card's source span.
 */
export function keyDragDelta(key: KeyPlace, dx: number, pxPerSec: number): number {
  const span = key.sourceOut - key.sourceIn;
  if (!(span > 0) || !(key.laneLength > 0) || !(pxPerSec > 0)) return 0;
  const at = keyLaneTime(key) + dx / pxPerSec;
  const source = Math.min(key.sourceOut, Math.max(key.sourceIn, key.sourceIn + ((at - key.laneStart) / key.laneLength) * span));
  return (source - key.t) / (span / key.laneLength);
}

interface DragContext {
  ws: Workspace;
  pxPerSec: number;
  /** Selects the key's clip on its lane alone, or adds it to the clip selection. */
  selectClip(clipId: string, lane: Lane, add: boolean): void;
  closeMenus(): void;
}

export function useKeyframeDrag(read: () => DragContext) {
  const live = useRef(read);
  live.current = read;
  const context = useCallback(() => live.current(), []);
  const [preview, setPreview] = useState<KeyframeDragPreview | null>(null);
  const anchor = useRef<KeyframeMark | null>(null);
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const pressKey = useCallback(
    (event: React.PointerEvent, key: KeyPlace) => {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      cleanup.current?.();
      const { ws, selectClip, closeMenus } = context();
      closeMenus();
      const mark: KeyframeMark = { clipId: key.clipId, lane: key.lane, t: key.t };
      const mode = event.ctrlKey || event.metaKey ? 'toggle' : event.shiftKey ? 'range' : 'plain';
      const press = keyframePress(ws.selectedKeyframes, anchor.current, mark, key.times, mode);
      anchor.current = press.anchor;
      ws.handleSelectKeyframes(press.marks);
      const clipSelected = ws.clipSelection.some((e) => e.clipId === key.clipId);
      if (mode !== 'plain') {
        if (!clipSelected && press.marks.some((m) => m.clipId === key.clipId)) selectClip(key.clipId, key.lane, true);
        return;
      }
      const dragged = press.dragged ?? [mark];
      if (dragged.length === 1) selectClip(key.clipId, key.lane, false);
      // While the workspace is busy a key cannot move: the press is a click.
      if (ws.busy) {
        anchor.current = mark;
        ws.handleSelectKeyframes(press.clicked);
        ws.playhead.set(keyLaneTime(key));
        return;
      }
      const startX = event.clientX;
      const pointerId = event.pointerId;
      let started = false;
      let delta = 0;
      let frame = 0;
      const end = () => {
        cancelAnimationFrame(frame);
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', drop);
        window.removeEventListener('keydown', onKey, true);
        window.removeEventListener('blur', drop);
        cleanup.current = null;
        setPreview(null);
      };
      const drop = () => end();
      const onMove = (move: PointerEvent) => {
        if (move.pointerId !== pointerId) return;
        const dx = move.clientX - startX;
        if (!started && Math.abs(dx) <= DRAG_THRESHOLD) return;
        started = true;
        delta = keyDragDelta(key, dx, context().pxPerSec);
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() => setPreview({ marks: dragged, laneDelta: delta }));
      };
      const onUp = (up: PointerEvent) => {
        if (up.pointerId !== pointerId) return;
        end();
        const now = context().ws;
        if (started && Math.abs(delta) >= 1e-6) {
          now.handleMoveKeyframes(dragged, delta);
          return;
        }
        if (!started) {
          anchor.current = mark;
          now.handleSelectKeyframes(press.clicked);
          if (press.clicked.length === 1 && dragged.length > 1) selectClip(key.clipId, key.lane, false);
          now.playhead.set(keyLaneTime(key));
        }
      };
      const onKey = (down: KeyboardEvent) => {
        if (down.key !== 'Escape') return;
        down.preventDefault();
        down.stopPropagation();
        end();
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', drop);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('blur', drop);
      cleanup.current = end;
    },
    [context],
  );

  /**
   * Keys on a focused diamond: Enter does what a click does (selects it and its clip, and takes the
   * playhead there), Delete removes, Escape clears.
   */
  const keyOnDiamond = useCallback(
    (event: React.KeyboardEvent, key: KeyPlace) => {
      const { ws, selectClip } = context();
      const mark: KeyframeMark = { clipId: key.clipId, lane: key.lane, t: key.t };
      if (event.key === 'Enter') {
        selectClip(key.clipId, key.lane, false);
        anchor.current = mark;
        ws.handleSelectKeyframes([mark]);
        ws.playhead.set(keyLaneTime(key));
      } else if (event.key === 'Delete' || event.key === 'Backspace') {
        if (ws.busy) return;
        ws.handleRemoveKeyframes(hasMark(ws.selectedKeyframes, mark) ? ws.selectedKeyframes : [mark]);
      } else if (event.key === 'Escape') {
        ws.handleSelectKeyframes([]);
      } else return;
      event.preventDefault();
      event.stopPropagation();
    },
    [context],
  );

  /**
   * A right-click on a diamond: the menu acts on the selection the key is in, else on the key alone
   * (then selected with its clip); the playhead goes to the key first.
   */
  const menuKey = useCallback(
    (event: React.MouseEvent, key: KeyPlace): KeyframeMenuAt => {
      event.preventDefault();
      event.stopPropagation();
      cleanup.current?.();
      const { ws, selectClip, closeMenus } = context();
      closeMenus();
      const mark: KeyframeMark = { clipId: key.clipId, lane: key.lane, t: key.t };
      const inSelection = hasMark(ws.selectedKeyframes, mark);
      const marks = inSelection ? [...ws.selectedKeyframes] : [mark];
      if (!inSelection) {
        anchor.current = mark;
        ws.handleSelectKeyframes(marks);
        selectClip(key.clipId, key.lane, false);
      }
      const time = keyLaneTime(key);
      ws.playhead.set(time);
      // From the keyboard (no pointer point) the menu opens under the diamond.
      const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
      const fromKeys = event.clientX === 0 && event.clientY === 0;
      return { marks, lane: key.lane, time, x: fromKeys ? box.left + box.width / 2 : event.clientX, y: fromKeys ? box.bottom + 4 : event.clientY };
    },
    [context],
  );

  return { preview, pressKey, keyOnDiamond, menuKey };
}
