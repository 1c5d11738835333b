// @vitest-environment jsdom
import type { i18n as I18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editorTexts from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import type { LegacyWord } from '../../project/model/transcript';
import '../../testing/pointerEvent';
import { actAsync, render, type Rendered } from '../../testing/render';
import type { RemovedWords } from '../transcript/removedRuns';
import { removedRunOf } from './__fixtures__/removedRun';
import { DocumentEditor, WINDOWED_WORDS, type DocumentEditorProps } from './DocumentEditor';
import { runBeforeWord, wordElement, wordIndex } from './wordElements';

const word = (i: number, text: string, start: number, end: number, hidden = false): LegacyWord => ({
  i,
  text,
  start,
  end,
  ...(hidden ? { hidden: true as const } : {}),
});

let i18n: I18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editorTexts);
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

async function mount(words: LegacyWord[], extra: Partial<DocumentEditorProps> = {}) {
  const props: DocumentEditorProps = {
    transcript: { words, segments: [] },
    flatMask: words.map(() => true),
    onFlatMaskChange: vi.fn(),
    removedWords: new Map(),
    docKey: 'doc',
    ...extra,
  };
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <DocumentEditor {...props} />
    </I18nextProvider>,
  );
  return props;
}

const editor = () => document.querySelector<HTMLElement>('.docEditor')!;
const keyDown = (target: Element, key: string, init: KeyboardEventInit = {}) =>
  actAsync(() => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })));
const toolbarButton = () => document.querySelector('[aria-label="Selection tools"] button')!;

describe('drawing the document', () => {
  it('draws a run of three hidden words of 0.42 s as one chip', async () => {
    await mount([word(0, 'so', 0, 0.3), word(1, 'um', 1, 1.1, true), word(2, 'uh', 1.15, 1.3, true), word(3, 'er', 1.3, 1.42, true), word(4, 'yes', 2, 2.3)]);
    const chips = [...document.querySelectorAll('.docNoWords')];
    expect(chips.map((c) => c.textContent)).toEqual(['◷No words · 0.4s']);
    expect(wordIndex(chips[0])).toBe(1);
    expect([...document.querySelectorAll('.docNoWordsRest')].map(wordIndex)).toEqual([2, 3]);
    // Every index keeps an element, and no hidden text is drawn as a word.
    expect([...document.querySelectorAll('.docWord')].map((e) => e.textContent)).toEqual(['so', 'yes']);
  });

  it('draws cut words faded with their title, and a removed run at the very end after the last word', async () => {
    const removed: RemovedWords = new Map([[2, removedRunOf('see you')]]);
    await mount([word(0, 'thanks', 0, 0.4), word(1, 'all', 0.5, 0.9)], { flatMask: [true, false], removedWords: removed });
    expect(editor().textContent).toBe('thanks all see you');
    const paragraph = [...document.querySelectorAll('.docPara')].at(-1)!;
    expect(paragraph.lastElementChild!.className).toBe('docRemoved');
    expect(runBeforeWord(paragraph.lastElementChild!)).toBe(2);
    const cut = wordElement(editor(), 1)!;
    expect(cut.className).toBe('docWord cut');
    expect(cut.getAttribute('title')).toBe('Cut word — faded words are not in the final video');
  });
});

describe('redrawing after a cut', () => {
  it('keeps a paragraph that only moved and gives it its new first word', async () => {
    const texts = ['First', 'one.', 'Second', 'sentence', 'here.'];
    const all = texts.map((t, i) => word(i, t, i * 2, i * 2 + 0.5));
    const ids = texts.map((_, i) => ({ id: `w${i}` }));
    const props = await mount(all, { documentWords: ids });
    const second = document.querySelectorAll('.docPara')[1];
    const indices = () => [...second.querySelectorAll('[data-word]')].map(wordIndex);
    expect(indices()).toEqual([2, 3, 4]);
    // The first word leaves the document and is shown as a removed run before the new first word.
    const rest = all.slice(1).map((w, i) => ({ ...w, i }));
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} transcript={{ words: rest, segments: [] }} flatMask={rest.map(() => true)} documentWords={ids.slice(1)} removedWords={new Map([[0, removedRunOf('First')]])} />
      </I18nextProvider>,
    );
    const paragraphs = document.querySelectorAll('.docPara');
    expect(paragraphs[1]).toBe(second);
    expect(indices()).toEqual([1, 2, 3]);
    expect(wordElement(editor(), 3)!.textContent).toBe('here.');
    expect(paragraphs[0].textContent).toBe('First one.');
    expect(runBeforeWord(paragraphs[0].querySelector('.docRemoved')!)).toBe(0);
  });

  it('marks a selection over two paragraphs as partly cut in both when a word of the first is cut', async () => {
    const all = ['First', 'one.', 'Second', 'one.'].map((t, i) => word(i, t, i * 2, i * 2 + 0.5));
    const props = await mount(all, { selection: [0, 4] });
    const looks = () => [...document.querySelectorAll('.docSelection')].map((s) => s.className);
    expect(looks()).toEqual(['docSelection', 'docSelection']);
    // The second paragraph draws the same words as before, but the selection it shows changed.
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} flatMask={[false, true, true, true]} />
      </I18nextProvider>,
    );
    expect(looks()).toEqual(['docSelection docSelection--mixed', 'docSelection docSelection--mixed']);
  });
});

