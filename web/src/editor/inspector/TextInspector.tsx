// The inspector of a text clip: the words in a rich text box, a toolbar whose font, weight, size and
// colour go to the whole clip or, with characters selected, to just those characters, the spacing,
// background, outline, shadow and position settings, and saving the look as a reusable style.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { LiftedClip } from '../../project/model/clips';
import { styleFromTextClip } from '../../project/model/textClips';
import {
  availableWeights,
  remapStyleRanges,
  removeRangeSpan,
  resolvedWeight,
  selectionColor,
  selectionFont,
  selectionFontSize,
  setColorRange,
  setFontFamilyRange,
  setFontSizeRange,
  setFontWeightRange,
  textLines,
  type FontChoice,
} from '../../project/model/textRanges';
import { normalizeTextStyle, type TextStyle } from '../../project/model/textStyle';
import { useSnackbar } from '../../ui/snackbar';
import { saveTextStyle } from '../workspace/savedTextStyles';
import type { TextCommands, TextPatch } from '../workspace/useTextCommands';
import type { KeyframeClock } from './keyframeClock';
import { LookSlider, OpacitySection, type LookOps } from './LookSections';
import { RichTextBox, type TextSelection } from '../kit/RichTextBox';
import { ColorPickerPopover } from '../kit/fields/ColorPickerPopover';
import { FontPicker, WEIGHT_NAMES } from '../kit/FontPicker';
import { HexField } from '../kit/fields/HexField';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';
import { SwitchRow } from '../kit/fields/SwitchRow';

export const TEXT_COMMIT_MS = 600;
const SIZE_PRESETS = [24, 32, 48, 56, 64, 72, 96, 120, 144, 192];

export type TextOps = Pick<TextCommands, 'handleSetTextStyle' | 'handlePreviewTextStyle' | 'handleSetTextAnimation' | 'handleSetTextLoop' | 'handleSetTextOutMatchesIn'>;

interface TextInspectorProps {
  clip: LiftedClip;
  clock: KeyframeClock;
  ops: TextOps & LookOps;
}

/** The words and every range list of a record, as one patch. */
const contentPatch = (style: TextStyle): TextPatch => ({
  content: style.content,
  colorRanges: style.colorRanges,
  fontSizeRanges: style.fontSizeRanges,
  fontFamilyRanges: style.fontFamilyRanges,
  fontWeightRanges: style.fontWeightRanges,
});

/** The record with the box's content, its ranges carried over to it. */
function withContent(style: TextStyle, content: string): TextStyle {
  if (content === style.content) return style;
  return normalizeTextStyle({ ...style, content, ...remapStyleRanges(style.content, content, style) }) ?? style;
}

