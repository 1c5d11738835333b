// Reading the browser's own text selection of a drag in the transcript: snapped to whole words, and
// its ends inside removed runs. Every probe that may throw is caught, logged and answered with
// nothing, so a failed probe never leaves a half-made selection.

import type { Range, RemovedEnd, RemovedSelection } from './selectionRules';
import { runBeforeWord, wordIndex } from './wordElements';

export function clearBrowserSelection() {
  try {
    window.getSelection()?.removeAllRanges();
  } catch (error) {
    console.warn('[selectionSnap] could not clear the browser selection', error);
  }
}

export const wordIndexOf = (node: Node | null): number | null => {
  const element = node instanceof Element ? node : node?.parentElement;
  const word = element?.closest('[data-word]');
  return word ? wordIndex(word) : null;
};

/** The word at one end of a browser range: inside its container, or the next word inward. */
function rangeEndWord(editor: HTMLElement, container: Node, offset: number, edge: 'start' | 'end'): number | null {
  const direct = wordIndexOf(container);
  if (direct !== null && editor.contains(container)) return direct;
  if (!(container instanceof Element)) return null;
  const children = [...container.childNodes];
  const ordered = edge === 'start' ? children.slice(offset) : children.slice(0, offset).reverse();
  for (const child of ordered) {
    if (!(child instanceof Element)) continue;
    const words = child.matches('[data-word]') ? [child] : [...child.querySelectorAll('[data-word]')];
    const word = edge === 'start' ? words[0] : words[words.length - 1];
    if (word) return wordIndex(word);
  }
  return null;
}

/** The browser's own selection of text that reaches into the editor, or null for none or a caret. */
function editorRange(editor: HTMLElement): globalThis.Range | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (range.collapsed) return null;
  return [range.startContainer, range.endContainer, range.commonAncestorContainer].some((n) => editor.contains(n)) ? range : null;
}

/** Whether the browser holds a selection of text in the editor. */
export function browserSelects(editor: HTMLElement): boolean {
  try {
    return editorRange(editor) !== null;
  } catch (error) {
    console.warn('[selectionSnap] could not read the browser selection', error);
    return false;
  }
}

/** The browser selection snapped to whole words, [start, end), or null. */
export function snappedRange(editor: HTMLElement): Range | null {
  try {
    const range = editorRange(editor);
    if (!range) return null;
    const start = rangeEndWord(editor, range.startContainer, range.startOffset, 'start');
    const end = rangeEndWord(editor, range.endContainer, range.endOffset, 'end');
    if (start === null || end === null) return null;
    const low = Math.min(start, end);
    const high = Math.max(start, end);
    return [low, high + 1];
  } catch (error) {
    console.warn('[selectionSnap] could not read the browser selection', error);
    return null;
  }
}

const isRemovedWord = (node: Node): node is Element => node instanceof Element && node.matches('[data-removed-word]');

function runEnd(run: Element, word: Element | undefined): RemovedEnd | undefined {
  return word
    ? { beforeWord: runBeforeWord(run), index: Number(word.getAttribute('data-removed-word')) }
    : undefined;
}

/**
 * One end of a browser range inside a removed run: the removed word it lies in, else the nearest one
 * inward (the run's far end when there is none); a container whose child at the offset is a run
 * gives that run's near end.
 */
function removedEnd(container: Node, offset: number, edge: 'start' | 'end'): RemovedEnd | undefined {
  const element = container instanceof Element ? container : container.parentElement;
  const run = element?.closest('.docRemoved');
  const word = element?.closest('[data-removed-word]');
  if (run && word) return runEnd(run, word);
  if (run) {
    const words = [...run.querySelectorAll('[data-removed-word]')];
    const siblings = container instanceof Element ? [...container.childNodes] : [...(container.parentNode?.childNodes ?? [])];
    const at = container instanceof Element ? offset : siblings.indexOf(container as ChildNode) + (edge === 'start' ? 1 : 0);
    const inward = edge === 'start' ? siblings.slice(at).find(isRemovedWord) : siblings.slice(0, at).reverse().find(isRemovedWord);
    return runEnd(run, inward ?? (edge === 'start' ? words.at(-1) : words[0]));
  }
  const child = container instanceof Element ? container.childNodes[offset] : undefined;
  if (child instanceof Element && child.matches('.docRemoved')) {
    const words = [...child.querySelectorAll('[data-removed-word]')];
    return runEnd(child, edge === 'start' ? words[0] : words.at(-1));
  }
  return undefined;
}

export function browserRemovedEnds(editor: HTMLElement): RemovedSelection {
  try {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return {};
    const range = selection.getRangeAt(0);
    if (range.collapsed || !editor.contains(range.commonAncestorContainer)) return {};
    const start = removedEnd(range.startContainer, range.startOffset, 'start');
    const end = removedEnd(range.endContainer, range.endOffset, 'end');
    return { ...(start ? { start } : {}), ...(end ? { end } : {}) };
  } catch (error) {
    console.warn('[selectionSnap] could not read the removed words of the selection', error);
    return {};
  }
}
