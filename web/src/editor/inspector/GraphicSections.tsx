// The inspector's sections for pictures whose look lives on their source: a fill clip's colour or
// gradient, a vector graphic's colour, line thickness, shape, outline and shadow, and a still
// picture's outline and shadow. Each change makes a new picture, so a colour commits when its picker
// closes and a slider when it is let go; until then, and until the new picture is in the document,
// the preview shows a draft of it in place of the source's picture.

import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addGradientStop,
  fillKey,
  gradientCss,
  MAX_GRADIENT_STOPS,
  MIN_GRADIENT_STOPS,
  removeGradientStop,
  reverseGradient,
  type FillSpec,
} from '../../project/model/fills';
import { graphicLookKey, type ElementGraphicLook, type LookOutline, type LookShadow } from '../../project/model/graphicLook';
import { setShapeValue, shapeValues } from '../../project/model/graphicShapes';
import { shapeControlsOf, type SourceGraphic } from '../../project/model/graphicsCatalogue';
import { fitGraphicToFrame, growBox, pictureSize, sizedSvg, vectorArtworkText } from '../../project/model/graphicSvg';
import { normalizeGradient, type SourceGradient } from '../../project/model/sources';
import { stillLookKey } from '../../project/model/stillLook';
import { drawStillLook } from '../workspace/elements/stillPicture';
import { clearDraft, showDraftFill, showDraftPicture } from '../workspace/elements/draftPictures';
import { ColorPickerPopover } from '../kit/fields/ColorPickerPopover';
import { HexField } from '../kit/fields/HexField';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { SliderField } from '../kit/fields/SliderField';
import { SwitchRow } from '../kit/fields/SwitchRow';
import { useLookDraft } from './useLookDraft';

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
interface ColorRowProps {
  id: string;
  label: string;
  color: string;
  disabled?: boolean;
  onPreview?(color: string): void;
  /** The picker closed with nothing new to commit. */
  onCancel?(): void;
  onCommit(color: string): void;
}

function ColorRow({ id, label, color, disabled, onPreview, onCancel, onCommit }: ColorRowProps) {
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
          onPreview?.(next);
        }}
        onClose={() => {
          if (picked.current && picked.current !== color) onCommit(picked.current);
          else onCancel?.();
          picked.current = null;
          setShown(null);
        }}
      />
      <span className="inspectorGraphic__hex">{current.toUpperCase()}</span>
    </div>
  );
}

const committedDraft = <T,>(draft: { value: T; awaiting: string | null } | null): T | undefined => (draft && draft.awaiting !== null ? draft.value : undefined);

export interface FillSectionProps {
  clipId: string;
  sourceId: string;
  /** The picture size of the fill's source, which drafts are drawn at. */
  size: { width: number; height: number };
  fill: FillSpec;
  disabled: boolean;
  onSetFill(clipId: string, fill: FillSpec): void;
}

