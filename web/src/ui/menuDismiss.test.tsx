// @vitest-environment jsdom
import { useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { actAsync, render, type Rendered } from '../testing/render';
import { AgentActivity } from './agentActivity';
import { useMenuDismiss } from './menu';

function Menu({ onClose, onEscape, anchored = false }: { onClose: () => void; onEscape?: () => void; anchored?: boolean }) {
  const menu = useRef<HTMLDivElement>(null);
  const anchor = anchored ? () => document.querySelector('#opened-on') : undefined;
  useMenuDismiss({ menu, onClose, onEscape, anchor, ignore: (t) => t instanceof Element && t.id === 'trigger' });
  return (
    <>
      <button id="trigger">open</button>
      <button id="elsewhere">x</button>
      <div id="rows">
        <span id="opened-on" />
      </div>
      <div id="other-pane" />
      <div ref={menu} role="menu">
        <button id="item">a</button>
      </div>
    </>
  );
}

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

const pressOn = (selector: string) =>
  actAsync(() => document.querySelector(selector)!.dispatchEvent(new Event('pointerdown', { bubbles: true })));

describe('useMenuDismiss', () => {
  it('closes on a press outside the menu, but not inside it or on what it ignores', async () => {
    const onClose = vi.fn();
    rendered = await render(<Menu onClose={onClose} />);
    await pressOn('#item');
    await pressOn('#trigger');
    expect(onClose).not.toHaveBeenCalled();
    await pressOn('#elsewhere');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on Escape, stops the key, then runs onEscape', async () => {
    const order: string[] = [];
    rendered = await render(<Menu onClose={() => order.push('close')} onEscape={() => order.push('escape')} />);
    const later = vi.fn();
    window.addEventListener('keydown', later);
    await actAsync(() => document.querySelector('#item')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    window.removeEventListener('keydown', later);
    expect(order).toEqual(['close', 'escape']);
    expect(later).not.toHaveBeenCalled();
  });

  it.each([
    ['a scroll', () => window.dispatchEvent(new Event('scroll'))],
    ['a resize', () => window.dispatchEvent(new Event('resize'))],
    ['an assistant starting', () => AgentActivity.set({ requests: 1 })],
  ])('closes on %s', async (_name, happen) => {
    const onClose = vi.fn();
    rendered = await render(<Menu onClose={onClose} />);
    await actAsync(happen);
    expect(onClose).toHaveBeenCalledTimes(1);
    AgentActivity.set({ requests: 0 });
  });

  // A scroll event's target is the element that scrolled; the page's own scroll targets the document.
  it.each([
    ['the pane holding what it was opened on', '#rows', 1],
    ['the page', null, 1],
    ['another pane', '#other-pane', 0],
    ['the menu itself', '[role="menu"]', 0],
  ])('with an anchor, a scroll of %s closes it %i time(s)', async (_name, scroller, closes) => {
    const onClose = vi.fn();
    rendered = await render(<Menu onClose={onClose} anchored />);
    const target = scroller ? document.querySelector(scroller)! : document;
    await actAsync(() => target.dispatchEvent(new Event('scroll')));
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('with an anchor that is gone, any scroll closes it', async () => {
    const onClose = vi.fn();
    rendered = await render(<Menu onClose={onClose} anchored />);
    document.querySelector('#opened-on')!.remove();
    await actAsync(() => document.querySelector('#other-pane')!.dispatchEvent(new Event('scroll')));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
