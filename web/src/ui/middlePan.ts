// Holding the middle mouse button and dragging scrolls the nearest scrollable area under the pointer
// in both directions, the content following the pointer. An area marked `data-pan-scope` names the
// element that scrolls (`data-pan-scroller`) wherever the pan starts in it; `data-pan-own` elements
// keep the middle button to themselves. While a pan runs the root carries `data-middle-panning`.

const MOVED_PX = 3;
const SCROLLING = new Set(['auto', 'scroll', 'overlay']);
const HIDING = new Set(['hidden', 'clip']);

type Axis = 'x' | 'y';

/** The nearest element per axis that scrolls, for a press on `target`. */
export function pannableScrollers(target: Element, doc: Document = target.ownerDocument): Record<Axis, Element | null> {
  let start: Element | null = target;
  const scope = target.closest('[data-pan-scope]');
  const named = scope?.querySelector('[data-pan-scroller]');
  if (named && !named.contains(target)) start = named;
  const root = doc.scrollingElement ?? doc.documentElement;
  const found: Record<Axis, Element | null> = { x: null, y: null };
  for (let node: Element | null = start; node && node !== root && (!found.x || !found.y); node = node.parentElement) {
    const style = getComputedStyle(node);
    if (!found.x && SCROLLING.has(style.overflowX) && node.scrollWidth - node.clientWidth > 1) found.x = node;
    if (!found.y && SCROLLING.has(style.overflowY) && node.scrollHeight - node.clientHeight > 1) found.y = node;
  }
  const hides = (axis: Axis) =>
    [root, doc.body].some((e) => e && HIDING.has(getComputedStyle(e)[axis === 'x' ? 'overflowX' : 'overflowY']));
  if (!found.x && !hides('x') && root.scrollWidth - root.clientWidth > 1) found.x = root;
  if (!found.y && !hides('y') && root.scrollHeight - root.clientHeight > 1) found.y = root;
  return found;
}

/** Moves scrollers by pointer deltas, keeping what a whole-pixel scroll position could not take. */
export class PanScroller {
  #remainder = 0;
  constructor(
    private readonly element: Element,
    private readonly axis: Axis,
  ) {}

  move(delta: number): void {
    const key = this.axis === 'x' ? 'scrollLeft' : 'scrollTop';
    const wanted = this.element[key] + this.#remainder - delta;
    this.element[key] = wanted;
    const left = wanted - this.element[key];
    this.#remainder = Math.abs(left) < 1 ? left : 0;
  }
}

interface Pan {
  pointerId: number;
  target: Element;
  lastX: number;
  lastY: number;
  startX: number;
  startY: number;
  moved: boolean;
  x: PanScroller | null;
  y: PanScroller | null;
}

/** Installs middle-button panning on a window once; returns its removal. */
export function installMiddlePan(win: Window = window): () => void {
  const doc = win.document;
  let pan: Pan | null = null;
  let swallowClick = false;
  const swallow = (event: Event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  const end = () => {
    if (!pan) return;
    const ended = pan;
    pan = null;
    doc.documentElement.removeAttribute('data-middle-panning');
    try {
      if (ended.target.hasPointerCapture?.(ended.pointerId)) ended.target.releasePointerCapture(ended.pointerId);
    } catch {
      // The capture is gone with its element.
    }
    if (ended.moved) swallowClick = true;
  };
  const down = (event: PointerEvent) => {
    if (pan) {
      swallow(event);
      return;
    }
    if (event.pointerType !== 'mouse' || event.button !== 1 || event.buttons !== 4) return;
    const target = event.target instanceof Element ? event.target : null;
    if (!target || target.closest('[data-pan-own]')) return;
    const found = pannableScrollers(target, doc);
    if (!found.x && !found.y) return;
    swallow(event);
    swallowClick = false;
    pan = {
      pointerId: event.pointerId,
      target,
      lastX: event.clientX,
      lastY: event.clientY,
      startX: event.clientX,
      startY: event.clientY,
      moved: false,
      x: found.x ? new PanScroller(found.x, 'x') : null,
      y: found.y ? new PanScroller(found.y, 'y') : null,
    };
    doc.documentElement.setAttribute('data-middle-panning', '');
    try {
      target.setPointerCapture?.(event.pointerId);
    } catch {
      // Panning goes on without a capture while the pointer stays over the window.
    }
  };
  const mouseDown = (event: MouseEvent) => {
    if (pan) swallow(event);
  };
  const move = (event: PointerEvent) => {
    if (!pan || event.pointerId !== pan.pointerId) return;
    if ((event.buttons & 4) === 0) {
      end();
      return;
    }
    swallow(event);
    pan.x?.move(event.clientX - pan.lastX);
    pan.y?.move(event.clientY - pan.lastY);
    pan.lastX = event.clientX;
    pan.lastY = event.clientY;
    if (Math.hypot(event.clientX - pan.startX, event.clientY - pan.startY) > MOVED_PX) pan.moved = true;
  };
  const up = (event: PointerEvent) => {
    if (!pan || event.pointerId !== pan.pointerId) return;
    swallow(event);
    end();
  };
  const cancel = (event: PointerEvent) => {
    if (pan && event.pointerId === pan.pointerId) end();
  };
  const key = (event: KeyboardEvent) => {
    if (!pan || event.key !== 'Escape') return;
    swallow(event);
    end();
  };
  // Elements' blur events reach a capturing window listener too; only the window's own counts.
  const blur = (event: Event) => {
    if (event.target === win) end();
  };
  const auxClick = (event: MouseEvent) => {
    if (event.button !== 1 || !swallowClick) return;
    swallowClick = false;
    swallow(event);
  };
  const active = { capture: true, passive: false };
  const listeners: [string, EventListener, AddEventListenerOptions][] = [
    ['pointerdown', down as EventListener, active],
    ['mousedown', mouseDown as EventListener, active],
    ['pointermove', move as EventListener, active],
    ['pointerup', up as EventListener, active],
    ['pointercancel', cancel as EventListener, { capture: true }],
    ['keydown', key as EventListener, { capture: true }],
    ['auxclick', auxClick as EventListener, active],
    ['blur', blur, { capture: true }],
  ];
  for (const [type, listener, options] of listeners) win.addEventListener(type, listener, options);
  return () => {
    end();
    for (const [type, listener, options] of listeners) win.removeEventListener(type, listener, options);
  };
}
