// The text inspector's editable box: the clip's words drawn as runs in their own colours, fonts and
// sizes, read back as plain text on every change. It keeps its own undo list, so Ctrl+Z inside it
// steps through what was typed without touching the editor's history, and it reports its selection
// in character offsets for the toolbar, holding it while the focus is on the toolbar.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type RefObject } from 'react';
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
  /** The box lost the focus: what was typed is committed now. */
  onBlur(): void;
  /** The CSS size of a run of `size` in a text of `base`; the inspector's own reading scale by default. */
  runSize?(size: number, base: number): string;
  className?: string;
  /** Styles laid over the box's own. */
  boxStyle?: CSSProperties;
}

const readingSize = (size: number, base: number) => `${Math.min(32, Math.max(11, (16 * size) / base))}px`;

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
function drawRuns(box: HTMLElement, style: TextStyle, runSize: (size: number, base: number) => string): void {
  box.replaceChildren();
  textRuns(style).forEach((line, k) => {
    if (k > 0) box.append(document.createTextNode('\n'));
    for (const run of line) {
      const span = document.createElement('span');
      span.textContent = run.text;
      span.style.color = run.color;
      if (run.fontSize !== undefined) span.style.fontSize = runSize(run.fontSize, style.fontSize);
      if (run.font || run.fontWeight !== undefined) {
        const face = runFace(style, run);
        span.style.fontFamily = fontFamilyCss(face);
        span.style.fontWeight = String(resolvedWeight(face));
      }
      box.append(span);
    }
  });
}

// ---- readability ---------------------------------------------------------------------------

const LIGHT = { background: '#f3f3f3', caret: '#131313' };
const DARK = { background: '#0f1115', caret: '#f3f4f6' };

function channels(color: string): [number, number, number] | null {
  const hex = /^#([0-9a-f]{6})$/i.exec(color.trim());
  if (hex) {
    const n = Number.parseInt(hex[1]!, 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  const rgb = /^rgba?\(\s*(\d+)[,\s]+(\d+)[,\s]+(\d+)/i.exec(color.trim());
  return rgb ? [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])] : null;
}

const luminance = ([r, g, b]: [number, number, number]) => {
  const linear = (v: number) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
};

/** The WCAG contrast ratio of two colours. */
export function contrastRatio(a: string, b: string): number {
  const x = channels(a);
  const y = channels(b);
  if (!x || !y) return 21;
  const [hi, lo] = [luminance(x), luminance(y)].sort((m, n) => n - m) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * The background the box needs for its text colours: none while every colour keeps a contrast of
 * 3 against its own, else the light or the dark one, whichever keeps the lowest contrast higher.
 */
export function readableBackground(colors: readonly string[], own: string): typeof LIGHT | null {
  const lowest = (background: string) => Math.min(...colors.map((color) => contrastRatio(color, background)));
  if (lowest(own) >= 3) return null;
  return lowest(LIGHT.background) > lowest(DARK.background) ? LIGHT : DARK;
}

const drawKey = (style: TextStyle) =>
  JSON.stringify([style.content, style.color, style.colorRanges, style.fontSizeRanges, style.fontFamilyRanges, style.fontWeightRanges, style.fontFamily, style.customFont?.id, style.fontWeight, style.fontSize, style.align]);

export function RichTextBox({ id, label, placeholder, style, boxRef, heldSelection, onSelectionChange, onChange, onBlur, runSize = readingSize, className = 'inspectorText__content inspectorText__formatted', boxStyle }: RichTextBoxProps) {
  const drawn = useRef('');
  const composing = useRef(false);
  const history = useRef({ list: [style.content], at: 0 });
  const ownBackground = useRef<string | null>(null);
  const [backdrop, setBackdrop] = useState<ReturnType<typeof readableBackground>>(null);
  const colors = [style.color, ...style.colorRanges.map((range) => range.color)];
  const colorKey = colors.join(',');
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    ownBackground.current ??= getComputedStyle(box).backgroundColor || DARK.background;
    setBackdrop(readableBackground(colorKey.split(','), ownBackground.current));
  }, [boxRef, colorKey]);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || composing.current) return;
    const key = drawKey(style);
    if (drawn.current === key) return;
    drawn.current = key;
    const focused = document.activeElement === box;
    const kept = focused ? selectionIn(box) : null;
    drawRuns(box, style, runSize);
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
      className={className}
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
      style={{ fontFamily: fontFamilyCss(style), fontWeight: resolvedWeight(style), textAlign: style.align, ...(backdrop ? { background: backdrop.background, caretColor: backdrop.caret } : {}), ...boxStyle }}
      onKeyDown={onKeyDown}
      onBlur={onBlur}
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
