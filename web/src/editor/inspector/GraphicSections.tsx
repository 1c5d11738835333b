// The inspector's sections for pictures whose look lives on their source: a fill clip's colour or
// gradient, a vector graphic's colour, line thickness, shape, outline and shadow, and a still
// picture's outline and shadow. Each change makes a
// new picture, so a colour commits when its picker closes and a slider when it is let go.

import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addGradientStop,
  gradientCss,
  MAX_GRADIENT_STOPS,
  MIN_GRADIENT_STOPS,
  removeGradientStop,
  reverseGradient,
  type FillSpec,
} from '../../project/model/fills';
import type { ElementGraphicLook, LookOutline, LookShadow } from '../../project/model/graphicLook';
import { setShapeValue, shapeValues } from '../../project/model/graphicShapes';
import { shapeControlsOf, type SourceGraphic } from '../../project/model/graphicsCatalogue';
import { normalizeGradient, type SourceGradient } from '../../project/model/sources';
import { ColorPickerPopover } from './fields/ColorPickerPopover';
import { HexField } from './fields/HexField';
import { InspectorSection } from './fields/InspectorSection';
import { SliderField } from './fields/SliderField';
import { SwitchRow } from './fields/SwitchRow';

const ARROWS: Record<string, string> = { topLeft: '↖', top: '↑', topRight: '↗', left: '←', right: '→', bottomLeft: '↙', bottom: '↓', bottomRight: '↘' };

const DIRECTIONS: readonly [string, number][] = [
  ['topLeft', 315],
  ['top', 0],
  ['topRight', 45],
  ['left', 270],
  ['right', 90],
  ['bottomLeft', 225],
  ['bottom', 180],
  ['bottomRight', 135],
];

/** A colour row: the picker swatch (commits the last pick when it closes) and its hex. */
function ColorRow({ id, label, color, disabled, onCommit }: { id: string; label: string; color: string; disabled?: boolean; onCommit(color: string): void }) {
  const { t } = useTranslation('editor');
  const [shown, setShown] = useState<string | null>(null);
  const picked = useRef<string | null>(null);
  const current = shown ?? color;
  return (
    <div className="inspectorField inspectorGraphic__color">
      <span>{label}</span>
      <ColorPickerPopover
        id={id}
        label={label}
        dialogLabel={t('inspector.fill.picker', { label })}
        color={current}
        disabled={disabled}
        onChange={(next) => {
          picked.current = next;
          setShown(next);
        }}
        onClose={() => {
          if (picked.current && picked.current !== color) onCommit(picked.current);
          picked.current = null;
          setShown(null);
        }}
      />
      <span className="inspectorGraphic__hex">{current.toUpperCase()}</span>
    </div>
  );
}

export interface FillSectionProps {
  clipId: string;
  fill: FillSpec;
  disabled: boolean;
  onSetFill(clipId: string, fill: FillSpec): void;
}

