// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { actAsync, render, type Rendered } from '../testing/render';
import { Presence, usePresenceState } from './presence';

function Card() {
  return <div id="card" data-state={usePresenceState()} />;
}

let rendered: Rendered | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const card = () => document.querySelector('#card');
const tree = (open: boolean) => (
  <Presence open={open}>
    <Card />
  </Presence>
);

describe('Presence', () => {
  it('keeps a closing element for its exit, told that it is closing, then removes it', async () => {
    rendered = await render(tree(true));
    expect(card()?.getAttribute('data-state')).toBe('open');
    await rendered.rerender(tree(false));
    expect(card()?.getAttribute('data-state')).toBe('closed');
    await actAsync(() => vi.advanceTimersByTime(119));
    expect(card()).not.toBeNull();
    await actAsync(() => vi.advanceTimersByTime(1));
    expect(card()).toBeNull();
  });

  it('cancels the close when opened again', async () => {
    rendered = await render(tree(true));
    await rendered.rerender(tree(false));
    await rendered.rerender(tree(true));
    await actAsync(() => vi.advanceTimersByTime(500));
    expect(card()?.getAttribute('data-state')).toBe('open');
  });

  it('removes at once with reduced motion', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce') }));
    rendered = await render(tree(true));
    await rendered.rerender(tree(false));
    await actAsync(() => vi.advanceTimersByTime(0));
    expect(card()).toBeNull();
  });

  it('renders nothing while never opened', async () => {
    rendered = await render(tree(false));
    expect(card()).toBeNull();
  });
});
