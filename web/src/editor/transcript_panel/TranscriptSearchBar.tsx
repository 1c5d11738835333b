// The find bar of the transcript: it searches the text as drawn (kept and cut words, removed runs),
// marks every match on the paragraphs drawn, and steps through them with the view centred on the
// active one, whose paragraphs the editor is asked to draw.

import { useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { ParagraphLayout } from '../transcript/paragraphs';
import { findTextMatches, searchableText, stepMatch } from './searchMatch';
import { drawnMarks, showSearchHighlights, type DrawnMark } from './searchHighlight';

/** Bumps whenever the editor's drawing changes, so that marks follow redrawn elements. */
function useDrawingChanges(editor: RefObject<HTMLElement | null>): number {
  const [changes, setChanges] = useState(0);
  useEffect(() => {
    const element = editor.current;
    if (!element) return;
    const observer = new MutationObserver(() => setChanges((n) => n + 1));
    observer.observe(element, { childList: true, characterData: true, subtree: true });
    return () => observer.disconnect();
  }, [editor]);
  return changes;
}

function centre(editor: HTMLElement, mark: DrawnMark) {
  const rect = mark.range.getClientRects?.()[0];
  const box = editor.getBoundingClientRect();
  if (!rect || box.height === 0) {
    mark.elements[0]?.scrollIntoView?.({ block: 'center' });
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
  /** The paragraphs the editor draws from, and the words as it shows them. */
  paragraphs: readonly ParagraphLayout[];
  words: readonly { text: string; hidden?: boolean }[];
  /** The paragraphs drawn, in the order the editor holds them. */
  drawn: readonly ParagraphLayout[];
  /** Asks for the paragraphs from `first` to `last` (indices) to be drawn: those of the active match. */
  onShow(paragraphs: { first: number; last: number } | null): void;
  /** Each new value focuses the query and selects it. */
  focusToken: number;
  onClose(): void;
}

export function TranscriptSearchBar({ editor, paragraphs, words, drawn, onShow, focusToken, onClose }: Props) {
  const { t } = useTranslation('editor');
  const [query, setQuery] = useState('');
  const deferred = useDeferredValue(query);
  const text = useMemo(() => searchableText(paragraphs, words), [paragraphs, words]);
  const matches = useMemo(() => findTextMatches(text.texts, deferred), [text, deferred]);
  const [active, setActive] = useState({ query: '', index: 0 });
  const index = active.query === deferred ? Math.min(active.index, Math.max(0, matches.length - 1)) : 0;
  const input = useRef<HTMLInputElement>(null);
  const changes = useDrawingChanges(editor);

  useEffect(() => {
    input.current?.focus({ preventScroll: true });
    input.current?.select();
  }, [focusToken]);

  const current = matches[index];
  const firstShown = current && text.paragraphOf[current.first];
  const lastShown = current && text.paragraphOf[current.last];
  useLayoutEffect(() => {
    if (firstShown === undefined || lastShown === undefined) return;
    onShow({ first: firstShown, last: lastShown });
    return () => onShow(null);
  }, [onShow, firstShown, lastShown]);

  // Only a new active match scrolls (its query, index or place), not a redraw of the same one; it
  // scrolls once its first element is drawn.
  const target = current ? `${index}:${current.start}:${deferred}` : null;
  const centred = useRef<string | null>(null);
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element) return;
    const marks = drawnMarks(element, drawn, text, matches);
    const mark = marks.get(index);
    if (target !== null && centred.current !== target && mark?.fromStart) {
      centred.current = target;
      centre(element, mark);
    }
    return showSearchHighlights(element, [...marks.values()], mark);
  }, [editor, drawn, text, matches, index, target, changes]);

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
