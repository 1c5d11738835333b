// The text inspector's editable box: the clip's words drawn as runs in their own colours, fonts and
// sizes, read back as plain text on every change. It keeps its own undo list, so Ctrl+Z inside it
// steps through what was typed without touching the editor's history, and it reports its selection
// in character offsets for the toolbar, holding it while the focus is on the toolbar.

import { useEffect, useLayoutEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { fontFamilyCss, resolvedWeight, runFace, textRuns } from '../../project/model/textRanges';
import type { TextStyle } from '../../project/model/textStyle';

export interface TextSelection {
  start: number;
  end: number;
}

export interface RichTextBoxProps {
  id: string;
  label: string;
  placeholder: string;
  /** The record as shown, with the box's own content. */
  style: TextStyle;
  boxRef: RefObject<HTMLDivElement | null>;
  heldSelection: TextSelection | null;
  onSelectionChange(start: number, end: number): void;
  onChange(content: string): void;
}

/** The character offset of a point inside the box, counted over its text. */
function offsetOf(box: HTMLElement, node: Node, offset: number): number {
  const range = document.createRange();
  range.setStart(box, 0);
  range.setEnd(node, offset);
  return range.toString().length;
}

/** The text node and offset at a character offset of the box. */
function pointAt(box: HTMLElement, at: number): [Node, number] {
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  let left = at;
  let last: Text | null = null;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (left <= node.length) return [node, left];
    left -= node.length;
    last = node;
  }
  return last ? [last, last.length] : [box, 0];
}

export function selectionIn(box: HTMLElement): TextSelection | null {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!box.contains(range.startContainer) || !box.contains(range.endContainer)) return null;
  return { start: offsetOf(box, range.startContainer, range.startOffset), end: offsetOf(box, range.endContainer, range.endOffset) };
}

function select(box: HTMLElement, start: number, end: number): void {
  const selection = document.getSelection();
  if (!selection) return;
  const range = document.createRange();
  const [a, ao] = pointAt(box, start);
  const [b, bo] = pointAt(box, end);
  range.setStart(a, ao);
  range.setEnd(b, bo);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** Writes the runs as spans holding plain text content; line breaks stay "\n" characters. */
function drawRuns(box: HTMLElement, style: TextStyle): void {
  box.replaceChildren();
  textRuns(style).forEach((line, k) => {
    if (k > 0) box.append(document.createTextNode('\n'));
    for (const run of line) {
      const span = document.createElement('span');
      span.textContent = run.text;
      span.style.color = run.color;
      if (run.fontSize !== undefined) span.style.fontSize = `${Math.min(32, Math.max(11, (16 * run.fontSize) / style.fontSize))}px`;
      if (run.font || run.fontWeight !== undefined) {
        const face = runFace(style, run);
        span.style.fontFamily = fontFamilyCss(face);
        span.style.fontWeight = String(resolvedWeight(face));
      }
      box.append(span);
    }
  });
}

const drawKey = (style: TextStyle) =>
  JSON.stringify([style.content, style.color, style.colorRanges, style.fontSizeRanges, style.fontFamilyRanges, style.fontWeightRanges, style.fontFamily, style.customFont?.id, style.fontWeight, style.fontSize, style.align]);

export function RichTextBox({ id, label, placeholder, style, boxRef, heldSelection, onSelectionChange, onChange }: RichTextBoxProps) {
  const drawn = useRef('');
  const composing = useRef(false);
  const history = useRef({ list: [style.content], at: 0 });

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || composing.current) return;
    const key = drawKey(style);
    if (drawn.current === key) return;
    drawn.current = key;
    const focused = document.activeElement === box;
    const kept = focused ? selectionIn(box) : null;
    drawRuns(box, style);
    if (kept) select(box, Math.min(kept.start, style.content.length), Math.min(kept.end, style.content.length));
  });

  useEffect(() => {
    const onChangeOfSelection = () => {
      const box = boxRef.current;
      if (!box || document.activeElement !== box) return;
      const now = selectionIn(box);
      if (now) onSelectionChange(now.start, now.end);
    };
    document.addEventListener('selectionchange', onChangeOfSelection);
    return () => document.removeEventListener('selectionchange', onChangeOfSelection);
  }, [boxRef, onSelectionChange]);

  const change = (content: string, record = true) => {
    if (record) {
      const { list, at } = history.current;
      if (list[at] !== content) history.current = { list: [...list.slice(0, at + 1), content], at: at + 1 };
    }
    onChange(content);
  };

  /** Puts text over the selection itself, as Enter and pasting do. */
  const insert = (text: string) => {
    const box = boxRef.current;
    if (!box) return;
    const at = selectionIn(box) ?? { start: style.content.length, end: style.content.length };
    const content = style.content.slice(0, at.start) + text + style.content.slice(at.end);
    change(content);
    requestAnimationFrame(() => {
      if (boxRef.current && document.activeElement === boxRef.current) select(boxRef.current, at.start + text.length, at.start + text.length);
    });
  };

  const step = (by: number) => {
    const { list, at } = history.current;
    const next = at + by;
    if (next < 0 || next >= list.length) return;
    history.current = { list, at: next };
    change(list[next]!, false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (mod && key === 'z') {
      event.preventDefault();
      step(event.shiftKey ? 1 : -1);
    } else if (mod && key === 'y') {
      event.preventDefault();
      step(1);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      insert('\n');
    }
  };

  const held = heldSelection && heldSelection.start < heldSelection.end && heldSelection.end <= style.content.length ? `${heldSelection.start}-${heldSelection.end}` : undefined;
  return (
    <div
      id={id}
      ref={boxRef}
      className="inspectorText__content inspectorText__formatted"
      role="textbox"
      aria-multiline="true"
      aria-label={label}
      aria-placeholder={placeholder}
      data-placeholder={placeholder}
      data-empty={style.content === '' || undefined}
      data-held-selection={held}
      contentEditable
      suppressContentEditableWarning
      spellCheck={false}
      style={{ fontFamily: fontFamilyCss(style), fontWeight: resolvedWeight(style), textAlign: style.align }}
      onKeyDown={onKeyDown}
      onCompositionStart={() => (composing.current = true)}
      onCompositionEnd={(event) => {
        composing.current = false;
        change(event.currentTarget.textContent ?? '');
      }}
      onBeforeInput={(event) => {
        const type = (event.nativeEvent as InputEvent).inputType;
        if (type === 'historyUndo' || type === 'historyRedo') {
          event.preventDefault();
          step(type === 'historyUndo' ? -1 : 1);
        }
      }}
      onInput={(event) => {
        if (!composing.current) change(event.currentTarget.textContent ?? '');
      }}
      onPaste={(event) => {
        event.preventDefault();
        insert(event.clipboardData.getData('text/plain').replace(/\r\n?/g, '\n'));
      }}
    />
  );
}
