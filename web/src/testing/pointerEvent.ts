// The document of the component tests has no PointerEvent; this one carries the fields the pages
// read (pointer id and type, primary), on top of the mouse event it extends. Importing installs it.

import { act } from 'react';

if (typeof globalThis.PointerEvent === 'undefined') {
  class TestPointerEvent extends MouseEvent {
    pointerId: number;
    pointerType: string;
    isPrimary: boolean;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
      this.pointerType = init.pointerType ?? 'mouse';
      this.isPrimary = init.isPrimary ?? true;
    }
  }
  (globalThis as { PointerEvent?: unknown }).PointerEvent = TestPointerEvent;
}

/**
 * A press, `steps` moves and a release on `target`, all handled before React renders again, as a
 * quick flick on a busy page is: a component that reads its gesture from the last render loses it.
 */
export const flick = (target: Element, from: { x: number; y: number }, to: { x: number; y: number }, steps = 4): Promise<void> =>
  act(async () => {
    const send = (type: string, x: number, y: number) =>
      target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === 'pointerup' ? 0 : 1, pointerId: 1 }));
    send('pointerdown', from.x, from.y);
    for (let i = 1; i <= steps; i += 1) send('pointermove', from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
    send('pointerup', to.x, to.y);
  });