describe('selection commands', () => {
  const words = [word(0, 'one', 0, 0.3), word(1, 'two', 0.5, 0.8), word(2, 'three', 1, 1.3), word(3, 'four', 1.5, 1.8)];

  it('offers Restore for cut words only and Delete once a kept word is in the selection', async () => {
    const onSelectionChange = vi.fn();
    const props = await mount(words, { flatMask: [true, false, false, true], selection: [1, 3], onSelectionChange });
    expect(toolbarButton().textContent).toBe('↺ Restore');
    expect(document.querySelector('.docSelection')!.className).toBe('docSelection docSelection--allCut');
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} selection={[1, 4]} />
      </I18nextProvider>,
    );
    expect(toolbarButton().textContent).toBe(' Delete');
    expect(toolbarButton().getAttribute('aria-label')).toBe('Delete selected words and their video');
  });

  const looks = () => [0, 1, 2, 3].map((i) => wordElement(editor(), i)!.className);
  const painted = () => actAsync(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

  it('shows a cut at once and makes it once that frame is painted, from the flags it was made on', async () => {
    const onSelectionChange = vi.fn();
    const props = await mount(words, { selection: [1, 3], onSelectionChange });
    const before = props.flatMask;
    await keyDown(editor(), 'Delete');
    expect(looks()).toEqual(['docWord kept', 'docWord cut', 'docWord cut', 'docWord kept']);
    // The selection is not drawn meanwhile, and goes with the edit.
    expect(document.querySelector('.docSelection, [aria-label="Selection tools"]')).toBeNull();
    expect(props.onFlatMaskChange).not.toHaveBeenCalled();
    expect(onSelectionChange).not.toHaveBeenCalled();
    await painted();
    expect(props.onFlatMaskChange).toHaveBeenCalledExactlyOnceWith([true, false, false, true], before);
    expect(onSelectionChange).toHaveBeenCalledExactlyOnceWith(null);
    // The edit changed nothing here (as a refused cut does): the words show as they stand again.
    expect(looks()).toEqual(['docWord kept', 'docWord kept', 'docWord kept', 'docWord kept']);
  });

  it.each([
    ['key', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true }))],
    ['press of the pointer', () => editor().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))],
  ])('makes a cut not yet made before the next %s is handled', async (_, next) => {
    const props = await mount(words, { selection: [0, 1] });
    await keyDown(editor(), 'Delete');
    const onFlatMaskChange = vi.mocked(props.onFlatMaskChange);
    await actAsync(next);
    expect(onFlatMaskChange).toHaveBeenCalledExactlyOnceWith([false, true, true, true], props.flatMask);
    await painted();
    expect(onFlatMaskChange).toHaveBeenCalledTimes(1);
  });

  it('hides the browser’s own highlight only while it selects text beside a word selection', async () => {
    const browserSelects = async (on: boolean) => {
      const native = document.getSelection()!;
      if (on) native.selectAllChildren(editor());
      else native.removeAllRanges();
      await actAsync(() => document.dispatchEvent(new Event('selectionchange')));
    };
    const hidden = () => editor().classList.contains('docEditor--snapped');
    await mount(words, { selection: [1, 3] });
    expect(hidden()).toBe(false);
    await browserSelects(true);
    expect(hidden()).toBe(true);
    await browserSelects(false);
    expect(hidden()).toBe(false);
    await rendered?.unmount();
    await mount(words);
    await browserSelects(true);
    expect(hidden()).toBe(false);
    await browserSelects(false);
  });

  it('selects every word with Ctrl+A and passes Escape on when nothing is selected', async () => {
    const onSelectionChange = vi.fn();
    await mount(words, { onSelectionChange });
    await keyDown(editor(), 'a', { ctrlKey: true });
    expect(onSelectionChange).toHaveBeenLastCalledWith([0, 4]);
    await keyDown(editor(), 'Escape');
    expect(onSelectionChange).toHaveBeenLastCalledWith(null);
    const passed = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    await actAsync(() => editor().dispatchEvent(passed));
    expect(passed.defaultPrevented).toBe(false);
  });
});