export function TextInspector({ clip, clock, ops }: TextInspectorProps) {
  const { t } = useTranslation('editor');
  const snackbar = useSnackbar();
  const stored = clip.text as TextStyle;
  // The record as typed so far: each edit carries the ranges over from the one before, so a range
  // follows the words through every keystroke.
  const [draft, setDraft] = useState<TextStyle | null>(null);
  const style = draft ?? stored;
  const latest = useRef(style);
  latest.current = style;
  const box = useRef<HTMLDivElement>(null);
  const toolbar = useRef<HTMLDivElement>(null);
  const [selection, setSelection] = useState<TextSelection | null>(null);
  const ranged = selection !== null && selection.start < selection.end ? selection : null;
  const timer = useRef<number | undefined>(undefined);
  const colorTimer = useRef<number | undefined>(undefined);
  const pending = useRef<{ typed?: TextStyle; color?: string }>({});

  const commitContent = useCallback(() => {
    window.clearTimeout(timer.current);
    const typed = pending.current.typed;
    if (typed === undefined) return;
    delete pending.current.typed;
    ops.handleSetTextStyle(clip.id, contentPatch(typed));
    setDraft(null);
  }, [clip.id, ops]);
  const commitRef = useRef(commitContent);
  commitRef.current = commitContent;
  useEffect(() => () => commitRef.current(), []);

  const onTyped = (content: string) => {
    const typed = withContent(latest.current, content);
    latest.current = typed;
    setDraft(typed);
    pending.current.typed = typed;
    ops.handlePreviewTextStyle(clip.id, contentPatch(typed));
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => commitRef.current(), TEXT_COMMIT_MS);
  };

  /** A toolbar change: the whole clip without a selection, else the selected characters. */
  const apply = (patch: TextPatch) => {
    commitContent();
    // A colour still waiting for its pause goes in first, so no change overtakes it.
    window.clearTimeout(colorTimer.current);
    const color = pending.current.color;
    delete pending.current.color;
    ops.handleSetTextStyle(clip.id, { ...contentPatch(latest.current), ...(color === undefined ? {} : colorPatch(color)), ...patch });
  };

  // A press outside the box, its toolbar and any popover or list lets the held selection go.
  useEffect(() => {
    if (!ranged) return;
    const onDown = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || box.current?.contains(target) || toolbar.current?.contains(target) || target.closest('[role="dialog"], [role="menu"], [role="listbox"], .textKeepSelection')) return;
      setSelection((now) => (now ? { start: now.end, end: now.end } : now));
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [ranged]);

  // ---- colour: previewed while the picker moves, committed after a pause or when it closes ----
  const colorPatch = (color: string): TextPatch => (ranged ? { colorRanges: setColorRange(latest.current.colorRanges, ranged.start, ranged.end, color) } : { color });
  const commitColor = () => {
    window.clearTimeout(colorTimer.current);
    const color = pending.current.color;
    if (color === undefined) return;
    delete pending.current.color;
    apply(colorPatch(color));
  };
  const pickColor = (color: string) => {
    pending.current.color = color;
    ops.handlePreviewTextStyle(clip.id, { ...contentPatch(latest.current), ...colorPatch(color) });
    window.clearTimeout(colorTimer.current);
    colorTimer.current = window.setTimeout(commitColor, TEXT_COMMIT_MS);
  };
  const shownColor = (ranged ? selectionColor(style, ranged.start, ranged.end) : style.color) ?? style.color;

  const setFont = (font: FontChoice) => {
    if (ranged) apply({ fontFamilyRanges: setFontFamilyRange(style, ranged.start, ranged.end, font) });
    else apply(font.customFont ? { customFont: font.customFont } : { fontFamily: font.fontFamily, customFont: undefined });
  };
  const setWeight = (weight: number) => (ranged ? apply({ fontWeightRanges: setFontWeightRange(style, ranged.start, ranged.end, weight) }) : apply({ fontWeight: weight }));
  const sizeAnimated = clock.keysOf('textFontSize').length > 0;
  const setSize = (size: number) => {
    if (ranged) apply({ fontSizeRanges: setFontSizeRange(style.fontSizeRanges ?? [], ranged.start, ranged.end, size, style.fontSize) });
    // An animated size takes the new value as a keyframe at the playhead.
    else if (sizeAnimated) ops.commitClipLook(clip.id, { textFontSize: size }, clock.atLane);
    else apply({ fontSize: size });
  };
  // Off and on again brings back the last width this clip showed.
  const lastOutline = useRef(4);
  if (style.outlineWidth > 0) lastOutline.current = style.outlineWidth;
  const outlineAnimated = clock.keysOf('textOutlineWidth').length > 0;
  const switchOutline = (on: boolean) => {
    if (!on && outlineAnimated) ops.handleResetClipLook(clip.id, ['textOutlineWidth']);
    else apply({ outlineWidth: on ? lastOutline.current : 0 });
  };
  const sizeShown = ranged ? selectionFontSize(style, ranged.start, ranged.end) : Math.round(clock.valueAt('textFontSize'));
  const coloredInside = ranged !== null && style.colorRanges.some((r) => r.start < ranged.end && r.end > ranged.start);
  const look = { clip, clock, ops };

  const weights = availableWeights(style);
  const sizeLabel = ranged ? t('inspector.textStyle.selectedSize') : t('inspector.textStyle.size');
  return (
    <>
      <InspectorSection label={t('inspector.textStyle.title')} usageId="text" actions={<SaveStyleButton capture={() => styleFromTextClip(clip, style)} onSaved={(ok) => snackbar.show(t(ok ? 'inspector.textStyle.saved' : 'inspector.textStyle.saveFailed'), { tone: ok ? 'success' : 'error' })} firstLine={textLines(style.content)[0] ?? ''} />}>
        <div className="inspectorText__toolbar" role="toolbar" aria-label={t('inspector.textStyle.formatting')} ref={toolbar}>
          <FontPicker font={ranged ? selectionFont(style, ranged.start, ranged.end) : style.customFont ? { customFont: style.customFont } : { fontFamily: style.fontFamily }} title={t(ranged ? 'inspector.textStyle.fontSelected' : 'inspector.textStyle.fontWhole')} onChoose={setFont} />
          {weights.length >= 2 && (
            <label className="inspectorField" title={t('inspector.textStyle.weightHelp')}>
              <span>{t('inspector.textStyle.weight')}</span>
              <select value={resolvedWeight(style)} onChange={(event) => setWeight(Number(event.currentTarget.value))}>
                {weights.map((weight) => (
                  <option key={weight} value={weight} style={{ fontWeight: weight }}>
                    {t(`inspector.textStyle.weights.${WEIGHT_NAMES[weight]}`)}
                  </option>
                ))}
              </select>
            </label>
          )}
          <NumberField
            key={`${selection?.start}-${selection?.end}`}
            id={`inspector-text-size-${clip.id}`}
            label={t('inspector.textStyle.size')}
            fullLabel={sizeLabel}
            value={sizeShown ?? style.fontSize}
            mixed={sizeShown === null}
            min={8}
            max={600}
            step={1}
            suffix="px"
            presets={SIZE_PRESETS}
            {...(ranged ? {} : { keyframe: clock.control('textFontSize', t('inspector.textStyle.size')), reset: clock.resetAction('textFontSize', t('inspector.textStyle.size'), 'px') })}
            onCommit={setSize}
          />
          <div className="inspectorField inspectorText__color">
            <ColorPickerPopover id={`inspector-text-color-${clip.id}`} label={t(ranged ? 'inspector.textStyle.selectedColor' : 'inspector.textStyle.color')} color={shownColor} onChange={pickColor} onClose={commitColor} />
            <HexField label={t(ranged ? 'inspector.textStyle.selectedHex' : 'inspector.textStyle.hex')} value={shownColor} onChange={(color) => apply(colorPatch(color))} />
          </div>
          <div className="inspectorText__align" role="group" aria-label={t('inspector.textStyle.align')}>
            {(['left', 'center', 'right'] as const).map((align) => {
              const label = t(`inspector.textStyle.aligns.${align}`);
              return (
                <button key={align} type="button" className="lq-ghost-button" aria-label={label} title={t('inspector.textStyle.wholeClip', { label })} aria-pressed={style.align === align} onMouseDown={(event) => event.preventDefault()} onClick={() => apply({ align })}>
                  {align === 'left' ? '⇤' : align === 'right' ? '⇥' : '↔'}
                </button>
              );
            })}
          </div>
        </div>
        <RichTextBox
          id={`inspector-text-content-${clip.id}`}
          label={t('inspector.textStyle.text')}
          placeholder={t('inspector.textStyle.placeholder')}
          style={style}
          boxRef={box}
          heldSelection={selection}
          onSelectionChange={(start, end) => setSelection((now) => (now?.start === start && now.end === end ? now : { start, end }))}
          onChange={onTyped}
          onBlur={commitContent}
        />
        {ranged && <p className="inspectorNote">{t('inspector.textStyle.selectionNote')}</p>}
        {coloredInside && ranged && (
          <button type="button" className="lq-link-button textKeepSelection" onClick={() => apply({ colorRanges: removeRangeSpan(style.colorRanges, ranged.start, ranged.end) })}>
            {t('inspector.textStyle.baseColor')}
          </button>
        )}
      </InspectorSection>
      <InspectorSection label={t('inspector.textStyle.advanced')} usageId="advanced" defaultOpen={false}>
        <LookSlider {...look} prop="textLetterSpacing" label={t('inspector.textStyle.letterSpacing')} min={-10} max={40} suffix="px" />
        <LookSlider {...look} prop="textLineHeight" label={t('inspector.textStyle.lineHeight')} min={0.8} max={2.5} step={0.1} suffix="×" />
      </InspectorSection>
      <OpacitySection {...look} lifted />
      <InspectorSection label={t('inspector.textStyle.background')} usageId="text_background" defaultOpen={false} toggle={{ checked: style.background === true, onChange: (on) => apply({ background: on }) }} settingsDisabled={style.background !== true}>
        <div className="inspectorField">
          <span>{t('inspector.textStyle.backgroundColor')}</span>
          <HexField label={t('inspector.textStyle.backgroundColor')} value={style.backgroundColor ?? '#000000'} onChange={(color) => apply({ backgroundColor: color })} />
        </div>
        <LookSlider {...look} prop="textBackgroundOpacity" label={t('inspector.opacity.title')} suffix="%" />
        <LookSlider {...look} prop="textBackgroundRadius" label={t('inspector.textStyle.cornerRounding')} suffix="%" />
        <LookSlider {...look} prop="textBackgroundPaddingX" label={t('inspector.textStyle.paddingX')} suffix="px" />
        <LookSlider {...look} prop="textBackgroundPaddingY" label={t('inspector.textStyle.paddingY')} suffix="px" />
      </InspectorSection>
      <InspectorSection label={t('inspector.textStyle.outline')} usageId="outline" defaultOpen={false}>
        <SwitchRow label={t('inspector.textStyle.outline')} checked={style.outlineWidth > 0 || outlineAnimated} onChange={switchOutline} />
        <div className="inspectorField">
          <span>{t('inspector.textStyle.outlineColor')}</span>
          <HexField label={t('inspector.textStyle.outlineColor')} value={style.outlineColor} onChange={(color) => apply({ outlineColor: color })} />
        </div>
        <LookSlider {...look} prop="textOutlineWidth" label={t('inspector.textStyle.outlineWidth')} min={0} max={20} step={0.1} suffix="px" />
      </InspectorSection>
      <InspectorSection label={t('inspector.textStyle.shadows')} usageId="drop_shadows" defaultOpen={false} toggle={{ checked: style.dropShadow === true, onChange: (on) => apply({ dropShadow: on }) }}>
        <div className="inspectorField">
          <span>{t('inspector.textStyle.shadowColor')}</span>
          <HexField label={t('inspector.textStyle.shadowColor')} value={style.dropShadowColor ?? '#000000'} onChange={(color) => apply({ dropShadowColor: color })} />
        </div>
        <LookSlider {...look} prop="textShadowIntensity" label={t('inspector.textStyle.intensity')} min={0} max={200} suffix="%" />
      </InspectorSection>
      <InspectorSection label={t('inspector.textStyle.position')} usageId="position">
        <LookSlider {...look} prop="x" label={t('inspector.textStyle.positionX')} min={0} max={100} suffix="%" />
        <LookSlider {...look} prop="y" label={t('inspector.textStyle.positionY')} min={0} max={100} suffix="%" />
        {(Math.round(clock.valueAt('x')) !== 50 || Math.round(clock.valueAt('y')) !== 50) && (
          <button type="button" className="lq-ghost-button" onClick={() => apply({ x: 50, y: 50 })}>
            {t('inspector.textStyle.center')}
          </button>
        )}
        <p className="inspectorNote">{t('inspector.textStyle.positionNote')}</p>
      </InspectorSection>
    </>
  );
}

