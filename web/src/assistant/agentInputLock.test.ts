// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lockedEventPasses } from './agentInputLock';

afterEach(() => {
  document.body.innerHTML = '';
});

function page() {
  document.body.innerHTML =
    '<button id="outside">Outside</button>' +
    '<aside data-agent-control><button id="first">Take over</button><button id="off" disabled>x</button><button id="last">Show</button></aside>';
  return (id: string) => document.getElementById(id) as HTMLButtonElement;
}

const key = (target: Element, init: KeyboardEventInit, type = 'keydown') => {
  const event = new KeyboardEvent(type, { bubbles: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
};

describe('the input lock', () => {
  it('lets pointer events through only inside the agent controls', () => {
    const el = page();
    const click = (target: Element) => {
      const event = new MouseEvent('click');
      Object.defineProperty(event, 'target', { value: target });
      return lockedEventPasses(event);
    };
    expect(click(el('outside'))).toBe(false);
    expect(click(el('first'))).toBe(true);
  });

  it('cycles Tab through the enabled control buttons and swallows it', () => {
    const el = page();
    el('last').focus();
    expect(lockedEventPasses(key(el('last'), { key: 'Tab' }))).toBe(false);
    expect(document.activeElement).toBe(el('first'));
    lockedEventPasses(key(el('first'), { key: 'Tab', shiftKey: true }));
    expect(document.activeElement).toBe(el('last'));
  });

  it('presses a control button on Enter or Space, never another key or a repeat', () => {
    const el = page();
    const pressed = vi.fn();
    el('first').addEventListener('click', pressed);
    expect(lockedEventPasses(key(el('first'), { key: 'Enter' }))).toBe(false);
    lockedEventPasses(key(el('first'), { key: ' ', repeat: true }));
    lockedEventPasses(key(el('first'), { key: 'Enter', ctrlKey: true }));
    lockedEventPasses(key(el('first'), { key: 'a' }));
    lockedEventPasses(key(el('outside'), { key: 'Enter' }));
    expect(pressed).toHaveBeenCalledOnce();
  });
});
