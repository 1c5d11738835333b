// @vitest-environment jsdom
import '../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { LiftedClip } from '../../project/model/clips';
import { makeTextClip } from '../../project/model/textClips';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { SnackbarProvider } from '../../ui/snackbar';
import { readSavedTextStyles, SAVED_TEXT_STYLES_KEY, saveTextStyle, TEXT_STYLES_CHANGED } from '../workspace/savedTextStyles';
import { keyframeClock } from './keyframeClock';
import { readableBackground } from '../kit/RichTextBox';
import { TEXT_COMMIT_MS, TextInspector } from './TextInspector';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
  localStorage.clear();
});

function opsFor() {
  return {
    handleSetTextStyle: vi.fn(),
    handlePreviewTextStyle: vi.fn(),
    handleSetTextAnimation: vi.fn(),
    handleSetTextLoop: vi.fn(),
    handleSetTextOutMatchesIn: vi.fn(),
    commitClipLook: vi.fn(),
    handlePreviewClipLook: vi.fn(),
    handleResetClipLook: vi.fn(),
  };
}

async function mount(clip: LiftedClip, ops: ReturnType<typeof opsFor>) {
  const clock = keyframeClock(clip, { atLane: 1, atSource: clip.in + 1, half: 0.01, start: 0, sourceIn: clip.in, sourceOut: clip.out, rate: 1 }, {
    resetTitle: (label) => label,
    resetAllTitle: (label) => label,
    toggle: () => undefined,
    seek: () => undefined,
    setEase: () => undefined,
  });
  shown = await render(
    <I18nextProvider i18n={texts}>
      <SnackbarProvider>
        <TextInspector clip={clip} clock={clock} ops={ops as never} />
      </SnackbarProvider>
    </I18nextProvider>,
  );
}

const box = () => document.querySelector<HTMLElement>('[role="textbox"]')!;

/** Selects [start, end) of the box as a user would, with the box focused. */
async function selectInBox(start: number, end: number) {
  await actAsync(() => {
    box().focus();
    const walker = document.createTreeWalker(box(), NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    let at = 0;
    for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
      if (at <= start && start <= at + node.length) range.setStart(node, start - at);
      if (at <= end && end <= at + node.length) range.setEnd(node, end - at);
      at += node.length;
    }
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    document.dispatchEvent(new Event('selectionchange'));
  });
}

async function typeHex(label: string, value: string) {
  const input = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  await actAsync(() => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await actAsync(() => input.blur());
}

const helloWorld = () => makeTextClip([], [], 0, { content: 'Hello World' }).lifted[0]!;

describe('the text inspector', () => {
  it('colours only the selected word and leaves the base colour white', async () => {
    const ops = opsFor();
    await mount(helloWorld(), ops);
    await selectInBox(6, 11);
    expect(document.body.textContent).toContain('Font, weight, size and color apply to selected characters.');
    await typeHex('Selected text hex color', '#f00');
    const patch = ops.handleSetTextStyle.mock.calls.at(-1)![1];
    expect(patch.colorRanges).toEqual([{ start: 6, end: 11, color: '#ff0000' }]);
    expect(patch.color).toBeUndefined();
  });

  it('without a selection sets the base colour', async () => {
    const ops = opsFor();
    await mount(helloWorld(), ops);
    await typeHex('Text hex color', '#00ff00');
    expect(ops.handleSetTextStyle.mock.calls.at(-1)![1]).toMatchObject({ color: '#00ff00', colorRanges: [] });
  });

  it('previews typing at once and commits once after a pause, with the ranges carried over', async () => {
    vi.useFakeTimers();
    const ops = opsFor();
    const clip = makeTextClip([], [], 0, { content: 'Hello World', colorRanges: [{ start: 6, end: 11, color: '#ff0000' }] }).lifted[0]!;
    await mount(clip, ops);
    const write = async (content: string) =>
      actAsync(() => {
        box().textContent = content;
        box().dispatchEvent(new Event('input', { bubbles: true }));
      });
    await write('Hello big World');
    await write('Hello big World!');
    expect(ops.handlePreviewTextStyle).toHaveBeenLastCalledWith(clip.id, expect.objectContaining({ content: 'Hello big World!' }));
    expect(ops.handleSetTextStyle).not.toHaveBeenCalled();
    await actAsync(() => vi.advanceTimersByTime(TEXT_COMMIT_MS));
    expect(ops.handleSetTextStyle.mock.calls).toEqual([[clip.id, expect.objectContaining({ content: 'Hello big World!', colorRanges: [{ start: 10, end: 16, color: '#ff0000' }] })]]);
  });

  it('undoes typing inside the box with Ctrl+Z without reaching the editor', async () => {
    const ops = opsFor();
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    await mount(helloWorld(), ops);
    await actAsync(() => {
      box().textContent = 'Hello World 2';
      box().dispatchEvent(new Event('input', { bubbles: true }));
    });
    await actAsync(() => box().dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true })));
    expect(ops.handlePreviewTextStyle).toHaveBeenLastCalledWith(expect.any(String), expect.objectContaining({ content: 'Hello World' }));
    expect(box().textContent).toBe('Hello World');
    expect(outside).not.toHaveBeenCalled();
    window.removeEventListener('keydown', outside);
  });

  it('shows Mixed for a selection over two sizes and sets a preset inside the selection only', async () => {
    const ops = opsFor();
    const clip = makeTextClip([], [], 0, { content: 'aa bb', fontSize: 96, fontSizeRanges: [{ start: 0, end: 2, fontSize: 48, baseFontSize: 96 }] }).lifted[0]!;
    await mount(clip, ops);
    await selectInBox(0, 5);
    expect(document.querySelector<HTMLInputElement>(`#inspector-text-size-${clip.id}`)!.placeholder).toBe('Mixed');
    await actAsync(() => document.querySelector<HTMLInputElement>(`#inspector-text-size-${clip.id}`)!.click());
    const size = [...document.querySelectorAll<HTMLElement>('[role="listbox"][aria-label="Font size presets"] [role="option"]')].find((o) => o.textContent === '72 px')!;
    await actAsync(() => size.click());
    expect(ops.handleSetTextStyle.mock.calls.at(-1)![1].fontSizeRanges).toEqual([{ start: 0, end: 5, fontSize: 72, baseFontSize: 96 }]);
  });
});

