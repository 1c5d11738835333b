// The captions' look: text, background box, outline, drop shadows and word highlighting. Every
// control shows its value on the preview while it moves and commits once when the user settles.

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { CaptionStyle } from '../../project/model/captionSettings';
import { availableWeights, resolvedWeight } from '../../project/model/textRanges';
import { ColorPickerPopover } from '../kit/fields/ColorPickerPopover';
import { HexField } from '../kit/fields/HexField';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { ResetButton, type ResetAction } from '../kit/fields/KeyframeControl';
import { SliderField } from '../kit/fields/SliderField';
import { FontPicker, WEIGHT_NAMES } from '../kit/FontPicker';
import { boxSwitchPatch, isDefaultValue, outlineOn, resetPatch, resetTarget, styleValue, type ResettableField } from '../workspace/captions/captionsModel';

export interface StyleEditorProps {
  style: CaptionStyle;
  /** Imported whole-edit subtitles carry no word times, so highlighting is off for them. */
  imported: boolean;
  disabled: boolean;
  onChange(patch: Partial<CaptionStyle>): void;
  onPreview(patch: Partial<CaptionStyle> | null): void;
}

type Slider = { field: Extract<ResettableField, 'fontSize' | 'position' | 'boxOpacity' | 'boxRadius' | 'boxPaddingX' | 'boxPaddingY' | 'outlineWidth' | 'dropShadowIntensity'>; min: number; max: number; step: number; suffix: string };

const SLIDERS: Record<Slider['field'], Slider> = {
  position: { field: 'position', min: 0, max: 100, step: 0.1, suffix: '%' },
  fontSize: { field: 'fontSize', min: 24, max: 160, step: 1, suffix: 'px' },
  boxOpacity: { field: 'boxOpacity', min: 0, max: 100, step: 1, suffix: '%' },
  boxRadius: { field: 'boxRadius', min: 0, max: 80, step: 0.1, suffix: 'px' },
  boxPaddingX: { field: 'boxPaddingX', min: 0, max: 80, step: 0.1, suffix: 'px' },
  boxPaddingY: { field: 'boxPaddingY', min: 0, max: 64, step: 0.1, suffix: 'px' },
  outlineWidth: { field: 'outlineWidth', min: 0, max: 20, step: 0.1, suffix: 'px' },
  dropShadowIntensity: { field: 'dropShadowIntensity', min: 0, max: 200, step: 1, suffix: '%' },
};

type ColorField = Extract<ResettableField, 'color' | 'boxColor' | 'outlineColor' | 'dropShadowColor' | 'highlight'>;

interface ColorProps {
  field: ColorField;
  label: string;
  hexLabel: string | null;
  value: string;
  disabled: boolean;
  reset: ResetAction;
  onChange(patch: Partial<CaptionStyle>): void;
  onPreview(patch: Partial<CaptionStyle> | null): void;
}

/** A colour picked in the popover shows on the preview and commits when the popover closes. */
function CaptionColor({ field, label, hexLabel, value, disabled, reset, onChange, onPreview }: ColorProps) {
  const picked = useRef<string | null>(null);
  return (
    <div className="inspectorField captionsPanel__color" data-caption-field={field}>
      <span>{label}</span>
      <ColorPickerPopover
        id={`caption-${field}`}
        label={label}
        color={value}
        disabled={disabled}
        onChange={(next) => {
          picked.current = next;
          onPreview({ [field]: next });
        }}
        onClose={() => {
          const next = picked.current;
          picked.current = null;
          if (next !== null && next.toLowerCase() !== value.toLowerCase()) onChange({ [field]: next });
          else onPreview(null);
        }}
      />
      {hexLabel && <HexField label={hexLabel} value={value} onChange={(next) => onChange({ [field]: next })} />}
      <ResetButton label={label} reset={reset} disabled={disabled || reset.disabled} />
    </div>
  );
}

