// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { flick } from '../../testing/pointerEvent';
import { render } from '../../testing/render';
import { ZoomFramingControl } from './ZoomFramingControl';

describe('the zoom framing window', () => {
  const mount = async (onCommit: (patch: object) => void, onPreview?: (value: object | null) => void) => {
    const texts = await englishTexts('editor', editor);
    const shown = await render(
      <I18nextProvider i18n={texts}>
        <ZoomFramingControl id="z" zoom={{ amount: 200, x: 50, y: 50, ease: 'linear' }} zoomIn aspect="16:9" onCommit={onCommit} onPreview={onPreview} picture={<span data-testid="picture" />} />
      </I18nextProvider>,
    );
    const frame = shown.container.querySelector('.zoomFraming__frame')!;
    Object.assign(frame, { setPointerCapture() {}, getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100 }) });
    return { shown, frame };
  };

  it('commits where a flick ends, though the page renders only after its release', async () => {
    const onCommit = vi.fn();
    const { shown, frame } = await mount(onCommit);
    // Grabbed at the window's centre and carried a fifth of the frame to the right.
    await flick(frame, { x: 100, y: 50 }, { x: 140, y: 50 });
    expect(onCommit).toHaveBeenCalledWith({ x: 70, y: 50 });
    await shown.unmount();
  });

  it('resizes from a corner handle against the opposite corner and commits the amount with the centre', async () => {
    const onCommit = vi.fn();
    const { shown } = await mount(onCommit);
    const corner = shown.container.querySelector('[data-handle="topLeft"]')!;
    expect(corner.getAttribute('title')).toBe('Drag top left to resize the zoom area');
    // The window spans 50 to 150 px across; its top-left corner is pulled 20 px (10 %) inwards.
    await flick(corner, { x: 50, y: 25 }, { x: 70, y: 35 });
    expect(onCommit).toHaveBeenCalledWith({ amount: 250, x: 55, y: 55 });
    await shown.unmount();
  });

  it('previews each move of a drag, and Escape drops it before the release: the caller\'s framing back, nothing committed', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    const { shown, frame } = await mount(onCommit, onPreview);
    expect(frame.querySelector('[data-testid="picture"]')).not.toBeNull();
    const send = (type: string, x: number) =>
      frame.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: 50, button: 0, buttons: type === 'pointerup' ? 0 : 1, pointerId: 1 }));
    await act(async () => {
      send('pointerdown', 100);
      send('pointermove', 120);
    });
    expect(onPreview).toHaveBeenLastCalledWith({ amount: 200, x: 60, y: 50 });
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    const heard = vi.fn();
    window.addEventListener('keydown', heard);
    await act(async () => {
      document.body.dispatchEvent(escape);
    });
    window.removeEventListener('keydown', heard);
    expect(onPreview).toHaveBeenLastCalledWith(null);
    expect(heard).not.toHaveBeenCalled();
    expect((shown.container.querySelector('.zoomFraming__window') as HTMLElement).style.left).toBe('25%');
    await act(async () => {
      send('pointermove', 150);
      send('pointerup', 150);
    });
    expect(onCommit).not.toHaveBeenCalled();
    await shown.unmount();
  });

  describe('the direction pad', () => {
    afterEach(() => vi.useRealTimers());

    it('nudges once at a press and keeps nudging, faster, while held, until let go', async () => {
      vi.useFakeTimers();
      const onCommit = vi.fn();
      const { shown } = await mount(onCommit);
      const right = shown.container.querySelector<HTMLButtonElement>('[aria-label="Move zoom right"]')!;
      await act(async () => {
        right.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1 }));
      });
      expect(onCommit).toHaveBeenCalledTimes(1);
      await act(async () => vi.advanceTimersByTime(349));
      expect(onCommit).toHaveBeenCalledTimes(1);
      await act(async () => vi.advanceTimersByTime(1));
      expect(onCommit).toHaveBeenCalledTimes(2);
      await act(async () => vi.advanceTimersByTime(1_000));
      const held = onCommit.mock.calls.length;
      expect(held).toBeGreaterThan(8);
      expect(onCommit).toHaveBeenLastCalledWith({ x: Math.round((50 + 0.1 * held) * 10) / 10, y: 50 });
      await act(async () => {
        right.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 0, pointerId: 1 }));
      });
      await act(async () => vi.advanceTimersByTime(1_000));
      expect(onCommit).toHaveBeenCalledTimes(held);
      await shown.unmount();
    });
  });
});