export function FillSection({ clipId, sourceId, size, fill, disabled, onSetFill }: FillSectionProps) {
  const { t } = useTranslation('editor');
  const draft = useLookDraft<FillSpec>({
    sourceId,
    storedKey: fillKey(fill),
    keyOf: fillKey,
    show: (id, value) => showDraftFill(id, value, size),
    send: (value) => onSetFill(clipId, value),
  });
  // Controls show a committed look that is still on its way; a preview only changes the picture.
  const shown = committedDraft(draft.draft) ?? fill;
  if (shown.kind === 'color') {
    return (
      <InspectorSection label={t('inspector.fill.solidTitle')} usageId="solid_color" help={t('inspector.fill.solidHelp')}>
        <ColorRow
          id={`inspector-fill-${clipId}`}
          label={t('inspector.fill.clipColor')}
          color={shown.color}
          disabled={disabled}
          onPreview={(color) => draft.preview({ kind: 'color', color })}
          onCancel={draft.cancel}
          onCommit={(color) => draft.commit({ kind: 'color', color })}
        />
      </InspectorSection>
    );
  }
  const g = shown.gradient;
  const changed = (next: Partial<SourceGradient>): FillSpec | undefined => {
    const gradient = normalizeGradient({ ...g, ...next });
    return gradient ? { kind: 'gradient', gradient } : undefined;
  };
  const commit = (next: Partial<SourceGradient>) => {
    const value = changed(next);
    if (value) draft.commit(value);
  };
  const preview = (next: Partial<SourceGradient> | null) => {
    const value = next && changed(next);
    if (value) draft.preview(value);
    else draft.cancel();
  };
  const withStop = (i: number, stop: Partial<SourceGradient['stops'][number]>) => ({ stops: g.stops.map((s, k) => (k === i ? { ...s, ...stop } : s)) });
  const slider = (id: string, label: string, value: number, max: number, suffix: string, of: (v: number) => Partial<SourceGradient>) => (
    <SliderField
      id={id}
      label={label}
      value={value}
      min={0}
      max={max}
      suffix={suffix}
      disabled={disabled}
      onPreview={(v) => preview(v === null ? null : of(v))}
      onCommit={(v) => commit(of(v))}
    />
  );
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
          {slider(`inspector-gradient-angle-${clipId}`, t('inspector.fill.angle'), g.angle, 359, '°', (angle) => ({ angle }))}
        </>
      ) : (
        <>
          {slider(`inspector-gradient-x-${clipId}`, t('inspector.fill.centerX'), g.centerX, 100, '%', (centerX) => ({ centerX }))}
          {slider(`inspector-gradient-y-${clipId}`, t('inspector.fill.centerY'), g.centerY, 100, '%', (centerY) => ({ centerY }))}
        </>
      )}
      <div className="inspectorGraphic__stopsHeader" role="group" aria-label={t('inspector.fill.colors')}>
        <span>{t('inspector.fill.colorsCount', { count: g.stops.length })}</span>
        <button type="button" className="lq-ghost-button" title={t('inspector.fill.reverseTitle')} disabled={disabled} onClick={() => draft.commit({ kind: 'gradient', gradient: reverseGradient(g) })}>
          {t('inspector.fill.reverse')}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          title={g.stops.length >= MAX_GRADIENT_STOPS ? t('inspector.fill.addLimit', { count: MAX_GRADIENT_STOPS }) : t('inspector.fill.addTitle')}
          disabled={disabled || g.stops.length >= MAX_GRADIENT_STOPS}
          onClick={() => draft.commit({ kind: 'gradient', gradient: addGradientStop(g) })}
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
            onPreview={(color) => preview(withStop(i, { color }))}
            onCancel={draft.cancel}
            onCommit={(color) => commit(withStop(i, { color }))}
          />
          <button
            type="button"
            className="lq-icon-button"
            aria-label={t('inspector.fill.removeStop', { index: i + 1 })}
            title={g.stops.length <= MIN_GRADIENT_STOPS ? t('inspector.fill.removeLimit', { count: MIN_GRADIENT_STOPS }) : t('inspector.fill.removeStop', { index: i + 1 })}
            disabled={disabled || g.stops.length <= MIN_GRADIENT_STOPS}
            onClick={() => draft.commit({ kind: 'gradient', gradient: removeGradientStop(g, i) })}
          >
            ×
          </button>
          {slider(`inspector-gradient-stop-position-${clipId}-${i}`, t('inspector.fill.position'), stop.position, 100, '%', (position) => withStop(i, { position }))}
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
  onPreview(outline: LookOutline | null): void;
  onCommit(outline: LookOutline | undefined): void;
}

