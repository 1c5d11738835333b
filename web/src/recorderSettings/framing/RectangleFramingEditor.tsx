// The rectangle framing editor: the whole camera picture in a frame, the chosen part as a window
// with four edge pills and four corner circles (hidden while the corners are rounded). Dragging
// sends the framing as a preview; the release stores it; arrow keys nudge and store at once.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { CameraCrop } from '../../recording/cameraCrop';
import { boxOfFraming, cornerScaledBox, edgeDraggedBox, framingOfBox, movedBox, type Box, type Edge, type Picture } from './rectangleFraming';

export interface RectangleFramingEditorProps {
  picture: Picture;
  crop: CameraCrop;
  cornerRadius: number;
  busy: boolean;
  preview: ReactNode;
  onPreview(crop: CameraCrop | null): void;
  onCommit(crop: CameraCrop): void;
}

type Handle = { edge: Edge } | { corner: [-1 | 1, -1 | 1]; name: string };

const HANDLES: readonly Handle[] = [
  { edge: 'top' },
  { edge: 'bottom' },
  { edge: 'left' },
  { edge: 'right' },
  { corner: [-1, -1], name: 'topLeft' },
  { corner: [1, -1], name: 'topRight' },
  { corner: [-1, 1], name: 'bottomLeft' },
  { corner: [1, 1], name: 'bottomRight' },
];

interface Drag {
  pointerId: number;
  handle: Handle | null;
  startX: number;
  startY: number;
  box: Box;
}

export function RectangleFramingEditor({ picture, crop, cornerRadius, busy, preview, onPreview, onCommit }: RectangleFramingEditorProps) {
  const { t } = useTranslation('recorder');
  const frame = useRef<HTMLDivElement>(null);
  const [dragged, setDragged] = useState<Box | null>(null);
  const drag = useRef<Drag | null>(null);
  const box = dragged ?? boxOfFraming(picture, crop);
  const latest = useRef(box);
  latest.current = box;
  useEffect(() => setDragged(null), [picture.width, picture.height, picture.mirrored]);

  const start = (event: ReactPointerEvent, handle: Handle | null) => {
    if (busy || event.button !== 0 || !frame.current) return;
    event.stopPropagation();
    drag.current = { pointerId: event.pointerId, handle, startX: event.clientX, startY: event.clientY, box: latest.current };
    frame.current.setPointerCapture?.(event.pointerId);
  };

  const onMove = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId || !frame.current) return;
    const rect = frame.current.getBoundingClientRect();
    const dxPx = event.clientX - d.startX;
    const dyPx = event.clientY - d.startY;
    const dx = (dxPx / rect.width) * 100;
    const dy = (dyPx / rect.height) * 100;
    let next: Box;
    if (!d.handle) next = movedBox(d.box, dx, dy);
    else if ('edge' in d.handle) next = edgeDraggedBox(d.box, d.handle.edge, d.handle.edge === 'left' || d.handle.edge === 'right' ? dx : dy, picture);
    else {
      const screen = { w: (d.box.width / 100) * rect.width, h: (d.box.height / 100) * rect.height };
      next = cornerScaledBox(d.box, d.handle.corner[0], d.handle.corner[1], dxPx, dyPx, screen, picture);
    }
    latest.current = next;
    setDragged(next);
    onPreview(framingOfBox(next, crop, picture));
  };

  const onUp = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    drag.current = null;
    const moved = latest.current !== d.box;
    if (moved) onCommit(framingOfBox(latest.current, crop, picture));
    onPreview(null);
    setDragged(null);
  };

  const onCancel = () => {
    if (!drag.current) return;
    drag.current = null;
    setDragged(null);
    onPreview(null);
  };

  const onKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const step = event.shiftKey ? 1 : 0.1;
    const moves: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    let next: Box | undefined;
    if (moves[event.key]) next = movedBox(box, ...moves[event.key]);
    else if (event.key === 'Home') next = movedBox(box, 50 - (box.left + box.width / 2), 50 - (box.top + box.height / 2));
    else if (event.key === 'Escape') {
      event.currentTarget.blur();
      return;
    }
    if (!next || busy) return;
    event.preventDefault();
    onCommit(framingOfBox(next, crop, picture));
  };

  const handleName = (handle: Handle) => t(`settingsCard.framing.handles.${'edge' in handle ? handle.edge : handle.name}`);
  return (
    <div className="rs-rect-framing">
      <div
        ref={frame}
        className="rs-rect-frame"
        style={{ aspectRatio: `${picture.width} / ${picture.height}`, maxHeight: 380, width: `min(100% - 16px, ${380 * (picture.width / picture.height)}px)` }}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onCancel}
        onLostPointerCapture={onCancel}
      >
        {/* The picture and the window's shade are clipped to the frame; the handles are not, so a
            handle on the frame's edge can be seen and pressed whole. */}
        <div className="rs-rect-clip">
          {preview}
          <button
            type="button"
            className="rs-rect-window"
            aria-label={t('settingsCard.framing.window')}
            title={t('settingsCard.framing.windowTitle')}
            style={{ left: `${box.left}%`, top: `${box.top}%`, width: `${box.width}%`, height: `${box.height}%`, borderRadius: `${cornerRadius}%` }}
            onPointerDown={(event) => start(event, null)}
            onKeyDown={onKey}
          />
        </div>
        {HANDLES.filter((handle) => 'edge' in handle || cornerRadius <= 0).map((handle) => {
          const [hx, hy] = 'edge' in handle
            ? handle.edge === 'left' ? [0, 0.5] : handle.edge === 'right' ? [1, 0.5] : handle.edge === 'top' ? [0.5, 0] : [0.5, 1]
            : [(handle.corner[0] + 1) / 2, (handle.corner[1] + 1) / 2];
          return (
            <span
              key={'edge' in handle ? handle.edge : handle.name}
              className={`rs-rect-handle rs-rect-handle--${'edge' in handle ? 'edge' : 'corner'}`}
              data-handle={'edge' in handle ? handle.edge : handle.name}
              title={t('settingsCard.framing.handleTitle', { handle: handleName(handle) })}
              style={{ left: `${box.left + hx * box.width}%`, top: `${box.top + hy * box.height}%` }}
              onPointerDown={(event) => start(event, handle)}
            />
          );
        })}
      </div>
    </div>
  );
}