function SaveStyleButton({ capture, onSaved, firstLine }: { capture(): ReturnType<typeof styleFromTextClip>; onSaved(ok: boolean): void; firstLine: string }) {
  const { t } = useTranslation('editor');
  const [name, setName] = useState<string | null>(null);
  if (name === null) {
    return (
      <button type="button" className="lq-ghost-button" title={t('inspector.textStyle.saveHelp')} onClick={() => setName(Array.from(firstLine.trim()).slice(0, 80).join('') || t('inspector.textStyle.defaultName'))}>
        {t('inspector.textStyle.saveStyle')}
      </button>
    );
  }
  const save = () => {
    try {
      saveTextStyle(name, capture());
      onSaved(true);
    } catch {
      onSaved(false);
    }
    setName(null);
  };
  return (
    <form
      className="inspectorText__saveForm"
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      <input aria-label={t('inspector.textStyle.styleName')} maxLength={80} autoFocus value={name} onChange={(event) => setName(event.currentTarget.value)} onKeyDown={(event) => event.stopPropagation()} />
      <button type="button" className="lq-ghost-button" onClick={() => setName(null)}>
        {t('inspector.textStyle.cancel')}
      </button>
      <button type="submit" className="lq-primary-button" disabled={name.trim() === ''}>
        {t('inspector.textStyle.saveStyleShort')}
      </button>
    </form>
  );
}