/** The outline switch, colour and width; switching on brings back the last outline that was on. */
export function GraphicOutlineSection({ id, usageId, outline, disabled, onPreview, onCommit }: GraphicOutlineSectionProps) {
  const { t } = useTranslation('editor');
  const remembered = useRef<LookOutline>(outline ?? DEFAULT_OUTLINE);
  if (outline) remembered.current = outline;
  const on = outline !== undefined && outline.thickness > 0;
  const shown = outline ?? remembered.current;
  return (
    <InspectorSection label={t('inspector.graphic.outline')} usageId={usageId} defaultOpen={false}>
      <SwitchRow
        label={t('inspector.graphic.outline')}
        checked={on}
        disabled={disabled}
        onChange={(next) => {
          onPreview(null);
          onCommit(next ? remembered.current : undefined);
        }}
      />
      <div className="inspectorField">
        <HexField
          label={t('inspector.graphic.outlineColor')}
          value={shown.color}
          onChange={(color) => {
            remembered.current = { ...remembered.current, color };
            if (on) onCommit(remembered.current);
            else onPreview(remembered.current);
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
        onPreview={(thickness) => onPreview(thickness === null ? null : { ...remembered.current, thickness })}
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
  onPreview(shadow: LookShadow | null): void;
  onCommit(shadow: LookShadow | undefined): void;
}

/** The drop shadow switch, colour and intensity; switching on brings back the last shadow that was on. */
export function LookShadowSection({ id, shadow, disabled, onPreview, onCommit }: LookShadowSectionProps) {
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
      toggle={{
        checked: shadow !== undefined,
        disabled,
        onChange: (on) => {
          onPreview(null);
          onCommit(on ? remembered.current : undefined);
        },
      }}
    >
      <div className="inspectorField">
        <span>{t('inspector.textStyle.shadowColor')}</span>
        <HexField label={t('inspector.textStyle.shadowColor')} value={shown.color} onChange={(color) => change({ color })} />
      </div>
      <SliderField
        id={`${id}-intensity`}
        label={t('inspector.textStyle.intensity')}
        value={shown.intensity}
        min={0}
        max={200}
        suffix="%"
        disabled={disabled || !shadow}
        onPreview={(intensity) => onPreview(intensity === null ? null : { ...remembered.current, intensity: Math.round(intensity) })}
        onCommit={(intensity) => change({ intensity })}
      />
    </InspectorSection>
  );
}

type StillLookValue = { outline?: LookOutline; shadow?: LookShadow };

export interface StillLookSectionProps {
  clipId: string;
  sourceId: string;
  /** The picture the look redraws: the still look's original, else the source itself. */
  originId: string;
  originSize: { width: number; height: number };
  look: StillLookValue;
  /** The source already has room around the picture (it carries a still look). */
  withSpace: boolean;
  disabled: boolean;
  onSetLook(clipId: string, look: StillLookValue): void;
  loadImage(sourceId: string): Promise<ImageBitmap>;
}

/** A still picture's outline around its opaque shape and its drop shadow. */
export function StillLookSection({ clipId, sourceId, originId, originSize, look, withSpace, disabled, onSetLook, loadImage }: StillLookSectionProps) {
  // Only the newest draw is shown; an ended draft turns away draws still running.
  const drawing = useRef(0);
  const draft = useLookDraft<StillLookValue>({
    sourceId,
    storedKey: stillLookKey(look),
    keyOf: stillLookKey,
    show: (id, value) => {
      const ticket = ++drawing.current;
      void loadImage(originId)
        .then((image) => {
          if (ticket !== drawing.current) return null;
          const canvas = drawStillLook(image, originSize.width, originSize.height, value, withSpace);
          return new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
        })
        .then((blob) => {
          if (blob && ticket === drawing.current) showDraftPicture(id, URL.createObjectURL(blob), { ownsUrl: true });
        })
        .catch((error: unknown) => console.warn('[still-look] could not draw the draft', error));
    },
    send: (value) => onSetLook(clipId, value),
    clear: (id) => {
      drawing.current += 1;
      clearDraft(id);
    },
  });
  const shown = committedDraft(draft.draft) ?? look;
  const preview = (next: StillLookValue | null) => (next ? draft.preview(next) : draft.cancel());
  return (
    <>
      <GraphicOutlineSection
        id={`inspector-still-outline-${clipId}`}
        usageId="still_outline"
        outline={shown.outline}
        disabled={disabled}
        onPreview={(outline) => preview(outline && { ...shown, outline })}
        onCommit={(outline) => draft.commit({ ...shown, outline })}
      />
      <LookShadowSection
        id={`inspector-still-shadow-${clipId}`}
        shadow={shown.shadow}
        disabled={disabled}
        onPreview={(shadow) => preview(shadow && { ...shown, shadow })}
        onCommit={(shadow) => draft.commit({ ...shown, shadow })}
      />
    </>
  );
}

/** How much differing growth counts as the same: the picture's own rounding. */
const GROWTH_SLACK = 0.001;

export interface GraphicSectionProps {
  clipId: string;
  sourceId: string;
  graphic: SourceGraphic;
  /** The clip's current scale. */
  scale: number;
  disabled: boolean;
  onSetLook(clipId: string, look: ElementGraphicLook): void;
  /** Previews the clip's scale, or ends that preview. */
  onPreviewScale(scale: number | null): void;
}

export function GraphicSection({ clipId, sourceId, graphic, scale, disabled, onSetLook, onPreviewScale }: GraphicSectionProps) {
  const { t } = useTranslation('editor');
  const rules = graphic.graphic.look!;
  const scaling = useRef(false);
  const endScale = () => {
    if (!scaling.current) return;
    scaling.current = false;
    onPreviewScale(null);
  };
  const draft = useLookDraft<ElementGraphicLook>({
    sourceId,
    storedKey: graphicLookKey(graphic.look),
    keyOf: graphicLookKey,
    show: (id, value) => {
      const artwork = vectorArtworkText(graphic.graphic);
      if (artwork === undefined) return;
      // Drawn inside the picture's own frame, grown when the outline or shadow needs more room.
      const fitted = fitGraphicToFrame(artwork, graphic.graphic, value, graphic.box);
      const grown = growBox(graphic.box, fitted.growth);
      const size = pictureSize(grown[2], grown[3]);
      showDraftPicture(id, `data:image/svg+xml;charset=utf-8,${encodeURIComponent(sizedSvg(fitted.svg, size.width, size.height))}`);
      if (Math.abs(fitted.growth - graphic.paddingScale) > GROWTH_SLACK) {
        scaling.current = true;
        onPreviewScale((scale * fitted.growth) / graphic.paddingScale);
      } else endScale();
    },
    send: (value) => onSetLook(clipId, value),
    clear: (id) => {
      clearDraft(id);
      endScale();
    },
  });
  const look = committedDraft(draft.draft) ?? graphic.look;
  const controls = shapeControlsOf(rules);
  const values = shapeValues(rules.family, look.shape);
  const filled = rules.maxStroke === 0;
  const help = rules.family === 'arrow' ? 'help' : rules.family === 'underline' ? 'underlineHelp' : rules.family === 'rectangleFrame' ? 'rectangleHelp' : filled ? 'filledHelp' : 'reshapeHelp';
  const withChange = (next: Partial<ElementGraphicLook>): ElementGraphicLook => ({ ...look, ...next });
  const preview = (next: Partial<ElementGraphicLook> | null) => (next ? draft.preview(withChange(next)) : draft.cancel());
  const isDefault = look.color === rules.color && look.thickness === rules.thickness && !look.shape;
  return (
    <>
      <InspectorSection
        label={t('inspector.graphic.title')}
        usageId="graphic"
        help={t(`inspector.graphic.${help}`)}
        actions={
          <button type="button" className="lq-ghost-button" disabled={disabled || isDefault} onClick={() => draft.commit({ color: rules.color, thickness: rules.thickness, outline: look.outline, shadow: look.shadow })}>
            {t('inspector.graphic.reset')}
          </button>
        }
      >
        <ColorRow
          id={`inspector-graphic-color-${clipId}`}
          label={t('inspector.graphic.color')}
          color={look.color}
          disabled={disabled}
          onPreview={(color) => preview({ color })}
          onCancel={draft.cancel}
          onCommit={(color) => draft.commit(withChange({ color }))}
        />
        {!filled && (
          <SliderField
            id={`inspector-graphic-thickness-${clipId}`}
            label={t('inspector.graphic.thickness')}
            value={look.thickness}
            min={0}
            max={100}
            disabled={disabled}
            onPreview={(thickness) => preview(thickness === null ? null : { thickness: Math.round(thickness) })}
            onCommit={(thickness) => draft.commit(withChange({ thickness: Math.round(thickness) }))}
          />
        )}
        {controls.map((control) => (
          <SliderField
            key={control.id}
            id={`inspector-graphic-${control.id}-${clipId}`}
            label={t(`inspector.graphic.controls.${control.id}`)}
            value={values[control.id]!}
            min={control.min}
            max={control.max}
            disabled={disabled}
            onPreview={(value) => preview(value === null ? null : { shape: setShapeValue(look.shape, control, Math.round(value)) })}
            onCommit={(value) => draft.commit(withChange({ shape: setShapeValue(look.shape, control, Math.round(value)) }))}
          />
        ))}
      </InspectorSection>
      <GraphicOutlineSection
        id={`inspector-graphic-outline-${clipId}`}
        usageId="outline"
        outline={look.outline}
        disabled={disabled}
        onPreview={(outline) => preview(outline && { outline })}
        onCommit={(outline) => draft.commit(withChange({ outline }))}
      />
      <LookShadowSection
        id={`inspector-graphic-shadow-${clipId}`}
        shadow={look.shadow}
        disabled={disabled}
        onPreview={(shadow) => preview(shadow && { shadow })}
        onCommit={(shadow) => draft.commit(withChange({ shadow }))}
      />
    </>
  );
}
