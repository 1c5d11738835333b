import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { flick } from '../../testing/pointerEvent';
import { render } from '../../testing/render';
import { CanvasOverlay } from './CanvasOverlay';
import type { OverlayItem, Pose } from '../stage/overlayModel';

const frame = { width: 640, height: 360 };
const picture: OverlayItem = { id: 'c1', kind: 'picture', content: { x: 0, y: 0, ...frame }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: 0 };

describe('a move on the canvas overlay', () => {
  it('commits a flick whose moves and release all come before the page renders again', async () => {
    const onCommit = vi.fn();
    const shown = await render(
      <CanvasOverlay frame={frame} items={[picture]} onPreview={() => {}} onCommit={onCommit} />,
    );
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 480, y: 180 });
    expect(onCommit).toHaveBeenCalledTimes(1);
    const moved = onCommit.mock.calls[0]![1] as Pose;
    expect(moved.x).toBeCloseTo(25, 1);
    expect(moved.y).toBe(0);
    await shown.unmount();
  });

  it('moves the topmost item: a group over a picture takes the drag as the group', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    const group: OverlayItem = { id: 'g1', kind: 'group', content: { x: 160, y: 90, width: 320, height: 180 }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: null };
    const shown = await render(<CanvasOverlay frame={frame} items={[picture, group]} onPreview={onPreview} onCommit={onCommit} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 320, y: 252 });
    expect(onCommit).toHaveBeenCalledTimes(1);
    const [item, pose] = onCommit.mock.calls[0]! as [OverlayItem, Pose];
    expect(item.id).toBe('g1');
    expect(pose).toEqual({ x: 0, y: 20, scale: 100 });
    expect(onPreview).toHaveBeenCalledWith(expect.objectContaining({ id: 'g1', kind: 'group' }));
    expect(onPreview).toHaveBeenLastCalledWith(null);
    await shown.unmount();
  });
});

describe('a drag that does not end in an edit', () => {
  it('is cancelled by Escape: the preview goes back to the stored pose and the release stores nothing', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    // The clip's card on the timeline, which shows that it is being dragged.
    const card = Object.assign(document.createElement('button'), { className: 'timelineClipCard' });
    card.dataset.clipId = 'c1';
    document.body.append(card);
    const shown = await render(<CanvasOverlay frame={frame} items={[picture]} onPreview={onPreview} onCommit={onCommit} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    const send = (type: string, x: number) =>
      act(async () => {
        layer.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: 180, button: 0, buttons: 1, pointerId: 1 }));
        await new Promise((resolve) => requestAnimationFrame(resolve));
      });
    await send('pointerdown', 320);
    await send('pointermove', 400);
    expect(onPreview).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'c1', pose: expect.objectContaining({ x: 12.5 }) }));
    expect(layer.getAttribute('data-dragging')).toBe('move');
    expect(card.hasAttribute('data-drag-ghost')).toBe(true);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(onPreview).toHaveBeenLastCalledWith(null);
    await send('pointermove', 480);
    await send('pointerup', 480);
    expect(onCommit).not.toHaveBeenCalled();
    expect(layer.getAttribute('data-dragging')).toBeNull();
    expect(card.hasAttribute('data-drag-ghost')).toBe(false);
    card.remove();
    await shown.unmount();
  });


  it('of 2 px before the release changes nothing', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    const shown = await render(<CanvasOverlay frame={frame} items={[picture]} onPreview={onPreview} onCommit={onCommit} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 322, y: 180 });
    expect(onCommit).not.toHaveBeenCalled();
    expect(onPreview.mock.calls.filter(([p]) => p !== null)).toEqual([]);
    await shown.unmount();
  });
});

describe('the canvas menu', () => {
  it('opens inside the window by its own size before it is measured: 200 px wide, 42 px an entry', async () => {
    const window = { width: innerWidth, height: innerHeight };
    const whole: OverlayItem = { ...picture, content: { x: 0, y: 0, ...window } };
    const entries = ['Bring forward', 'Send backward', 'Delete clip'].map((label) => ({ label, run: () => {} }));
    const shown = await render(<CanvasOverlay frame={window} items={[whole]} onPreview={() => {}} onCommit={() => {}} menuFor={() => entries} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    await act(async () => {
      layer.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: window.width - 10, clientY: window.height - 10, button: 2 }));
    });
    const menu = document.querySelector<HTMLElement>('.docWordMenu')!;
    expect([...menu.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent)).toEqual(['Bring forward', 'Send backward', 'Delete clip']);
    // The window's 8 px margin kept on the right and below.
    expect(menu.style.left).toBe(`${window.width - 200 - 8}px`);
    expect(menu.style.top).toBe(`${window.height - 3 * 42 - 8}px`);
    await shown.unmount();
  });
});

