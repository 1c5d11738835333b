// The sections that set how a clip's picture looks and sits: transform with framing, opacity, crop
// and flip, colour correction, the blurred background. Each reads its values at the playhead through
// the keyframe clock, previews while a field is dragged and commits once through the workspace.

import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import { KEYFRAME_PROPERTIES, MOTION_PROPERTIES } from '../../project/model/keyframes';
import { LOOK_VALUES } from '../../project/model/lookValues';
import type { AppearanceCommands } from '../workspace/useAppearanceCommands';
import { cropSideMax } from './inspectorModel';
import type { KeyframeClock } from './keyframeClock';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';
import { SliderField } from '../kit/fields/SliderField';
import { ResetButton as SectionResetButton } from '../kit/fields/KeyframeControl';
import { EaseField } from '../kit/fields/EaseField';

export type LookOps = Pick<
  AppearanceCommands,
  | 'commitClipLook'
  | 'handlePreviewClipLook'
  | 'handleSetClipColor'
  | 'handleSetClipCrop'
  | 'handleSetClipFraming'
  | 'handleResetClipLook'
  | 'handleToggleKeyframes'
  | 'handleSetKeyframeEase'
>;

export interface LookSectionProps {
  clip: ProjectClip;
  clock: KeyframeClock;
  ops: LookOps;
  idPrefix?: string;
}

const round2 = (v: number) => Math.round(v * 100) / 100;
const round1 = (v: number) => Math.round(v * 10) / 10;

/** The preview handler of a setting: none while it is animated and the playhead is off the clip. */
function previewOf({ clip, clock, ops }: LookSectionProps, prop: string) {
  if (clock.keysOf(prop).length > 0 && clock.atSource === null) return undefined;
  return (value: number | null) => ops.handlePreviewClipLook(clip.id, value === null ? null : { [prop]: value }, clock.atLane);
}

export function LookSlider(props: LookSectionProps & { prop: string; label: string; min?: number; max?: number; step?: number; suffix?: string; onCommit?: (v: number) => void }) {
  const { clip, clock, ops, prop, label } = props;
  const range = KEYFRAME_PROPERTIES[prop];
  const suffix = props.suffix ?? '';
  return (
    <div className="inspectorKeyframeRow">
      <SliderField
        id={`${props.idPrefix ?? 'inspector'}-${prop}-${clip.id}`}
        label={label}
        stacked
        value={round1(clock.valueAt(prop))}
        min={props.min ?? range?.min ?? 0}
        max={props.max ?? range?.max ?? 100}
        step={props.step ?? 1}
        suffix={suffix}
        keyframe={clock.control(prop, label)}
        reset={clock.resetAction(prop, label, suffix)}
        onPreview={previewOf(props, prop)}
        onCommit={props.onCommit ?? ((value) => ops.commitClipLook(clip.id, { [prop]: value }, clock.atLane))}
      />
      <KeyframeEaseField clock={clock} prop={prop} label={label} id={`${props.idPrefix ?? 'inspector'}-${prop}-ease-${clip.id}`} />
    </div>
  );
}

export function KeyframeEaseField({ clock, prop, label, id }: { clock: KeyframeClock; prop: string; label: string; id: string }) {
  const { t } = useTranslation('editor');
  const ease = clock.easeFor([prop]);
  if (ease === undefined || ease === 'mixed') return null;
  return (
    <EaseField
      id={id}
      label={t('inspector.easeToNext', { label })}
      value={ease}
      recommended={KEYFRAME_PROPERTIES[prop]?.ease ?? 'linear'}
      onCommit={(next) => clock.setEase([prop], next)}
    />
  );
}

/** A group's framing: Fill only when every member that shows a picture is in Fill. */
export interface GroupFraming {
  fill: boolean;
  onPick(fit: 'fit' | 'fill'): void;
}

