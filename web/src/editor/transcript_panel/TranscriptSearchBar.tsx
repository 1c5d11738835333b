// The find bar of the transcript: it searches the text as drawn (kept and cut words, removed runs),
// marks every match, and steps through them with the view centred on the active one.

import { useDeferredValue, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { sameList } from '../../project/model/values';
import { findTextMatches, stepMatch, type TextMatch } from './searchMatch';
import { showSearchHighlights } from './searchHighlight';

const SEARCHABLE = '.docWord, .docRemoved';

export interface SearchMatch extends TextMatch {
  elements: Element[];
  range: Range;
}

/** The text node and offset at a character offset inside an element. */
function pointAt(element: Element, offset: number): [Node, number] | null {
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let left = offset;
  let last: Text | null = null;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (left <= node.length) return [node, left];
    left -= node.length;
    last = node;
  }
  return last ? [last, last.length] : null;
}

function documentMatches(elements: Element[], texts: string[], query: string): SearchMatch[] {
  return findTextMatches(texts, query).flatMap((match) => {
    const start = pointAt(elements[match.first], match.startOffset);
    const end = pointAt(elements[match.last], match.endOffset);
    if (!start || !end) return [];
    try {
      const range = elements[0].ownerDocument.createRange();
      range.setStart(start[0], start[1]);
      range.setEnd(end[0], end[1]);
      return [{ ...match, elements: elements.slice(match.first, match.last + 1), range }];
    } catch {
      return [];
    }
  });
}

interface Cache {
  elements: Element[];
  texts: string[];
  query: string;
  matches: SearchMatch[];
}

/** The matches of the query in the editor, read again whenever the editor's text changes. */
function useMatches(editor: RefObject<HTMLElement | null>, query: string, version: unknown): SearchMatch[] {
  const cache = useRef<Cache | null>(null);
  const [changes, setChanges] = useState(0);
  useEffect(() => {
    const element = editor.current;
    if (!element) return;
    const observer = new MutationObserver(() => setChanges((n) => n + 1));
    observer.observe(element, { childList: true, characterData: true, subtree: true });
    return () => observer.disconnect();
  }, [editor]);
  const [matches, setMatches] = useState<SearchMatch[]>([]);
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element) return;
    const elements = [...element.querySelectorAll(SEARCHABLE)];
    const texts = elements.map((e) => e.textContent ?? '');
    const kept = cache.current;
    if (kept && kept.query === query && sameList(kept.elements, elements) && sameList(kept.texts, texts)) return;
    const found = documentMatches(elements, texts, query);
    cache.current = { elements, texts, query, matches: found };
    setMatches(found);
  }, [editor, query, changes, version]);
  return matches;
}

function centre(editor: HTMLElement, match: SearchMatch) {
  const rect = match.range.getClientRects?.()[0];
  const box = editor.getBoundingClientRect();
  if (!rect || box.height === 0) {
    match.elements[0]?.scrollIntoView?.({ block: 'center' });
    return;
  }
  const y = rect.top - box.top + editor.scrollTop;
  editor.scrollTop = Math.max(0, y + rect.height / 2 - editor.clientHeight / 2);
}

interface BarButtonProps {
  label: string;
  title: string;
  disabled?: boolean;
  onClick(): void;
  children: string;
}

const BarButton = ({ label, title, disabled, onClick, children }: BarButtonProps) => (
  <button type="button" className="lq-icon-button" aria-label={label} title={title} disabled={disabled} onClick={onClick}>
    {children}
  </button>
);

interface Props {
  editor: RefObject<HTMLElement | null>;
  /** Changes when the document's words change. */
  version: unknown;
  /** Each new value focuses the query and selects it. */
  focusToken: number;
  onClose(): void;
}

export function TranscriptSearchBar({ editor, version, focusToken, onClose }: Props) {
  const { t } = useTranslation('editor');
  const [query, setQuery] = useState('');
  const deferred = useDeferredValue(query);
  const matches = useMatches(editor, deferred, version);
  const [active, setActive] = useState({ query: '', index: 0 });
  const index = active.query === deferred ? Math.min(active.index, Math.max(0, matches.length - 1)) : 0;
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus({ preventScroll: true });
    input.current?.select();
  }, [focusToken]);

  const current = matches[index];
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element) return;
    return showSearchHighlights(element, matches, current);
  }, [editor, matches, current]);

  const currentStart = current?.start;
  useLayoutEffect(() => {
    const element = editor.current;
    if (element && current) centre(element, current);
    // Only a new active match scrolls (its query, index or place), not a redraw of the same one.
  }, [editor, deferred, index, currentStart]);

  const step = (direction: -1 | 1) => setActive({ query: deferred, index: stepMatch(index, direction, matches.length) });
  const status =
    deferred.trim() === ''
      ? ''
      : matches.length === 0
        ? t('transcriptSearch.noResults')
        : t('transcriptSearch.position', { active: index + 1, total: matches.length });

  return (
    <div id="transcript-search" className="transcriptSearch" role="search" aria-label={t('transcriptSearch.label')}>
      <span className="transcriptSearch__icon" aria-hidden="true">
        ⌕
      </span>
      <input
        ref={input}
        type="search"
        aria-label={t('transcriptSearch.input')}
        placeholder={t('transcriptSearch.placeholder')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') step(event.shiftKey ? -1 : 1);
          else if (event.key === 'Escape') onClose();
          else return;
          event.preventDefault();
          event.stopPropagation();
        }}
      />
      <span className="transcriptSearch__count" role="status" aria-live="polite" aria-atomic="true">
        {status}
      </span>
      <BarButton label={t('transcriptSearch.previous')} title={t('transcriptSearch.previousTitle')} disabled={matches.length === 0} onClick={() => step(-1)}>
        ↑
      </BarButton>
      <BarButton label={t('transcriptSearch.next')} title={t('transcriptSearch.nextTitle')} disabled={matches.length === 0} onClick={() => step(1)}>
        ↓
      </BarButton>
      <BarButton label={t('transcriptSearch.close')} title={t('transcriptSearch.closeTitle')} onClick={onClose}>
        ×
      </BarButton>
    </div>
  );
}