describe('editing a text in place', () => {
  const stored = normalizeTextStyle({ content: 'Hello World', x: 50, y: 50, fontSize: 100, colorRanges: [{ start: 6, end: 11, color: '#ff0000' }] })!;
  // A 200 x 50 px block in the middle of the frame.
  const textItem: OverlayItem = { id: 't1', kind: 'text', content: { x: 220, y: 155, width: 200, height: 50 }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: null, text: { x: 50, y: 50, scale: 100 } };
  const setup = async () => {
    const editing = { storedStyle: vi.fn(() => stored), preview: vi.fn(), commit: vi.fn(), pause: vi.fn() };
    const shown = await render(<CanvasOverlay frame={frame} items={[textItem]} onPreview={() => {}} onCommit={() => {}} textEditing={editing} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    const doubleClick = (x: number, y: number) =>
      act(async () => {
        layer.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: x, clientY: y, button: 0 }));
      });
    const area = () => shown.container.querySelector<HTMLTextAreaElement>('textarea[aria-label]');
    const type = (value: string) =>
      act(async () => {
        const input = area()!;
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    const key = (init: KeyboardEventInit) =>
      act(async () => {
        area()!.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
      });
    return { editing, shown, layer, doubleClick, area, type, key };
  };

  it('opens on a double click with the text selected and playback paused, and Ctrl+Enter stores the words with their ranges moved along', async () => {
    const { editing, shown, doubleClick, area, type, key } = await setup();
    await doubleClick(320, 180);
    expect(area()?.value).toBe('Hello World');
    expect(document.activeElement).toBe(area());
    expect(editing.pause).toHaveBeenCalled();
    await type('Hello big World');
    const moved = { content: 'Hello big World', colorRanges: [{ start: 10, end: 15, color: '#ff0000' }] };
    expect(editing.preview).toHaveBeenLastCalledWith('t1', moved);
    expect(editing.commit).not.toHaveBeenCalled();
    await key({ key: 'Enter', ctrlKey: true });
    expect(editing.commit).toHaveBeenCalledTimes(1);
    expect(editing.commit).toHaveBeenCalledWith('t1', moved);
    expect(editing.preview).toHaveBeenLastCalledWith('t1', null);
    expect(area()).toBeNull();
    await shown.unmount();
  });

  it.each([
    { name: 'Escape drops what was typed', typed: 'Bye', end: { key: 'Escape' } },
    { name: 'typing back the stored words stores nothing', typed: 'Hello World', end: { key: 'Enter', metaKey: true } },
  ])('$name', async ({ typed, end }) => {
    const { editing, shown, doubleClick, area, type, key } = await setup();
    await doubleClick(320, 180);
    await type('Something else');
    await type(typed);
    await key(end);
    expect(editing.commit).not.toHaveBeenCalled();
    expect(editing.preview).toHaveBeenLastCalledWith('t1', null);
    expect(area()).toBeNull();
    await shown.unmount();
  });

  it('does not open on a double click on a handle of the boxed text', async () => {
    const { shown, layer, doubleClick, area } = await setup();
    // A press boxes the text; its top-left handle lies at the block's corner.
    await flick(layer, { x: 320, y: 180 }, { x: 320, y: 180 }, 0);
    expect(shown.container.querySelector('.lq-canvas-handle')).not.toBeNull();
    await doubleClick(222, 157);
    expect(area()).toBeNull();
    await doubleClick(300, 170);
    expect(area()).not.toBeNull();
    await shown.unmount();
  });
});

describe('editing a text whose parts have their own sizes', () => {
  const stored = normalizeTextStyle({ content: 'Big small', x: 50, y: 50, fontSize: 100, fontSizeRanges: [{ start: 0, end: 3, fontSize: 200, baseFontSize: 100 }] })!;
  const textItem: OverlayItem = { id: 't2', kind: 'text', content: { x: 220, y: 155, width: 200, height: 50 }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: null, text: { x: 50, y: 50, scale: 100 } };

  it('keeps its own undo list: Ctrl+Z after two edits goes back to the first, Ctrl+Y brings the second back, and the sizes follow the words', async () => {
    const editing = { storedStyle: vi.fn(() => stored), preview: vi.fn(), commit: vi.fn(), pause: vi.fn() };
    const shown = await render(<CanvasOverlay frame={frame} items={[textItem]} onPreview={() => {}} onCommit={() => {}} textEditing={editing} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    await act(async () => {
      layer.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 320, clientY: 180, button: 0 }));
    });
    const block = shown.container.querySelector<HTMLElement>('[role="textbox"][aria-label]')!;
    expect(block.textContent).toBe('Big small');
    expect(document.activeElement).toBe(block);
    // The big run is drawn at its own size on the frame: 200 units of a 360 px high frame.
    expect(parseFloat(block.querySelector('span')!.style.fontSize)).toBeCloseTo((200 * 360) / 1080, 6);
    const typeIn = (content: string) =>
      act(async () => {
        block.textContent = content;
        block.dispatchEvent(new Event('input', { bubbles: true }));
      });
    const key = (init: KeyboardEventInit) =>
      act(async () => {
        block.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
      });
    await typeIn('Big very small');
    await typeIn('Big very small!');
    const ranges = [{ start: 0, end: 3, fontSize: 200, baseFontSize: 100 }];
    expect(editing.preview).toHaveBeenLastCalledWith('t2', expect.objectContaining({ content: 'Big very small!', fontSizeRanges: ranges }));
    await key({ key: 'z', ctrlKey: true });
    expect(editing.preview).toHaveBeenLastCalledWith('t2', expect.objectContaining({ content: 'Big very small' }));
    await key({ key: 'y', ctrlKey: true });
    expect(editing.preview).toHaveBeenLastCalledWith('t2', expect.objectContaining({ content: 'Big very small!' }));
    await key({ key: 'Enter', ctrlKey: true });
    expect(editing.commit).toHaveBeenCalledWith('t2', { content: 'Big very small!', colorRanges: [], fontSizeRanges: ranges });
    await shown.unmount();
  });
});