export function FillSection({ clipId, fill, disabled, onSetFill }: FillSectionProps) {
  const { t } = useTranslation('editor');
  if (fill.kind === 'color') {
    return (
      <InspectorSection label={t('inspector.fill.solidTitle')} usageId="solid_color" help={t('inspector.fill.solidHelp')}>
        <ColorRow id={`inspector-fill-${clipId}`} label={t('inspector.fill.clipColor')} color={fill.color} disabled={disabled} onCommit={(color) => onSetFill(clipId, { kind: 'color', color })} />
      </InspectorSection>
    );
  }
  const g = fill.gradient;
  const commit = (next: Partial<SourceGradient>) => {
    const gradient = normalizeGradient({ ...g, ...next });
    if (gradient) onSetFill(clipId, { kind: 'gradient', gradient });
  };
  return (
    <InspectorSection label={t('inspector.fill.gradientTitle')} usageId="gradient" help={t('inspector.fill.gradientHelp')}>
      <span className="inspectorGraphic__swatch" style={{ background: gradientCss(g) }} />
      <div className="inspectorField" role="group" aria-label={t('inspector.fill.type')}>
        <span>{t('inspector.fill.type')}</span>
        {(['linear', 'radial'] as const).map((type) => (
          <button key={type} type="button" className="lq-ghost-button" aria-pressed={g.type === type} title={t(`inspector.fill.types.${type}Title`)} disabled={disabled} onClick={() => g.type !== type && commit({ type })}>
            {t(`inspector.fill.types.${type}`)}
          </button>
        ))}
      </div>
      {g.type === 'linear' ? (
        <>
          <div className="inspectorGraphic__directions" role="group" aria-label={t('inspector.fill.direction')}>
            {DIRECTIONS.map(([name, angle]) => (
              <button key={name} type="button" className="lq-ghost-button" aria-label={t(`inspector.fill.directions.${name}`)} title={t(`inspector.fill.directions.${name}`)} aria-pressed={g.angle === angle} disabled={disabled} onClick={() => commit({ angle })}>
                {ARROWS[name]}
              </button>
            ))}
          </div>
          <SliderField id={`inspector-gradient-angle-${clipId}`} label={t('inspector.fill.angle')} value={g.angle} min={0} max={359} suffix="°" disabled={disabled} onCommit={(angle) => commit({ angle })} />
        </>
      ) : (
        <>
          <SliderField id={`inspector-gradient-x-${clipId}`} label={t('inspector.fill.centerX')} value={g.centerX} min={0} max={100} suffix="%" disabled={disabled} onCommit={(centerX) => commit({ centerX })} />
          <SliderField id={`inspector-gradient-y-${clipId}`} label={t('inspector.fill.centerY')} value={g.centerY} min={0} max={100} suffix="%" disabled={disabled} onCommit={(centerY) => commit({ centerY })} />
        </>
      )}
      <div className="inspectorGraphic__stopsHeader" role="group" aria-label={t('inspector.fill.colors')}>
        <span>{t('inspector.fill.colorsCount', { count: g.stops.length })}</span>
        <button type="button" className="lq-ghost-button" title={t('inspector.fill.reverseTitle')} disabled={disabled} onClick={() => onSetFill(clipId, { kind: 'gradient', gradient: reverseGradient(g) })}>
          {t('inspector.fill.reverse')}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          title={g.stops.length >= MAX_GRADIENT_STOPS ? t('inspector.fill.addLimit', { count: MAX_GRADIENT_STOPS }) : t('inspector.fill.addTitle')}
          disabled={disabled || g.stops.length >= MAX_GRADIENT_STOPS}
          onClick={() => onSetFill(clipId, { kind: 'gradient', gradient: addGradientStop(g) })}
        >
          {t('inspector.fill.add')}
        </button>
      </div>
      {g.stops.map((stop, i) => (
        <div key={`${i}-${stop.color}-${stop.position}`} className="inspectorGraphic__stop">
          <ColorRow
            id={`inspector-gradient-stop-${clipId}-${i}`}
            label={t('inspector.fill.stopColor', { index: i + 1 })}
            color={stop.color}
            disabled={disabled}
            onCommit={(color) => commit({ stops: g.stops.map((s, k) => (k === i ? { ...s, color } : s)) })}
          />
          <button
            type="button"
            className="lq-icon-button"
            aria-label={t('inspector.fill.removeStop', { index: i + 1 })}
            title={g.stops.length <= MIN_GRADIENT_STOPS ? t('inspector.fill.removeLimit', { count: MIN_GRADIENT_STOPS }) : t('inspector.fill.removeStop', { index: i + 1 })}
            disabled={disabled || g.stops.length <= MIN_GRADIENT_STOPS}
            onClick={() => onSetFill(clipId, { kind: 'gradient', gradient: removeGradientStop(g, i) })}
          >
            ×
          </button>
          <SliderField id={`inspector-gradient-stop-position-${clipId}-${i}`} label={t('inspector.fill.position')} value={stop.position} min={0} max={100} suffix="%" disabled={disabled} onCommit={(position) => commit({ stops: g.stops.map((s, k) => (k === i ? { ...s, position } : s)) })} />
        </div>
      ))}
    </InspectorSection>
  );
}

const DEFAULT_OUTLINE: LookOutline = { color: '#000000', thickness: 30 };

export interface GraphicOutlineSectionProps {
  id: string;
  usageId: string;
  outline: LookOutline | undefined;
  disabled: boolean;
  onCommit(outline: LookOutline | undefined): void;
}

/** The outline switch, colour and width; switching on brings back the last outline that was on. */
export function GraphicOutlineSection({ id, usageId, outline, disabled, onCommit }: GraphicOutlineSectionProps) {
  const { t } = useTranslation('editor');
  const remembered = useRef<LookOutline>(outline ?? DEFAULT_OUTLINE);
  if (outline) remembered.current = outline;
  const on = outline !== undefined && outline.thickness > 0;
  const shown = outline ?? remembered.current;
  return (
    <InspectorSection label={t('inspector.graphic.outline')} usageId={usageId} defaultOpen={false}>
      <SwitchRow label={t('inspector.graphic.outline')} checked={on} disabled={disabled} onChange={(next) => onCommit(next ? remembered.current : undefined)} />
      <div className="inspectorField">
        <HexField
          label={t('inspector.graphic.outlineColor')}
          value={shown.color}
          onChange={(color) => {
            remembered.current = { ...remembered.current, color };
            if (on) onCommit(remembered.current);
          }}
        />
      </div>
      <SliderField
        id={`${id}-width`}
        label={t('inspector.graphic.outlineWidth')}
        value={shown.thickness}
        min={1}
        max={100}
        disabled={disabled || !on}
        onCommit={(thickness) => {
          remembered.current = { ...remembered.current, thickness };
          onCommit(remembered.current);
        }}
      />
    </InspectorSection>
  );
}

const DEFAULT_SHADOW: LookShadow = { color: '#000000', intensity: 100 };

export interface LookShadowSectionProps {
  id: string;
  shadow: LookShadow | undefined;
  disabled: boolean;
  onCommit(shadow: LookShadow | undefined): void;
}

