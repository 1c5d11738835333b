// A miniature of the frame with a window that marks the zoomed area: drag the window to move it (it
// snaps to the centre lines unless Alt, Ctrl or Meta is held), drag a corner or edge handle to
// resize it against the opposite side, click elsewhere to centre it there, nudge it with the arrow
// keys, centre it with Home. The editor's zoom and the recorder's camera framing both stand on it; a
// caller that adds settings under the frame gets the framing's live state through `children`, so
// its fields follow a drag as the window does.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Ease } from '../project/model/clipLook';
import './zoomFraming.css';
import { clampCentre, FRAME_SHAPE, HANDLES, movedCentre, resizedFraming, startResize, windowHalves, type ResizeStart, type WindowScale, type ZoomValue } from './zoomFraming';

const SNAP_PX = 8;

/** What settings under the frame need of it: the framing shown now and the ways to change it. */
export interface ZoomFrameState {
  draft: ZoomValue;
  halves: { x: number; y: number };
  scale: WindowScale;
  maxAmount: number;
  editable: boolean;
  /** Shows a framing without committing it, as a drag does. */
  show: (value: ZoomValue) => void;
  /** Moves the window by a step and commits it. */
  nudge: (dx: number, dy: number) => void;
  /** Puts the window in the middle and commits it. */
  centre: () => void;
}

export interface ZoomFrameProps {
  zoom: ZoomValue & { ease: Ease };
  aspect: string;
  onPreview?: (value: ZoomValue | null) => void;
  onCommit?: (patch: Partial<ZoomValue>) => void;
  /** Drawn under the window, filling the frame: what the zoom will show. */
  picture?: ReactNode;
  maxAmount?: number;
  label?: string;
  frameHeight?: number;
  /** The window's width and height at amount 100, as fractions of the frame's (the frame's shape by default). */
  windowScale?: WindowScale;
  /** The window drawn round, or with corners rounded by this percent of its shorter side. */
  windowRound?: boolean;
  cornerRadius?: number;
  /** Settings drawn under the frame. */
  children?: (framing: ZoomFrameState) => ReactNode;
}

