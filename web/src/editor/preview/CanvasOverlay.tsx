// The canvas overlay: a transparent layer over the preview picture where the user selects a picture
// or a group at the playhead, moves it or drags a corner to scale it, with guides where it snaps, and
// opens a group for editing its clips one by one from the right-click menu. The drag previews live;
// its release becomes one undoable edit.

import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { WordMenu } from '../transcript_panel/WordMenu';
import {
  boundsOf,
  corners,
  deltaInside,
  DRAG_START_PX,
  hitItem,
  itemCorners,
  movePose,
  pointInside,
  scalePose,
  type Corner,
  type Frame,
  type Guides,
  type OverlayItem,
  type Pose,
} from './overlayModel';

interface Drag {
  pointerId: number;
  mode: 'move' | 'scale';
  corner: Corner;
  item: OverlayItem;
  start: { x: number; y: number };
  startPose: Pose;
  pose: Pose;
  moved: boolean;
}

/** What a drag shows before it is committed: the item's pose in place of its own. */
export interface CanvasPreview {
  id: string;
  kind: OverlayItem['kind'];
  pose: Pose;
}

export interface CanvasOverlayProps {
  frame: Frame;
  /** The items at the playhead, bottom to top. */
  items: readonly OverlayItem[];
  onPreview(preview: CanvasPreview | null): void;
  onCommit(item: OverlayItem, pose: Pose): void;
  /** Opens a group for editing its clips; without it the menu does not offer it. */
  onOpenGroup?(groupId: string): void;
  /** Selects the pressed item on the timeline (a group as all its members). */
  onSelect?(item: OverlayItem): void;
}

const HANDLE_HIT = 12;
const CURSORS = ['nwse-resize', 'nesw-resize', 'nwse-resize', 'nesw-resize'];

const poseOf = (item: OverlayItem): Pose => ({ x: item.own.x, y: item.own.y, scale: item.own.scale });
const withPose = (item: OverlayItem, pose: Pose): OverlayItem => ({ ...item, own: { ...item.own, ...pose } });

export function CanvasOverlay({ frame, items, onPreview, onCommit, onOpenGroup, onSelect }: CanvasOverlayProps) {
  const { t } = useTranslation('editor');
  const layer = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [guides, setGuides] = useState<Guides>({ x: [], y: [] });
  const [menu, setMenu] = useState<{ x: number; y: number; item: OverlayItem } | null>(null);
  // Pointer events can come faster than React renders: each handler reads and writes the gesture
  // here, so a quick flick's release still sees the moves before it.
  const dragRef = useRef<Drag | null>(null);
  const setGesture = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const boxedItem = items.find((item) => item.id === selected) ?? null;
  useEffect(() => {
    if (selected !== null && !boxedItem) setSelected(null);
  }, [boxedItem, selected]);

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

  if (items.length === 0 || !(frame.width > 0)) return <div className="canvasOverlay" ref={layer} />;

  const shown = boxedItem && (drag?.item.id === boxedItem.id ? withPose(boxedItem, drag.pose) : boxedItem);
  const box = shown ? boundsOf(itemCorners(frame, shown)) : null;

  const pointOf = (event: PointerEvent | MouseEvent) => {
    const rect = layer.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || dragRef.current) return;
    const point = pointOf(event);
    const handle = box ? corners(box).findIndex((c) => Math.abs(c.x - point.x) <= HANDLE_HIT && Math.abs(c.y - point.y) <= HANDLE_HIT) : -1;
    const item = handle >= 0 ? boxedItem : hitItem(frame, items, point);
    if (!item) {
      setSelected(null);
      return;
    }
    setSelected(item.id);
    if (handle < 0) onSelect?.(item);
    event.currentTarget.setPointerCapture(event.pointerId);
    const pose = poseOf(item);
    setGesture({ pointerId: event.pointerId, mode: handle >= 0 ? 'scale' : 'move', corner: (handle >= 0 ? handle : 0) as Corner, item, start: point, startPose: pose, pose, moved: false });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const point = pointOf(event);
    const { item } = current;
    if (!current.moved && Math.hypot(point.x - current.start.x, point.y - current.start.y) < DRAG_START_PX) return;
    let next: Pose;
    if (current.mode === 'move') {
      // Inside an open group the pointer moves the clip in the group's own frame.
      const { dx, dy } = deltaInside(frame, item, point.x - current.start.x, point.y - current.start.y);
      const free = event.altKey || event.ctrlKey || event.metaKey || item.outer !== null;
      const result = movePose(frame, item.content, current.startPose, dx, dy, free);
      next = result.pose;
      setGuides(result.guides);
    } else {
      next = scalePose(frame, item.content, current.startPose, current.corner, pointInside(frame, item, point), event.altKey);
    }
    setGesture({ ...current, pose: next, moved: true });
    onPreview({ id: item.id, kind: item.kind, pose: next });
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== event.pointerId) return;
    setGesture(null);
    setGuides({ x: [], y: [] });
    onPreview(null);
    if (current.moved) onCommit(current.item, current.pose);
  };

  const onContextMenu = (event: MouseEvent<HTMLDivElement>) => {
    const item = hitItem(frame, items, pointOf(event));
    if (!item) return;
    event.preventDefault();
    setSelected(item.id);
    onSelect?.(item);
    setMenu({ x: event.clientX, y: event.clientY, item });
  };
  const menuItems = menu && menu.item.kind === 'group' && onOpenGroup ? [{ label: t('preview.canvasMenu.editGroup'), run: () => onOpenGroup(menu.item.id) }] : [];

  return (
    <div
      className="canvasOverlay"
      ref={layer}
      data-dragging={drag?.moved ? drag.mode : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={cancel}
      onContextMenu={onContextMenu}
    >
      {box && shown && (
        <div className="lq-canvas-box" data-canvas-item={shown.id} data-canvas-kind={shown.kind} style={{ left: box.x, top: box.y, width: box.width, height: box.height }}>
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
      {menu &&
        menuItems.length > 0 &&
        // On the page's body, away from the stage's transforms; its presses must not start a drag here.
        createPortal(
          <div onPointerDown={(event) => event.stopPropagation()} onContextMenu={(event) => event.stopPropagation()}>
            <WordMenu at={{ x: menu.x, y: menu.y }} items={menuItems} onClose={() => setMenu(null)} label={t('preview.canvasMenu.label', { label: t('preview.canvasMenu.canvas') })} />
          </div>,
          document.body,
        )}
    </div>
  );
}
