// The canvas overlay: a transparent layer over the preview picture where the user selects a picture,
// a text or a group at the playhead, moves it or drags a corner or an edge to scale it, with guides
// where it snaps to the frame or to the other items, edits a text in place by a double click, and
// acts on an item from the right-click menu. A drag previews live; its release becomes one undoable
// edit.

import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { TextStyle } from '../../project/model/textStyle';
import { WordMenu, type WordMenuItem } from '../kit/WordMenu';
import { CanvasTextEditor, type TextEdit } from './CanvasTextEditor';
import { insideRegion, moveRegion, regionCorners, scaleRegion, type Region } from './effectRegion';
import {
  apply,
  DRAG_START_PX,
  handleAt,
  handleCursor,
  hitItem,
  itemAngle,
  itemBox,
  itemCorners,
  itemHandles,
  invert,
  moveItem,
  movesMatrix,
  poseOf,
  scaleItem,
  withPose,
  type Box,
  type CanvasPreview,
  type Frame,
  type Guides,
  type LayerTransform,
  type Matrix,
  type Handle,
  type OverlayItem,
  type Pose,
} from '../stage/overlayModel';

interface Drag {
  pointerId: number;
  mode: 'move' | 'scale';
  handle: Handle | null;
  item: OverlayItem;
  start: { x: number; y: number };
  /** The boxes of every other item, which the drag snaps to. */
  others: Box[];
  pose: Pose;
  moved: boolean;
}

interface RegionDrag {
  pointerId: number;
  mode: 'move' | 'scale';
  corner: 0 | 1 | 2 | 3;
  start: { x: number; y: number };
  startRegion: Region;
  region: Region;
  moved: boolean;
}

/** The region of the selected blur or spotlight clip, which the canvas moves and resizes. */
export interface CanvasRegion {
  clipId: string;
  region: Region;
  /** The frame moves of the effects above the clip's track, which the region is drawn under. */
  moves?: readonly LayerTransform[];
  preview(patch: Partial<Region> | null): void;
  commit(patch: Partial<Region>): void;
  /** The entries of the effect's menu. */
  menu(): WordMenuItem[];
}

/** What editing a text on the canvas needs of the editor; without it texts are not edited in place. */
export interface CanvasTextEditing {
  /** The text's style as stored (no preview over it), or null once the clip has gone. */
  storedStyle(clipId: string): TextStyle | null;
  preview(clipId: string, patch: Readonly<Record<string, unknown>> | null): void;
  commit(clipId: string, patch: Readonly<Record<string, unknown>>): void;
  /** Stops playback while the text is edited. */
  pause(): void;
}

export interface CanvasOverlayProps {
  frame: Frame;
  /** The items at the playhead, bottom to top. */
  items: readonly OverlayItem[];
  onPreview(preview: CanvasPreview | null): void;
  onCommit(item: OverlayItem, pose: Pose): void;
  /** Opens a group for editing its clips; without it the menu does not offer it. */
  onOpenGroup?(groupId: string): void;
  /** The group open for editing, which the menu does not offer to open again. */
  openGroupId?: string | null;
  /** Selects the pressed item on the timeline (a group as all its members). */
  onSelect?(item: OverlayItem): void;
  textEditing?: CanvasTextEditing;
  /** The menu entries after the overlay's own, in their order. */
  menuFor?(item: OverlayItem): WordMenuItem[];
  region?: CanvasRegion | null;
  /** Whether the editor's selection holds the item; the box shows only on a selected item. */
  isSelected?(item: OverlayItem): boolean;
}

const NO_GUIDES: Guides = { x: [], y: [] };

/** What a region drag writes: the centre for a move, the whole region for a resize. */
const regionPatch = (mode: RegionDrag['mode'], region: Region): Partial<Region> =>
  mode === 'move' ? { x: region.x, y: region.y } : { x: region.x, y: region.y, w: region.w, h: region.h };

