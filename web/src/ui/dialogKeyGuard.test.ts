// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installDialogKeyGuard, TYPING_PAUSE_MS } from './dialogKeyGuard';

let clock = 0;
let remove: () => void;
let reached: string[];
const page = (event: KeyboardEvent) => reached.push(event.key);

beforeEach(() => {
  clock = 0;
  reached = [];
  remove = installDialogKeyGuard(window, () => clock);
  window.addEventListener('keydown', page);
});
afterEach(() => {
  remove();
  window.removeEventListener('keydown', page);
  document.body.replaceChildren();
});

function openDialog(): HTMLElement {
  const dialog = document.createElement('div');
  dialog.setAttribute('role', 'dialog');
  const field = document.createElement('input');
  dialog.append(field);
  document.body.append(dialog);
  return dialog;
}

const key = (key: string, at: number, target: EventTarget = document.body, init: KeyboardEventInit = {}) => {
  clock = at;
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
};
const pointer = (at: number) => {
  clock = at;
  document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
};

describe('keys after a dialog goes', () => {
  it('keeps the rest of a run of typing from the page, then lets keys through after a pause', () => {
    const dialog = openDialog();
    key('a', 0, dialog.querySelector('input')!);
    dialog.remove();
    key('q', 300);
    key('Delete', 300 + TYPING_PAUSE_MS);
    expect(reached).toEqual(['a']);
    key('w', 300 + 2 * TYPING_PAUSE_MS + 1);
    expect(reached).toEqual(['a', 'w']);
  });

  it('holds the keys that follow a press that closed a dialog, but not those after a press on the page', () => {
    const dialog = openDialog();
    pointer(0);
    dialog.remove();
    key('q', 200);
    pointer(400);
    key('w', 500);
    expect(reached).toEqual(['w']);
  });

  it('lets a text field outside any dialog take its own typing', () => {
    const dialog = openDialog();
    key('a', 0, dialog);
    dialog.remove();
    const field = document.createElement('input');
    document.body.append(field);
    key('b', 100, field);
    expect(reached).toEqual(['a', 'b']);
  });

  it('lets commands through at once: a chord after a close, and keys after a dialog closed by Escape', () => {
    const dialog = openDialog();
    key('a', 0, dialog);
    dialog.remove();
    key('z', 100, document.body, { ctrlKey: true });
    key('q', 200);
    expect(reached).toEqual(['a', 'z', 'q']);
    const second = openDialog();
    key('b', 1000, second);
    key('Escape', 1100, second);
    second.remove();
    key('Delete', 1200);
    expect(reached).toEqual(['a', 'z', 'q', 'b', 'Escape', 'Delete']);
  });

  it('leaves keys alone when no dialog was open', () => {
    key('q', 0);
    key('w', 10);
    expect(reached).toEqual(['q', 'w']);
  });
});