describe('a drag released beside the text', () => {
  afterEach(() => vi.restoreAllMocks());

  it('ends at the word of the line the pointer is level with, not where the browser took the selection', async () => {
    const onSelectionChange = vi.fn();
    const nine = Array.from({ length: 9 }, (_, i) => word(i, `w${i}`, i, i + 0.5));
    await mount(nine, { onSelectionChange });
    // Three lines of three 40 px words, one every 50 px and 20 px down, in a 300 px wide editor.
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (!this.hasAttribute('data-word')) return new DOMRect(0, 0, 300, 100);
      const i = wordIndex(this);
      return new DOMRect((i % 3) * 50, Math.floor(i / 3) * 20, 40, 16);
    });
    const first = wordElement(editor(), 1)!;
    await actAsync(() => first.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, buttons: 1, clientX: 55, clientY: 8 })));
    await actAsync(() => window.dispatchEvent(new PointerEvent('pointermove', { buttons: 1, clientX: 340, clientY: 28 })));
    // Past the editor's right side, the browser's selection runs on to the document's end.
    const range = document.createRange();
    range.setStart(first.firstChild!, 0);
    range.setEnd(wordElement(editor(), 8)!.firstChild!, 2);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    await actAsync(() => window.dispatchEvent(new PointerEvent('pointerup', { clientX: 340, clientY: 28 })));
    expect(onSelectionChange).toHaveBeenLastCalledWith([1, 6]);
  });
});

describe('the removed-run tool bar', () => {
  afterEach(() => vi.useRealTimers());

  it('stays open while the pointer moves from the run onto it within 180 ms, and restores the run', async () => {
    vi.useFakeTimers();
    const onRestoreRemoved = vi.fn();
    await mount([word(0, 'so', 0, 0.3), word(1, 'yes', 2, 2.3)], { removedWords: new Map([[1, removedRunOf('um well')]]), onRestoreRemoved });
    const removedRun = document.querySelector('.docRemoved')!;
    const bar = () => document.querySelector<HTMLElement>('[aria-label="Removed words tools"]');
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    expect(bar()).not.toBeNull();
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mouseout', { bubbles: true })));
    await actAsync(() => vi.advanceTimersByTime(100));
    await actAsync(() => bar()!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    await actAsync(() => vi.advanceTimersByTime(500));
    expect(bar()).not.toBeNull();
    await actAsync(() => bar()!.querySelector('button')!.click());
    expect(onRestoreRemoved).toHaveBeenCalledWith(1);
  });

  it('offers nothing for a run drawn under a resting pointer until the pointer moves on it', async () => {
    await mount([word(0, 'so', 0, 0.3), word(1, 'yes', 2, 2.3)], { removedWords: new Map([[1, removedRunOf('um')]]) });
    const removedRun = document.querySelector('.docRemoved')!;
    const at = (x: number) => ({ bubbles: true, clientX: x, clientY: 10 });
    await actAsync(() => editor().dispatchEvent(new MouseEvent('mousemove', at(40))));
    // A cut made where the pointer rests draws its run under it.
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mouseover', at(40))));
    expect(document.querySelector('[aria-label="Removed words tools"]')).toBeNull();
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mousemove', at(42))));
    expect(document.querySelector('[aria-label="Removed words tools"]')).not.toBeNull();
  });

  it('goes over to another removed run that the pointer reaches beneath it, and restores that one', async () => {
    const onRestoreRemoved = vi.fn();
    const removedWords: RemovedWords = new Map([
      [1, removedRunOf('please')],
      [2, removedRunOf('lecture')],
    ]);
    await mount([word(0, 'so', 0, 0.3), word(1, 'yes', 2, 2.3), word(2, 'no', 4, 4.3)], { removedWords, onRestoreRemoved });
    const [upper, lower] = [...document.querySelectorAll('.docRemoved')];
    const bar = () => document.querySelector<HTMLElement>('[aria-label="Removed words tools"]')!;
    await actAsync(() => lower.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, clientX: 50, clientY: 40 })));
    // Over the lower run's line the offer covers the upper run: the pointer on it reaches that run.
    const beneath = vi.fn((): Element[] => [bar().querySelector('button')!, bar(), upper.firstElementChild!, upper, editor()]);
    Object.defineProperty(document, 'elementsFromPoint', { value: beneath, configurable: true });
    try {
      await actAsync(() => bar().dispatchEvent(new MouseEvent('mouseover', { bubbles: true, clientX: 50, clientY: 30 })));
      await actAsync(() => bar().dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 50, clientY: 12 })));
      expect(beneath).toHaveBeenCalledWith(50, 12);
      await actAsync(() => bar().querySelector('button')!.click());
      expect(onRestoreRemoved).toHaveBeenCalledWith(1);
      expect(onRestoreRemoved).toHaveBeenCalledTimes(1);
    } finally {
      Reflect.deleteProperty(document, 'elementsFromPoint');
    }
  });

  it('hides 180 ms after the pointer leaves the run', async () => {
    vi.useFakeTimers();
    await mount([word(0, 'so', 0, 0.3), word(1, 'yes', 2, 2.3)], { removedWords: new Map([[1, removedRunOf('um')]]) });
    const removedRun = document.querySelector('.docRemoved')!;
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    await actAsync(() => removedRun.dispatchEvent(new MouseEvent('mouseout', { bubbles: true })));
    await actAsync(() => vi.advanceTimersByTime(179));
    expect(document.querySelector('[aria-label="Removed words tools"]')).not.toBeNull();
    await actAsync(() => vi.advanceTimersByTime(1));
    expect(document.querySelector('[aria-label="Removed words tools"]')).toBeNull();
  });
});

