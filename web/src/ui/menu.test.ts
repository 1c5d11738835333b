// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { clampToViewport, focusMenuItem, submenuLeft } from './menu';

describe('clampToViewport', () => {
  const viewport = { viewportWidth: 1000, viewportHeight: 700 };
  it.each([
    [{ x: 100, y: 100 }, { left: 100, top: 100 }],
    [{ x: 900, y: 650 }, { left: 792, top: 492 }],
    [{ x: -40, y: 3 }, { left: 8, top: 8 }],
    // a menu larger than the viewport still starts at the margin
    [{ x: 500, y: 500, menuHeight: 900 }, { left: 500, top: 8 }],
  ])('%j gives %j', (at, expected) => {
    expect(clampToViewport({ menuWidth: 200, menuHeight: 200, ...viewport, ...at })).toEqual(expected);
  });
});

describe('submenuLeft', () => {
  it.each([
    [{ left: 100, right: 300 }, 306],
    [{ left: 700, right: 900 }, 494],
    [{ left: 586, right: 586 }, 592], // 592 + 200 = 792 = 1000 - 8
  ])('anchor %j gives %s', (anchor, expected) => {
    expect(submenuLeft(anchor, 200, 1000)).toBe(expected);
  });
});

describe('focusMenuItem', () => {
  afterEach(() => document.body.replaceChildren());
  const menu = () => {
    const element = document.createElement('div');
    element.innerHTML = '<button role="menuitem">a</button><button role="menuitem">b</button><button role="menuitem">c</button>';
    document.body.append(element);
    return element;
  };

  it.each([
    [null, 'ArrowDown', 0],
    [null, 'ArrowUp', 2],
    [null, 'ArrowLeft', 2],
    [null, 'End', 2],
    [null, 'Home', 0],
    [0, 'ArrowDown', 1],
    [2, 'ArrowDown', 0],
    [0, 'ArrowUp', 2],
    [1, 'ArrowRight', 2],
    [1, 'Home', 0],
    [1, 'End', 2],
    [1, 'x', -1],
  ])('focused %s, key %s gives %s', (focused, key, expected) => {
    const element = menu();
    if (focused !== null) element.querySelectorAll<HTMLElement>('[role="menuitem"]')[focused]!.focus();
    const index = focusMenuItem(element, key);
    expect(index).toBe(expected);
    if (expected >= 0) expect(document.activeElement?.textContent).toBe('abc'[expected]);
  });
});
