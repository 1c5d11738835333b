// A number field that can be typed into or scrubbed by dragging its label (or the field while it is
// not focused) left and right. Typing previews each parsed number and commits on leaving; a scrub
// previews at most once a frame and commits once on release, so one scrub is one undo step.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { isScrub, scrubValue } from '../fieldMath';
import { KeyframeControl, ResetButton, type KeyframeState, type ResetAction } from './KeyframeControl';

export interface NumberFieldProps {
  id: string;
  label: string;
  fullLabel?: string;
  value: number;
  mixed?: boolean;
  min: number;
  max: number;
  step: number;
  suffix?: string;
  bare?: boolean;
  keyframe?: KeyframeState;
  reset?: ResetAction;
  onPreview?: (value: number | null) => void;
  onCommit?: (value: number) => void;
}

interface Scrub {
  pointerId: number;
  startX: number;
  start: number;
  moved: boolean;
  last: number;
  target: HTMLElement;
}

const textOf = (value: number, mixed: boolean) => (mixed ? '' : String(value));

export function NumberField(props: NumberFieldProps) {
  const { t } = useTranslation('editor');
  const { id, label, value, min, max, step, suffix = '' } = props;
  const mixed = props.mixed === true;
  const name = props.fullLabel ?? label;
  const editable = props.onCommit !== undefined;
  const [text, setText] = useState(() => textOf(value, mixed));
  const lastPreview = useRef<number | null | undefined>(undefined);
  const scrub = useRef<Scrub | null>(null);
  const frame = useRef<number | null>(null);
  const pending = useRef<number | null>(null);
  const swallowClick = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    setText(textOf(value, mixed));
    lastPreview.current = undefined;
  }, [value, mixed]);
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      if (lastPreview.current !== undefined && lastPreview.current !== null) latest.current.onPreview?.(null);
    },
    [],
  );

  const preview = (next: number | null) => {
    if (next === lastPreview.current) return;
    lastPreview.current = next;
    latest.current.onPreview?.(next);
  };
  const flush = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    if (pending.current !== null) preview(pending.current);
    pending.current = null;
  };
  const schedulePreview = (next: number) => {
    pending.current = next;
    if (frame.current === null) frame.current = requestAnimationFrame(flush);
  };

  const endScrub = (commit: boolean) => {
    const s = scrub.current;
    scrub.current = null;
    if (!s || !s.moved) return;
    if (commit) {
      flush();
      if (s.last !== value) latest.current.onCommit?.(s.last);
    } else {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      pending.current = null;
      setText(textOf(value, mixed));
      preview(null);
    }
  };

  const scrubHandlers = (onInput: boolean) => ({
    onPointerDown: (event: ReactPointerEvent<HTMLElement>) => {
      if (!editable) return;
      if (event.pointerType === 'mouse' && event.button !== 0) return;
      if (onInput && document.activeElement === event.currentTarget) return;
      scrub.current = { pointerId: event.pointerId, startX: event.clientX, start: mixed ? min : value, moved: false, last: value, target: event.currentTarget };
    },
    onPointerMove: (event: ReactPointerEvent<HTMLElement>) => {
      const s = scrub.current;
      if (!s || s.pointerId !== event.pointerId) return;
      if (event.pointerType === 'mouse' && event.buttons === 0) {
        endScrub(false);
        return;
      }
      const dx = event.clientX - s.startX;
      if (!s.moved) {
        if (!isScrub(dx)) return;
        s.moved = true;
        s.target.setPointerCapture?.(event.pointerId);
        if (onInput) inputRef.current?.blur();
        event.preventDefault();
      }
      s.last = scrubValue(s.start, dx, step, min, max);
      setText(String(s.last));
      schedulePreview(s.last);
    },
    onPointerUp: (event: ReactPointerEvent<HTMLElement>) => {
      if (scrub.current?.pointerId !== event.pointerId) return;
      swallowClick.current = scrub.current.moved;
      endScrub(true);
    },
    onPointerCancel: () => endScrub(false),
    onLostPointerCapture: () => {
      if (scrub.current?.moved) endScrub(false);
    },
    onClickCapture: (event: { preventDefault(): void; stopPropagation(): void }) => {
      if (!swallowClick.current) return;
      swallowClick.current = false;
      event.preventDefault();
      event.stopPropagation();
    },
  });

  const commitTyped = () => {
    flush();
    const trimmed = text.trim();
    const typed = Number(trimmed);
    if (trimmed !== '' && Number.isFinite(typed) && (typed !== value || mixed)) props.onCommit?.(typed);
    setText(textOf(value, mixed));
  };

  const suffixClause = suffix ? ` (${suffix})` : '';
  return (
    <div className="inspectorField inspectorNumber">
      <label
        htmlFor={id}
        className="inspectorField__label"
        data-scrub="true"
        title={t('inspector.scrubLabel', { name })}
        {...scrubHandlers(false)}
      >
        {label}
      </label>
      <input
        ref={inputRef}
        id={id}
        className="inspectorNumber__input"
        inputMode="decimal"
        aria-label={name}
        value={text}
        placeholder={mixed ? t('inspector.mixed') : undefined}
        title={editable ? t('inspector.numberTitle', { name, suffixClause }) : t('inspector.notEditable')}
        readOnly={!editable}
        onChange={(event) => {
          const next = event.currentTarget.value;
          setText(next);
          const parsed = Number(next.trim());
          preview(next.trim() === '' || !Number.isFinite(parsed) ? null : parsed);
        }}
        onBlur={commitTyped}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
        {...scrubHandlers(true)}
      />
      {suffix && <span className="inspectorNumber__suffix">{suffix}</span>}
      {!props.bare && props.keyframe && <KeyframeControl control={props.keyframe} label={label} reset={props.reset} />}
      {!props.bare && !props.keyframe && props.reset && <ResetButton label={label} reset={props.reset} />}
    </div>
  );
}