export function TransformSection(props: LookSectionProps & { framing?: boolean; groupFraming?: GroupFraming; help?: string; outputAspect?: number; pictureAspect?: number }) {
  const { t } = useTranslation('editor');
  const { clip, clock, ops } = props;
  const prefix = props.idPrefix ?? 'inspector';
  const label = t('inspector.transform.title');
  const field = (prop: 'x' | 'y' | 'scale' | 'rotation', name: string, min: number, max: number, suffix: string, pair?: boolean) => (
    <NumberField
      id={`${prefix}-${prop}-${clip.id}`}
      label={name}
      fullLabel={pair ? t('inspector.transform.positionOf', { axis: name }) : name}
      bare={pair}
      value={round2(clock.valueAt(prop))}
      min={min}
      max={max}
      step={1}
      suffix={suffix}
      keyframe={pair ? undefined : clock.control(prop, name)}
      reset={pair ? undefined : clock.resetAction(prop, name, suffix)}
      onPreview={previewOf(props, prop)}
      onCommit={(value) => ops.commitClipLook(clip.id, { [prop]: value }, clock.atLane)}
    />
  );
  const position = t('inspector.transform.position');
  const ease = clock.easeFor(MOTION_PROPERTIES);
  return (
    <InspectorSection
      label={label}
      usageId="transform"
      help={props.help}
      actions={<PairDiamond clock={clock} props={MOTION_PROPERTIES} label={label} />}
    >
      <div className="inspectorField inspectorPosition">
        <span className="inspectorField__label">{position}</span>
        {field('x', 'X', -200, 200, '%', true)}
        {field('y', 'Y', -200, 200, '%', true)}
        <PairDiamond clock={clock} props={['x', 'y']} label={position} />
      </div>
      {field('scale', t('inspector.transform.scale'), 1, 1000, '%')}
      {field('rotation', t('inspector.transform.rotation'), -360, 360, '°')}
      {ease !== undefined && (
        <>
          <EaseField
            id={`${prefix}-motion-ease-${clip.id}`}
            label={t('inspector.transform.easing')}
            value={ease}
            recommended="easeInOut"
            onCommit={(next) => clock.setEase(MOTION_PROPERTIES, next)}
          />
          <p className="inspectorNote">{t('inspector.transform.easingNote')}</p>
          <details className="inspectorDisclosure inspectorAdvancedEasing">
            <summary>{t('inspector.transform.advancedEasing')}</summary>
            {(
              [
                ['x', `${position} X`],
                ['y', `${position} Y`],
                ['scale', t('inspector.transform.scale')],
                ['rotation', t('inspector.transform.rotation')],
              ] as const
            ).map(([prop, name]) => (
              <KeyframeEaseField key={prop} clock={clock} prop={prop} label={name} id={`${prefix}-${prop}-ease-${clip.id}`} />
            ))}
          </details>
        </>
      )}
      {props.groupFraming ? <GroupFramingField {...props.groupFraming} /> : props.framing !== false && <FramingField {...props} />}
    </InspectorSection>
  );
}

function PairDiamond({ clock, props, label }: { clock: KeyframeClock; props: readonly string[]; label: string }) {
  const { t } = useTranslation('editor');
  const control = clock.controlPair(props, label);
  const reset = clock.groupResetAction(props, label);
  const on = control.state === 'on';
  return (
    <span className="inspectorKeyframe" role="group" data-state={control.state}>
      <button
        type="button"
        className="inspectorKeyframe__diamond"
        aria-pressed={on}
        aria-label={t(on ? 'inspector.keyframe.remove' : 'inspector.keyframe.add', { label })}
        title={control.disabled ? t('inspector.keyframe.outside') : undefined}
        disabled={control.disabled}
        onClick={control.onToggle}
      >
        ◆
      </button>
      {reset && <SectionResetButton label={label} reset={reset} />}
    </span>
  );
}

/** The scale at which a picture framed by its fit just fits or covers the frame: 100 unless turned off-axis. */
export function framingScale(rotation: number): number | undefined {
  const quarter = ((rotation % 180) + 180) % 180;
  return Math.abs(quarter) < 1e-6 ? 100 : undefined;
}

