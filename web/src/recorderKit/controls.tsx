// The recorder's small setting pieces, shared by its settings card and its record dialogs: a titled group, a switch, a segmented choice, a labelled
// select, a slider with its shown value, a hint and a level meter.

import { useEffect, useId, useRef, type ReactNode } from 'react';

export function Group({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="rs-group">
      {title && <h3>{title}</h3>}
      {children}
    </section>
  );
}

export const Hint = ({ children }: { children: ReactNode }) => <p className="lq-hint">{children}</p>;

export interface SwitchProps {
  label: string;
  checked: boolean;
  disabled?: boolean;
  title?: string;
  onChange(checked: boolean): void;
}

export function Switch({ label, checked, disabled, title, onChange }: SwitchProps) {
  return (
    <label className="lq-switch" title={title}>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export interface Option<T> {
  value: T;
  label: string;
  disabled?: boolean;
  title?: string;
}

export interface SegmentedProps<T> {
  label: string;
  value: T;
  options: readonly Option<T>[];
  disabled?: boolean;
  onChange(value: T): void;
}

export function Segmented<T extends string | number>({ label, value, options, disabled, onChange }: SegmentedProps<T>) {
  return (
    <div className="rs-field">
      <span className="lq-setting-label">{label}</span>
      <div className="rs-segmented" role="radiogroup" aria-label={label}>
        {options.map((option) => (
          <button
            key={String(option.value)}
            type="button"
            role="radio"
            aria-checked={option.value === value}
            disabled={disabled || option.disabled}
            title={option.title}
            onClick={() => option.value !== value && onChange(option.value)}
          >
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface SelectProps {
  label: string;
  value: string;
  options: readonly Option<string>[];
  disabled?: boolean;
  title?: string;
  onChange(value: string): void;
  children?: ReactNode;
}

export function SelectField({ label, value, options, disabled, title, onChange, children }: SelectProps) {
  const id = useId();
  return (
    <div className="rs-field">
      <label className="lq-setting-label" htmlFor={id}>
        {label}
      </label>
      <select id={id} value={value} disabled={disabled} title={title} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value} disabled={option.disabled}>
            {option.label}
          </option>
        ))}
      </select>
      {children}
    </div>
  );
}

export interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  shown: string;
  disabled?: boolean;
  /** Every move. */
  onInput(value: number): void;
  /** The release (the change event). */
  onCommit(value: number): void;
}

export function Slider({ label, value, min, max, step, shown, disabled, onInput, onCommit }: SliderProps) {
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  const commit = useRef(onCommit);
  commit.current = onCommit;
  // React's onChange is the input event; the release is the element's own change event.
  useEffect(() => {
    const element = input.current;
    if (!element) return;
    const onRelease = () => commit.current(Number(element.value));
    element.addEventListener('change', onRelease);
    return () => element.removeEventListener('change', onRelease);
  }, []);
  return (
    <div className="rs-field">
      <label className="lq-setting-label" htmlFor={id}>
        {label} <output>{shown}</output>
      </label>
      <input
        ref={input}
        id={id}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        onChange={(event) => onInput(Number(event.target.value))}
      />
    </div>
  );
}

/** A level as a bar from -60 dB to 0 dB (20 log10 of the linear amplitude). */
export function LevelMeter({ level, label }: { level: number | null; label: string }) {
  const db = level !== null && level > 0 ? 20 * Math.log10(level) : -Infinity;
  const share = Number.isFinite(db) ? Math.min(1, Math.max(0, (db + 60) / 60)) : 0;
  return (
    <div className="rs-meter" role="meter" aria-label={label} aria-valuemin={-60} aria-valuemax={0} aria-valuenow={Number.isFinite(db) ? Math.round(db) : -60}>
      <span style={{ width: `${share * 100}%` }} />
    </div>
  );
}
