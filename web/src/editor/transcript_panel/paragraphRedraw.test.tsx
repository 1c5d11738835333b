// @vitest-environment jsdom
import type { i18n as I18n } from 'i18next';
import { memo, type ComponentProps, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editorTexts from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import type { LegacyWord } from '../../project/model/transcript';
import { render, type Rendered } from '../../testing/render';
import type { RemovedWords } from '../transcript/removedRuns';
import { removedRunOf } from './__fixtures__/removedRun';
import { DocumentEditor, WINDOWED_WORDS, type DocumentEditorProps } from './DocumentEditor';
import { wordElement, wordIndex } from './wordElements';

// Each time a paragraph is drawn, the text of its first word, through the real paragraph and its
// real comparison of what it was last drawn with.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock('./DocParagraph', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./DocParagraph')>();
  type Props = ComponentProps<typeof actual.DocParagraph>;
  const real = actual.DocParagraph as unknown as { type: (props: Props) => ReactNode; compare: (a: Props, b: Props) => boolean };
  const counted = (props: Props) => {
    drawn.push(props.words[0]?.text ?? '');
    return real.type(props);
  };
  return { ...actual, DocParagraph: memo(counted, real.compare) };
});

const word = (i: number, text: string): LegacyWord => ({ i, text, start: i * 2, end: i * 2 + 0.5 });

let i18n: I18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editorTexts);
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  drawn.length = 0;
});

const tree = (props: DocumentEditorProps) => (
  <I18nextProvider i18n={i18n}>
    <DocumentEditor {...props} />
  </I18nextProvider>
);

function propsOf(words: LegacyWord[], extra: Partial<DocumentEditorProps> = {}): DocumentEditorProps {
  return {
    transcript: { words, segments: [] },
    flatMask: words.map(() => true),
    onFlatMaskChange: vi.fn(),
    removedWords: new Map(),
    documentWords: words.map((w) => ({ id: `w${w.i}` })),
    docKey: 'doc',
    ...extra,
  };
}

/** Draws `before`, then `after`, and gives the first words of the paragraphs drawn again for it. */
async function redrawn(before: DocumentEditorProps, after: DocumentEditorProps): Promise<string[]> {
  rendered = await render(tree(before));
  drawn.length = 0;
  await rendered.rerender(tree(after));
  return [...drawn];
}

const editor = () => document.querySelector<HTMLElement>('.docEditor')!;
const paragraphTexts = () => [...document.querySelectorAll('.docPara')].map((p) => p.textContent);

describe('a cut redraws the paragraph it changed and no other', () => {
  const texts = ['Alpha', 'beta', 'gamma.', 'Delta', 'epsilon', 'zeta.', 'Eta', 'theta', 'iota.'];
  const words = texts.map((t, i) => word(i, t));

  it('cuts a word in the middle paragraph: only that paragraph draws again, with the word faded', async () => {
    const before = propsOf(words);
    const mask = words.map((w) => w.i !== 4);
    expect(await redrawn(before, { ...before, flatMask: mask })).toEqual(['Delta']);
    expect(wordElement(editor(), 4)!.className).toBe('docWord cut');
    expect(wordElement(editor(), 3)!.className).toBe('docWord kept');
  });

  it('takes a word out of the first paragraph: the later paragraphs only move, keep their elements and name their new first words', async () => {
    rendered = await render(tree(propsOf(words)));
    const paragraphs = [...document.querySelectorAll('.docPara')];
    expect(paragraphs).toHaveLength(3);
    const rest = words.filter((w) => w.i !== 1).map((w, i) => ({ ...w, i }));
    const after = propsOf(rest, {
      documentWords: words.filter((w) => w.i !== 1).map((w) => ({ id: `w${w.i}` })),
      removedWords: new Map([[1, removedRunOf('beta')]]) as RemovedWords,
    });
    drawn.length = 0;
    await rendered.rerender(tree(after));
    expect(drawn).toEqual(['Alpha']);
    expect(paragraphTexts()).toEqual(['Alpha beta gamma.', 'Delta epsilon zeta.', 'Eta theta iota.']);
    expect(document.querySelector('.docPara .docRemoved')?.textContent).toBe('beta');
    const now = [...document.querySelectorAll('.docPara')];
    expect(now[1]).toBe(paragraphs[1]);
    expect(now[2]).toBe(paragraphs[2]);
    expect(now.map((p) => Number(p.getAttribute('data-first')))).toEqual([0, 2, 5]);
    expect(wordIndex(wordElement(editor(), 5)!)).toBe(5);
    expect(wordElement(editor(), 5)!.textContent).toBe('Eta');
  });

  it('keeps the selection drawn across a cut outside it, and redraws the paragraphs it covers only when their look changes', async () => {
    const before = propsOf(words, { selection: [6, 8] });
    const selected = () => [...document.querySelectorAll('.docSelection .docWord')].map((e) => e.textContent);
    // A cut in the first paragraph leaves the selected paragraph as it was.
    expect(await redrawn(before, { ...before, flatMask: words.map((w) => w.i !== 0) })).toEqual(['Alpha']);
    expect(selected()).toEqual(['Eta', 'theta']);
    // The selection cut itself: its paragraph shows it partly cut.
    drawn.length = 0;
    await rendered!.rerender(tree({ ...before, flatMask: words.map((w) => w.i !== 0 && w.i !== 7) }));
    expect(drawn).toEqual(['Eta']);
    expect(document.querySelector('.docSelection')!.className).toBe('docSelection docSelection--mixed');
  });
});

describe('a cut in a long transcript', () => {
  // Sentences of five words, each its own paragraph, one 24 px line each in a view 400 px high.
  const sentences = 1000;
  const words = Array.from({ length: sentences * 5 }, (_, i) => word(i, i % 5 === 4 ? `w${i}.` : `w${i}`));
  const VIEW_PX = 400;
  const LINE_PX = 24;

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
  });
  afterEach(() => vi.restoreAllMocks());

  const drawnHeight = () =>
    [...editor().children].reduce((sum, e) => sum + (e.classList.contains('docPara') ? LINE_PX : e.classList.contains('docParaGap') ? parseFloat((e as HTMLElement).style.height) : 0), 0);

  it('redraws only the cut paragraph, keeps a far selected one drawn, and keeps the space of those not drawn', async () => {
    expect(words.length).toBeGreaterThanOrEqual(WINDOWED_WORDS);
    // The selection sits far below the view: its paragraph is drawn between two gaps.
    const before = propsOf(words, { selection: [3000, 3002] });
    rendered = await render(tree(before));
    expect(wordElement(editor(), 3000)).not.toBeNull();
    expect(wordElement(editor(), 2000)).toBeNull();
    expect(drawnHeight()).toBe(sentences * LINE_PX);
    const kinds = () => [...editor().querySelectorAll(':scope > .docPara, :scope > .docParaGap')].map((e) => (e.classList.contains('docParaGap') ? 'gap' : 'para'));
    expect(kinds().slice(-3)).toEqual(['gap', 'para', 'gap']);

    drawn.length = 0;
    await rendered.rerender(tree({ ...before, flatMask: words.map((w) => w.i !== 12) }));
    expect(drawn).toEqual(['W10']);
    expect(wordElement(editor(), 12)!.className).toBe('docWord cut');
    expect(wordElement(editor(), 3000)).not.toBeNull();
    expect(drawnHeight()).toBe(sentences * LINE_PX);
  });
});