export function ZoomFrame(props: ZoomFrameProps) {
  const { t } = useTranslation('editor');
  const label = props.label ?? t('inspector.zoom.label');
  const maxAmount = props.maxAmount ?? 400;
  const [draft, setDraft] = useState<ZoomValue>(props.zoom);
  const [snapped, setSnapped] = useState({ x: false, y: false });
  const frame = useRef<HTMLDivElement>(null);
  const drag = useRef<
    | { kind: 'move'; pointerId: number; grabX: number; grabY: number }
    | { kind: 'resize'; pointerId: number; fromX: number; fromY: number; start: ResizeStart }
    | null
  >(null);
  const { amount, x, y } = props.zoom;
  useEffect(() => setDraft({ amount, x, y }), [amount, x, y, props.zoom.ease]);

  const draftRef = useRef(draft);
  draftRef.current = draft;
  const scale = props.windowScale ?? FRAME_SHAPE;
  const halves = windowHalves(draft.amount, scale);
  const editable = props.onCommit !== undefined;
  const show = (value: ZoomValue) => {
    // A release can come before React renders the last move: it reads the ref.
    draftRef.current = value;
    setDraft(value);
    props.onPreview?.(value);
  };

  const pointAt = (event: { clientX: number; clientY: number }) => {
    const box = frame.current!.getBoundingClientRect();
    return { px: ((event.clientX - box.left) / box.width) * 100, py: ((event.clientY - box.top) / box.height) * 100, box };
  };

  const onFramePointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!editable || event.button !== 0 || !frame.current) return;
    const { px, py } = pointAt(event);
    const inside = Math.abs(px - draft.x) <= halves.x && Math.abs(py - draft.y) <= halves.y;
    const grab = inside ? { grabX: px - draft.x, grabY: py - draft.y } : { grabX: 0, grabY: 0 };
    drag.current = { kind: 'move', pointerId: event.pointerId, ...grab };
    frame.current.setPointerCapture?.(event.pointerId);
    if (!inside) show(movedCentre(draft, px, py, scale));
  };
  const onHandlePointerDown = (event: ReactPointerEvent<HTMLSpanElement>, handle: (typeof HANDLES)[number]) => {
    if (!editable || event.button !== 0 || !frame.current) return;
    event.stopPropagation();
    const { px, py } = pointAt(event);
    drag.current = { kind: 'resize', pointerId: event.pointerId, fromX: px, fromY: py, start: startResize(draftRef.current, handle, scale) };
    frame.current.setPointerCapture?.(event.pointerId);
  };
  const onFramePointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    const { px, py, box } = pointAt(event);
    if (d.kind === 'resize') {
      show(resizedFraming(d.start, px - d.fromX, py - d.fromY, maxAmount));
      return;
    }
    let nx = clampCentre(px - d.grabX, halves.x);
    let ny = clampCentre(py - d.grabY, halves.y);
    const free = event.altKey || event.ctrlKey || event.metaKey;
    const snapX = !free && Math.abs(((nx - 50) / 100) * box.width) <= SNAP_PX;
    const snapY = !free && Math.abs(((ny - 50) / 100) * box.height) <= SNAP_PX;
    if (snapX) nx = 50;
    if (snapY) ny = 50;
    setSnapped({ x: snapX, y: snapY });
    show(movedCentre(draft, nx, ny, scale));
  };
  const onFramePointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d?.pointerId !== event.pointerId) return;
    drag.current = null;
    setSnapped({ x: false, y: false });
    const { amount: a, x: cx, y: cy } = draftRef.current;
    props.onCommit?.(d.kind === 'resize' ? { amount: a, x: cx, y: cy } : { x: cx, y: cy });
  };
  const onCancel = () => {
    if (!drag.current) return;
    drag.current = null;
    setDraft({ amount, x, y });
    props.onPreview?.(null);
  };

  // A drag is dropped on Escape or when the window loses the focus, as on a pointer cancel; the key
  // goes no further, so the editor keeps its selection.
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !drag.current) return;
      event.preventDefault();
      event.stopPropagation();
      cancelRef.current();
    };
    const onBlur = () => cancelRef.current();
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, []);

  const nudge = (dx: number, dy: number) => {
    const now = draftRef.current;
    const next = movedCentre(now, now.x + dx, now.y + dy, scale);
    draftRef.current = next;
    setDraft(next);
    props.onCommit?.({ x: next.x, y: next.y });
  };
  const centre = () => {
    const next = { ...draftRef.current, x: 50, y: 50 };
    draftRef.current = next;
    setDraft(next);
    props.onCommit?.({ x: 50, y: 50 });
  };

  const [w, h] = props.aspect.split('/').map((part) => Number(part.trim()));
  const ratio = w > 0 && h > 0 ? w / h : 16 / 9;
  return (
    <div className="zoomFraming">
      <div
        ref={frame}
        className="zoomFraming__frame"
        style={{ aspectRatio: props.aspect, width: `min(100% - 16px, ${(props.frameHeight ?? 260) * ratio}px)` }}
        onPointerDown={onFramePointerDown}
        onPointerMove={onFramePointerMove}
        onPointerUp={onFramePointerUp}
        onPointerCancel={onCancel}
      >
        {/* The picture, the guides and the window's shade are clipped to the frame; the handles are
            not, so a handle on the frame's edge can be seen and pressed whole. */}
        <div className="zoomFraming__clip">
          {props.picture}
          <span className="zoomFraming__guide" aria-hidden="true" />
          {snapped.x && <span className="zoomFraming__snap zoomFraming__snap--x" aria-hidden="true" />}
          {snapped.y && <span className="zoomFraming__snap zoomFraming__snap--y" aria-hidden="true" />}
          <button
            type="button"
            className="zoomFraming__window"
            aria-label={t('inspector.zoom.window', { label })}
            title={t('inspector.zoom.windowTitle', { label: label.toLowerCase() })}
            disabled={!editable}
            data-round={props.windowRound ? '' : undefined}
            style={{
              left: `${draft.x - halves.x}%`,
              top: `${draft.y - halves.y}%`,
              width: `${2 * halves.x}%`,
              height: `${2 * halves.y}%`,
              borderRadius: props.windowRound ? '50%' : props.cornerRadius !== undefined ? `${props.cornerRadius}%` : undefined,
            }}
            onKeyDown={(event) => {
              const step = event.shiftKey ? 1 : 0.1;
              const moves: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
              if (moves[event.key]) {
                event.preventDefault();
                nudge(...moves[event.key]);
              } else if (event.key === 'Home') {
                event.preventDefault();
                centre();
              } else if (event.key === 'Escape') event.currentTarget.blur();
            }}
          />
        </div>
        {editable &&
          HANDLES.map((handle) => (
            <span
              key={handle.name}
              className={`zoomFraming__handle zoomFraming__handle--${handle.dx !== 0 && handle.dy !== 0 ? 'corner' : handle.dx !== 0 ? 'side' : 'edge'}`}
              data-handle={handle.name}
              title={t('inspector.zoom.handleTitle', { handle: t(`inspector.zoom.handle.${handle.name}`), label: label.toLowerCase() })}
              style={{ left: `${draft.x + handle.dx * halves.x}%`, top: `${draft.y + handle.dy * halves.y}%` }}
              onPointerDown={(event) => onHandlePointerDown(event, handle)}
            />
          ))}
      </div>
      {props.children?.({ draft, halves, scale, maxAmount, editable, show, nudge, centre })}
    </div>
  );
}