/** The drop shadow switch, colour and intensity; switching on brings back the last shadow that was on. */
export function LookShadowSection({ id, shadow, disabled, onCommit }: LookShadowSectionProps) {
  const { t } = useTranslation('editor');
  const remembered = useRef<LookShadow>(shadow ?? DEFAULT_SHADOW);
  if (shadow) remembered.current = shadow;
  const shown = shadow ?? remembered.current;
  const change = (next: Partial<LookShadow>) => {
    remembered.current = { ...remembered.current, ...next, intensity: Math.round(next.intensity ?? remembered.current.intensity) };
    if (shadow) onCommit(remembered.current);
  };
  return (
    <InspectorSection
      label={t('inspector.textStyle.shadows')}
      usageId="drop_shadows"
      defaultOpen={false}
      toggle={{ checked: shadow !== undefined, disabled, onChange: (on) => onCommit(on ? remembered.current : undefined) }}
    >
      <div className="inspectorField">
        <span>{t('inspector.textStyle.shadowColor')}</span>
        <HexField label={t('inspector.textStyle.shadowColor')} value={shown.color} onChange={(color) => change({ color })} />
      </div>
      <SliderField id={`${id}-intensity`} label={t('inspector.textStyle.intensity')} value={shown.intensity} min={0} max={200} suffix="%" disabled={disabled || !shadow} onCommit={(intensity) => change({ intensity })} />
    </InspectorSection>
  );
}

export interface StillLookSectionProps {
  clipId: string;
  look: { outline?: LookOutline; shadow?: LookShadow };
  disabled: boolean;
  onSetLook(clipId: string, look: { outline?: LookOutline; shadow?: LookShadow }): void;
}

/** A still picture's outline around its opaque shape and its drop shadow. */
export function StillLookSection({ clipId, look, disabled, onSetLook }: StillLookSectionProps) {
  return (
    <>
      <GraphicOutlineSection id={`inspector-still-outline-${clipId}`} usageId="still_outline" outline={look.outline} disabled={disabled} onCommit={(outline) => onSetLook(clipId, { ...look, outline })} />
      <LookShadowSection id={`inspector-still-shadow-${clipId}`} shadow={look.shadow} disabled={disabled} onCommit={(shadow) => onSetLook(clipId, { ...look, shadow })} />
    </>
  );
}

export interface GraphicSectionProps {
  clipId: string;
  graphic: SourceGraphic;
  disabled: boolean;
  onSetLook(clipId: string, look: ElementGraphicLook): void;
}

export function GraphicSection({ clipId, graphic, disabled, onSetLook }: GraphicSectionProps) {
  const { t } = useTranslation('editor');
  const rules = graphic.graphic.look!;
  const look = graphic.look;
  const controls = shapeControlsOf(rules);
  const values = shapeValues(rules.family, look.shape);
  const filled = rules.maxStroke === 0;
  const help = rules.family === 'arrow' ? 'help' : rules.family === 'underline' ? 'underlineHelp' : rules.family === 'rectangleFrame' ? 'rectangleHelp' : filled ? 'filledHelp' : 'reshapeHelp';
  const set = (next: Partial<ElementGraphicLook>) => onSetLook(clipId, { ...look, ...next });
  const isDefault = look.color === rules.color && look.thickness === rules.thickness && !look.shape;
  return (
    <>
      <InspectorSection
        label={t('inspector.graphic.title')}
        usageId="graphic"
        help={t(`inspector.graphic.${help}`)}
        actions={
          <button type="button" className="lq-ghost-button" disabled={disabled || isDefault} onClick={() => onSetLook(clipId, { color: rules.color, thickness: rules.thickness, outline: look.outline, shadow: look.shadow })}>
            {t('inspector.graphic.reset')}
          </button>
        }
      >
        <ColorRow id={`inspector-graphic-color-${clipId}`} label={t('inspector.graphic.color')} color={look.color} disabled={disabled} onCommit={(color) => set({ color })} />
        {!filled && <SliderField id={`inspector-graphic-thickness-${clipId}`} label={t('inspector.graphic.thickness')} value={look.thickness} min={0} max={100} disabled={disabled} onCommit={(thickness) => set({ thickness })} />}
        {controls.map((control) => (
          <SliderField
            key={control.id}
            id={`inspector-graphic-${control.id}-${clipId}`}
            label={t(`inspector.graphic.controls.${control.id}`)}
            value={values[control.id]!}
            min={control.min}
            max={control.max}
            disabled={disabled}
            onCommit={(value) => set({ shape: setShapeValue(look.shape, control, Math.round(value)) })}
          />
        ))}
      </InspectorSection>
      <GraphicOutlineSection id={`inspector-graphic-outline-${clipId}`} usageId="outline" outline={look.outline} disabled={disabled} onCommit={(outline) => set({ outline })} />
      <LookShadowSection id={`inspector-graphic-shadow-${clipId}`} shadow={look.shadow} disabled={disabled} onCommit={(shadow) => set({ shadow })} />
    </>
  );
}
