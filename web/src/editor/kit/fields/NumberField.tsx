// A number field that can be typed into or scrubbed by dragging its label (or the field while it is
// not focused) left and right. Typing previews each parsed number and commits on leaving; a scrub
// previews at most once a frame and commits once on release, so one scrub is one undo step. With
// presets the value stays in range, steppers sit on either side and the field offers the presets as
// a list of suggestions.

import { cloneElement, useEffect, useId, useRef, useState, type CSSProperties, type InputHTMLAttributes, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { clamp, isScrub, movedOption, scrubValue, steppedValue } from '../fieldMath';
import { KeyframeControl, ResetButton, type KeyframeState, type ResetAction } from './KeyframeControl';

export interface NumberFieldProps {
  id: string;
  label: string;
  fullLabel?: string;
  value: number;
  /** A change of it restarts the typed text, like a new value. */
  draftKey?: string | number;
  mixed?: boolean;
  min: number;
  max: number;
  step: number;
  suffix?: string;
  /** Suggested values: the field then holds its value in range and offers steppers and a list. */
  presets?: readonly number[];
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
  }, [value, mixed, props.draftKey]);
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

  const presets = props.presets;
  const held = (n: number) => (presets ? clamp(n, min, max) : n);
  const commitTyped = () => {
    flush();
    const trimmed = text.trim();
    const typed = Number(trimmed);
    const usable = trimmed !== '' && Number.isFinite(typed);
    if (!usable && presets) preview(null);
    if (usable && (held(typed) !== value || mixed)) props.onCommit?.(held(typed));
    setText(textOf(value, mixed));
  };

  const suffixClause = suffix ? ` (${suffix})` : '';
  const input = (
    <input
      ref={inputRef}
      id={id}
      className="inspectorNumber__input"
      inputMode="decimal"
      aria-label={name}
      value={text}
      placeholder={mixed ? t('inspector.mixed') : undefined}
      title={!editable ? t('inspector.notEditable') : presets ? t('inspector.presetsTitle', { label }) : t('inspector.numberTitle', { name, suffixClause })}
      readOnly={!editable}
      onChange={(event) => {
        const next = event.currentTarget.value;
        setText(next);
        const parsed = Number(next.trim());
        preview(next.trim() === '' || !Number.isFinite(parsed) ? null : held(parsed));
      }}
      onBlur={commitTyped}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && !presets) event.currentTarget.blur();
      }}
      {...(presets ? {} : scrubHandlers(true))}
    />
  );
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
      {presets ? (
        <PresetStepper
          label={label}
          name={name}
          value={value}
          mixed={mixed}
          min={min}
          max={max}
          step={step}
          suffix={suffix}
          presets={presets}
          editable={editable}
          input={inputRef}
          text={text}
          setText={setText}
          preview={preview}
          commit={(next) => props.onCommit?.(next)}
        >
          {input}
        </PresetStepper>
      ) : (
        input
      )}
      {suffix && <span className="inspectorNumber__suffix">{suffix}</span>}
      {!props.bare && props.keyframe && <KeyframeControl control={props.keyframe} label={label} reset={props.reset} />}
      {!props.bare && !props.keyframe && props.reset && <ResetButton label={label} reset={props.reset} />}
    </div>
  );
}

interface PresetStepperProps {
  label: string;
  name: string;
  value: number;
  mixed: boolean;
  min: number;
  max: number;
  step: number;
  suffix: string;
  presets: readonly number[];
  editable: boolean;
  input: React.RefObject<HTMLInputElement | null>;
  text: string;
  setText(text: string): void;
  preview(value: number | null): void;
  commit(value: number): void;
  children: ReactElement<InputHTMLAttributes<HTMLInputElement>>;
}

/** The steppers around a ranged number field and its list of suggested values. */
function PresetStepper(props: PresetStepperProps) {
  const { t } = useTranslation('editor');
  const { label, value, min, max, step, suffix, input } = props;
  const lower = props.name.toLowerCase();
  const listId = useId();
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState<CSSProperties | null>(null);
  const [active, setActive] = useState<number | null>(null);
  const options = props.presets.filter((p) => p >= min && p <= max);
  const close = () => {
    setOpen(null);
    setActive(null);
  };
  const show = () => {
    const rect = box.current?.getBoundingClientRect();
    if (!rect || options.length === 0 || !props.editable) return;
    setOpen({ position: 'fixed', top: rect.bottom + 6, left: rect.left, width: rect.width });
    setActive(null);
  };
  useEffect(() => {
    if (!open) return;
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && list.current?.contains(event.target))) close();
    };
    const onPress = (event: PointerEvent) => {
      if (!(event.target instanceof Node && (list.current?.contains(event.target) || box.current?.contains(event.target)))) close();
    };
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('pointerdown', onPress, true);
    };
  }, [open]);

  const pick = (next: number) => {
    close();
    props.setText(String(next));
    if (next !== value || props.mixed) props.commit(next);
  };
  const base = () => {
    const typed = Number(props.text.trim());
    return props.text.trim() !== '' && Number.isFinite(typed) ? typed : props.mixed ? min : value;
  };
  const stepBy = (steps: number) => {
    const next = steppedValue(props.mixed ? min : value, steps, step, min, max);
    if (next !== value || props.mixed) props.commit(next);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== input.current) return;
    if (open) {
      const moved = movedOption(event.key, active, options.length);
      if (moved !== null) {
        event.preventDefault();
        setActive(moved);
        return;
      }
      if (event.key === 'Enter') {
        event.preventDefault();
        if (active !== null) pick(options[active]);
        else {
          close();
          input.current?.blur();
        }
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close();
      } else if (event.key === 'Tab') close();
      return;
    }
    if (event.key === 'ArrowDown' && event.altKey) {
      event.preventDefault();
      show();
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      const next = steppedValue(base(), (event.key === 'ArrowUp' ? 1 : -1) * (event.shiftKey ? 10 : 1), step, min, max);
      props.setText(String(next));
      props.preview(next);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      props.setText(textOf(value, props.mixed));
      props.preview(null);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      input.current?.blur();
    }
  };
  const stepper = (direction: -1 | 1) => {
    const word = direction < 0 ? 'decrease' : 'increase';
    const atBound = props.mixed ? false : direction < 0 ? value <= min : value >= max;
    return (
      <button
        type="button"
        className="inspectorNumber__step"
        aria-label={t(`inspector.${word}`, { name: lower })}
        title={t(`inspector.${word}Title`, { name: lower })}
        disabled={!props.editable || atBound}
        onMouseDown={(event) => event.preventDefault()}
        onClick={(event) => stepBy(direction * (event.shiftKey ? 10 : 1))}
      >
        {direction < 0 ? '−' : '+'}
      </button>
    );
  };
  const optionText = (n: number) => `${n}${suffix ? ` ${suffix}` : ''}`;
  return (
    <div className="inspectorNumber__stepper" ref={box} onKeyDown={onKeyDown}>
      {stepper(-1)}
      {cloneElement(props.children, {
        role: 'combobox',
        'aria-expanded': open !== null,
        'aria-controls': listId,
        'aria-autocomplete': 'none',
        'aria-activedescendant': open && active !== null ? `${listId}-${active}` : undefined,
        onClick: () => (open ? close() : show()),
      })}
      {stepper(1)}
      {open && (
        <ul className="inspectorNumber__presets" role="listbox" id={listId} ref={list} aria-label={t('inspector.presets', { label })} style={open}>
          {options.map((n, i) => (
            <li
              key={n}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === active}
              data-active={i === active || undefined}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pick(n)}
            >
              {optionText(n)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