describe('the word menu', () => {
  const words = [word(0, 'one', 0, 0.3), word(1, 'two', 0.5, 0.8, true), word(2, 'three', 1, 1.3)];
  const menuItems = () => [...document.querySelectorAll('[aria-label="Word actions"] [role="menuitem"]')];

  it('selects the word under a right click and offers taking its text out, or bringing hidden text back', async () => {
    const onSelectionChange = vi.fn();
    const onSetWordsHidden = vi.fn(() => null);
    const props = await mount(words, { onSelectionChange, onSetWordsHidden, selection: null });
    await actAsync(() => wordElement(editor(), 2)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    expect(onSelectionChange).toHaveBeenLastCalledWith([2, 3]);
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} selection={[2, 3]} />
      </I18nextProvider>,
    );
    expect(menuItems().map((e) => e.textContent)).toEqual(['Remove text, keep video', 'Delete']);
    await actAsync(() => (menuItems()[0] as HTMLElement).click());
    expect(onSetWordsHidden).toHaveBeenCalledWith({ start: 2, end: 3 }, true);
    expect(menuItems()).toHaveLength(0);
    await actAsync(() => wordElement(editor(), 1)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} selection={[1, 2]} />
      </I18nextProvider>,
    );
    expect(menuItems().map((e) => e.textContent)).toEqual(['Restore words', 'Delete']);
  });
});

