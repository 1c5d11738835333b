// A slider with a readout that turns into a number input when clicked. It previews every change and
// commits once when the user lets go, types a value, or leaves it; a value beyond the range widens
// the range rather than being clipped.

import * as Slider from '@radix-ui/react-slider';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { typedSliderValue } from '../fieldMath';
import { useSectionSettingsDisabled } from './InspectorSection';
import { KeyframeControl, ResetButton, type KeyframeState, type ResetAction } from './KeyframeControl';

export interface SliderMarks {
  marks: readonly { value: number; label: string }[];
  snap: number;
}

export interface SliderFieldProps {
  id: string;
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  suffix?: string;
  keyframe?: KeyframeState;
  reset?: ResetAction;
  stacked?: boolean;
  marks?: SliderMarks;
  disabled?: boolean;
  onPreview?: (value: number | null) => void;
  onCommit?: (value: number) => void;
}

export function SliderField(props: SliderFieldProps) {
  const { t } = useTranslation('editor');
  const { id, label, value, min, step = 1, suffix = '', marks } = props;
  const max = Math.max(props.max, value);
  const [shown, setShown] = useState(value);
  const [typing, setTyping] = useState<string | null>(null);
  const previewed = useRef(false);
  const pointerDown = useRef(false);
  const latest = useRef(props);
  latest.current = props;
  const sectionOff = useSectionSettingsDisabled();
  const off = props.disabled || sectionOff || !props.onCommit;

  useEffect(() => {
    setShown(value);
    setTyping(null);
  }, [value]);
  // A control that goes away never leaves its preview behind.
  useEffect(() => () => void (previewed.current && latest.current.onPreview?.(null)), []);

  const mark = marks?.marks.find((m) => m.value === shown);
  const readout = mark ? mark.label : `${step < 1 ? shown.toFixed(1) : Math.round(shown)}${suffix}`;

  const change = (next: number) => {
    let v = next;
    if (pointerDown.current && marks) {
      const near = marks.marks.find((m) => Math.abs(m.value - v) <= marks.snap);
      if (near) v = near.value;
    }
    setShown(v);
    previewed.current = true;
    props.onPreview?.(v);
  };

  const acceptTyped = () => {
    if (typing === null) return;
    const typed = typedSliderValue(typing, min, props.max, value);
    setTyping(null);
    if (typed !== null && typed !== shown) {
      setShown(typed);
      props.onCommit?.(typed);
    }
  };

  const resetDisabled = off || (props.reset?.disabled === true && shown === value && typing === null);
  const doReset = props.reset && {
    ...props.reset,
    onReset: () => {
      setTyping(null);
      setShown(value);
      props.onPreview?.(null);
      props.reset?.onReset();
    },
  };

  return (
    <div className={`inspectorField inspectorSlider${props.stacked ? ' inspectorField--stacked' : ''}`}>
      <label className="inspectorField__label" id={`${id}-label`}>
        {label}
      </label>
      <Slider.Root
        className="inspectorSlider__root"
        id={id}
        min={min}
        max={max}
        step={step}
        value={[shown]}
        disabled={off}
        onPointerDown={() => (pointerDown.current = true)}
        onValueChange={([next]) => change(next)}
        onValueCommit={([next]) => {
          pointerDown.current = false;
          props.onCommit?.(next);
        }}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null) && shown !== value) props.onCommit?.(shown);
        }}
      >
        <Slider.Track className="inspectorSlider__track">
          <Slider.Range className="inspectorSlider__range" />
        </Slider.Track>
        <Slider.Thumb
          className="inspectorSlider__thumb"
          aria-labelledby={`${id}-label`}
          aria-valuetext={mark ? `${mark.label} (${shown}${suffix})` : undefined}
        />
      </Slider.Root>
      {typing === null ? (
        <button
          type="button"
          className="inspectorSlider__readout"
          aria-label={t('inspector.editValue', { label })}
          title={t('inspector.clickToType')}
          disabled={off}
          onClick={() => setTyping(String(shown))}
        >
          {readout}
        </button>
      ) : (
        <input
          className="inspectorSlider__input"
          type="number"
          aria-label={t('inspector.valueOf', { label })}
          min={min}
          max={max}
          step={step}
          value={typing}
          autoFocus
          onFocus={(event) => event.currentTarget.select()}
          onChange={(event) => setTyping(event.currentTarget.value)}
          onBlur={acceptTyped}
          onKeyDown={(event) => {
            if (event.key === 'Enter') acceptTyped();
            else if (event.key === 'Escape') setTyping(null);
          }}
        />
      )}
      {props.keyframe && <KeyframeControl control={props.keyframe} label={label} reset={doReset} />}
      {!props.keyframe && doReset && <ResetButton label={label} reset={doReset} disabled={resetDisabled} />}
    </div>
  );
}
