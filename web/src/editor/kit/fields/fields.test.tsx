// @vitest-environment jsdom
import '../../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../../locales/en/editor.json';
import { englishTexts } from '../../../testing/i18n';
import { actAsync, render, type Rendered } from '../../../testing/render';
import { HexField } from './HexField';
import { InspectorSection } from './InspectorSection';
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

describe('NumberField with presets', () => {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  const field = () => document.querySelector<HTMLInputElement>('#size')!;
  const type = (text: string) =>
    actAsync(() => {
      field().focus();
      setValue.call(field(), text);
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  const key = (name: string, init: KeyboardEventInit = {}) =>
    actAsync(() => field().dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init })));
  const options = () => [...document.querySelectorAll<HTMLElement>('[role="listbox"][aria-label="Font size presets"] [role="option"]')];
  const sizeField = (props: { value?: number; onCommit?: (n: number) => void; onPreview?: (n: number | null) => void; draftKey?: string; presets?: number[] | null }) => (
    <NumberField
      id="size"
      label="Font size"
      value={props.value ?? 48}
      min={8}
      max={600}
      step={1}
      suffix="px"
      draftKey={props.draftKey}
      {...(props.presets === null ? {} : { presets: props.presets ?? [4, 24, 48, 72, 900] })}
      onCommit={props.onCommit ?? vi.fn()}
      onPreview={props.onPreview}
    />
  );

  it.each([
    ['holds a typed value in range with presets', [24, 48], '700', 600, 600],
    ['commits it as typed without them', null, '700', 700, 700],
    ['cancels an entry that is no number', [24, 48], 'abc', undefined, null],
  ] as const)('%s', async (_name, presets, text, committed, lastPreview) => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    await mount(sizeField({ onCommit, onPreview, presets: presets === null ? null : [...presets] }));
    await type(text);
    await actAsync(() => field().blur());
    expect(onCommit.mock.calls).toEqual(committed === undefined ? [] : [[committed]]);
    expect(onPreview).toHaveBeenLastCalledWith(lastPreview);
    expect(field().value).toBe('48');
  });

  it('steps by one, or ten with Shift, and stops at the bound', async () => {
    const onCommit = vi.fn();
    await mount(sizeField({ onCommit }));
    const decrease = document.querySelector<HTMLButtonElement>('[aria-label="Decrease font size"]')!;
    const increase = document.querySelector<HTMLButtonElement>('[aria-label="Increase font size"]')!;
    expect(increase.title).toBe('Increase font size (Shift: 10 steps)');
    await actAsync(() => decrease.click());
    await actAsync(() => increase.dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: true })));
    expect(onCommit.mock.calls).toEqual([[47], [58]]);
    await shown?.unmount();
    await mount(sizeField({ value: 600, onCommit }));
    expect(document.querySelector<HTMLButtonElement>('[aria-label="Increase font size"]')!.disabled).toBe(true);
    expect(document.querySelector<HTMLButtonElement>('[aria-label="Decrease font size"]')!.disabled).toBe(false);
  });

  it('lists the presets inside the range on a click, moves through them with wrap-around and commits the one picked', async () => {
    const onCommit = vi.fn();
    await mount(sizeField({ onCommit }));
    expect(field().getAttribute('role')).toBe('combobox');
    expect(field().title).toBe('Font size. Type a value, or click for suggested sizes.');
    await actAsync(() => field().click());
    expect(options().map((o) => o.textContent)).toEqual(['24 px', '48 px', '72 px']);
    await key('ArrowUp');
    expect(options().map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'false', 'true']);
    await key('ArrowDown');
    expect(field().getAttribute('aria-activedescendant')).toBe(options()[0]!.id);
    await key('End');
    await key('Enter');
    expect(onCommit.mock.calls).toEqual([[72]]);
    expect(options()).toEqual([]);
    await key('ArrowDown', { altKey: true });
    expect(options()).toHaveLength(3);
    await key('Escape');
    expect(options()).toEqual([]);
    expect(onCommit).toHaveBeenCalledTimes(1);
  });

  it('previews arrow-key steps, commits them on Enter, and gives the value back on Escape', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    await mount(sizeField({ onCommit, onPreview }));
    await actAsync(() => field().focus());
    await key('ArrowUp', { shiftKey: true });
    await key('ArrowDown');
    expect(field().value).toBe('57');
    expect(onPreview.mock.calls).toEqual([[58], [57]]);
    await key('Escape');
    expect(field().value).toBe('48');
    expect(onPreview).toHaveBeenLastCalledWith(null);
    await key('ArrowUp');
    expect(onCommit).not.toHaveBeenCalled();
    await key('Enter');
    expect(onCommit.mock.calls).toEqual([[49]]);
  });

  it('restarts the typed text when the draft key changes', async () => {
    await mount(sizeField({ draftKey: 'a' }));
    await type('99');
    await shown!.rerender(<I18nextProvider i18n={texts}>{sizeField({ draftKey: 'b' })}</I18nextProvider>);
    expect(field().value).toBe('48');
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
  it('stays put under keys in a section whose settings are switched off, and moves once they are on', async () => {
    const onCommit = vi.fn();
    const section = (off: boolean) => (
      <InspectorSection label="Background" usageId="text_background" settingsDisabled={off}>
        <SliderField id="s" label="Horizontal padding" value={40} min={0} max={200} onCommit={onCommit} />
      </InspectorSection>
    );
    const nudge = () =>
      actAsync(() => {
        const thumb = document.querySelector<HTMLElement>('[role="slider"]')!;
        thumb.focus();
        thumb.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
      });
    await mount(section(true));
    await nudge();
    expect(onCommit).not.toHaveBeenCalled();
    expect(document.querySelector('[role="slider"]')!.getAttribute('aria-valuenow')).toBe('40');
    await shown!.unmount();
    await mount(section(false));
    await nudge();
    expect(onCommit.mock.calls).toEqual([[41]]);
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
