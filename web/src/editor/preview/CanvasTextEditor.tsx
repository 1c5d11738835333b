// A text edited where it stands on the canvas: a text area laid exactly over the text's block, in
// its font and size and turned with it, whose own glyphs are transparent so the preview's text
// (drawn with what is typed) shows through under the caret. Escape drops the edit; Ctrl+Enter, a
// click elsewhere or leaving it keeps it.

import { useLayoutEffect, useRef, type ChangeEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { fontFamilyCss, remapStyleRanges, resolvedWeight, type StyleRanges } from '../../project/model/textRanges';
import { TEXT_LIMITS, type TextStyle } from '../../project/model/textStyle';
import { itemMatrix, type Frame, type OverlayItem } from './overlayModel';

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
  const ended = useRef(false);
  useLayoutEffect(() => {
    area.current?.focus({ preventScroll: true });
    area.current?.select();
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
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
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
  return (
    <textarea
      ref={area}
      className="lq-canvas-text-editor"
      aria-label={t('preview.canvasText.label')}
      title={t('preview.canvasText.title')}
      wrap="off"
      spellCheck={false}
      defaultValue={style.content}
      style={{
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
        transform: `matrix(${m.join(', ')})`,
        transformOrigin: `${1 - box.x}px ${-box.y}px`,
      }}
      onChange={(event: ChangeEvent<HTMLTextAreaElement>) => onChange({ ...edit, patch: editedPatch(edit, event.target.value.replace(/\r\n?/g, '\n')) })}
      onKeyDown={onKeyDown}
      onBlur={() => end(true)}
      onPointerDown={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.stopPropagation()}
    />
  );
}
