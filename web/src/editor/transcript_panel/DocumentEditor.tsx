// The transcript as text that edits the video: dragging across words selects them, Delete cuts
// them (or restores them when all are cut), cut words and removed runs can be brought back, a caret
// between words places caption breaks, and the find bar searches the text as it is drawn.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import type { CaptionBreak } from '../../project/model/captionSettings';
import { keptSentenceCapitals } from '../../project/model/sentences';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import type { RemovedWords } from '../transcript/removedRuns';
import { displayWords, layoutTranscriptParagraphs, type CaptionBlocks, type LayoutTranscript, type PlacedWordRef } from '../transcript/paragraphs';
import { DocParagraph, renumberParagraphs, selectionClass, type EditorWord, type ParagraphTexts } from './DocParagraph';
import { nearestWord, pointSlot, slotCaret, type Caret } from './wordGeometry';
import {
  captionBreakEdit,
  clickAfterDragIgnored,
  dragSelection,
  dragStarted,
  hiddenRunAt,
  removedPicks,
  restoredCutStretch,
  slotPasteTime,
  stepSlot,
  toggledMask,
  widenToHiddenRuns,
  type BreakKey,
  type Range,
  type RemovedPickRange,
  type RemovedSelection,
  type Slot,
} from './selectionRules';
import { TranscriptSearchBar } from './TranscriptSearchBar';
import { CorrectionDialog, type Correction } from './CorrectionDialog';
import { WordMenu, type WordMenuItem } from '../kit/WordMenu';
import { browserRemovedEnds, browserSelects, clearBrowserSelection, snappedRange, wordIndexOf } from './browserSelection';
import { dragMoved, followReveals, useWordBoxes, watchBrowserSelection, watchOutsidePresses } from './editorWatchers';
import { useSelectionBar } from './useSelectionBar';
import { useRestoreBar } from './useRestoreBar';
import { ParagraphGap, useParagraphWindow } from './paragraphWindow';
import { useParagraphSplit } from './paragraphSplit';
import { editAfterPaint } from '../workspace/editAfterPaint';
import './transcriptPanel.css';

/** From this many words on, only paragraphs near the view are drawn and measured. */
export const WINDOWED_WORDS = 4000;
const FIRST_STAGE_WORDS = 1200;
const STAGE_WORDS = 1500;

export interface DocumentEditorProps {
  transcript: LayoutTranscript & { words: readonly (EditorWord & LayoutTranscript['words'][number])[] };
  flatMask: readonly boolean[];
  /** A new kept mask, with the mask it was made from: a mask made from flags since changed is refused. */
  onFlatMaskChange(mask: boolean[], basedOn?: readonly boolean[]): void;
  removedWords: RemovedWords;
  showRemovedWords?: boolean;
  documentWords?: readonly PlacedWordRef[];
  onRestoreRemoved?(key: number): void;
  onRestoreRemovedWords?(picks: readonly RemovedPickRange[], range?: { start: number; end: number }): void;
  onSetWordsHidden?(range: { start: number; end: number }, hidden: boolean): string | null;
  /** Corrects the range's word texts; the reason when it cannot, else null. */
  onCorrectSelection?(range: { start: number; end: number }, original: readonly string[], draft: string): string | null;
  /** Copies, or cuts, the range's words with their video; false when there was nothing to take. */
  onCopyWords?(range: { start: number; end: number }): boolean;
  onCutWords?(range: { start: number; end: number }): boolean;
  /** Pastes the copied clips at a timeline second. */
  onPasteWords?(time: number): void;
  /** Something is copied and may be pasted now. */
  canPaste?: boolean;
  activeWord?: number;
  isPlaying?: boolean;
  onSeekWord?(index: number): void;
  selection?: Range | null;
  onSelectionChange?(range: Range | null): void;
  captionBreaks?: Readonly<Record<string, CaptionBreak>>;
  onCaptionBreaksChange?(breaks: Record<string, CaptionBreak>): void;
  /** The preview's caption cues, which the paragraphs follow and whose tall ones are warned about. */
  captionBlocks?: CaptionBlocks;
  keepLong?: Readonly<Record<string, number>>;
  onKeepLongChange?(keepLong: Record<string, number>): void;
  docKey: string;
  stagedMount?: boolean;
  searchOpen?: boolean;
  searchFocusToken?: number;
  onSearchClose?(): void;
}