function FramingButtons({ pressed, onPick, note }: { pressed: 'fit' | 'fill' | null; onPick(fit: 'fit' | 'fill'): void; note: boolean }) {
  const { t } = useTranslation('editor');
  return (
    <div className="inspectorField inspectorFraming">
      <span className="inspectorField__label">{t('inspector.framing.label')}</span>
      <div className="inspectorSegmented" role="group" aria-label={t('inspector.framing.label')}>
        {(['fit', 'fill'] as const).map((option) => (
          <button key={option} type="button" aria-pressed={pressed === option} title={t(`inspector.framing.${option}Title`)} onClick={() => onPick(option)}>
            {t(`inspector.framing.${option}`)}
          </button>
        ))}
      </div>
      {note && <p className="inspectorNote">{t('inspector.framing.note')}</p>}
    </div>
  );
}

function FramingField({ clip, clock, ops }: LookSectionProps) {
  const fit = clip.fit === 'fill' ? 'fill' : 'fit';
  const scale = framingScale(clock.valueAt('rotation'));
  const snapped =
    scale === undefined || (Math.abs(clock.valueAt('x')) < 0.01 && Math.abs(clock.valueAt('y')) < 0.01 && Math.abs(clock.valueAt('scale') - scale) < 0.05);
  const pick = (option: 'fit' | 'fill') => {
    const patch: Record<string, number> = { x: 0, y: 0, ...(scale !== undefined ? { scale } : {}) };
    ops.handleSetClipFraming([clip.id], { fit: option }, { clipId: clip.id, patch, atLane: clock.atLane });
  };
  return <FramingButtons pressed={snapped ? fit : null} onPick={pick} note={!snapped} />;
}

/** A group's framing sets only the fit of its picture members; their own transforms stay. */
function GroupFramingField({ fill, onPick }: GroupFraming) {
  return <FramingButtons pressed={fill ? 'fill' : 'fit'} onPick={onPick} note={false} />;
}

/** `lifted`: the clip (or every clip of the group) lies on an upper track. */
export function OpacitySection(props: LookSectionProps & { lifted: boolean; group?: boolean }) {
  const { t } = useTranslation('editor');
  const label = t('inspector.opacity.title');
  const reset = props.clock.groupResetAction(['opacity'], label);
  const help = props.group ? (props.lifted ? 'inspector.opacity.groupHelpLifted' : 'inspector.opacity.groupHelp') : props.lifted ? 'inspector.opacity.helpLifted' : 'inspector.opacity.help';
  return (
    <InspectorSection
      label={label}
      usageId="opacity"
      help={t(help)}
      actions={reset && <SectionResetButton label={label} reset={reset} />}
    >
      <LookSlider {...props} prop="opacity" label={label} suffix="%" />
    </InspectorSection>
  );
}

const SIDES = [
  ['left', 'right', 'cropLeft', 'cropRight'],
  ['right', 'left', 'cropRight', 'cropLeft'],
  ['top', 'bottom', 'cropTop', 'cropBottom'],
  ['bottom', 'top', 'cropBottom', 'cropTop'],
] as const;

