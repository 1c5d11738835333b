// Marking search matches in the transcript. Where the page engine offers named highlight ranges
// they are used; the engine the desktop ships (Chromium 102) has none, so there every element of a
// match carries an attribute that the style sheet paints the same way.

interface Marked {
  elements: readonly Element[];
  range: Range;
}

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

type HighlightMaker = new (...ranges: Range[]) => { priority: number };

function nativeHighlights(): { registry: HighlightRegistry; Highlight: HighlightMaker } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const Highlight = (globalThis as { Highlight?: HighlightMaker }).Highlight;
  return css?.highlights && Highlight ? { registry: css.highlights, Highlight } : null;
}

/** Shows the matches with the current one set apart; the returned function takes the marks away. */
export function showSearchHighlights(editor: HTMLElement, matches: readonly Marked[], current: Marked | undefined): () => void {
  const native = nativeHighlights();
  if (native) {
    const all = new native.Highlight(...matches.map((m) => m.range));
    native.registry.set('transcript-search', all);
    if (current) {
      const active = new native.Highlight(current.range);
      active.priority = 1;
      native.registry.set('transcript-search-current', active);
    }
    editor.setAttribute('data-search-native', '');
    return () => {
      native.registry.delete('transcript-search');
      native.registry.delete('transcript-search-current');
      editor.removeAttribute('data-search-native');
    };
  }
  for (const match of matches) for (const element of match.elements) element.setAttribute('data-search-match', '');
  for (const element of current?.elements ?? []) element.setAttribute('data-search-current', '');
  return () => {
    for (const match of matches) {
      for (const element of match.elements) {
        element.removeAttribute('data-search-match');
        element.removeAttribute('data-search-current');
      }
    }
  };
}
