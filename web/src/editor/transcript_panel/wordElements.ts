// Which word a drawn element stands for. A paragraph element holds the index of its first word
// (`data-first`); its words, chips and removed runs hold their offset from that word (`data-word`,
// `data-before-word`). A cut before a paragraph then renumbers the paragraph alone, not each word in
// it, which at thousands of words after the cut is most of the redraw.

const firstOf = (element: Element) => Number(element.closest('.docPara')?.getAttribute('data-first'));

/** The index of the word (or run without words) an element with `data-word` draws. */
export const wordIndex = (element: Element) => firstOf(element) + Number(element.getAttribute('data-word'));

/** The index of the word a removed run is drawn before. */
export const runBeforeWord = (run: Element) => firstOf(run) + Number(run.getAttribute('data-before-word'));

/** The element drawing word `index`, when its paragraph is drawn. */
export function wordElement(editor: Element, index: number): Element | null {
  for (const paragraph of editor.querySelectorAll(':scope > .docPara')) {
    const offset = index - Number(paragraph.getAttribute('data-first'));
    if (offset < 0) return null;
    const word = paragraph.querySelector(`[data-word="${offset}"]`);
    if (word) return word;
  }
  return null;
}
