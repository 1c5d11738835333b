// Carrying pool cards out of the panel: a press becomes a drag after a few pixels, a ghost of the
// card (a small stack for several) follows the pointer, and the drop target under the pointer shows
// what a release there would do. Escape, a cancelled pointer or a lost window drop nothing.

import { poolDropTargetAt, type PoolDropExtra, type PoolDropTarget } from './dropTargets';
import { followPointer, swallowNextClick } from './gestures';
import { poolDragStarted } from '../clip_ops/poolDrop';
import './poolDrag.css';

export interface PoolDragItems {
  /** The dragged ids, the pressed one among them. */
  ids: readonly string[];
  pressedId: string;
  /** One item: its name; several: their count. */
  label: string;
  cardOf(id: string): HTMLElement | null;
  extra?: PoolDropExtra;
}

const STACK_MAX = 6;
const STACK_STEP_PX = 7;
const LOOSE_OFFSET_PX = 12;
const STRIPPED = ['id', 'data-pool-id', 'data-pool-select', 'tabindex', 'role', 'aria-selected', 'data-selected', 'title'];

/** A copy of a card that looks like it and does nothing: no controls, no ids, nothing to focus. */
function cardCopy(card: HTMLElement): HTMLElement {
  const copy = card.cloneNode(true) as HTMLElement;
  copy.querySelectorAll('button, [role="menu"], [role="dialog"]').forEach((node) => node.remove());
  for (const node of [copy, ...copy.querySelectorAll<HTMLElement>('*')]) for (const name of STRIPPED) node.removeAttribute(name);
  return copy;
}

function ghostOf(items: PoolDragItems, x: number, y: number): { ghost: HTMLElement; grabX: number; grabY: number } {
  const ghost = document.createElement('div');
  ghost.className = 'poolDragGhost poolDragGhost--card';
  ghost.dataset.over = 'false';
  ghost.dataset.label = items.label;
  ghost.setAttribute('aria-hidden', 'true');
  const pressed = items.cardOf(items.pressedId);
  const box = pressed?.getBoundingClientRect();
  const sized = box !== undefined && box.width > 0 && box.height > 0;
  if (sized) ghost.style.width = `${box.width}px`;
  const order = [items.pressedId, ...items.ids.filter((id) => id !== items.pressedId)].slice(0, items.ids.length > 1 ? STACK_MAX : 1);
  if (items.ids.length > 1) ghost.classList.add('poolDragGhost--stack');
  order.forEach((id, i) => {
    const card = items.cardOf(id);
    const layer = card ? cardCopy(card) : document.createElement('div');
    if (!card) {
      layer.className = 'poolDragGhost__glyph';
      layer.textContent = '▷';
    }
    layer.classList.add('poolDragGhost__layer');
    layer.style.setProperty('--i', String(i));
    layer.style.transform = `translate(${i * STACK_STEP_PX}px, ${i * STACK_STEP_PX}px) rotate(${i}deg)`;
    layer.style.zIndex = String(order.length - i);
    ghost.append(layer);
  });
  if (items.ids.length > 1) {
    const badge = document.createElement('span');
    badge.className = 'poolDragGhost__badge';
    badge.textContent = String(items.ids.length);
    ghost.append(badge);
  }
  return sized ? { ghost, grabX: x - box.left, grabY: y - box.top } : { ghost, grabX: -LOOSE_OFFSET_PX, grabY: -LOOSE_OFFSET_PX };
}

/** Follows a press on a pool card; `items` is asked once the press has become a drag. */
export function startPoolItemDrag(press: { button: number; pointerId: number; clientX: number; clientY: number }, items: () => PoolDragItems | null): void {
  if (press.button !== 0) return;
  let dragged: PoolDragItems | null = null;
  let ghost: { ghost: HTMLElement; grabX: number; grabY: number } | null = null;
  let target: PoolDropTarget | null = null;
  let userSelect = '';
  const end = () => {
    unfollow();
    target?.leave();
    target = null;
    ghost?.ghost.remove();
    if (dragged) {
      delete document.body.dataset.poolDrag;
      document.body.style.userSelect = userSelect;
    }
  };
  const place = (x: number, y: number) => {
    if (!ghost || !dragged) return;
    ghost.ghost.style.transform = `translate(${x - ghost.grabX}px, ${y - ghost.grabY}px)`;
    const under = poolDropTargetAt(x, y);
    if (under !== target) target?.leave();
    target = under;
    const accepted = under?.over(x, y, dragged.ids, dragged.extra) ?? false;
    ghost.ghost.dataset.over = String(under !== null);
    ghost.ghost.dataset.placed = String(accepted);
  };
  const move = (event: PointerEvent) => {
    if (event.pointerId !== press.pointerId) return;
    if (!dragged) {
      if (!poolDragStarted(event.clientX - press.clientX, event.clientY - press.clientY)) return;
      const chosen = items();
      if (!chosen || chosen.ids.length === 0) {
        end();
        return;
      }
      dragged = chosen;
      ghost = ghostOf(chosen, press.clientX, press.clientY);
      document.body.append(ghost.ghost);
      userSelect = document.body.style.userSelect;
      document.body.style.userSelect = 'none';
      document.body.dataset.poolDrag = '';
    }
    place(event.clientX, event.clientY);
  };
  const up = (event: PointerEvent) => {
    if (event.pointerId !== press.pointerId) return;
    if (!dragged) {
      end();
      return;
    }
    // The target takes the release point itself; one left on the way there is told so.
    const landing = poolDropTargetAt(event.clientX, event.clientY);
    if (landing !== target) target?.leave();
    const { ids, extra } = dragged;
    swallowNextClick();
    target = null;
    end();
    landing?.drop(ids, event.clientX, event.clientY, extra);
  };
  const unfollow = followPointer({ move, up, cancel: end, takesEscape: () => dragged !== null });
}
