// The canvas overlay: a transparent layer over the preview picture where the user selects the
// picture at the playhead, moves it or drags a corner to scale it, with guides where it snaps.
// The drag previews live; its release becomes one undoable edit.

import { useEffect, useRef, useState, type PointerEvent } from 'react';
import {
  corners,
  DRAG_START_PX,
  hits,
  movePose,
  placedBox,
  scalePose,
  type Box,
  type Corner,
  type Frame,
  type Guides,
  type Pose,
} from './overlayModel';

interface Drag {
  pointerId: number;
  mode: 'move' | 'scale';
  corner: Corner;
  start: { x: number; y: number };
  startPose: Pose;
  pose: Pose;
  moved: boolean;
}

export interface CanvasOverlayProps {
  frame: Frame;
  /** The picture's untransformed box, or null when no picture can be edited at the playhead. */
  content: Box | null;
  itemId: string | null;
  pose: Pose;
  onPreview(pose: Pose | null): void;
  onCommit(pose: Pose): void;
}

const HANDLE_HIT = 12;
const CURSORS = ['nwse-resize', 'nesw-resize', 'nwse-resize', 'nesw-resize'];

export function CanvasOverlay({ frame, content, itemId, pose, onPreview, onCommit }: CanvasOverlayProps) {
  const layer = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [guides, setGuides] = useState<Guides>({ x: [], y: [] });
  // Pointer events can come faster than React renders: each handler reads and writes the gesture
  // here, so a quick flick's release still sees the moves before it.
  const dragRef = useRef<Drag | null>(null);
  const setGesture = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  useEffect(() => {
    if (selected !== null && selected !== itemId) setSelected(null);
  }, [itemId, selected]);

  const cancel = () => {
    setGesture(null);
    setGuides({ x: [], y: [] });
    onPreview(null);
  };

  useEffect(() => {
    if (!drag) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      cancel();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  if (!content || !itemId || !(frame.width > 0)) return <div className="canvasOverlay" ref={layer} />;

  const shownPose = drag?.pose ?? pose;
  const box = placedBox(frame, content, shownPose);
  const boxed = selected === itemId;

  const pointOf = (event: PointerEvent) => {
    const rect = layer.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || dragRef.current) return;
    const point = pointOf(event);
    const handle = boxed
      ? corners(box).findIndex((c) => Math.abs(c.x - point.x) <= HANDLE_HIT && Math.abs(c.y - point.y) <= HANDLE_HIT)
      : -1;
    if (handle < 0 && !hits(box, point)) {
      setSelected(null);
      return;
    }
    setSelected(itemId);
    event.currentTarget.setPointerCapture(event.pointerId);
    setGesture({
      pointerId: event.pointerId,
      mode: handle >= 0 ? 'scale' : 'move',
      corner: (handle >= 0 ? handle : 0) as Corner,
      start: point,
      startPose: pose,
      pose,
      moved: false,
    });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const point = pointOf(event);
    const dx = point.x - current.start.x;
    const dy = point.y - current.start.y;
    if (!current.moved && Math.hypot(dx, dy) < DRAG_START_PX) return;
    let next: Pose;
    if (current.mode === 'move') {
      const result = movePose(frame, content, current.startPose, dx, dy, event.altKey || event.ctrlKey || event.metaKey);
      next = result.pose;
      setGuides(result.guides);
    } else {
      next = scalePose(frame, content, current.startPose, current.corner, point, event.altKey);
    }
    setGesture({ ...current, pose: next, moved: true });
    onPreview(next);
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== event.pointerId) return;
    setGesture(null);
    setGuides({ x: [], y: [] });
    onPreview(null);
    if (current.moved) onCommit(current.pose);
  };

  return (
    <div
      className="canvasOverlay"
      ref={layer}
      data-dragging={drag?.moved ? drag.mode : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={cancel}
    >
      {boxed && (
        <div className="lq-canvas-box" style={{ left: box.x, top: box.y, width: box.width, height: box.height }}>
          {corners(box).map((c, i) => (
            <span key={i} className="lq-canvas-handle" style={{ left: c.x - box.x, top: c.y - box.y, cursor: CURSORS[i] }} />
          ))}
        </div>
      )}
      {guides.x.map((x) => (
        <span key={`x${x}`} className="lq-canvas-guide lq-canvas-guide-x" style={{ left: x }} />
      ))}
      {guides.y.map((y) => (
        <span key={`y${y}`} className="lq-canvas-guide lq-canvas-guide-y" style={{ top: y }} />
      ))}
    </div>
  );
}
