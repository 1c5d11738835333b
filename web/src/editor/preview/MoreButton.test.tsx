import type { i18n } from 'i18next';
import { act } from 'react';
import { I18nextProvider } from 'react-i18next';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import editorTexts from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { render } from '../../testing/render';
import type { CanvasView } from '../workspace/canvasZoom';
import { MoreButton, type MoreButtonProps } from './MoreButton';
import type { CanvasZoom } from './useCanvasZoom';

let texts: i18n;
beforeAll(async () => {
  texts = await englishTexts('editor', editorTexts);
});

const zoomAt = (view: CanvasView): CanvasZoom => ({ view, zoomIn: vi.fn(), zoomOut: vi.fn(), zoomTo: vi.fn(), resetZoom: vi.fn(), tip: false });

async function open(props: Partial<MoreButtonProps> = {}) {
  const all: MoreButtonProps = { onExportFrame: vi.fn(), exportFrameTitle: 'Export frame at the playhead as PNG', canExportFrame: true, canvasLabel: '16:9 · 30fps', zoom: zoomAt(null), zoomFolded: false, ...props };
  const shown = await render(
    <I18nextProvider i18n={texts}>
      <MoreButton {...all} />
    </I18nextProvider>,
  );
  const button = shown.container.querySelector<HTMLButtonElement>('.lq-transport-more')!;
  await act(async () => button.click());
  const entries = () => [...document.querySelectorAll<HTMLButtonElement>('.lq-transport-more-menu [role="menuitem"]')].map((b) => ({ text: b.querySelector('.lq-menu-label')?.textContent ?? b.textContent, disabled: b.disabled }));
  const entry = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('.lq-transport-more-menu [role="menuitem"]')].find((b) => (b.querySelector('.lq-menu-label')?.textContent ?? b.textContent) === text)!;
  return { shown, button, all, entries, entry };
}

describe('the transport’s More menu', () => {
  it.each([
    { name: 'a wide bar keeps the zoom to its own button', folded: false, view: null, zoom: [] },
    { name: 'a folded bar at fit offers the steps in and out but not Fit', folded: true, view: null, zoom: [{ text: 'Zoom in', disabled: false }, { text: 'Zoom out', disabled: false }, { text: 'Fit', disabled: true }] },
    { name: 'a folded bar at the largest zoom cannot zoom in', folded: true, view: { scale: 8, cx: 0.5, cy: 0.5 }, zoom: [{ text: 'Zoom in', disabled: true }, { text: 'Zoom out', disabled: false }, { text: 'Fit', disabled: false }] },
    { name: 'a folded bar at the smallest zoom cannot zoom out', folded: true, view: { scale: 0.25, cx: 0.5, cy: 0.5 }, zoom: [{ text: 'Zoom in', disabled: false }, { text: 'Zoom out', disabled: true }, { text: 'Fit', disabled: false }] },
  ])('$name', async ({ folded, view, zoom }) => {
    const { shown, entries } = await open({ zoom: zoomAt(view), zoomFolded: folded });
    // Without a mounted canvas button there is no "Project canvas" to open.
    expect(entries()).toEqual([{ text: 'Export frame', disabled: false }, ...zoom]);
    expect(document.querySelector('.lq-transport-more-menu .lq-menu-separator') !== null).toBe(folded);
    await shown.unmount();
  });

  it('a folded bar without anything to zoom has no zoom entries', async () => {
    const { shown, entries } = await open({ zoom: null, zoomFolded: true });
    expect(entries().map((e) => e.text)).toEqual(['Export frame']);
    await shown.unmount();
  });

  it('exports the frame, asking for a folder on Shift-click, and closes', async () => {
    const { shown, button, all, entry } = await open();
    await act(async () => entry('Export frame').dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: true })));
    expect(all.onExportFrame).toHaveBeenCalledWith(true);
    expect(document.querySelector('.lq-transport-more-menu')).toBeNull();
    expect(document.activeElement).toBe(button);
    await shown.unmount();
  });

  it('shows the disabled export with the reason as its title and the export key', async () => {
    const { shown, entry } = await open({ canExportFrame: false, exportFrameTitle: 'Add media to the timeline first — there is no frame to export' });
    const frame = entry('Export frame');
    expect(frame.disabled).toBe(true);
    expect(frame.title).toBe('Add media to the timeline first — there is no frame to export');
    expect(frame.querySelector('.lq-menu-shortcut')?.textContent).toBe('Shift+E');
    await shown.unmount();
  });

  it('runs a folded zoom step; Escape closes and gives the focus back; the button closes an open menu', async () => {
    const zoom = zoomAt({ scale: 2, cx: 0.5, cy: 0.5 });
    const { shown, button, entry } = await open({ zoom, zoomFolded: true });
    await act(async () => entry('Fit').click());
    expect(zoom.resetZoom).toHaveBeenCalledTimes(1);
    await act(async () => button.click());
    // The first enabled entry has the focus; the arrows move it.
    expect(document.activeElement?.textContent).toContain('Export frame');
    await act(async () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(document.activeElement?.textContent).toBe('Zoom in');
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(document.querySelector('.lq-transport-more-menu')).toBeNull();
    expect(document.activeElement).toBe(button);
    await act(async () => button.click());
    expect(document.querySelector('.lq-transport-more-menu')).not.toBeNull();
    await act(async () => button.click());
    expect(document.querySelector('.lq-transport-more-menu')).toBeNull();
    await shown.unmount();
  });
});