describe('copying, cutting and pasting words with their video', () => {
  afterEach(() => vi.restoreAllMocks());
  // The pause after "three" runs from 1.3 s to 1.5 s; after "two", from 0.8 s to 1 s.
  const words = [word(0, 'one', 0, 0.3), word(1, 'two', 0.5, 0.8), word(2, 'three', 1, 1.3), word(3, 'four', 1.5, 1.8)];
  const handlers = () => ({ onCopyWords: vi.fn(() => true), onCutWords: vi.fn(() => true), onPasteWords: vi.fn() });
  const press = async (key: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ctrlKey: true, ...init });
    const reachedWindow = vi.fn();
    window.addEventListener('keydown', reachedWindow);
    await actAsync(() => editor().dispatchEvent(event));
    window.removeEventListener('keydown', reachedWindow);
    return { prevented: event.defaultPrevented, passedOn: reachedWindow.mock.calls.length > 0 };
  };

  it.each([
    // The browser's own copy must still run after Ctrl+C, so that the words' text lands on the clipboard too.
    ['Ctrl+C copies the selection and lets the text copy run', 'c', true, 'onCopyWords', [{ start: 1, end: 3 }], false],
    ['Ctrl+X cuts the selection', 'x', true, 'onCutWords', [{ start: 1, end: 3 }], true],
    ['Ctrl+V pastes in the middle of the pause after the selection', 'v', true, 'onPasteWords', [1.4], true],
    ['Ctrl+V with nothing copied passes on', 'v', false, null, [], false],
  ] as const)('%s', async (_, key, canPaste, called, args, prevented) => {
    const ops = handlers();
    await mount(words, { ...ops, canPaste, selection: [1, 3] });
    const result = await press(key);
    for (const [name, fn] of Object.entries(ops)) {
      if (name === called) expect(fn).toHaveBeenCalledWith(...args);
      else expect(fn).not.toHaveBeenCalled();
    }
    expect(result.prevented).toBe(prevented);
    // A key the transcript took never reaches the timeline's keys on the window.
    expect(result.passedOn).toBe(called === null);
  });

  it('keeps Ctrl+C, Ctrl+X and Delete from the timeline without a selection, and pastes at the caret', async () => {
    const ops = handlers();
    await mount(words, { ...ops, canPaste: true, selection: null });
    // The timeline's keys on the window would take its own selected clips for these.
    expect(await press('c')).toEqual({ prevented: false, passedOn: false });
    expect(await press('x')).toEqual({ prevented: true, passedOn: false });
    expect(await press('Delete', { ctrlKey: false })).toEqual({ prevented: true, passedOn: false });
    expect(await press('Backspace', { ctrlKey: false })).toEqual({ prevented: true, passedOn: false });
    // Without a caret there is no place in the text to paste at.
    expect(await press('v')).toEqual({ prevented: false, passedOn: true });
    expect(ops.onPasteWords).not.toHaveBeenCalled();
    // Words are drawn 40 px wide, one every 50 px; a click on the right half of "two" puts the caret after it.
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const word = this.hasAttribute('data-word');
      return new DOMRect(word ? wordIndex(this) * 50 : 0, 0, word ? 40 : 400, 16);
    });
    const two = wordElement(editor(), 1)!;
    await actAsync(() => two.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 85, clientY: 8, detail: 1 })));
    expect(await press('v')).toEqual({ prevented: true, passedOn: false });
    expect(ops.onPasteWords).toHaveBeenCalledWith(0.9);
    expect(ops.onCopyWords).not.toHaveBeenCalled();
    expect(ops.onCutWords).not.toHaveBeenCalled();
  });

  it('offers Cut, Copy and Paste first in the word menu, Paste disabled with its hint until something is copied', async () => {
    const ops = handlers();
    const props = await mount(words, { ...ops, canPaste: false, selection: [1, 3] });
    const items = () => [...document.querySelectorAll<HTMLButtonElement>('[aria-label="Word actions"] [role="menuitem"]')];
    const openMenu = () => actAsync(() => wordElement(editor(), 2)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    await openMenu();
    expect(items().map((e) => e.textContent)).toEqual(['Cut', 'Copy', 'Paste', 'Delete']);
    expect(items()[2].disabled).toBe(true);
    expect(items()[2].title).toBe('Copy or cut some words or clips first.');
    await actAsync(() => items()[0].click());
    expect(ops.onCutWords).toHaveBeenCalledWith({ start: 1, end: 3 });
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} canPaste />
      </I18nextProvider>,
    );
    await openMenu();
    expect(items()[2].disabled).toBe(false);
    await actAsync(() => items()[2].click());
    expect(ops.onPasteWords).toHaveBeenCalledWith(1.4);
  });
});

