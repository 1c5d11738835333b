// @vitest-environment jsdom
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../../i18n/localization';
import { actAsync, render, type Rendered } from '../../testing/render';
import { canvasFromRatio, canvasShape, ratioText, type Canvas } from './canvasRatio';
import { CustomCanvasRatio } from './CustomCanvasRatio';

describe('canvas ratios', () => {
  it.each([
    [1920, 1080, '16:9'],
    [1080, 1350, '4:5'],
    [2582, 1080, '2.39:1'],
    [1080, 1920, '9:16'],
    [1000, 1777, '1:1.78'],
    [0, 1080, '—'],
  ])('%i x %i reads %s', (w, h, text) => {
    expect(ratioText(w, h)).toBe(text);
  });

  it.each([
    [2.39, 1, { width: 2582, height: 1080 }],
    [4, 3, { width: 1440, height: 1080 }],
    [3840, 2160, { width: 1920, height: 1080 }],
    [100, 1, { width: 16384, height: 164 }],
  ])('the ratio %d:%d gives the canvas %o', (w, h, canvas) => {
    expect(canvasFromRatio(w, h)).toEqual(canvas);
  });

  it('tells standard shapes from custom ones', () => {
    expect(canvasShape({ width: 1080, height: 1920 })).toBe('vertical');
    expect(canvasShape({ width: 1080, height: 1350 })).toBe('custom');
  });
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

async function editor(onChange = vi.fn()) {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <CustomCanvasRatio canvas={{ width: 1920, height: 1080 }} onChange={onChange} widthLabel="W" heightLabel="H" note="" />
    </I18nextProvider>,
  );
  return onChange;
}

/** The editor over a canvas that takes every change, as the project does. */
function Following({ onChange }: { onChange(canvas: Canvas): void }) {
  const [canvas, setCanvas] = useState<Canvas>({ width: 1080, height: 1350 });
  return (
    <CustomCanvasRatio
      canvas={canvas}
      onChange={(next) => {
        onChange(next);
        setCanvas(next);
      }}
      widthLabel="W"
      heightLabel="H"
      note=""
    />
  );
}

const blur = (label: string) =>
  actAsync(() => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
const shown = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!.value;

async function type(label: string, text: string) {
  await actAsync(() => {
    const field = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('CustomCanvasRatio', () => {
  it('writes the canvas of a typed 4 : 3, and nothing for 0 or 101', async () => {
    const onChange = await editor();
    await type('W', '0');
    await type('W', '101');
    expect(onChange).not.toHaveBeenCalled();
    await type('W', '4');
    await type('H', '3');
    expect(onChange).toHaveBeenLastCalledWith({ width: 1440, height: 1080 });
  });

  it('keeps the ratio typed in one field when the other is typed next', async () => {
    const onChange = vi.fn();
    rendered = await render(
      <I18nextProvider i18n={i18n}>
        <Following onChange={onChange} />
      </I18nextProvider>,
    );
    // 2.39 : 5 is a canvas of 1080 × 2260, whose own ratio is 54 : 113.
    await type('W', '2.39');
    await blur('W');
    expect(shown('W')).toBe('2.39');
    await type('H', '1');
    expect(onChange).toHaveBeenLastCalledWith({ width: 2582, height: 1080 });
  });

  it('works the ratio out from a resolution', async () => {
    const onChange = await editor();
    await actAsync(() => document.querySelector<HTMLButtonElement>('.lq-link')!.click());
    await type('Resolution width in pixels', '1080');
    await type('Resolution height in pixels', '1350');
    expect(document.body.textContent).toContain('1080×1350 is 4:5.');
    await actAsync(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Use')!.click());
    expect(onChange).toHaveBeenCalledWith({ width: 1080, height: 1350 });
  });
});
