// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../testing/pointerEvent';
import { registerPoolDropTarget, type PoolDropTarget } from '../workspace/dropTargets';
import { startPoolItemDrag } from '../workspace/poolDrag';

const pointer = (type: string, x: number, y: number) =>
  window.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, pointerId: 1 }));

describe('carrying pool cards', () => {
  let zone: HTMLElement;
  let calls: string[];
  let unregister: () => void;
  const cards = new Map<string, HTMLElement>();
  beforeEach(() => {
    document.body.innerHTML = '';
    calls = [];
    zone = document.createElement('div');
    document.body.append(zone);
    for (const id of ['s1', 's2']) {
      const card = document.createElement('div');
      card.id = `card-${id}`;
      card.dataset.poolId = id;
      card.setAttribute('role', 'option');
      card.setAttribute('tabindex', '-1');
      card.innerHTML = `<span class="name">${id}.mp4</span><button type="button">Add</button>`;
      document.body.append(card);
      cards.set(id, card);
    }
    // Left of x 100 is the panel, right of it the drop zone.
    document.elementFromPoint = (x: number) => (x >= 100 ? zone : document.body);
    const target: PoolDropTarget = {
      element: () => zone,
      over: (x, _y, ids) => (calls.push(`over ${x} ${ids.join(',')}`), x < 500),
      leave: () => calls.push('leave'),
      drop: (ids, x) => calls.push(`drop ${x} ${ids.join(',')}`),
    };
    unregister = registerPoolDropTarget(target);
  });
  afterEach(() => {
    unregister();
    Reflect.deleteProperty(document, 'elementFromPoint');
    vi.useRealTimers();
  });
  const carry = (ids: string[]) =>
    startPoolItemDrag({ button: 0, pointerId: 1, clientX: 10, clientY: 10 }, () => ({ ids, pressedId: ids[1] ?? ids[0]!, label: ids.length === 1 ? `${ids[0]}.mp4` : `${ids.length} files`, cardOf: (id) => cards.get(id) ?? null }));
  const ghost = () => document.querySelector<HTMLElement>('.poolDragGhost');

  it('starts after 4 px, shows a stack of copies without controls or ids, and drops where it is accepted', () => {
    carry(['s1', 's2']);
    pointer('pointermove', 12, 12);
    expect(ghost()).toBeNull();
    pointer('pointermove', 50, 10);
    const shown = ghost()!;
    expect(shown.classList.contains('poolDragGhost--stack')).toBe(true);
    expect(shown.dataset.label).toBe('2 files');
    expect(shown.dataset.over).toBe('false');
    expect(document.body.hasAttribute('data-pool-drag')).toBe(true);
    // The pressed card comes first; the copies can be neither found as cards nor used.
    expect([...shown.querySelectorAll('.name')].map((n) => n.textContent)).toEqual(['s2.mp4', 's1.mp4']);
    expect(shown.querySelectorAll('button, [id], [data-pool-id], [role], [tabindex]')).toHaveLength(0);
    expect(shown.querySelector('.poolDragGhost__badge')!.textContent).toBe('2');
    pointer('pointermove', 600, 10);
    expect([shown.dataset.over, shown.dataset.placed]).toEqual(['true', 'false']);
    pointer('pointermove', 300, 10);
    expect(shown.dataset.placed).toBe('true');
    pointer('pointerup', 300, 10);
    expect(calls).toEqual(['over 600 s1,s2', 'over 300 s1,s2', 'drop 300 s1,s2']);
    expect(ghost()).toBeNull();
    expect(document.body.hasAttribute('data-pool-drag')).toBe(false);
  });

  it('swallows the click of the release, and only that one', () => {
    vi.useFakeTimers();
    const clicks: string[] = [];
    zone.addEventListener('click', () => clicks.push('click'));
    carry(['s1']);
    pointer('pointermove', 300, 10);
    expect(ghost()!.classList.contains('poolDragGhost--stack')).toBe(false);
    pointer('pointerup', 300, 10);
    zone.click();
    vi.advanceTimersByTime(1);
    zone.click();
    expect(clicks).toEqual(['click']);
  });

  it('leaves the target and drops nothing on Escape or when the window loses focus', () => {
    for (const end of [() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), () => window.dispatchEvent(new Event('blur'))]) {
      calls = [];
      carry(['s1']);
      pointer('pointermove', 300, 10);
      end();
      expect(ghost()).toBeNull();
      pointer('pointerup', 300, 10);
      expect(calls).toEqual(['over 300 s1', 'leave']);
    }
  });

  it('does nothing for a press that never moves 4 px, nor for a panel that gives no ids', () => {
    carry(['s1']);
    pointer('pointermove', 12, 12);
    pointer('pointerup', 12, 12);
    startPoolItemDrag({ button: 0, pointerId: 1, clientX: 10, clientY: 10 }, () => null);
    pointer('pointermove', 300, 10);
    pointer('pointerup', 300, 10);
    expect(ghost()).toBeNull();
    expect(calls).toEqual([]);
  });
});