export function CropFlipSection(props: LookSectionProps) {
  const { t } = useTranslation('editor');
  const { clip, clock, ops } = props;
  const cropped = SIDES.some(([, , prop]) => clock.valueAt(prop) > 0 || clock.keysOf(prop).length > 0);
  const flipped = clip.flipH === true || clip.flipV === true;
  return (
    <InspectorSection
      label={t('inspector.crop.title')}
      usageId="crop_flip"
      help={t('inspector.crop.help')}
      actions={
        <button type="button" className="inspectorReset" aria-label={t('inspector.crop.reset')} title={t('inspector.crop.reset')} disabled={!cropped && !flipped} onClick={() => ops.handleSetClipCrop([clip.id], null, clock.atLane)}>
          ↺
        </button>
      }
    >
      <div className="inspectorField">
        <span className="inspectorField__label">{t('inspector.crop.flip')}</span>
        <div className="inspectorSegmented" role="group" aria-label={t('inspector.crop.flip')}>
          <button type="button" aria-pressed={clip.flipH === true} onClick={() => ops.handleSetClipCrop([clip.id], { flipH: clip.flipH !== true }, clock.atLane)}>
            {t('inspector.crop.flipH')}
          </button>
          <button type="button" aria-pressed={clip.flipV === true} onClick={() => ops.handleSetClipCrop([clip.id], { flipV: clip.flipV !== true }, clock.atLane)}>
            {t('inspector.crop.flipV')}
          </button>
        </div>
      </div>
      {SIDES.map(([side, , prop, opposite]) => (
        <LookSlider
          key={side}
          {...props}
          prop={prop}
          label={t(`inspector.crop.${side}`)}
          max={cropSideMax(clock.valueAt(opposite))}
          step={0.1}
          suffix="%"
          onCommit={(value) => ops.handleSetClipCrop([clip.id], { crop: { [side]: value } }, clock.atLane)}
        />
      ))}
    </InspectorSection>
  );
}

const COLOR_PROPS = ['brightness', 'contrast', 'saturation', 'temperature', 'tint'] as const;

export function ColorSection(props: LookSectionProps) {
  const { t } = useTranslation('editor');
  const { clip, clock, ops } = props;
  const untouched = COLOR_PROPS.every((p) => clock.valueAt(p) === 0 && clock.keysOf(p).length === 0);
  return (
    <InspectorSection
      label={t('inspector.color.title')}
      usageId="color"
      help={t('inspector.color.help')}
      actions={
        <button type="button" className="inspectorReset" aria-label={t('inspector.color.reset')} title={t('inspector.color.reset')} disabled={untouched} onClick={() => ops.handleSetClipColor([clip.id], null, clock.atLane)}>
          ↺
        </button>
      }
    >
      {COLOR_PROPS.map((prop) => (
        <LookSlider
          key={prop}
          {...props}
          prop={prop}
          label={t(`inspector.color.${prop}`)}
          min={LOOK_VALUES[prop].min}
          max={LOOK_VALUES[prop].max}
          step={0.1}
          onCommit={(value) => ops.handleSetClipColor([clip.id], { [prop]: value }, clock.atLane)}
        />
      ))}
    </InspectorSection>
  );
}

/** The blurred background of one clip, or of a group's picture members: on only when all of them have it. */
export function BlurredBackgroundSection({ clips, ops }: { clips: readonly ProjectClip[]; ops: LookOps }) {
  const { t } = useTranslation('editor');
  const fill = clips.length > 0 && clips.every((c) => c.fit === 'fill');
  const on = clips.length > 0 && clips.every((c) => c.blurBackground === true);
  const ids = clips.map((c) => c.id);
  return (
    <InspectorSection
      label={t('inspector.blurredBackground.title')}
      usageId="blurred_background"
      help={t('inspector.blurredBackground.help')}
      toggle={{ checked: on && !fill, disabled: fill, onChange: (next) => ops.handleSetClipFraming(ids, { blurBackground: next }) }}
    >
      <p className="inspectorNote">{t(fill ? 'inspector.blurredBackground.fillNote' : 'inspector.blurredBackground.note')}</p>
    </InspectorSection>
  );
}

/** A group's own sound level, on top of each member's. */
export function GroupVolumeSection(props: LookSectionProps) {
  const { t } = useTranslation('editor');
  const title = t('inspector.groupVolume.title');
  const reset = props.clock.groupResetAction(['volume'], title);
  return (
    <InspectorSection label={title} usageId="audio" actions={reset && <SectionResetButton label={title} reset={reset} />}>
      <LookSlider {...props} prop="volume" label={t('inspector.groupVolume.volume')} min={0} max={400} suffix="%" />
      <p className="inspectorNote">{t('inspector.groupVolume.note')}</p>
    </InspectorSection>
  );
}
