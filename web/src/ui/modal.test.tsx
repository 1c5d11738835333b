// @vitest-environment jsdom
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { actAsync, render, type Rendered } from '../testing/render';
import { AgentActivity } from './agentActivity';
import { Modal, useCloseOnAgentStart, useCloseOnEscape } from './modal';
import { installModalFocus } from './modalFocus';
import { Presence } from './presence';

beforeAll(() => installModalFocus());

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 20)));

function Dialogs() {
  const [first, setFirst] = useState(false);
  const [second, setSecond] = useState(false);
  return (
    <>
      <button id="open-first" onClick={() => setFirst(true)}>
        Open
      </button>
      <button id="outside">Outside</button>
      <Presence open={first} closeMs={0}>
        <Modal ariaLabel="First" onClose={() => setFirst(false)}>
          <button id="open-second" onClick={() => setSecond(true)}>
            More
          </button>
          <select id="choice">
            <option>a</option>
            <option>b</option>
          </select>
          <button id="last-in-first">Done</button>
        </Modal>
      </Presence>
      <Presence open={second} closeMs={0}>
        <Modal ariaLabel="Second" onClose={() => setSecond(false)}>
          <button id="inside-second">OK</button>
        </Modal>
      </Presence>
    </>
  );
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const dialogs = () => [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute('aria-label'));

/** Focuses the element the way a keyboard user reaches it, or with a pointer press. */
function focusBy(element: HTMLElement, by: 'keyboard' | 'pointer'): void {
  if (by === 'keyboard') document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
  else element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  element.focus();
}

const press = (key: string, options: KeyboardEventInit = {}) =>
  actAsync(() => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options }));
  });

async function openBoth(openerBy: 'keyboard' | 'pointer', secondBy: 'keyboard' | 'pointer') {
  rendered = await render(<Dialogs />);
  await actAsync(() => {
    focusBy($('#open-first')!, openerBy);
    $('#open-first')!.click();
  });
  await settle();
  await actAsync(() => {
    focusBy($('#open-second')!, secondBy);
    $('#open-second')!.click();
  });
  await settle();
  expect(dialogs()).toEqual(['First', 'Second']);
}

describe('Modal', () => {
  it('closes only the topmost dialog on Escape', async () => {
    await openBoth('keyboard', 'keyboard');
    await press('Escape');
    await settle();
    expect(dialogs()).toEqual(['First']);
    await press('Escape');
    await settle();
    expect(dialogs()).toEqual([]);
  });

  it('gives the focus back to a keyboard-focused opener, but not to a clicked one', async () => {
    await openBoth('keyboard', 'pointer');
    expect($('[aria-label="Second"]')!.contains(document.activeElement)).toBe(true);

    await press('Escape');
    await settle();
    // "More" was clicked: no focus ring is put back on it.
    expect(document.activeElement?.id).not.toBe('open-second');

    await actAsync(() => $('#last-in-first')!.focus());
    await press('Escape');
    await settle();
    expect(document.activeElement?.id).toBe('open-first');
  });

  it('keeps the focus inside the dialog, and Tab wraps round it', async () => {
    await openBoth('keyboard', 'keyboard');
    await press('Escape');
    await settle();
    await actAsync(() => $('#outside')!.focus());
    expect($('[aria-label="First"]')!.contains(document.activeElement)).toBe(true);

    await actAsync(() => $('#last-in-first')!.focus());
    await press('Tab');
    expect(document.activeElement?.id).toBe('open-second');
    await press('Tab', { shiftKey: true });
    expect(document.activeElement?.id).toBe('last-in-first');
  });

  it('lets a popup placed outside the page root take the focus', async () => {
    await openBoth('keyboard', 'keyboard');
    const popup = document.createElement('input');
    document.body.append(popup);
    await actAsync(() => popup.focus());
    expect(document.activeElement).toBe(popup);
    popup.remove();
  });

  it('leaves the Escape key to an open native select list', async () => {
    rendered = await render(<Dialogs />);
    await actAsync(() => $('#open-first')!.click());
    await settle();
    const select = $('#choice')!;
    await actAsync(() => {
      select.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      select.focus();
    });
    await press('Escape');
    await settle();
    expect(dialogs()).toEqual(['First']);
    await actAsync(() => select.dispatchEvent(new KeyboardEvent('keyup', { key: 'Escape', bubbles: true })));
    await press('Escape');
    await settle();
    expect(dialogs()).toEqual([]);
  });

  it('closes on a click on the overlay but not inside the card, and never while close is disabled', async () => {
    const onClose = vi.fn();
    rendered = await render(
      <Modal ariaLabel="Card" onClose={onClose}>
        <button id="inside">in</button>
      </Modal>,
    );
    await actAsync(() => $('#inside')!.click());
    expect(onClose).not.toHaveBeenCalled();
    await actAsync(() => $('.lq-modal-overlay')!.click());
    expect(onClose).toHaveBeenCalledTimes(1);

    await rendered.rerender(
      <Modal ariaLabel="Card" onClose={onClose} closeDisabled>
        <button id="inside">in</button>
      </Modal>,
    );
    await actAsync(() => $('.lq-modal-overlay')!.click());
    await press('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('lets canDismissEscape keep the dialog open', async () => {
    const onClose = vi.fn();
    rendered = await render(<Modal ariaLabel="Card" onClose={onClose} canDismissEscape={() => false} />);
    await press('Escape');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('keeps a backdrop open on Escape while a dialog is open over it', async () => {
    const closeBackdrop = vi.fn();
    const closeDialog = vi.fn();
    rendered = await render(
      <>
        <Modal backdrop onClose={closeBackdrop} />
        <Modal ariaLabel="Card" onClose={closeDialog} />
      </>,
    );
    await press('Escape');
    expect(closeDialog).toHaveBeenCalledTimes(1);
    expect(closeBackdrop).not.toHaveBeenCalled();
    await rendered.rerender(<Modal backdrop onClose={closeBackdrop} />);
    await press('Escape');
    expect(closeBackdrop).toHaveBeenCalledTimes(1);
  });
});

describe('useCloseOnEscape', () => {
  function Panel({ onClose, enabled }: { onClose: () => void; enabled?: boolean }) {
    useCloseOnEscape(onClose, enabled);
    return null;
  }
  const escape = () => {
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    return event;
  };

  it('closes on Escape and takes the key, unless it is turned off', async () => {
    const onClose = vi.fn();
    rendered = await render(<Panel onClose={onClose} />);
    expect(escape().defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);
    await rendered.rerender(<Panel onClose={onClose} enabled={false} />);
    expect(escape().defaultPrevented).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('useCloseOnAgentStart', () => {
  function Panel({ onClose }: { onClose: () => void }) {
    useCloseOnAgentStart(onClose);
    return null;
  }

  it('closes when an assistant starts working, once per start', async () => {
    const onClose = vi.fn();
    rendered = await render(<Panel onClose={onClose} />);
    await actAsync(() => AgentActivity.set({ serverWorking: true, paused: true }));
    expect(onClose).not.toHaveBeenCalled();
    await actAsync(() => AgentActivity.set({ paused: false }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await actAsync(() => AgentActivity.set({ requests: 2 }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await actAsync(() => AgentActivity.set({ serverWorking: false, requests: 0 }));
  });
});
