import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { flick } from '../../testing/pointerEvent';
import { render } from '../../testing/render';
import { ZoomFramingControl } from './ZoomFramingControl';

describe('the zoom framing window', () => {
  it('commits where a flick ends, though the page renders only after its release', async () => {
    const onCommit = vi.fn();
    const texts = await englishTexts('editor', editor);
    const shown = await render(
      <I18nextProvider i18n={texts}>
        <ZoomFramingControl id="z" zoom={{ amount: 200, x: 50, y: 50, ease: 'linear' }} zoomIn aspect="16:9" onCommit={onCommit} />
      </I18nextProvider>,
    );
    const frame = shown.container.querySelector('.zoomFraming__frame')!;
    Object.assign(frame, { setPointerCapture() {}, getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100 }) });
    // Grabbed at the window's centre and carried a fifth of the frame to the right.
    await flick(frame, { x: 100, y: 50 }, { x: 140, y: 50 });
    expect(onCommit).toHaveBeenCalledWith({ x: 70, y: 50 });
    await shown.unmount();
  });
});