interface Drag {
  x: number;
  y: number;
  anchor: number | null;
  moved: boolean;
}

interface TallTip {
  wordStart: number;
  rows: number;
  left: number;
  top: number;
}


/** The paragraphs' texts, made outside the editor's render as they are kept while the language stays. */
function paragraphTexts(t: TFunction<'editor'>, language: string): ParagraphTexts {
  const seconds = new Intl.NumberFormat(language, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  return {
    noWords: (s) => t('documentEditor.noWords', { seconds: seconds.format(s) }),
    noWordsTitle: t('documentEditor.noWordsTitle'),
    removedLabel: (text) => t('documentEditor.removedLabel', { text }),
    tooTallLabel: (rows) => t('documentEditor.tooTallLabel', { rows }),
    tooTall: (rows) => t('documentEditor.tooTall', { rows }),
  };
}

export function DocumentEditor(props: DocumentEditorProps) {
  const { t, i18n } = useTranslation('editor');
  const {
    transcript,
    flatMask: mask,
    onFlatMaskChange,
    removedWords,
    showRemovedWords = true,
    documentWords,
    captionBreaks,
    onCaptionBreaksChange,
    captionBlocks,
    keepLong,
    onKeepLongChange,
    docKey,
  } = props;
  const words = transcript.words;
  const count = words.length;
  const windowed = count >= WINDOWED_WORDS;
  const editor = useRef<HTMLDivElement>(null);

  // ---- paragraphs ----

  // The editor's own capitals, so that each word keeps its copy from one edit to the next.
  const [capitals] = useState(keptSentenceCapitals);
  const shown = useMemo(() => displayWords(words, mask, capitals), [words, mask, capitals]);
  // Each paragraph compares what it draws itself, so a new layout redraws only what changed. An
  // empty break list changes nothing, so the layout skips that stage for it.
  const breaks = captionBreaks && Object.keys(captionBreaks).length > 0 ? captionBreaks : undefined;
  const paragraphs = useMemo(
    () => layoutTranscriptParagraphs({ words: shown, segments: transcript.segments }, removedWords, showRemovedWords, documentWords, breaks, captionBlocks, keepLong),
    [shown, transcript.segments, removedWords, showRemovedWords, documentWords, breaks, captionBlocks, keepLong],
  );
  // The paragraphs before caption breaks matter only to the break keys, so they are laid out on demand.
  const automaticStarts = useCallback(
    () =>
      new Set(
        layoutTranscriptParagraphs({ words: shown, segments: transcript.segments }, removedWords, showRemovedWords, documentWords, undefined, undefined).map(
          (p) => p.wordStart,
        ),
      ),
    [shown, transcript.segments, removedWords, showRemovedWords, documentWords],
  );
  // Where paragraphs and lines start matters only to the caret's keys, so it is found when one is pressed.
  const paragraphStarts = () => paragraphs.filter((p) => p.wordEnd > p.wordStart).map((p) => p.wordStart);
  const lineStarts = () => new Set(paragraphs.flatMap((p) => p.lineBreaks));

  // ---- staged mount (a long transcript draws only what is near the view instead) ----

  const [stagedWords, setStagedWords] = useState(props.stagedMount && !windowed ? FIRST_STAGE_WORDS : Infinity);
  useEffect(() => {
    if (stagedWords >= count) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setStagedWords((n) => n + STAGE_WORDS), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [stagedWords, count]);
  const visible = stagedWords >= count ? paragraphs : paragraphs.filter((p) => p.wordStart < stagedWords);

  // ---- selection ----

  const controlled = props.selection !== undefined;
  const [ownSelection, setOwnSelection] = useState<Range | null>(null);
  const selection = controlled ? (props.selection ?? null) : ownSelection;
  const [caret, setCaret] = useState<Caret | null>(null);
  const [removedSelection, setRemovedSelection] = useState<RemovedSelection | null>(null);
  const [focused, setFocused] = useState(false);
  // Which words are hidden matters to a selection made or a click, not to the edit that redraws
  // the words, so it is read out once one asks.
  const hidden = useMemo(() => {
    let flags: boolean[] | null = null;
    return () => (flags ??= words.map((w) => w.hidden === true));
  }, [words]);
  const { onSelectionChange } = props;
  const select = useCallback(
    (range: Range | null) => {
      const next = range && range[1] > range[0] ? widenToHiddenRuns(range, hidden()) : null;
      if (!controlled) setOwnSelection(next);
      setRemovedSelection(null);
      onSelectionChange?.(next);
      if (next) setCaret(null);
    },
    [controlled, hidden, onSelectionChange],
  );

  // The runs' lengths matter only to removed words picked, so an edit without such a pick counts none.
  const picks = useMemo(() => {
    if (!removedSelection) return [];
    const runLengths = new Map([...removedWords].map(([key, run]) => [key, run.words.length || run.text.split(/\s+/u).length]));
    return removedPicks(removedSelection, selection, runLengths);
  }, [removedSelection, selection, removedWords]);
  const anySelection = selection !== null || picks.length > 0;
  // The browser's own highlight is hidden where it would show beside the words' selection. The
  // drags and double clicks that make one clear it as the words take it over, so the class is set
  // only while the browser still holds one: toggling it restyles every word of a long transcript,
  // and with every word selection a cut would have paid for it twice.
  const snapped = anySelection && editor.current !== null && browserSelects(editor.current);
  const shownSnapped = useRef({ snapped, anySelection });
  shownSnapped.current = { snapped, anySelection };
  const [, showSnapped] = useReducer((n: number) => n + 1, 0);
  useEffect(() => watchBrowserSelection(editor, shownSnapped, showSnapped), []);

  // ---- windowing: a long transcript draws only the paragraphs near its view ----

  const drag = useRef<Drag | null>(null);
  const [revealAt, setRevealAt] = useState<number | null>(null);
  const [dragging] = useState(() => dragMoved(drag));
  const [searchShown, setSearchShown] = useState<{ first: number; last: number } | null>(null);
  const paragraphWindow = useParagraphWindow(editor, visible, {
    enabled: windowed,
    pinnedParagraphs: props.searchOpen && searchShown ? Array.from({ length: searchShown.last - searchShown.first + 1 }, (_, n) => searchShown.first + n) : [],
    pinned: [selection?.[0], selection && selection[1] - 1, caret?.slot.index, props.activeWord, revealAt].filter((i): i is number => typeof i === 'number' && i >= 0),
    growing: dragging,
  });
  const drawnParagraphs = paragraphWindow.drawn;
  // A cut or restore of the selection shows from its kept flags in the key's own frame; the edit
  // itself is made once that frame is painted (editAfterPaint), and the drawing of its new document
  // then takes over. The selection is cleared with the edit, as every pane that follows it redraws
  // then, and is not drawn meanwhile.
  const [painted, setPainted] = useState<{ base: readonly boolean[]; mask: readonly boolean[] } | null>(null);
  const showsCut = painted !== null && painted.base === mask;
  const drawnMask = showsCut ? painted.mask : mask;
  const ownWords = useParagraphSplit(shown, drawnMask, drawnParagraphs);

  // ---- geometry ----

  const { boxes, remeasureCaret, geometry } = useWordBoxes(editor, windowed, caret, setCaret);
  useLayoutEffect(() => {
    if (editor.current) renumberParagraphs(editor.current, drawnParagraphs);
    remeasureCaret();
  }, [drawnParagraphs, mask, selection, count, remeasureCaret]);

  const pointInEditor = (clientX: number, clientY: number) => {
    const box = editor.current!.getBoundingClientRect();
    return { x: clientX - box.left + editor.current!.scrollLeft, y: clientY - box.top + editor.current!.scrollTop };
  };

  // ---- reset ----

  const dragEndedAt = useRef<number | null>(null);
  const restoreBar = useRestoreBar(editor, drawnParagraphs);
  const hover = restoreBar.target;
  const clearHover = restoreBar.clear;
  const [correction, setCorrection] = useState<Correction | null>(null);
  useEffect(() => {
    drag.current = null;
    setCaret(null);
    clearHover();
    setCorrection(null);
    if (!controlled) setOwnSelection(null);
    geometry.current.stale = true;
  }, [docKey, controlled, clearHover]);
  useEffect(() => {
    if (props.isPlaying) setCaret(null);
  }, [props.isPlaying]);

  // ---- reveal requests: the range's first word in the middle of the view, once it is drawn ----

  useEffect(() => followReveals(editor, setRevealAt), []);

  // ---- pointer ----

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !editor.current) return;
    if ((event.target as Element).closest(TOOL_AREAS)) return;
    const point = pointInEditor(event.clientX, event.clientY);
    drag.current = { x: event.clientX, y: event.clientY, anchor: nearestWord(boxes(), point), moved: false };
    editor.current.focus({ preventScroll: true });
  };

  useEffect(() => {
    const move = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (event.buttons === 0) {
        drag.current = null;
        clearBrowserSelection();
        return;
      }
      if (!current.moved && dragStarted(current, { x: event.clientX, y: event.clientY })) {
        current.moved = true;
        select(null);
        setCaret(null);
      }
    };
    const up = (event: PointerEvent) => {
      const current = drag.current;
      drag.current = null;
      const element = editor.current;
      if (!current?.moved || !element) return;
      // Released beside the text, past the editor's side but level with one of its lines, the
      // browser's selection runs on to the end (or the start) of the document: the drag then ends
      // at the word of that line nearest the pointer.
      const box = element.getBoundingClientRect();
      const beside = (event.clientX < box.left || event.clientX > box.right) && event.clientY >= box.top && event.clientY <= box.bottom;
      const ends = !beside && props.onRestoreRemovedWords ? browserRemovedEnds(element) : {};
      let range = beside ? null : snappedRange(element);
      if (ends.start || ends.end) {
        const taken = dragSelection(range, ends);
        if (taken !== null) {
          select(taken === 'removedOnly' ? null : taken);
          setRemovedSelection(ends);
          clearBrowserSelection();
          setCaret(null);
          dragEndedAt.current = performance.now();
          return;
        }
      }
      if (!range && current.anchor !== null) {
        const level = Math.min(Math.max(event.clientX, box.left), box.right);
        const under = nearestWord(boxes(), pointInEditor(level, event.clientY));
        if (under !== null) range = [Math.min(current.anchor, under), Math.max(current.anchor, under) + 1];
      }
      if (range) {
        select(range);
        clearBrowserSelection();
        setCaret(null);
        dragEndedAt.current = performance.now();
      }
    };
    const blur = () => (drag.current = null);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('blur', blur);
    };
  }, [select, boxes, props.onRestoreRemovedWords]);

  // A press outside the editor takes the caret away, and the focus with it.
  const ownsFocus = useRef(false);
  useEffect(() => watchOutsidePresses(editor, ownsFocus, setCaret), []);
  // Every gesture here keeps the focus here: when a redraw takes away the element that held it (a
  // word wrapped into a selection, a Restore button that goes with its run), the focus would fall
  // to the page, whose keys act on the timeline's selection.
  useLayoutEffect(() => {
    const element = editor.current;
    const holder = document.activeElement;
    if (element && ownsFocus.current && (holder === null || holder === document.body)) element.focus({ preventScroll: true });
  });

  const seek = (index: number) => props.onSeekWord?.(index);

  const placeCaret = (slot: Slot | null) => {
    const element = editor.current;
    if (!element || slot === null) {
      setCaret(null);
      return;
    }
    setCaret(slotCaret(boxes(), slot));
  };

  const onClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (!editor.current) return;
    const warning = (event.target as Element).closest('.docTooTallIcon');
    if (warning) {
      toggleTallTip(warning);
      return;
    }
    if (event.detail > 1 || (event.target as Element).closest(`${TOOL_AREAS}, .transcriptSearch`)) return;
    const index = wordIndexOf(event.target as Node);
    if (clickAfterDragIgnored(performance.now(), dragEndedAt.current, index, selection)) return;
    const point = pointInEditor(event.clientX, event.clientY);
    if (index === null) {
      if ((event.target as Element).closest('.docRemoved')) return;
      select(null);
      const list = boxes();
      setCaret(list.length > 0 ? pointSlot(list, point) : null);
      return;
    }
    const run = hiddenRunAt(hidden(), index);
    if (run) {
      select(run);
      seek(run[0]);
      return;
    }
    select(null);
    seek(index);
    const rect = (event.target as Element).closest('[data-word]')!.getBoundingClientRect();
    placeCaret({ index: event.clientX < rect.left + rect.width / 2 ? index : index + 1, side: event.clientX < rect.left + rect.width / 2 ? 'start' : 'end' });
  };

  // ---- word context menu ----

  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const onContextMenu = (event: ReactMouseEvent<HTMLDivElement>) => {
    const offered = props.onSetWordsHidden || props.onCopyWords || props.onCutWords || props.onPasteWords;
    if (!offered || (event.target as Element).closest(`${TOOL_AREAS}, .transcriptSearch`)) return;
    const index = wordIndexOf(event.target as Node) ?? nearestWord(boxes(), pointInEditor(event.clientX, event.clientY));
    if (index === null) return;
    event.preventDefault();
    if (!(selection && index >= selection[0] && index < selection[1])) select([index, index + 1]);
    setMenuAt({ x: event.clientX, y: event.clientY });
  };
  const closeMenu = () => {
    const menuHadFocus = document.activeElement?.closest('.docWordMenu') != null;
    setMenuAt(null);
    if (menuHadFocus) editor.current?.focus({ preventScroll: true });
  };

  const onDoubleClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if ((event.target as Element).closest(TOOL_AREAS)) return;
    const index = wordIndexOf(event.target as Node);
    if (index === null) return;
    try {
      window.getSelection()?.removeAllRanges();
    } catch (error) {
      console.warn('[editor] double-click selection clear failed:', error);
    }
    select([index, index + 1]);
  };

  // ---- commands ----

  const restoring = selection === null || !mask.slice(selection[0], selection[1]).some(Boolean);
  const { onRestoreRemovedWords } = props;
  const deleteOrRestore = useCallback(() => {
    const cleared = () => {
      select(null);
      setCaret(null);
    };
    if (restoring && picks.length > 0 && onRestoreRemovedWords) {
      onRestoreRemovedWords(picks, selection ? { start: selection[0], end: selection[1] } : undefined);
      cleared();
    } else if (selection) {
      const next = toggledMask(mask, selection);
      setPainted({ base: mask, mask: next });
      editAfterPaint(() => {
        setPainted(null);
        onFlatMaskChange(next, mask);
        cleared();
      });
    }
  }, [restoring, picks, onRestoreRemovedWords, selection, mask, onFlatMaskChange, select]);

  const breakKey = (key: BreakKey): boolean => {
    if (!caret || selection || !onCaptionBreaksChange || !documentWords) return false;
    const layout = { paragraphStarts: paragraphStarts(), lineStarts: lineStarts(), automaticStarts: automaticStarts() };
    const next = captionBreakEdit(key, caret.slot, layout, captionBreaks ?? {}, documentWords.map((w) => w.id));
    if (!next) return false;
    onCaptionBreaksChange(next);
    pendingCaret.current = caret.slot.index;
    return true;
  };
  const pendingCaret = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (pendingCaret.current === null) return;
    geometry.current.stale = true;
    placeCaret({ index: pendingCaret.current, side: 'start' });
    pendingCaret.current = null;
  });

  const moveCaretVertically = (direction: -1 | 1) => {
    if (!caret) return;
    const list = boxes();
    const lineTop = caret.top;
    const candidates = list.filter((b) => (direction < 0 ? b.top < lineTop - 4 : b.top > lineTop + 4));
    if (candidates.length === 0) {
      placeCaret(direction < 0 ? { index: 0, side: 'start' } : { index: count, side: 'end' });
      return;
    }
    const targetTop = direction < 0 ? Math.max(...candidates.map((b) => b.top)) : Math.min(...candidates.map((b) => b.top));
    const line = candidates.filter((b) => Math.abs(b.top - targetTop) <= 4);
    const nearest = line.reduce((x, y) => (Math.abs((y.left + y.right) / 2 - caret.left) < Math.abs((x.left + x.right) / 2 - caret.left) ? y : x));
    setCaret(pointSlot(list, { x: caret.left, y: (nearest.top + nearest.bottom) / 2 }));
  };

  // A paste lands in the pause after the selection, else at the caret.
  const pasteSlot = selection ? selection[1] : caret ? caret.slot.index : null;
  const pasteHere = () => {
    if (pasteSlot !== null) props.onPasteWords?.(slotPasteTime(words, pasteSlot));
  };
  const selectedRange = selection ? { start: selection[0], end: selection[1] } : null;

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if ((event.target as Element).closest('.transcriptSearch')) return;
    if (tallTip && event.key === 'Escape') {
      setTallTip(null);
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    // The warning's own buttons take their keys as buttons do.
    if ((event.target as Element).closest('.docTooTallIcon, .docTooTallTip')) return;
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
    if (plain && event.key === 'Enter' && hoverStands && restoreBar.isOffering(event.target)) {
      restoreHovered();
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const native = event.nativeEvent;
    if (matchesShortcut(native, 'copy-clips')) {
      // The browser's copy still runs after this and puts the words' text on the clipboard. Without
      // words selected the key still stays here: the timeline's clips are not what the text copies.
      if (selectedRange && props.onCopyWords) props.onCopyWords(selectedRange);
      event.stopPropagation();
      return;
    }
    const clipboardKey = (() => {
      if (matchesShortcut(native, 'cut-clips')) return selectedRange && props.onCutWords ? () => props.onCutWords?.(selectedRange) : null;
      if (matchesShortcut(native, 'paste-clips')) return props.canPaste && props.onPasteWords && pasteSlot !== null ? pasteHere : null;
      return null;
    })();
    if (clipboardKey) {
      clipboardKey();
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const modifier = event.ctrlKey || event.metaKey || event.altKey;
    const handled = (() => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') {
        select([0, count]);
        setCaret(null);
        return true;
      }
      if (modifier) return false;
      if (event.key === 'Enter') return breakKey(event.shiftKey ? 'ShiftEnter' : 'Enter');
      if (event.key === 'Backspace' || event.key === 'Delete') {
        if (breakKey(event.key)) return true;
        if (!anySelection) return false;
        deleteOrRestore();
        return true;
      }
      if (event.key === 'Escape') {
        if (!anySelection && !caret) return false;
        select(null);
        setCaret(null);
        clearBrowserSelection();
        return true;
      }
      if (caret && !selection) {
        if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
          placeCaret(stepSlot(caret.slot, event.key === 'ArrowLeft' ? -1 : 1, new Set([...paragraphStarts(), ...lineStarts()]), count));
          return true;
        }
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
          moveCaretVertically(event.key === 'ArrowUp' ? -1 : 1);
          return true;
        }
      }
      return false;
    })();
    // Delete and cut in the text never reach the timeline, whose selection they would take.
    if (handled || event.key === 'Delete' || event.key === 'Backspace' || matchesShortcut(native, 'cut-clips')) {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  const onCopy = (event: React.ClipboardEvent<HTMLDivElement>) => {
    if (!selection) return;
    const text = shown
      .slice(selection[0], selection[1])
      .filter((w) => !w.hidden)
      .map((w) => w.text)
      .join(' ');
    if (text === '') return;
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };

  // Keep the caret in view after it moves.
  useEffect(() => {
    const element = editor.current;
    if (!element || !caret) return;
    const margin = 8;
    if (caret.top - margin < element.scrollTop) element.scrollTop = caret.top - margin;
    else if (caret.top + caret.height + margin > element.scrollTop + element.clientHeight) {
      element.scrollTop = caret.top + caret.height + margin - element.clientHeight;
    }
  }, [caret]);

  // ---- hover tool bar over removed runs and cut words ----

  const restoreTargetOf = (index: number) => {
    for (const p of paragraphs) if (index >= p.wordStart && index < p.wordEnd) return p.restoreTargets.get(index);
    return undefined;
  };
  const hoverStands =
    hover !== null &&
    !anySelection &&
    (hover.beforeWord !== undefined ? removedWords.has(hover.beforeWord) : hover.cutWord !== undefined && mask[hover.cutWord] === false);
  const restoreHovered = () => {
    if (!hover) return;
    const target = hover.cutWord !== undefined ? restoreTargetOf(hover.cutWord) : hover.beforeWord;
    if (target !== undefined && props.onRestoreRemoved) props.onRestoreRemoved(target);
    else if (hover.cutWord !== undefined) onFlatMaskChange(restoredCutStretch(mask, hover.cutWord));
    clearHover();
  };

  // ---- selection tool bar ----

  const selectionBar = useSelectionBar(editor, anySelection ? (selection ?? NO_WORDS) : null, drawnParagraphs, picks);
  const selectionWords = selection ? words.slice(selection[0], selection[1]) : [];
  const allHidden = selectionWords.length > 0 && selectionWords.every((w) => w.hidden);

  const { onSetWordsHidden, onCopyWords, onCutWords, onPasteWords, onCorrectSelection } = props;
  const openCorrection = () => {
    if (!selection) return;
    setCorrection({ range: { start: selection[0], end: selection[1] }, original: selectionWords.map((w) => w.text) });
  };
  const canCorrect = selection !== null && selectionWords.length > 0 && !allHidden && onCorrectSelection !== undefined;

  const menuItems: WordMenuItem[] = [];
  if (selectedRange && onCutWords) menuItems.push({ label: t('documentEditor.cut'), run: () => onCutWords(selectedRange) });
  if (selectedRange && onCopyWords) menuItems.push({ label: t('documentEditor.copy'), run: () => onCopyWords(selectedRange) });
  if (onPasteWords) {
    menuItems.push({ label: t('documentEditor.paste'), disabledHint: props.canPaste ? undefined : t('documentEditor.pasteHint'), run: pasteHere });
  }
  if (canCorrect) menuItems.push({ label: t('documentEditor.correctItem'), run: openCorrection });
  if (selection && onSetWordsHidden) {
    const range = { start: selection[0], end: selection[1] };
    menuItems.push(
      allHidden
        ? { label: t('documentEditor.restoreWords'), run: () => onSetWordsHidden(range, false) }
        : { label: t('documentEditor.hideText'), run: () => onSetWordsHidden(range, true) },
    );
  }
  menuItems.push({ label: restoring ? t('documentEditor.restore') : t('documentEditor.delete'), danger: !restoring, run: deleteOrRestore });

  // ---- tall-caption warnings ----

  const [tallTip, setTallTip] = useState<TallTip | null>(null);
  const toggleTallTip = (button: Element) => {
    const first = Number(button.closest('.docPara')?.getAttribute('data-first'));
    const rows = Number(button.getAttribute('data-tall-rows'));
    if (!Number.isFinite(first) || !Number.isFinite(rows)) return;
    if (tallTip?.wordStart === first) {
      setTallTip(null);
      return;
    }
    const rect = button.getBoundingClientRect();
    const corner = pointInEditor(rect.right, rect.bottom);
    setTallTip({ wordStart: first, rows, left: corner.x, top: corner.y + 6 });
  };
  // The tip goes with its warning: once the paragraph no longer carries it, it closes.
  const tipStands = tallTip !== null && paragraphs.some((p) => p.wordStart === tallTip.wordStart && p.tallRows === tallTip.rows);
  useEffect(() => {
    if (!tipStands) return;
    const down = (event: PointerEvent) => {
      if (!(event.target as Element | null)?.closest?.('.docTooTallTip, .docTooTallIcon')) setTallTip(null);
    };
    window.addEventListener('pointerdown', down);
    return () => window.removeEventListener('pointerdown', down);
  }, [tipStands]);
  const keepTallCaption = () => {
    const id = tallTip ? documentWords?.[tallTip.wordStart]?.id : undefined;
    if (tallTip && id !== undefined) onKeepLongChange?.({ ...(keepLong ?? {}), [id]: tallTip.rows });
    setTallTip(null);
  };

  // ---- drawing ----

  const texts = useMemo(() => paragraphTexts(t, i18n.language), [t, i18n.language]);

  const selectionLook = useMemo(() => selectionClass(mask, selection), [mask, selection]);
  const showActive = props.isPlaying || (!selection && !caret);
  const active = showActive ? (props.activeWord ?? -1) : -1;
  const classes = ['docEditor'];
  if (snapped) classes.push('docEditor--snapped');
  const caretShown = caret !== null && !anySelection && focused && !props.isPlaying;
  if (caretShown) classes.push('docEditor--hasCaret');

  return (
    <div className="docEditorWrap">
      {props.searchOpen && (
        <TranscriptSearchBar
          editor={editor}
          paragraphs={paragraphs}
          words={shown}
          drawn={drawnParagraphs}
          onShow={setSearchShown}
          focusToken={props.searchFocusToken ?? 0}
          onClose={() => props.onSearchClose?.()}
        />
      )}
      <div
        ref={editor}
        className={classes.join(' ')}
        role="document"
        tabIndex={0}
        aria-label={t('documentEditor.label')}
        onPointerDown={onPointerDown}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
        onCopy={onCopy}
        onMouseOver={restoreBar.handlers.onMouseOver}
        onMouseMove={restoreBar.handlers.onMouseMove}
        onMouseOut={restoreBar.handlers.onMouseOut}
        onFocus={(event) => {
          ownsFocus.current = true;
          setFocused(true);
          restoreBar.handlers.onFocus(event);
        }}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
          restoreBar.handlers.onBlur(event);
        }}
        onScroll={() => {
          if (!windowed) return;
          geometry.current.stale = true;
          paragraphWindow.onScroll();
        }}
      >
        {paragraphWindow.pieces.map((piece) => {
          if ('gap' in piece) return <ParagraphGap key={`gap${piece.gap}`} height={piece.height} />;
          const k = piece.paragraph;
          const p = visible[k];
          const own = ownWords.get(p.key)!;
          return (
            <DocParagraph
              key={p.key}
              paragraph={p}
              words={own.words}
              mask={own.mask}
              selection={showsCut ? null : selection}
              selectionLook={selectionLook}
              picks={picks}
              active={active}
              last={k === paragraphs.length - 1}
              texts={texts}
            />
          );
        })}
        {caretShown && <span className="docCaret" style={{ left: caret.left, top: caret.top, height: caret.height }} aria-hidden="true" />}
        {menuAt && anySelection && <WordMenu at={menuAt} items={menuItems} onClose={closeMenu} />}
        {anySelection && !showsCut && !menuAt && !correction && (
          <div className="docHoverMenu" role="toolbar" aria-label={t('documentEditor.selectionTools')} style={selectionBar.style} ref={selectionBar.ref}>
            <button
              type="button"
              className={restoring ? 'btnHoverCut--restore' : 'btnHoverCut--cut'}
              aria-label={restoring ? t('documentEditor.restoreSelected') : t('documentEditor.deleteSelected')}
              title={restoring ? t('documentEditor.restoreTitle') : t('documentEditor.deleteTitle')}
              onClick={deleteOrRestore}
            >
              {restoring ? (
                `↺ ${t('documentEditor.restore')}`
              ) : (
                <>
                  <TrashIcon /> {t('documentEditor.delete')}
                </>
              )}
            </button>
            {selection && allHidden && props.onSetWordsHidden && (
              <button
                type="button"
                title={t('documentEditor.restoreWordsTitle')}
                onClick={() => props.onSetWordsHidden?.({ start: selection[0], end: selection[1] }, false)}
              >
                {`↺ ${t('documentEditor.restoreWords')}`}
              </button>
            )}
            {canCorrect && (
              <button type="button" aria-label={t('documentEditor.correctLabel')} title={t('documentEditor.correctTitle')} onClick={openCorrection}>
                {`✎ ${t('documentEditor.correct')}`}
              </button>
            )}
          </div>
        )}
        {tipStands && (
          <div
            className="docTooTallTip"
            role="dialog"
            aria-label={t('documentEditor.tooTall', { rows: tallTip.rows })}
            style={{ left: tallTip.left, top: tallTip.top, transform: 'translateX(-100%)' }}
          >
            <strong>{t('documentEditor.tooTall', { rows: tallTip.rows })}</strong>
            <p>{t('documentEditor.tooTallHelp')}</p>
            <div className="docTooTallTip__actions">
              {onKeepLongChange && documentWords && (
                <button type="button" title={t('documentEditor.ignoreTitle')} onClick={keepTallCaption}>
                  {t('documentEditor.ignore')}
                </button>
              )}
              <button type="button" className="lq-primary" onClick={() => setTallTip(null)}>
                {t('documentEditor.tooTallOk')}
              </button>
            </div>
          </div>
        )}
        {hoverStands && (
          <div
            className="docHoverMenu"
            role="toolbar"
            aria-label={t('documentEditor.removedTools')}
            style={restoreBar.style}
            ref={restoreBar.bar}
          >
            <button type="button" aria-label={t('documentEditor.restoreRemoved')} title={t('documentEditor.restoreRemovedTitle')} onClick={restoreHovered}>
              {`↺ ${t('documentEditor.restore')}`}
            </button>
          </div>
        )}
      </div>
      {correction && onCorrectSelection && (
        <CorrectionDialog
          correction={correction}
          onSave={(draft) => {
            const refused = onCorrectSelection(correction.range, correction.original, draft);
            if (refused === null) props.onSelectionChange?.(null);
            return refused;
          }}
          onHide={onSetWordsHidden ? () => onSetWordsHidden(correction.range, true) : undefined}
          onClose={() => setCorrection(null)}
        />
      )}
    </div>
  );
}

function TrashIcon() {
  return (
    <svg className="docIcon" width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M6 2h4l.5 1H13v1.5H3V3h2.5L6 2Zm-1.5 3.5h7l-.6 8.5H5.1l-.6-8.5Z" fill="currentColor" />
    </svg>
  );
}

/** Floating tools inside the text whose presses are not word picks. */
const TOOL_AREAS = '.docHoverMenu, .docTooTallIcon, .docTooTallTip';

/** A selection of removed words alone has no word range. */
const NO_WORDS: Range = [0, 0];