async function typeQuery(text: string) {
  const input = document.querySelector<HTMLInputElement>('#transcript-search input')!;
  await actAsync(() => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  return input;
}
const status = () => document.querySelector('.transcriptSearch__count')!.textContent;

describe('the find bar', () => {
  const words = ['Hello', 'world.', 'Then', 'hello', 'world', 'and', 'HELLO', 'world!'].map((t, i) => word(i, t, i, i + 0.5));


  it('finds a phrase typed with extra blanks, marks it, and wraps from the last match to the first', async () => {
    await mount(words, { searchOpen: true });
    const input = await typeQuery('hello   world');
    expect(status()).toBe('1 / 3');
    expect([...document.querySelectorAll('[data-search-current]')].map((e) => e.textContent)).toEqual(['Hello', 'world.']);
    expect(document.querySelectorAll('[data-search-match]')).toHaveLength(6);
    await keyDown(input, 'Enter');
    await keyDown(input, 'Enter');
    expect(status()).toBe('3 / 3');
    await keyDown(input, 'Enter');
    expect(status()).toBe('1 / 3');
    await keyDown(input, 'Enter', { shiftKey: true });
    expect(status()).toBe('3 / 3');
    await typeQuery('then hello');
    expect(status()).toBe('1 / 1');
    await typeQuery('nowhere');
    expect(status()).toBe('No results');
    expect(document.querySelectorAll('[data-search-match]')).toHaveLength(0);
  });

  describe('over removed runs and words without text', () => {
    // Drawn as: "So" [No words] "well then"(removed) "yes" "thanks" "all" "see you"(removed, at the end).
    const drawn = [word(0, 'So', 0, 0.3), word(1, 'um', 0.4, 0.5, true), word(2, 'yes', 2, 2.3), word(3, 'thanks', 3, 3.4), word(4, 'all', 3.5, 3.9)];
    const removedWords: RemovedWords = new Map([
      [2, removedRunOf('well then')],
      [5, removedRunOf('see you')],
    ]);
    const marked = () => [...document.querySelectorAll('[data-search-match]')].map((e) => e.textContent);

    it.each([
      ['a word and the run drawn after it', 'so well', '1 / 1', ['So', 'well then']],
      ['the run and the word it is drawn before', 'then yes', '1 / 1', ['well then', 'yes']],
      ['the last word and the run after it', 'all see', '1 / 1', ['all', 'see you']],
      ['a word across the run between', 'so yes', 'No results', []],
      ['the text of a word without text', 'um', 'No results', []],
      ['the chip standing for it', 'words', 'No results', []],
    ])('%s', async (_, query, count, texts) => {
      await mount(drawn, { searchOpen: true, removedWords });
      await typeQuery(query);
      expect(status()).toBe(count);
      expect(marked()).toEqual(texts);
    });
  });

  it('keeps the marks on words drawn again inside a selection', async () => {
    const props = await mount(words, { searchOpen: true, selection: null });
    await typeQuery('then');
    const current = () => [...document.querySelectorAll('[data-search-current]')];
    expect(current().map((e) => e.textContent)).toEqual(['Then']);
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} selection={[2, 4]} />
      </I18nextProvider>,
    );
    expect(document.querySelector('.docSelection')?.textContent).toBe('Then hello');
    expect(current()).toEqual([wordElement(editor(), 2)]);
  });

  it('closes on Escape', async () => {
    const onSearchClose = vi.fn();
    await mount(words, { searchOpen: true, onSearchClose });
    await keyDown(document.querySelector('#transcript-search input')!, 'Escape');
    expect(onSearchClose).toHaveBeenCalledTimes(1);
  });
});

describe('tall-caption warnings', () => {
  const words = [word(0, 'one', 0, 0.3), word(1, 'two', 0.4, 0.7), word(2, 'three', 0.8, 1.1), word(3, 'four', 1.2, 1.5)];
  const documentWords = words.map((w) => ({ id: `w${w.i}` }));
  // Two cues: the second, from "three", is laid out in 3 lines.
  const captionBlocks = { starts: new Set([0, 2]), words: new Set([0, 1, 2, 3]), tall: new Map([[2, 3]]) };
  const warnings = () => [...document.querySelectorAll('.docTooTallIcon')];
  const tip = () => document.querySelector('.docTooTallTip');
  const press = (element: Element) => actAsync(() => (element as HTMLElement).click());

  it('warns on the paragraph of the tall cue; Ignore stores its lines for its first word; the warning returns when it grows', async () => {
    const onKeepLongChange = vi.fn();
    const props = await mount(words, { documentWords, captionBlocks, keepLong: { w0: 4 }, onKeepLongChange });
    expect([...document.querySelectorAll('.docPara')].map((p) => p.textContent)).toEqual(['one two', 'three four⚠']);
    expect(warnings().map((w) => w.getAttribute('aria-label'))).toEqual(['Too long: 3 lines on screen. Show details']);

    await press(warnings()[0]!);
    expect(tip()?.textContent).toContain('Captions usually fit in 2 lines.');
    const ignore = [...tip()!.querySelectorAll('button')].find((b) => b.textContent === 'Ignore')!;
    await press(ignore);
    expect(onKeepLongChange).toHaveBeenCalledWith({ w0: 4, w2: 3 });
    expect(tip()).toBeNull();

    // Accepted at 3 lines, the warning goes; the same caption at 4 lines warns again.
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} keepLong={{ w2: 3 }} />
      </I18nextProvider>,
    );
    expect(warnings()).toHaveLength(0);
    await rendered!.rerender(
      <I18nextProvider i18n={i18n}>
        <DocumentEditor {...props} keepLong={{ w2: 3 }} captionBlocks={{ ...captionBlocks, tall: new Map([[2, 4]]) }} />
      </I18nextProvider>,
    );
    expect(warnings().map((w) => w.getAttribute('title'))).toEqual(['Too long: 4 lines on screen.']);
  });

  it('closes the tip on OK, on Escape and on a press outside it, and offers no Ignore without a setter', async () => {
    await mount(words, { documentWords, captionBlocks });
    await press(warnings()[0]!);
    expect([...tip()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['OK']);
    await press(tip()!.querySelector('button')!);
    expect(tip()).toBeNull();

    await press(warnings()[0]!);
    await keyDown(tip()!.querySelector('button')!, 'Escape');
    expect(tip()).toBeNull();

    await press(warnings()[0]!);
    await actAsync(() => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    expect(tip()).toBeNull();
  });
});

