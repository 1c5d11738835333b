// Carrying a named thing out of a side panel (a transition, an effect, a text style): a press
// becomes a drag after a few pixels, a small label follows the pointer until a target under it
// takes the thing and shows its own preview, and the release drops it there. Escape, a cancelled
// pointer or a lost window drop nothing.

import type { DropTarget } from './dropTargets';
import { followPointer, swallowNextClick } from './gestures';
import { poolDragStarted } from '../clip_ops/poolDrop';
import './labelDrag.css';

const LABEL_OFFSET_PX = 12;

export interface LabelDragPress {
  button: number;
  pointerId: number;
  clientX: number;
  clientY: number;
  currentTarget: EventTarget | null;
}

/** Follows a press on a panel item carrying `payload`, dropped on the targets `targetAt` finds. */
export function startLabelDrag<Payload>(press: LabelDragPress, label: string, payload: Payload, targetAt: (x: number, y: number) => DropTarget<Payload> | null): void {
  if (press.button !== 0) return;
  const pressed = press.currentTarget instanceof HTMLElement ? press.currentTarget : null;
  let ghost: HTMLElement | null = null;
  let target: DropTarget<Payload> | null = null;
  const end = () => {
    unfollow();
    target?.leave();
    target = null;
    if (ghost) {
      ghost.remove();
      document.body.classList.remove('transitionDragging');
    }
  };
  const place = (x: number, y: number) => {
    if (!ghost) return;
    ghost.style.transform = `translate(${x + LABEL_OFFSET_PX}px, ${y + LABEL_OFFSET_PX}px)`;
    const under = targetAt(x, y);
    if (under !== target) target?.leave();
    target = under;
    ghost.hidden = under?.over(x, y, payload) ?? false;
  };
  const move = (event: PointerEvent) => {
    if (event.pointerId !== press.pointerId) return;
    if (!ghost) {
      if (!poolDragStarted(event.clientX - press.clientX, event.clientY - press.clientY)) return;
      ghost = document.createElement('div');
      ghost.className = 'transitionDragGhost';
      ghost.textContent = label;
      ghost.setAttribute('aria-hidden', 'true');
      document.body.append(ghost);
      document.body.classList.add('transitionDragging');
    }
    place(event.clientX, event.clientY);
  };
  const up = (event: PointerEvent) => {
    if (event.pointerId !== press.pointerId) return;
    if (!ghost) {
      end();
      return;
    }
    const landing = targetAt(event.clientX, event.clientY);
    if (landing !== target) target?.leave();
    target = null;
    swallowNextClick();
    pressed?.blur();
    end();
    landing?.drop(payload, event.clientX, event.clientY);
  };
  const unfollow = followPointer({ move, up, cancel: end, takesEscape: () => ghost !== null });
}
