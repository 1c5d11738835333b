// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { holdKeys } from './keyHold';

const press = (target: EventTarget, type: 'keydown' | 'keyup', key: string, init: KeyboardEventInit = {}) =>
  target.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true, cancelable: true, ...init }));

// What the listeners installed later (the frame's) hear, as "type key target".
function listen(): string[] {
  const heard: string[] = [];
  const record = (event: Event) => {
    const { type, key, ctrlKey, target } = event as KeyboardEvent;
    heard.push(`${type} ${ctrlKey ? 'Ctrl+' : ''}${key} ${target instanceof Element ? target.tagName : 'window'}`);
  };
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, record);
    stops.push(() => window.removeEventListener(type, record));
  }
  return heard;
}

const stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  document.body.replaceChildren();
});

describe('keys pressed before the frame is there', () => {
  it('reach no listener while held, and reach the later ones in their order, with their modifiers, once released', () => {
    const early = listen();
    const release = holdKeys();
    expect(press(document.body, 'keydown', 'n', { ctrlKey: true })).toBe(false);
    press(document.body, 'keyup', 'n', { ctrlKey: true });
    press(window, 'keydown', ',');
    expect(early).toEqual([]);

    const later = listen();
    release();
    expect(later).toEqual(['keydown Ctrl+n BODY', 'keyup Ctrl+n BODY', 'keydown , window']);
  });

  it('hands a key whose element has gone to the window', () => {
    const release = holdKeys();
    const status = document.body.appendChild(document.createElement('div'));
    press(status, 'keydown', 'Escape');
    status.remove();
    const heard = listen();
    release();
    expect(heard).toEqual(['keydown Escape window']);
  });

  it('holds nothing once released, and a second release hands nothing on again', () => {
    const release = holdKeys();
    press(document.body, 'keydown', 'a');
    release();
    const heard = listen();
    expect(press(document.body, 'keydown', 'b')).toBe(true);
    release();
    expect(heard).toEqual(['keydown b BODY']);
  });
});