describe('a long transcript', () => {
  // Sentences of five words, each its own paragraph; one word near the end stands out for the find bar.
  const sentences = 1000;
  const words = Array.from({ length: sentences * 5 }, (_, i) => word(i, i === 4997 ? 'zebra' : i % 5 === 4 ? `w${i}.` : `w${i}`, i, i + 0.5));
  const VIEW_PX = 400;
  const LINE_PX = 24;
  const scrolled = new WeakMap<Element, number>();

  // The page engine's layout, as far as the editor reads it: a view 400 px high, one 24 px line per paragraph.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('docEditor') ? VIEW_PX : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('docEditor') ? 300 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('docPara') ? LINE_PX : 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
      return scrolled.get(this) ?? 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, top: number) {
      scrolled.set(this, top);
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const nextFrame = () => actAsync(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
  const scrollTo = async (top: number) => {
    editor().scrollTop = top;
    await actAsync(() => editor().dispatchEvent(new Event('scroll')));
    await nextFrame();
  };
  const drawnHeight = () =>
    [...editor().children].reduce((sum, e) => sum + (e.classList.contains('docPara') ? LINE_PX : e.classList.contains('docParaGap') ? parseFloat((e as HTMLElement).style.height) : 0), 0);
  const paragraphOf = (index: number) => Math.floor(index / 5);

  it('draws the paragraphs near its view, keeps the space of the rest, and draws a far one as the view reaches it', async () => {
    expect(words.length).toBeGreaterThanOrEqual(WINDOWED_WORDS);
    await mount(words);
    expect(wordElement(editor(), 0)?.textContent?.toLowerCase()).toBe('w0');
    expect(wordElement(editor(), 4990)).toBeNull();
    expect(document.querySelectorAll('.docPara').length).toBeLessThan(sentences / 4);
    // The scroll bar stands as for the whole text.
    expect(drawnHeight()).toBe(sentences * LINE_PX);

    await scrollTo(paragraphOf(4990) * LINE_PX - VIEW_PX / 2);
    expect(wordElement(editor(), 4990)?.textContent?.toLowerCase()).toBe('w4990');
    expect(wordElement(editor(), 0)).toBeNull();
    expect(drawnHeight()).toBe(sentences * LINE_PX);
    // Each drawn paragraph still names its first word, where the view put it.
    const first = document.querySelector('.docPara')!;
    const gapAbove = parseFloat((editor().firstElementChild as HTMLElement).style.height);
    expect(Number(first.getAttribute('data-first'))).toBe((gapAbove / LINE_PX) * 5);
  });

  it('finds a word in a paragraph far below the view and shows it', async () => {
    await mount(words, { searchOpen: true });
    expect(wordElement(editor(), 0)).not.toBeNull();
    await typeQuery('zebra');
    expect(status()).toBe('1 / 1');
    expect([...document.querySelectorAll('[data-search-current]')].map((e) => wordIndex(e))).toEqual([4997]);
  });

  it('counts a match in a paragraph not drawn, marks it as it is drawn, and steps to it with the view centred on it', async () => {
    // A second "zebra" in the first paragraph: the far one is the second match.
    const zebras = words.map((w) => (w.i === 2 ? { ...w, text: 'zebra' } : w));
    await mount(zebras, { searchOpen: true });
    // The view's top (px) and the paragraph a range starts in, by where the faked layout puts it.
    const topOf = (paragraph: Element) => {
      let y = 0;
      for (const e of editor().children) {
        if (e === paragraph) return y;
        y += e.classList.contains('docPara') ? LINE_PX : e.classList.contains('docParaGap') ? parseFloat((e as HTMLElement).style.height) : 0;
      }
      throw new Error('the range is not in the editor');
    };
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return new DOMRect(0, 0, 300, this.classList.contains('docEditor') ? VIEW_PX : 0);
    });
    Object.defineProperty(Range.prototype, 'getClientRects', {
      configurable: true,
      value(this: Range) {
        const paragraph = this.startContainer.parentElement!.closest('.docPara')!;
        return [new DOMRect(0, topOf(paragraph) - editor().scrollTop, 40, LINE_PX)];
      },
    });
    try {
      const input = await typeQuery('zebra');
      expect(status()).toBe('1 / 2');
      expect([...document.querySelectorAll('[data-search-current]')].map(wordIndex)).toEqual([2]);
      // Find leaves the far paragraphs undrawn; only the drawn match is marked.
      expect(document.querySelectorAll('.docPara').length).toBeLessThan(sentences / 4);
      expect(wordElement(editor(), 4997)).toBeNull();
      expect([...document.querySelectorAll('[data-search-match]')].map(wordIndex)).toEqual([2]);

      await keyDown(input, 'Enter');
      expect(status()).toBe('2 / 2');
      expect([...document.querySelectorAll('[data-search-current]')].map(wordIndex)).toEqual([4997]);
      // Paragraph 999 starts 999 lines down; its line's middle is in the middle of the view.
      expect(editor().scrollTop).toBe(paragraphOf(4997) * LINE_PX + LINE_PX / 2 - VIEW_PX / 2);
      await actAsync(() => editor().dispatchEvent(new Event('scroll')));
      await nextFrame();
      expect(wordElement(editor(), 2)).toBeNull();
      expect(wordElement(editor(), 4997)?.hasAttribute('data-search-current')).toBe(true);
      expect(drawnHeight()).toBe(sentences * LINE_PX);

      // Back at the first match, the top is drawn again with its mark, and the far one keeps its own.
      await keyDown(input, 'Enter');
      expect(status()).toBe('1 / 2');
      expect(editor().scrollTop).toBe(0);
      expect(wordElement(editor(), 2)?.hasAttribute('data-search-current')).toBe(true);
      await scrollTo(paragraphOf(4997) * LINE_PX - VIEW_PX / 2);
      const far = wordElement(editor(), 4997);
      expect(far?.hasAttribute('data-search-match')).toBe(true);
      expect(far?.hasAttribute('data-search-current')).toBe(false);
    } finally {
      delete (Range.prototype as { getClientRects?: unknown }).getClientRects;
    }
  });

  it('keeps the start of a drag drawn while it runs past the drawn paragraphs, and selects across them', async () => {
    const onSelectionChange = vi.fn();
    await mount(words, { onSelectionChange });
    const start = wordElement(editor(), 2)!;
    await actAsync(() => start.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, buttons: 1, clientX: 5, clientY: 5 })));
    await actAsync(() => window.dispatchEvent(new PointerEvent('pointermove', { buttons: 1, clientX: 5, clientY: 300 })));
    // The browser scrolls as the drag nears the bottom edge, far past what was drawn.
    await scrollTo(paragraphOf(2500) * LINE_PX);
    const end = wordElement(editor(), 2500);
    expect(end?.textContent?.toLowerCase()).toBe('w2500');
    expect(wordElement(editor(), 2)).toBe(start);
    const range = document.createRange();
    range.setStart(start.firstChild!, 0);
    range.setEnd(end!.firstChild!, 5);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    await actAsync(() => window.dispatchEvent(new PointerEvent('pointerup', { clientX: 5, clientY: 300 })));
    expect(onSelectionChange).toHaveBeenLastCalledWith([2, 2501]);
    // Once the drag is over, the view's neighbourhood alone is drawn again, with the selection's ends.
    await scrollTo(paragraphOf(2500) * LINE_PX + VIEW_PX * 4);
    expect(wordElement(editor(), 1000)).toBeNull();
    expect(wordElement(editor(), 2500)).not.toBeNull();
    expect(wordElement(editor(), 2)).not.toBeNull();
    expect(drawnHeight()).toBe(sentences * LINE_PX);
  });
});
