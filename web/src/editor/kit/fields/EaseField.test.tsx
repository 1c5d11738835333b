// @vitest-environment jsdom
import '../../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../../locales/en/editor.json';
import { englishTexts } from '../../../testing/i18n';
import { actAsync, render, type Rendered } from '../../../testing/render';
import { EaseField, type EaseFieldProps } from './EaseField';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const mount = async (props: Partial<EaseFieldProps> = {}) => {
  const onCommit = vi.fn();
  shown = await render(
    <I18nextProvider i18n={texts}>
      <button type="button" id="elsewhere">
        elsewhere
      </button>
      <EaseField id="ease" label="Motion" value="easeOut" recommended="easeOut" onCommit={onCommit} {...props} />
    </I18nextProvider>,
  );
  return onCommit;
};

const trigger = () => document.getElementById('ease') as HTMLButtonElement;
const menu = () => document.querySelector('[role="menu"]');
const items = () => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitemradio"]')];
const key = (target: Element, name: string) => actAsync(() => target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
const click = (target: Element) => actAsync(() => (target as HTMLElement).click());
const guideButton = () => document.querySelector('[aria-label="How to choose an Ease"]') as HTMLButtonElement;
const guide = () => document.querySelector('[role="dialog"][aria-label="How to choose an Ease"]');
const pointer = (target: Element, type: string) => actAsync(() => target.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse' })));
/** The pointer crossing into or out of an element from the page outside it, as React hears it. */
const cross = (target: Element, way: 'enter' | 'leave') =>
  actAsync(() => {
    const outside = document.getElementById('elsewhere')!;
    const init = { bubbles: true, pointerId: 1, pointerType: 'mouse' };
    // React hears both ways from the element the pointer leaves.
    if (way === 'enter') outside.dispatchEvent(new PointerEvent('pointerout', { ...init, relatedTarget: target }));
    else target.dispatchEvent(new PointerEvent('pointerout', { ...init, relatedTarget: outside }));
  });

describe('EaseField', () => {
  it.each([
    ['the recommended ease', 'easeOut', 'easeOut', 'Motion: Ease Out, recommended', true],
    ['another ease', 'linear', 'easeOut', 'Motion: Linear', false],
    ['several keyframes with different eases', 'mixed', 'easeInOut', 'Motion: Custom', false],
  ] as const)('names its trigger after %s', async (_, value, recommended, name, thumbsUp) => {
    await mount({ value, recommended });
    expect(trigger().getAttribute('aria-label')).toBe(name);
    expect(trigger().querySelector('.inspectorEase__recommended') !== null).toBe(thumbsUp);
  });

  it('opens a menu of the four eases with the recommended one named and marked, the checked one focused', async () => {
    await mount({ value: 'linear', recommended: 'easeInOut' });
    await click(trigger());
    expect(menu()).not.toBeNull();
    expect(items().map((item) => item.getAttribute('aria-label'))).toEqual(['Linear', 'Ease In', 'Ease Out', 'Ease In and Out, recommended']);
    expect(items()[3].querySelector('[title="Recommended"]')).not.toBeNull();
    expect(items().filter((item) => item.getAttribute('aria-checked') === 'true').map((item) => item.textContent)).toEqual(['✓Linear']);
    expect(document.activeElement).toBe(items()[0]);
  });

  it('moves between items with the arrows, Home and End, wrapping round', async () => {
    await mount({ value: 'easeInOut' });
    await key(trigger(), 'ArrowDown');
    expect(document.activeElement).toBe(items()[3]);
    await key(document.activeElement!, 'ArrowDown');
    expect(document.activeElement).toBe(items()[0]);
    await key(document.activeElement!, 'ArrowUp');
    expect(document.activeElement).toBe(items()[3]);
    await key(document.activeElement!, 'Home');
    expect(document.activeElement).toBe(items()[0]);
    await key(document.activeElement!, 'End');
    expect(document.activeElement).toBe(items()[3]);
  });

  it('commits a different pick once and gives the focus back; the same pick or Escape commits nothing', async () => {
    const onCommit = await mount({ value: 'easeOut' });
    await click(trigger());
    await click(items()[2]);
    expect(menu()).toBeNull();
    expect(onCommit).not.toHaveBeenCalled();
    await key(trigger(), 'ArrowUp');
    await key(document.activeElement!, 'Escape');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
    expect(onCommit).not.toHaveBeenCalled();
    await click(trigger());
    await click(items()[1]);
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith('easeIn');
    expect(document.activeElement).toBe(trigger());
  });

  it('closes on a press outside, and is disabled without a commit', async () => {
    await mount();
    await click(trigger());
    await pointer(document.getElementById('elsewhere')!, 'pointerdown');
    expect(menu()).toBeNull();
    await shown!.unmount();
    shown = null;
    await mount({ onCommit: undefined });
    expect(trigger().disabled).toBe(true);
  });
});

describe('the ease guide', () => {
  it('lists the five rows in order with the ease each recommends', async () => {
    await mount();
    await click(guideButton());
    expect(guide()?.querySelector('h3')?.textContent).toBe('How to choose an Ease');
    expect(guide()?.textContent).toContain('An Ease is how a change speeds up and slows down.');
    expect([...guide()!.querySelectorAll('th')].map((th) => th.textContent)).toEqual(['When', 'Use']);
    const rows = [...guide()!.querySelectorAll('tbody tr')].map((row) => [row.getAttribute('data-guide-row'), row.querySelector('td:nth-child(2) strong')?.textContent]);
    expect(rows).toEqual([
      ['enter', 'Ease Out'],
      ['exit', 'Ease In'],
      ['move', 'Ease In and Out'],
      ['visibility', 'Linear'],
      ['sound', 'Ease In to fade in, Ease Out to fade out'],
    ]);
    for (const row of guide()!.querySelectorAll('tbody td')) expect(row.querySelector('span')?.textContent?.length ?? 0).toBeGreaterThan(5);
  });

  it('opened by hover closes 180 ms after the pointer leaves, unless it comes back over the guide', async () => {
    vi.useFakeTimers();
    try {
      await mount();
      await cross(guideButton(), 'enter');
      expect(guide()).not.toBeNull();
      await cross(guideButton(), 'leave');
      await actAsync(() => vi.advanceTimersByTime(100));
      await cross(guide()!, 'enter');
      await actAsync(() => vi.advanceTimersByTime(400));
      expect(guide()).not.toBeNull();
      await cross(guide()!, 'leave');
      await actAsync(() => vi.advanceTimersByTime(170));
      expect(guide()).not.toBeNull();
      await actAsync(() => vi.advanceTimersByTime(20));
      expect(guide()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('opened by a click stays when the pointer leaves; a second click, Escape or a press outside closes it', async () => {
    vi.useFakeTimers();
    try {
      await mount();
      await click(guideButton());
      await cross(guideButton(), 'leave');
      await actAsync(() => vi.advanceTimersByTime(1000));
      expect(guide()).not.toBeNull();
      await click(guideButton());
      expect(guide()).toBeNull();
      await click(guideButton());
      await key(guideButton(), 'Escape');
      expect(guide()).toBeNull();
      await click(guideButton());
      await pointer(document.getElementById('elsewhere')!, 'pointerdown');
      expect(guide()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('placement', () => {
  /** Lays the element out at that box; the test document has no layout of its own. */
  const at = (element: Element, left: number, top: number, width: number, height: number) => {
    element.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  };
  const placed = (selector: string) => {
    const e = document.querySelector<HTMLElement>(selector)!;
    return { left: e.style.left, top: e.style.top };
  };

  it.each([
    ['6 px below the trigger', 100, 100, { left: '100px', top: '130px' }],
    ['kept 8 px inside the bottom for its planned 170 px', 100, 700, { left: '100px', top: `${window.innerHeight - 178}px` }],
    ['kept 8 px inside the right edge for its planned 200 px', window.innerWidth - 90, 100, { left: `${window.innerWidth - 208}px`, top: '130px' }],
  ])('opens the menu %s', async (_, left, top, place) => {
    await mount();
    at(trigger(), left, top, 80, 24);
    await click(trigger());
    expect(placed('[role="menu"]')).toEqual(place);
  });

  it.each([
    ['6 px right of the button when 380 px fit inside the viewport less 8 px', 200, '226px'],
    ['6 px left of it when they do not', window.innerWidth - 100, `${window.innerWidth - 100 - 386}px`],
  ])('opens the guide %s', async (_, left, expected) => {
    await mount();
    at(guideButton(), left, 100, 20, 20);
    await click(guideButton());
    expect(placed('.inspectorEase__guide')).toEqual({ left: expected, top: '100px' });
  });
});