describe('saved text styles', () => {
  it('keeps the first 80 characters of a long name, names a blank one, and announces the change', () => {
    const heard = vi.fn();
    window.addEventListener(TEXT_STYLES_CHANGED, heard);
    saveTextStyle('x'.repeat(120), { content: 'A' });
    saveTextStyle('   ', { content: 'B' });
    window.removeEventListener(TEXT_STYLES_CHANGED, heard);
    expect(readSavedTextStyles().map((s) => s.name)).toEqual(['x'.repeat(80), 'Text style']);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['unreadable storage', 'not json'],
    ['a record that is not a list', '{"id":"a"}'],
    ['entries without a name or a style', JSON.stringify([{ id: 'a', style: { content: 'x' } }, { id: 'b', name: 'B', style: 5 }])],
  ])('reads %s as no styles', (_, stored) => {
    localStorage.setItem(SAVED_TEXT_STYLES_KEY, stored);
    expect(readSavedTextStyles()).toEqual([]);
  });
});

describe('the text box background', () => {
  it.each([
    ['white text on the dark box keeps it', ['#ffffff'], '#0f1115', null],
    ['white text on a light box turns it dark', ['#ffffff'], 'rgb(250, 250, 250)', '#0f1115'],
    ['black text on the dark box turns it light', ['#000000', '#202020'], '#0f1115', '#f3f3f3'],
  ])('%s', (_, colors, own, wanted) => {
    expect(readableBackground(colors, own)?.background ?? null).toBe(wanted);
  });
});

describe('the colour picker', () => {
  it('commits five colours of one visit once, when the picker closes', async () => {
    const ops = opsFor();
    await mount(helloWorld(), ops);
    const trigger = document.querySelector<HTMLButtonElement>('button[aria-label="Text color"]')!;
    await actAsync(() => trigger.click());
    const presets = [...document.querySelectorAll<HTMLButtonElement>('.textColorPicker__preset')].slice(1, 6);
    for (const preset of presets) await actAsync(() => preset.click());
    expect(ops.handlePreviewTextStyle).toHaveBeenCalledTimes(5);
    expect(ops.handleSetTextStyle).not.toHaveBeenCalled();
    await actAsync(() => document.querySelector<HTMLButtonElement>('.textColorPicker__close')!.click());
    expect(ops.handleSetTextStyle).toHaveBeenCalledTimes(1);
    expect(ops.handleSetTextStyle.mock.calls[0]![1].color).toBe(presets.at(-1)!.title.split(' ').at(-1));
  });
});

describe('the outline switch', () => {
  const outlineSwitch = () =>
    [...document.querySelectorAll<HTMLInputElement>('[data-inspector-section="outline"] input[role="switch"]')][0]!;

  it('turns an animated outline off by removing its keyframes, not by writing 0', async () => {
    const ops = opsFor();
    const clip = { ...helloWorld(), keyframes: { textOutlineWidth: [{ t: 3600, value: 2 }, { t: 3602, value: 8 }] } } as LiftedClip;
    await mount(clip, ops);
    expect(outlineSwitch().checked).toBe(true);
    await actAsync(() => outlineSwitch().click());
    expect(ops.handleResetClipLook).toHaveBeenCalledWith(clip.id, ['textOutlineWidth']);
    expect(ops.handleSetTextStyle).not.toHaveBeenCalled();
  });

  it('turns a still outline on at 4 px', async () => {
    const ops = opsFor();
    await mount(helloWorld(), ops);
    await actAsync(() => outlineSwitch().click());
    expect(ops.handleSetTextStyle.mock.calls.at(-1)![1]).toMatchObject({ outlineWidth: 4 });
  });
});