const REGION_HANDLE_REACH = 12;
/** The canvas menu's size before it is measured, so that it opens inside the window at once. */
const CANVAS_MENU_ESTIMATE = { width: 200, entryHeight: 42 };

/** A region's outline, laid out in the frame and carried by the moves it is drawn under. */
function RegionOutline({ region, frame, matrix }: { region: Region; frame: Frame; matrix: Matrix }) {
  const [topLeft, topRight, , bottomLeft] = regionCorners(region, frame);
  const width = topRight!.x - topLeft!.x;
  const height = bottomLeft!.y - topLeft!.y;
  return (
    <div className="lq-canvas-region__frame" style={{ transform: `matrix(${matrix.join(', ')})` }}>
      <div
        className="lq-canvas-region"
        data-region-shape={region.shape}
        style={{ left: topLeft!.x, top: topLeft!.y, width, height, borderRadius: region.shape === 'ellipse' ? '50%' : (Math.min(width, height) / 2) * (region.rounding / 100) }}
      />
    </div>
  );
}

const hoverKey = (hover: OverlayItem | 'region' | null) => (hover === 'region' ? hover : (hover?.id ?? null));

export function CanvasOverlay({ frame, items, onPreview, onCommit, onOpenGroup, openGroupId = null, onSelect, textEditing, menuFor, region = null, isSelected = () => true }: CanvasOverlayProps) {
  const { t } = useTranslation('editor');
  const layer = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [guides, setGuides] = useState<Guides>(NO_GUIDES);
  const [hover, setHover] = useState<OverlayItem | 'region' | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; item: OverlayItem | 'region' } | null>(null);
  const [regionDrag, setRegionDrag] = useState<RegionDrag | null>(null);
  const regionRef = useRef<RegionDrag | null>(null);
  const setRegionGesture = (next: RegionDrag | null) => {
    regionRef.current = next;
    setRegionDrag(next);
  };
  const [edit, setEdit] = useState<TextEdit | null>(null);
  // Pointer events can come faster than React renders: each handler reads and writes the gesture
  // here, so a quick flick's release still sees the moves before it.
  const dragRef = useRef<Drag | null>(null);
  const pendingMove = useRef<{ point: { x: number; y: number }; alt: boolean; ctrl: boolean } | null>(null);
  const frameRequest = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    },
    [],
  );
  const setGesture = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const pressed = items.find((item) => item.id === selected) ?? null;
  const boxedItem = pressed && isSelected(pressed) ? pressed : null;
  useEffect(() => {
    if (selected !== null && !boxedItem) setSelected(null);
  }, [boxedItem, selected]);
  // A press anywhere off the canvas forgets the pressed item.
  useEffect(() => {
    const onPress = (event: globalThis.PointerEvent) => {
      const target = event.target instanceof Node ? event.target : null;
      if (target && !layer.current?.contains(target) && !(target instanceof Element && target.closest('.docWordMenu'))) setSelected(null);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, []);

  const cancel = () => {
    const current = dragRef.current;
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    frameRequest.current = null;
    pendingMove.current = null;
    setGesture(null);
    setGuides(NO_GUIDES);
    if (current) onPreview(null);
    if (regionRef.current) region?.preview(null);
    setRegionGesture(null);
  };

  useEffect(() => {
    if (!drag && !regionDrag) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      cancel();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  // The timeline shows which clip is being dragged.
  const ghostId = drag?.moved ? drag.item.id : null;
  useEffect(() => {
    if (!ghostId) return;
    const marked = [...document.querySelectorAll<HTMLElement>('.timelineClipCard[data-clip-id], .timelineGroupFrame[data-group-id]')].filter(
      (element) => element.dataset.clipId === ghostId || element.dataset.groupId === ghostId,
    );
    for (const element of marked) element.setAttribute('data-drag-ghost', '');
    return () => {
      for (const element of marked) element.removeAttribute('data-drag-ghost');
    };
  }, [ghostId]);

  // An edit whose text is gone from the canvas, or changed elsewhere, is dropped unsaved.
  const editedItem = edit ? items.find((item) => item.id === edit.clipId && item.kind === 'text') : undefined;
  const storedNow = edit && textEditing ? textEditing.storedStyle(edit.clipId) : null;
  const editLost = edit !== null && (!editedItem || !storedNow || storedNow.content !== edit.stored.content || selected !== edit.clipId || !isSelected(editedItem));
  useEffect(() => {
    if (!editLost || !edit) return;
    textEditing?.preview(edit.clipId, null);
    setEdit(null);
  }, [editLost, edit, textEditing]);

  if ((items.length === 0 && !region) || !(frame.width > 0)) return <div className="canvasOverlay" ref={layer} />;

  const editable = (item: OverlayItem) => (item.kind === 'text' ? textEditing !== undefined : true);
  const shown = boxedItem && (drag?.item.id === boxedItem.id ? withPose(frame, drag.item, drag.pose) : boxedItem);
  const handles = shown && !edit && editable(shown) ? itemHandles(frame, shown) : [];
  const angle = shown ? itemAngle(frame, shown) : 0;

  const pointOf = (event: PointerEvent | MouseEvent) => {
    const rect = layer.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  const focusPreview = () => layer.current?.closest<HTMLElement>('.videoPreviewWrap')?.focus({ preventScroll: true });

  const shownRegion = regionDrag?.region ?? region?.region ?? null;
  // The region is edited in the frame its effect is drawn in, under the moves above its track.
  const regionMatrix = movesMatrix(frame, region?.moves ?? []);
  const regionPoints = shownRegion ? regionCorners(shownRegion, frame).map((c) => apply(regionMatrix, c)) : [];
  const percentOf = (point: { x: number; y: number }) => {
    const p = apply(invert(regionMatrix), point);
    return { x: (p.x / frame.width) * 100, y: (p.y / frame.height) * 100 };
  };
  const regionCorner = (point: { x: number; y: number }) => regionPoints.findIndex((c) => Math.hypot(c.x - point.x, c.y - point.y) <= REGION_HANDLE_REACH);
  const onRegion = (point: { x: number; y: number }) => shownRegion !== null && (regionCorner(point) >= 0 || insideRegion(shownRegion, percentOf(point)));

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || dragRef.current || regionRef.current || edit) return;
    const point = pointOf(event);
    if (region && onRegion(point)) {
      const corner = regionCorner(point);
      event.currentTarget.setPointerCapture(event.pointerId);
      focusPreview();
      setRegionGesture({ pointerId: event.pointerId, mode: corner >= 0 ? 'scale' : 'move', corner: (corner >= 0 ? corner : 0) as RegionDrag['corner'], start: point, startRegion: region.region, region: region.region, moved: false });
      return;
    }
    const handle = handleAt(handles, angle, point);
    const item = handle ? shown : hitItem(frame, items, point);
    if (!item) {
      setSelected(null);
      return;
    }
    setSelected(item.id);
    if (!handle) onSelect?.(item);
    focusPreview();
    if (!editable(item)) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const others = items.filter((other) => other.id !== item.id).map((other) => itemBox(frame, other));
    setGesture({ pointerId: event.pointerId, mode: handle ? 'scale' : 'move', handle, item, start: point, others, pose: poseOf(item), moved: false });
  };

  // Moves are worked out at most once per animation frame, the latest one winning; a release works
  // out the one still waiting first.
  const applyMove = () => {
    frameRequest.current = null;
    const current = dragRef.current;
    const move = pendingMove.current;
    pendingMove.current = null;
    const regionNow = regionRef.current;
    if (regionNow && move && region) {
      const { point } = move;
      if (!regionNow.moved && Math.hypot(point.x - regionNow.start.x, point.y - regionNow.start.y) < DRAG_START_PX) return;
      const [from, to] = [percentOf(regionNow.start), percentOf(point)];
      const next =
        regionNow.mode === 'move'
          ? moveRegion(regionNow.startRegion, frame, ((to.x - from.x) / 100) * frame.width, ((to.y - from.y) / 100) * frame.height)
          : scaleRegion(regionNow.startRegion, regionNow.corner, to, move.alt);
      setRegionGesture({ ...regionNow, region: next, moved: true });
      region.preview(regionPatch(regionNow.mode, next));
      return;
    }
    if (!current || !move) return;
    const { point } = move;
    if (!current.moved && Math.hypot(point.x - current.start.x, point.y - current.start.y) < DRAG_START_PX) return;
    const { item } = current;
    const result =
      current.mode === 'move' || !current.handle
        ? moveItem(frame, item, point.x - current.start.x, point.y - current.start.y, current.others, move.alt || move.ctrl, current.start)
        : scaleItem(frame, item, current.handle, point, move.alt, current.others, move.ctrl);
    setGuides(result.guides);
    setGesture({ ...current, pose: result.pose, moved: true });
    onPreview({ id: item.id, kind: item.kind, pose: result.pose });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current ?? regionRef.current;
    const point = pointOf(event);
    if (!current) {
      const over = onRegion(point) ? 'region' : handleAt(handles, angle, point) ? shown : hitItem(frame, items, point);
      if (hoverKey(over) !== hoverKey(hover)) setHover(over);
      return;
    }
    if (current.pointerId !== event.pointerId) return;
    pendingMove.current = { point, alt: event.altKey, ctrl: event.ctrlKey || event.metaKey };
    frameRequest.current ??= requestAnimationFrame(applyMove);
  };

  const finish = (event: PointerEvent<HTMLDivElement>) => {
    if ((dragRef.current ?? regionRef.current)?.pointerId !== event.pointerId) return;
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    applyMove();
    const regionNow = regionRef.current;
    if (regionNow) {
      setRegionGesture(null);
      region?.preview(null);
      if (regionNow.moved) region?.commit(regionPatch(regionNow.mode, regionNow.region));
      return;
    }
    const current = dragRef.current;
    if (!current) return;
    setGesture(null);
    setGuides(NO_GUIDES);
    onPreview(null);
    if (current.moved) onCommit(current.item, current.pose);
  };

  const canEditText = (item: OverlayItem) => item.kind === 'text' && textEditing !== undefined && (textEditing.storedStyle(item.id)?.content ?? null) !== null;
  const openEditor = (item: OverlayItem) => {
    const style = textEditing?.storedStyle(item.id);
    if (!style || !textEditing) return;
    setSelected(item.id);
    onSelect?.(item);
    textEditing.pause();
    setEdit({ clipId: item.id, stored: style });
  };

  const onDoubleClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0 || edit) return;
    const point = pointOf(event);
    if (handleAt(handles, angle, point)) return;
    const item = hitItem(frame, items, point);
    if (item && canEditText(item)) openEditor(item);
  };

  const onContextMenu = (event: MouseEvent<HTMLDivElement>) => {
    if (region && onRegion(pointOf(event))) {
      event.preventDefault();
      setMenu({ x: event.clientX, y: event.clientY, item: 'region' });
      return;
    }
    const item = hitItem(frame, items, pointOf(event));
    if (!item) return;
    event.preventDefault();
    setSelected(item.id);
    onSelect?.(item);
    setMenu({ x: event.clientX, y: event.clientY, item });
  };
  const menuItems = (item: OverlayItem): WordMenuItem[] => [
    ...(canEditText(item) ? [{ label: t('preview.canvasMenu.editText'), run: () => openEditor(item) }] : []),
    ...(item.kind === 'group' && onOpenGroup && item.id !== openGroupId ? [{ label: t('preview.canvasMenu.editGroup'), run: () => onOpenGroup(item.id) }] : []),
    ...(menuFor?.(item) ?? []),
  ];
  const shownMenu = !menu ? [] : menu.item === 'region' ? (region?.menu() ?? []) : menuItems(menu.item);
  const closeMenu = () => {
    const inside = document.activeElement?.closest('.docWordMenu');
    setMenu(null);
    if (inside) focusPreview();
  };

  const endEdit = (save: boolean) => {
    if (!edit || !textEditing) return;
    textEditing.preview(edit.clipId, null);
    if (save && edit.patch && edit.patch.content !== edit.stored.content) textEditing.commit(edit.clipId, edit.patch);
    setEdit(null);
    focusPreview();
  };

  const box = shown ? itemCorners(frame, shown) : null;
  return (
    <div
      className="canvasOverlay"
      ref={layer}
      data-dragging={drag?.moved ? drag.mode : regionDrag?.moved ? regionDrag.mode : undefined}
      data-hover={hover && !drag && !regionDrag ? 'item' : undefined}
      title={hover && hover !== 'region' && hover.kind === 'text' && !edit && !drag && canEditText(hover) ? t('preview.canvasText.hover') : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={finish}
      onLostPointerCapture={finish}
      onPointerCancel={cancel}
      onPointerLeave={() => setHover(null)}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      {box && shown && (
        <div
          className="lq-canvas-box"
          data-canvas-item={shown.id}
          data-canvas-kind={shown.kind}
          style={{
            left: box[0]!.x,
            top: box[0]!.y,
            width: Math.hypot(box[1]!.x - box[0]!.x, box[1]!.y - box[0]!.y),
            height: Math.hypot(box[3]!.x - box[0]!.x, box[3]!.y - box[0]!.y),
            transform: angle ? `rotate(${angle}deg)` : undefined,
          }}
        />
      )}
      {handles.map((h, i) => (
        <span
          key={i}
          className={`lq-canvas-handle lq-canvas-handle--${h.kind}`}
          data-handle={i}
          style={{ left: h.point.x, top: h.point.y, cursor: h.cursor, transform: `translate(-50%, -50%)${angle ? ` rotate(${angle}deg)` : ''}` }}
        />
      ))}
      {shownRegion && region && <RegionOutline region={shownRegion} frame={frame} matrix={regionMatrix} />}
      {shownRegion &&
        region &&
        regionPoints.map((c, i) => (
          <span key={`r${i}`} className="lq-canvas-handle lq-canvas-handle--corner" data-region-handle={i} style={{ left: c.x, top: c.y, cursor: handleCursor(regionPoints[(i + 2) % 4]!, c), transform: 'translate(-50%, -50%)' }} />
        ))}
      {guides.x.map((x) => (
        <span key={`x${x}`} className="lq-canvas-guide lq-canvas-guide-x" style={{ left: x }} />
      ))}
      {guides.y.map((y) => (
        <span key={`y${y}`} className="lq-canvas-guide lq-canvas-guide-y" style={{ top: y }} />
      ))}
      {edit && editedItem && !editLost && textEditing && (
        <CanvasTextEditor frame={frame} item={editedItem} edit={edit} onChange={(next) => {
          setEdit(next);
          textEditing.preview(next.clipId, next.patch ?? null);
        }} onEnd={endEdit} />
      )}
      {menu &&
        shownMenu.length > 0 &&
        // On the page's body, away from the stage's transforms; its presses must not start a drag here.
        createPortal(
          <div onPointerDown={(event) => event.stopPropagation()} onContextMenu={(event) => event.stopPropagation()}>
            <WordMenu
              at={{ x: menu.x, y: menu.y }}
              items={shownMenu}
              onClose={closeMenu}
              label={t('preview.canvasMenu.label', { label: t('preview.canvasMenu.canvas') })}
              estimate={CANVAS_MENU_ESTIMATE}
            />
          </div>,
          document.body,
        )}
    </div>
  );
}
