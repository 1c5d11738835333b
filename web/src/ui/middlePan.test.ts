// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMiddlePan, pannableScrollers } from './middlePan';
import '../testing/pointerEvent';

/** An element that scrolls like a browser's at 1 device pixel: whole pixels within its range. */
function scrolling(overflow: { x?: string; y?: string }, room: { x?: number; y?: number }): HTMLElement {
  const element = document.createElement('div');
  element.style.overflowX = overflow.x ?? 'visible';
  element.style.overflowY = overflow.y ?? 'visible';
  const positions = { scrollLeft: 0, scrollTop: 0 };
  const sizes = { scrollWidth: 100 + (room.x ?? 0), clientWidth: 100, scrollHeight: 100 + (room.y ?? 0), clientHeight: 100 };
  for (const [name, value] of Object.entries(sizes)) Object.defineProperty(element, name, { get: () => value });
  for (const key of ['scrollLeft', 'scrollTop'] as const) {
    const max = key === 'scrollLeft' ? (room.x ?? 0) : (room.y ?? 0);
    Object.defineProperty(element, key, {
      get: () => positions[key],
      set: (v: number) => {
        positions[key] = Math.min(max, Math.max(0, Math.round(v)));
      },
    });
  }
  return element;
}

let remove: (() => void) | null = null;
beforeEach(() => {
  remove = installMiddlePan(window);
});
afterEach(() => {
  remove?.();
  document.body.replaceChildren();
  document.documentElement.removeAttribute('data-middle-panning');
});

const fire = (target: EventTarget, type: string, init: PointerEventInit) => {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 7, pointerType: 'mouse', ...init });
  target.dispatchEvent(event);
  return event;
};

describe('middle-button panning', () => {
  it('scrolls each axis with its own nearest scroller, the content following the pointer', () => {
    const outer = scrolling({ y: 'auto' }, { y: 500 });
    const inner = scrolling({ x: 'auto' }, { x: 800 });
    const leaf = document.createElement('span');
    inner.append(leaf);
    outer.append(inner);
    document.body.append(outer);
    inner.scrollLeft = 300;
    outer.scrollTop = 200;

    expect(pannableScrollers(leaf)).toEqual({ x: inner, y: outer });
    const press = fire(leaf, 'pointerdown', { button: 1, buttons: 4, clientX: 50, clientY: 50 });
    expect(press.defaultPrevented).toBe(true);
    expect(document.documentElement.hasAttribute('data-middle-panning')).toBe(true);
    fire(leaf, 'pointermove', { buttons: 4, clientX: 90, clientY: 20 });
    expect(inner.scrollLeft).toBe(260);
    expect(outer.scrollTop).toBe(230);
    fire(leaf, 'pointerup', { button: 1, buttons: 0, clientX: 90, clientY: 20 });
    expect(document.documentElement.hasAttribute('data-middle-panning')).toBe(false);
  });

  it('adds up moves smaller than a pixel', () => {
    const area = scrolling({ x: 'scroll' }, { x: 400 });
    document.body.append(area);
    area.scrollLeft = 100;
    fire(area, 'pointerdown', { button: 1, buttons: 4, clientX: 10, clientY: 10 });
    for (const x of [9.6, 9.2, 8.8]) fire(area, 'pointermove', { buttons: 4, clientX: x, clientY: 10 });
    expect(area.scrollLeft).toBe(101);
  });

  it('scrolls the scope’s named scroller from anywhere in the scope', () => {
    const scope = document.createElement('div');
    scope.setAttribute('data-pan-scope', '');
    const toolbar = document.createElement('button');
    const lane = scrolling({ x: 'auto' }, { x: 300 });
    lane.setAttribute('data-pan-scroller', '');
    scope.append(toolbar, lane);
    document.body.append(scope);
    expect(pannableScrollers(toolbar).x).toBe(lane);
  });

  it.each([
    ['a left press', { button: 0, buttons: 1 }, false],
    ['a middle press with another button held', { button: 1, buttons: 5 }, false],
    ['a middle press inside an element that keeps the button', { button: 1, buttons: 4, own: true }, false],
    ['a middle press', { button: 1, buttons: 4 }, true],
  ])('%s pans: %s', (_, press, pans) => {
    const area = scrolling({ x: 'auto' }, { x: 400 });
    const child = document.createElement('span');
    if ('own' in press) child.setAttribute('data-pan-own', '');
    area.append(child);
    document.body.append(area);
    fire(child, 'pointerdown', { button: press.button, buttons: press.buttons, clientX: 50, clientY: 5 });
    fire(child, 'pointermove', { buttons: press.buttons, clientX: 20, clientY: 5 });
    expect(area.scrollLeft).toBe(pans ? 30 : 0);
  });

  it('keeps a middle click without movement and swallows the one that ends a pan', () => {
    const area = scrolling({ x: 'auto' }, { x: 400 });
    document.body.append(area);
    const click = () => {
      const event = new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 });
      area.dispatchEvent(event);
      return event.defaultPrevented;
    };
    fire(area, 'pointerdown', { button: 1, buttons: 4, clientX: 50, clientY: 5 });
    fire(area, 'pointerup', { button: 1, buttons: 0, clientX: 50, clientY: 5 });
    expect(click()).toBe(false);
    fire(area, 'pointerdown', { button: 1, buttons: 4, clientX: 50, clientY: 5 });
    fire(area, 'pointermove', { buttons: 4, clientX: 30, clientY: 5 });
    fire(area, 'pointerup', { button: 1, buttons: 0, clientX: 30, clientY: 5 });
    expect(click()).toBe(true);
    expect(click()).toBe(false);
  });

  it('ends on Escape, swallowing the key', () => {
    const area = scrolling({ x: 'auto' }, { x: 400 });
    document.body.append(area);
    fire(area, 'pointerdown', { button: 1, buttons: 4, clientX: 50, clientY: 5 });
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    area.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    fire(area, 'pointermove', { buttons: 4, clientX: 10, clientY: 5 });
    expect(area.scrollLeft).toBe(0);
  });
});
