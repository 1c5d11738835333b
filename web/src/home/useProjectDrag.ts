// Dragging project cards onto a folder card or the "All projects" crumb: a press on a card that
// moves 6 px starts the drag (of every selected card when this one is selected); a ghost follows the
// pointer; releasing over a target moves the projects there; Escape or losing focus cancels.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

const DRAG_THRESHOLD_PX = 6;
const EDGE_PX = 50;
const EDGE_STEP_PX = 20;
const CLICK_AFTER_DRAG_MS = 100;

interface Pending {
  ids: string[];
  name: string;
  x: number;
  y: number;
  started: boolean;
}

export interface DragState {
  ghost: { x: number; y: number; name: string; count: number } | null;
  /** The drop target under the pointer: a folder id, "" for the top level, or null. */
  over: string | null;
  start(event: ReactPointerEvent<HTMLElement>, id: string, name: string): void;
}

/** The folder target at a point: a folder id, "" for "All projects", or null for none. */
function targetAt(x: number, y: number): string | null {
  const element = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-folder-drop-id]');
  return element?.dataset.folderDropId ?? null;
}

export function useProjectDrag({
  selected,
  onDrop,
}: {
  selected: readonly string[];
  onDrop(ids: string[], folderId: string | null): void;
}): DragState {
  const pending = useRef<Pending | null>(null);
  const [ghost, setGhost] = useState<DragState['ghost']>(null);
  const [over, setOver] = useState<string | null>(null);
  const latest = useRef({ onDrop });
  latest.current = { onDrop };

  useEffect(() => {
    const cancel = () => {
      pending.current = null;
      setGhost(null);
      setOver(null);
    };
    const onMove = (event: PointerEvent) => {
      const drag = pending.current;
      if (!drag) return;
      if (!drag.started && Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD_PX) return;
      drag.started = true;
      setGhost({ x: event.clientX, y: event.clientY, name: drag.name, count: drag.ids.length });
      setOver(targetAt(event.clientX, event.clientY));
      if (event.clientY < EDGE_PX) window.scrollBy(0, -EDGE_STEP_PX);
      else if (event.clientY > window.innerHeight - EDGE_PX) window.scrollBy(0, EDGE_STEP_PX);
    };
    const onUp = (event: PointerEvent) => {
      const drag = pending.current;
      if (!drag) return;
      const target = drag.started ? targetAt(event.clientX, event.clientY) : null;
      if (drag.started) endedAt = event.timeStamp;
      cancel();
      if (target !== null) latest.current.onDrop(drag.ids, target === '' ? null : target);
    };
    // The click that ends a drag opens nothing.
    let endedAt = -Infinity;
    const onClick = (event: MouseEvent) => {
      if (event.timeStamp - endedAt < CLICK_AFTER_DRAG_MS) event.stopPropagation();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && pending.current?.started) cancel();
    };
    window.addEventListener('click', onClick, true);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', cancel);
    return () => {
      window.removeEventListener('click', onClick, true);
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', cancel);
    };
  }, []);

  const start = (event: ReactPointerEvent<HTMLElement>, id: string, name: string) => {
    if (event.button !== 0) return;
    const on = event.target as HTMLElement;
    const control = on.closest('button, input, a, label, [role="menu"]');
    if (control && !control.hasAttribute('data-drag-handle')) return;
    const ids = selected.includes(id) ? [...selected] : [id];
    pending.current = { ids, name, x: event.clientX, y: event.clientY, started: false };
  };

  return { ghost, over, start };
}