export function CaptionStyleEditor({ style, imported, disabled, onChange, onPreview }: StyleEditorProps) {
  const { t } = useTranslation('editor');
  const label = (field: ResettableField) => t(`captionsPanel.fields.${field}`);
  const reset = (field: ResettableField) => ({
    disabled: disabled || isDefaultValue(style, field),
    title: t('captionsPanel.resetTo', { label: label(field), target: resetTarget(field) }),
    onReset: () => {
      onPreview(null);
      onChange(resetPatch(field));
    },
  });
  const slider = (field: Slider['field'], off = false) => {
    const range = SLIDERS[field];
    return (
      <SliderField
        id={`caption-${field}`}
        label={label(field)}
        value={Number(styleValue(style, field))}
        min={range.min}
        max={range.max}
        step={range.step}
        suffix={range.suffix}
        disabled={disabled || off}
        reset={reset(field)}
        onPreview={(value) => onPreview(value === null ? null : { [field]: value })}
        onCommit={(value) => onChange({ [field]: value })}
      />
    );
  };
  const color = (field: ColorField, hex: boolean, off = false) => (
    <CaptionColor field={field} label={label(field)} hexLabel={hex ? t('captionsPanel.hexOf', { label: label(field) }) : null} value={String(styleValue(style, field))} disabled={disabled || off} reset={reset(field)} onChange={onChange} onPreview={onPreview} />
  );
  const weights = availableWeights(style);
  const outline = outlineOn(style);
  const highlightOn = style.highlight !== null;
  const font = style.customFont ? { customFont: style.customFont } : { fontFamily: style.fontFamily ?? 'inter' };
  const section = (key: string, group: string) => {
    const label = t(`captionsPanel.sections.${key}`);
    return {
      label,
      sectionLabel: t(`captionsPanel.groups.${group}`),
      usageId: `caption_${key}`,
      disclosureTitles: { collapse: t('captionsPanel.collapse', { label }), expand: t('captionsPanel.expand', { label }) },
    };
  };
  return (
    <div className="captionsPanel__style" data-captions-style>
      <InspectorSection {...section('text', 'text')}>
        <FontPicker
          font={font}
          title={label('fontFamily')}
          onChoose={(choice) => onChange(choice.customFont ? { customFont: choice.customFont, fontFamily: undefined } : { fontFamily: choice.fontFamily, customFont: undefined })}
          reset={{
            label: label('fontFamily'),
            action: {
              ...reset('fontFamily'),
              disabled: disabled || (!style.customFont && (style.fontFamily ?? 'inter') === 'inter'),
              onReset: () => {
                onPreview(null);
                onChange({ fontFamily: undefined, customFont: undefined });
              },
            },
          }}
        />
        {weights.length >= 2 && (
          <label className="inspectorField">
            <span>{label('fontWeight')}</span>
            <select value={resolvedWeight(style)} disabled={disabled} onChange={(event) => onChange({ fontWeight: Number(event.currentTarget.value) })}>
              {weights.map((weight) => (
                <option key={weight} value={weight}>
                  {t(`inspector.textStyle.weights.${WEIGHT_NAMES[weight]}`)}
                </option>
              ))}
            </select>
            <ResetButton label={label('fontWeight')} reset={{ ...reset('fontWeight'), disabled: disabled || resolvedWeight(style) === resolvedWeight({ ...style, fontWeight: undefined }) }} />
          </label>
        )}
        {slider('position')}
        {slider('fontSize')}
        {color('color', false)}
      </InspectorSection>
      <InspectorSection {...section('box', 'box')} defaultOpen={style.box} settingsDisabled={!style.box} toggle={{ checked: style.box, disabled, label: t('captionsPanel.sections.box'), onChange: (on) => onChange(boxSwitchPatch(style, on)) }}>
        {color('boxColor', true, !style.box)}
        {slider('boxOpacity', !style.box)}
        {slider('boxRadius', !style.box)}
        {slider('boxPaddingX', !style.box)}
        {slider('boxPaddingY', !style.box)}
      </InspectorSection>
      <InspectorSection {...section('outline', 'outline')} defaultOpen={outline} settingsDisabled={!outline} toggle={{ checked: outline, disabled, label: t('captionsPanel.sections.outline'), onChange: (on) => onChange({ outline: on }) }}>
        {color('outlineColor', false, !outline)}
        {slider('outlineWidth', !outline)}
      </InspectorSection>
      <InspectorSection
        {...section('shadow', 'shadow')}
        defaultOpen={style.dropShadow === true}
        settingsDisabled={style.dropShadow !== true}
        toggle={{ checked: style.dropShadow === true, disabled, label: t('captionsPanel.sections.shadow'), onChange: (on) => onChange({ dropShadow: on }) }}
      >
        {color('dropShadowColor', true, style.dropShadow !== true)}
        {slider('dropShadowIntensity', style.dropShadow !== true)}
      </InspectorSection>
      <InspectorSection
        {...section('highlight', 'highlight')}
        defaultOpen={highlightOn && !imported}
        settingsDisabled={!highlightOn || imported}
        toggle={{ checked: highlightOn && !imported, disabled: disabled || imported, label: t('captionsPanel.sections.highlight'), onChange: (on) => onChange({ highlight: on ? '#fff800' : null }) }}
      >
        {imported ? <p className="inspectorNote">{t('captionsPanel.importedNoHighlight')}</p> : color('highlight', false, !highlightOn)}
      </InspectorSection>
      <p className="lq-hint captionsPanel__footnote">
        {t(imported ? 'captionsPanel.importedFootnote' : 'captionsPanel.footnote')}
        {t('captionsPanel.pixelsNote')}
      </p>
    </div>
  );
}
