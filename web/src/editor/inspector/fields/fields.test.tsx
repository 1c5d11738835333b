import '../../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../../locales/en/editor.json';
import { englishTexts } from '../../../testing/i18n';
import { actAsync, render, type Rendered } from '../../../testing/render';
import { HexField } from './HexField';
import { NumberField } from './NumberField';
import { SliderField } from './SliderField';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const mount = async (tree: React.ReactNode) => {
  shown = await render(<I18nextProvider i18n={texts}>{tree}</I18nextProvider>);
};

const pointer = (target: Element, type: string, clientX: number, buttons = 1) =>
  actAsync(() => target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX, buttons, button: 0, pointerId: 1, pointerType: 'mouse' })));

describe('NumberField', () => {
  it('commits one scrub once, on release, with previews on the way', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    await mount(<NumberField id="f" label="Scale" value={1} min={0} max={10} step={0.1} onCommit={onCommit} onPreview={onPreview} />);
    const label = document.querySelector('label[data-scrub="true"]')!;
    await pointer(label, 'pointerdown', 100);
    for (const x of [110, 118, 123]) await pointer(label, 'pointermove', x);
    expect(onCommit).not.toHaveBeenCalled();
    await pointer(label, 'pointerup', 123, 0);
    expect(onCommit.mock.calls).toEqual([[1.5]]);
    expect(onPreview).toHaveBeenLastCalledWith(1.5);
  });

  it('takes 2 px of travel as no scrub and lets the click through', async () => {
    const onCommit = vi.fn();
    await mount(<NumberField id="f" label="Scale" value={1} min={0} max={10} step={0.1} onCommit={onCommit} />);
    const label = document.querySelector('label[data-scrub="true"]')!;
    await pointer(label, 'pointerdown', 100);
    await pointer(label, 'pointermove', 102);
    await pointer(label, 'pointerup', 102, 0);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    await actAsync(() => label.dispatchEvent(click));
    expect(click.defaultPrevented).toBe(false);
    expect(onCommit).not.toHaveBeenCalled();
  });
});

describe('SliderField', () => {
  it('commits a typed 150 in a 0-100 field as 100, and an empty entry as nothing', async () => {
    const onCommit = vi.fn();
    await mount(<SliderField id="s" label="Opacity" value={50} min={0} max={100} onCommit={onCommit} />);
    const type = async (text: string) => {
      await actAsync(() => document.querySelector<HTMLButtonElement>('[aria-label="Edit Opacity"]')!.click());
      const input = document.querySelector<HTMLInputElement>('[aria-label="Opacity value"]')!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      await actAsync(() => {
        set.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await actAsync(() => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    };
    await type('');
    expect(onCommit).not.toHaveBeenCalled();
    await type('150');
    expect(onCommit.mock.calls).toEqual([[100]]);
  });
});

describe('HexField', () => {
  it('takes a three-digit hex as its six-digit form on leaving', async () => {
    const onChange = vi.fn();
    await mount(<HexField label="Hex color" value="#ffffff" onChange={onChange} />);
    const input = document.querySelector<HTMLInputElement>('[aria-label="Hex color"]')!;
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await actAsync(() => {
      input.focus();
      set.call(input, '#0F0');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await actAsync(() => input.blur());
    expect(onChange.mock.calls).toEqual([['#00ff00']]);
    expect(input.value).toBe('#00ff00');
  });
});
