// A text edited where it stands on the canvas: a text area (or, for a text whose parts have their
// own size, font or weight, an editable block of its runs) laid exactly over the text's block, in its
// font and size and turned with it, whose own glyphs are transparent so the preview's text (drawn
// with what is typed) shows through under the caret. Escape drops the edit; Ctrl+Enter, a click
// elsewhere or leaving it keeps it.

import { useLayoutEffect, useRef, useState, type ChangeEvent, type CSSProperties, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { hasFaceRanges, fontFamilyCss, remapStyleRanges, resolvedWeight, type StyleRanges } from '../../project/model/textRanges';
import { RichTextBox } from '../kit/RichTextBox';
import { TEXT_LIMITS, type TextStyle } from '../../project/model/textStyle';
import { itemMatrix, type Frame, type OverlayItem } from '../stage/overlayModel';

export interface TextEdit {
  clipId: string;
  /** The text's style when the edit began. */
  stored: TextStyle;
  /** What has been typed, with the ranges carried over onto it. */
  patch?: { content: string } & StyleRanges;
}

/** The content and ranges after a change of the typed content: each range follows its characters. */
export function editedPatch(edit: TextEdit, content: string): NonNullable<TextEdit['patch']> {
  const before = edit.patch ?? edit.stored;
  // Back at the stored words, the stored ranges hold exactly.
  const ranges = content === edit.stored.content ? edit.stored : remapStyleRanges(before.content, content, before);
  const patch: NonNullable<TextEdit['patch']> = { content, colorRanges: ranges.colorRanges ?? [] };
  if (ranges.fontSizeRanges?.length) patch.fontSizeRanges = ranges.fontSizeRanges;
  if (ranges.fontFamilyRanges?.length) patch.fontFamilyRanges = ranges.fontFamilyRanges;
  if (ranges.fontWeightRanges?.length) patch.fontWeightRanges = ranges.fontWeightRanges;
  return patch;
}

interface Props {
  frame: Frame;
  item: OverlayItem;
  edit: TextEdit;
  onChange(edit: TextEdit): void;
  onEnd(save: boolean): void;
}

export function CanvasTextEditor({ frame, item, edit, onChange, onEnd }: Props) {
  const { t } = useTranslation('editor');
  const area = useRef<HTMLTextAreaElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const ended = useRef(false);
  // Decided once: a text that has face ranges when the editor opens keeps its runs while edited.
  const [rich] = useState(() => hasFaceRanges(edit.stored));
  useLayoutEffect(() => {
    if (area.current) {
      area.current.focus({ preventScroll: true });
      area.current.select();
    } else if (block.current) {
      block.current.focus({ preventScroll: true });
      document.getSelection()?.selectAllChildren(block.current);
    }
  }, []);
  const style = edit.stored;
  const unit = Math.min(frame.width, frame.height) / 1080;
  const box = item.content;
  const m = itemMatrix(frame, item);
  const end = (save: boolean) => {
    if (ended.current) return;
    ended.current = true;
    onEnd(save);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      end(false);
    } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      event.stopPropagation();
      end(true);
    }
  };
  const change = (content: string) => onChange({ ...edit, patch: editedPatch(edit, content.replace(/\r\n?/g, '\n')) });
  const placed: CSSProperties = {
    left: box.x - 1,
    top: box.y,
    width: box.width + 2,
    height: box.height,
    fontFamily: fontFamilyCss(style),
    fontSize: `${style.fontSize * unit}px`,
    fontWeight: resolvedWeight(style),
    lineHeight: style.lineHeight ?? TEXT_LIMITS.lineHeight.fallback,
    letterSpacing: `${style.letterSpacing * unit}px`,
    textAlign: style.align,
    caretColor: style.color,
    background: 'transparent',
    transform: `matrix(${m.join(', ')})`,
    transformOrigin: `${1 - box.x}px ${-box.y}px`,
  };
  const stop = { onPointerDown: (event: { stopPropagation(): void }) => event.stopPropagation(), onDoubleClick: (event: { stopPropagation(): void }) => event.stopPropagation(), onContextMenu: (event: { stopPropagation(): void }) => event.stopPropagation() };
  if (rich) {
    return (
      <div title={t('preview.canvasText.title')} onKeyDownCapture={onKeyDown} {...stop}>
        <RichTextBox
          id={`canvas-text-${edit.clipId}`}
          label={t('preview.canvasText.label')}
          placeholder=""
          style={{ ...style, ...edit.patch }}
          boxRef={block}
          heldSelection={null}
          onSelectionChange={() => {}}
          onChange={change}
          onBlur={() => end(true)}
          runSize={(size) => `${size * unit}px`}
          className="lq-canvas-text-editor"
          boxStyle={placed}
        />
      </div>
    );
  }
  return (
    <textarea
      ref={area}
      className="lq-canvas-text-editor"
      aria-label={t('preview.canvasText.label')}
      title={t('preview.canvasText.title')}
      wrap="off"
      spellCheck={false}
      defaultValue={style.content}
      style={placed}
      onChange={(event: ChangeEvent<HTMLTextAreaElement>) => change(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => end(true)}
      {...stop}
    />
  );
}
