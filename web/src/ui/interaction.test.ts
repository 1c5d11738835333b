// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  blurIfFocused,
  isControlSpace,
  isDialogOpen,
  isInMediaPanel,
  isInMenu,
  isMenuOrSelectOpen,
  isTextEntry,
  trackFocusModality,
  wasPointerFocused,
} from './interaction';

beforeAll(() => trackFocusModality());
afterEach(() => document.body.replaceChildren());

function make(html: string): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  document.body.append(holder);
  return holder.firstElementChild as HTMLElement;
}

function focusBy(element: HTMLElement, by: 'keyboard' | 'pointer'): void {
  if (by === 'pointer') element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  else document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
  element.focus();
}

describe('isTextEntry', () => {
  it.each([
    ['<textarea></textarea>', 'pointer', true],
    ['<input type="text">', 'pointer', true],
    ['<input type="number">', 'pointer', true],
    ['<input type="week">', 'pointer', true],
    ['<input type="range">', 'pointer', false],
    ['<input type="range">', 'keyboard', true],
    ['<input type="checkbox">', 'pointer', false],
    ['<select><option>a</option></select>', 'pointer', false],
    ['<select><option>a</option></select>', 'keyboard', true],
    ['<div contenteditable="true" tabindex="0">x</div>', 'pointer', true],
    ['<button>b</button>', 'keyboard', false],
  ] as const)('%s focused by %s: %s', (html, by, expected) => {
    const element = make(html);
    focusBy(element, by);
    // jsdom does not compute isContentEditable, so the attribute stands in for it here.
    if (element.getAttribute('contenteditable') === 'true') Object.defineProperty(element, 'isContentEditable', { value: true });
    expect(isTextEntry(element)).toBe(expected);
    expect(wasPointerFocused(element)).toBe(by === 'pointer');
  });
});

describe('isControlSpace', () => {
  const space = { key: ' ', ctrlKey: false, metaKey: false, altKey: false };
  it.each([
    ['a button reached by Tab keeps Space', '<button>b</button>', 'keyboard', space, true],
    ['a clicked button leaves Space to playback', '<button>b</button>', 'pointer', space, false],
    ['a transport area reached by Tab leaves Space to playback', '<div data-transport-space tabindex="0" role="button">strip</div>', 'keyboard', space, false],
    ['a tab reached by Tab keeps Space', '<div role="tab" tabindex="0">t</div>', 'keyboard', space, true],
    ['a plain focusable area leaves Space', '<div tabindex="0">x</div>', 'keyboard', space, false],
    ['Ctrl+Space is never the control\'s', '<button>b</button>', 'keyboard', { ...space, ctrlKey: true }, false],
    ['another key is never the control\'s', '<button>b</button>', 'keyboard', { ...space, key: 'k' }, false],
  ] as const)('%s', (_, html, by, event, expected) => {
    const element = make(html);
    focusBy(element, by);
    expect(isControlSpace(event, element)).toBe(expected);
  });
});

describe('menus and dialogs', () => {
  it('sees an open menu unless it is inert, and what lies inside it', () => {
    const menu = make('<div role="menu"><button id="item">a</button></div>');
    expect(isMenuOrSelectOpen()).toBe(true);
    expect(isInMenu(menu.querySelector('#item'))).toBe(true);
    expect(isInMenu(document.body)).toBe(false);
    menu.setAttribute('inert', '');
    expect(isMenuOrSelectOpen()).toBe(false);
  });

  it('sees a dialog in the page or inside a given root', () => {
    const left = make('<section><div role="dialog"></div></section>');
    const right = make('<section></section>');
    expect(isDialogOpen()).toBe(true);
    expect(isDialogOpen(left)).toBe(true);
    expect(isDialogOpen(right)).toBe(false);
  });

  it('counts a select list opened with the pointer as open until it closes', () => {
    const select = make('<select><option>a</option><option>b</option></select>') as HTMLSelectElement;
    focusBy(select, 'pointer');
    expect(isMenuOrSelectOpen()).toBe(true);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(isMenuOrSelectOpen()).toBe(false);
  });
});

describe('the media panel and focus', () => {
  it('sees what lies inside the media panel unless it is inert', () => {
    const panel = make('<aside data-media-panel><button id="card">a</button></aside>');
    const card = panel.querySelector('#card');
    expect(isInMediaPanel(card)).toBe(true);
    expect(isInMediaPanel(document.body)).toBe(false);
    expect(isInMediaPanel(null)).toBe(false);
    panel.setAttribute('inert', '');
    expect(isInMediaPanel(card)).toBe(false);
  });

  it('takes the focus away only from the focused element, and only with the given class', () => {
    const button = make('<button class="lq-chip">a</button>');
    const other = make('<button>b</button>');
    button.focus();
    blurIfFocused(other);
    blurIfFocused(button, 'lq-other');
    expect(document.activeElement).toBe(button);
    blurIfFocused(button, 'lq-chip');
    expect(document.activeElement).not.toBe(button);
  });
});
