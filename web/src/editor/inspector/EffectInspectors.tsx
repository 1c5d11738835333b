// The bodies of effect clips, which act on everything below them: blur, spotlight, colour grading,
// keyframes (a move of the whole frame) and the zoom blocks with their framing control.

import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { DEFAULT_COLOR_GRADE, DEFAULT_SPOTLIGHT, normalizeColorGrade, normalizeSpotlight } from '../../project/model/clips';
import { DEFAULT_BLUR, normalizeBlur } from '../../project/model/effectMoves';
import { videoTrackOf } from '../../project/model/tracks';
import { continuesZoom, finalView, isAutoLength, isZoomBlock, SHORTEST_ZOOM, type ZoomEffect } from '../clip_ops/zoomEdits';
import type { AppearanceCommands, EffectRecordKey } from '../workspace/useAppearanceCommands';
import { useWorkspace } from '../workspace/useWorkspace';
import { EaseField } from '../kit/fields/EaseField';
import { FinalZoomStill } from './FinalZoomStill';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { SliderField } from '../kit/fields/SliderField';
import { SwitchRow } from '../kit/fields/SwitchRow';
import { shortDuration } from './inspectorModel';
import type { KeyframeClock } from './keyframeClock';
import { LookSlider, TransformSection, type LookOps } from './LookSections';
import { useBlockPlayer } from './playBlock';
import { ZoomFramingControl } from './ZoomFramingControl';

export const EFFECT_NAMES: Record<string, string> = {
  blur: 'Blur',
  spotlight: 'Spotlight',
  colorGrade: 'Color Grading',
  keyframe: 'Keyframes',
  zoomIn: 'Zoom In',
  zoomOut: 'Zoom Out',
};

const SECTION_IDS: Record<string, string> = {
  blur: 'effect_blur',
  spotlight: 'effect_spotlight',
  colorGrade: 'effect_color_grade',
  keyframe: 'effect_keyframes',
};

export interface EffectBodyProps {
  clip: LiftedClip;
  lifted: readonly LiftedClip[];
  clock: KeyframeClock;
  ops: LookOps &
    Pick<AppearanceCommands, 'handleSetEffectRecord' | 'handleSetEffectZoom' | 'handleSetZoomLength' | 'handlePreviewEffectZoom' | 'handlePreviewEffectDuration'>;
  frameAspect: string;
}

const nameOf = (effect: string) => EFFECT_NAMES[effect] ?? effect;

/** A new number whenever what a zoom's still shows may have changed, to make a new still. */
let stillRequests = 0;

/** A clip as its picture depends on it: its words' text does not show, which of them are kept does. */
const withoutWords = ({ transcript: _words, ...rest }: ProjectClip) => rest;

/** A row of segmented buttons choosing one value of an effect's record. */
function Choice<T extends string>({ label, options, value, onPick }: { label: string; options: readonly { value: T; label: string }[]; value: T; onPick(value: T): void }) {
  return (
    <div className="inspectorField">
      <span className="inspectorField__label">{label}</span>
      <div className="inspectorSegmented" role="group" aria-label={label}>
        {options.map((option) => (
          <button key={option.value} type="button" aria-pressed={value === option.value} onClick={() => value !== option.value && onPick(option.value)}>
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function RecordSliders({ clip, ops, record, rows }: { clip: ProjectClip; ops: EffectBodyProps['ops']; record: EffectRecordKey; rows: readonly { key: string; label: string; min: number; max: number; value: number; suffix?: string }[] }) {
  return (
    <>
      {rows.map((row) => (
        <SliderField
          key={row.key}
          id={`inspector-${record}-${row.key}-${clip.id}`}
          label={row.label}
          stacked
          value={row.value}
          min={row.min}
          max={row.max}
          suffix={row.suffix}
          onCommit={(value) => ops.handleSetEffectRecord(clip.id, record, { [row.key]: value })}
        />
      ))}
    </>
  );
}

export function EffectBody(props: EffectBodyProps) {
  const { t } = useTranslation('editor');
  const { clip, ops, clock } = props;
  const effect = String(clip.effect);
  if (effect === 'zoomIn' || effect === 'zoomOut') return <ZoomEffectInspector {...props} effect={effect} />;
  const name = nameOf(effect);
  const length = (
    <div className="inspectorField">
      <span className="inspectorField__label">{t('inspector.effect.length')}</span>
      <span>{shortDuration(clip.out - clip.in)}</span>
    </div>
  );
  let settings;
  let region = null;
  const shapes = { rect: t('inspector.effect.rect'), ellipse: t('inspector.effect.ellipse'), frame: t('inspector.effect.frame') };
  if (effect === 'blur') {
    const blur = normalizeBlur(clip.blur) ?? DEFAULT_BLUR;
    settings = (
      <>
        <LookSlider clip={clip} clock={clock} ops={ops} prop="blur" label={t('inspector.effect.strength')} suffix="%" />
        <Choice
          label={t('inspector.effect.mode')}
          options={[
            { value: 'gaussian', label: t('inspector.effect.gaussian') },
            { value: 'mosaic', label: t('inspector.effect.mosaic') },
          ]}
          value={blur.mode ?? 'gaussian'}
          onPick={(mode) => ops.handleSetEffectRecord(clip.id, 'blur', { mode: mode === 'mosaic' ? 'mosaic' : undefined })}
        />
        <p className="inspectorNote">{t('inspector.effect.blurNote')}</p>
      </>
    );
    region = (
      <InspectorSection label={t('inspector.effect.region')} usageId="region">
        <Choice
          label={t('inspector.effect.regionShape')}
          options={(['rect', 'ellipse', 'frame'] as const).map((value) => ({ value, label: shapes[value] }))}
          value={blur.shape}
          onPick={(shape) => ops.handleSetEffectRecord(clip.id, 'blur', { shape })}
        />
        {blur.shape === 'frame' ? (
          <p className="inspectorNote">{t('inspector.effect.blurFrameNote')}</p>
        ) : (
          <>
            <LookSlider clip={clip} clock={clock} ops={ops} prop="blurX" label={t('inspector.effect.positionX')} suffix="%" />
            <LookSlider clip={clip} clock={clock} ops={ops} prop="blurY" label={t('inspector.effect.positionY')} suffix="%" />
            <LookSlider clip={clip} clock={clock} ops={ops} prop="blurW" label={t('inspector.effect.width')} suffix="%" />
            <LookSlider clip={clip} clock={clock} ops={ops} prop="blurH" label={t('inspector.effect.height')} suffix="%" />
            {blur.shape === 'rect' && (
              <RecordSliders clip={clip} ops={ops} record="blur" rows={[{ key: 'rounding', label: t('inspector.effect.cornerRadius'), min: 0, max: 100, value: blur.rounding ?? 0, suffix: '%' }]} />
            )}
            <p className="inspectorNote">{t('inspector.effect.blurRegionHint')}</p>
          </>
        )}
      </InspectorSection>
    );
  } else if (effect === 'spotlight') {
    const s = normalizeSpotlight(clip.spotlight) ?? DEFAULT_SPOTLIGHT;
    settings = <RecordSliders clip={clip} ops={ops} record="spotlight" rows={[{ key: 'strength', label: t('inspector.effect.strength'), min: 0, max: 100, value: s.strength, suffix: '%' }]} />;
    region = (
      <InspectorSection label={t('inspector.effect.region')} usageId="region">
        <Choice
          label={t('inspector.effect.shape')}
          options={(['rect', 'ellipse'] as const).map((value) => ({ value, label: shapes[value] }))}
          value={s.shape}
          onPick={(shape) => ops.handleSetEffectRecord(clip.id, 'spotlight', { shape })}
        />
        <RecordSliders
          clip={clip}
          ops={ops}
          record="spotlight"
          rows={[
            { key: 'x', label: t('inspector.effect.positionX'), min: 0, max: 100, value: s.x, suffix: '%' },
            { key: 'y', label: t('inspector.effect.positionY'), min: 0, max: 100, value: s.y, suffix: '%' },
            { key: 'w', label: t('inspector.effect.width'), min: 1, max: 100, value: s.w, suffix: '%' },
            { key: 'h', label: t('inspector.effect.height'), min: 1, max: 100, value: s.h, suffix: '%' },
            ...(s.shape === 'rect' ? [{ key: 'rounding', label: t('inspector.effect.cornerRadius'), min: 0, max: 100, value: s.rounding ?? 0, suffix: '%' }] : []),
            { key: 'feather', label: t('inspector.effect.feather'), min: 0, max: 100, value: s.feather, suffix: '%' },
          ]}
        />
      </InspectorSection>
    );
  } else if (effect === 'colorGrade') {
    const g = normalizeColorGrade(clip.colorGrade) ?? DEFAULT_COLOR_GRADE;
    settings = (
      <RecordSliders
        clip={clip}
        ops={ops}
        record="colorGrade"
        rows={[
          { key: 'brightness', label: t('inspector.color.brightness'), min: -100, max: 100, value: g.brightness },
          { key: 'contrast', label: t('inspector.color.contrast'), min: -100, max: 100, value: g.contrast },
          { key: 'saturation', label: t('inspector.color.saturation'), min: 0, max: 200, value: g.saturation },
          { key: 'temperature', label: t('inspector.color.temperature'), min: -100, max: 100, value: g.temperature },
          { key: 'tint', label: t('inspector.color.tint'), min: -100, max: 100, value: g.tint },
          { key: 'vignette', label: t('inspector.effect.vignette'), min: 0, max: 100, value: g.vignette },
        ]}
      />
    );
  } else if (effect === 'keyframe') {
    settings = (
      <>
        <p className="inspectorNote">{t('inspector.effect.keyframesHint')}</p>
        <TransformSection clip={clip} clock={clock} ops={ops} idPrefix="inspector-adjust" framing={false} help={t('inspector.effect.keyframesHelp')} />
      </>
    );
  } else settings = <p className="inspectorNote">{t('inspector.effect.noSettings')}</p>;
  return (
    <div className="inspectorBody">
      <p className="inspectorContext">{name}</p>
      <InspectorSection label={name} sectionLabel={t('inspector.effect.section')} usageId={SECTION_IDS[effect] ?? `effect_${effect}`}>
        {length}
        {settings}
      </InspectorSection>
      {region}
    </div>
  );
}

function ZoomEffectInspector({ clip, lifted, ops, frameAspect, effect }: EffectBodyProps & { effect: ZoomEffect }) {
  const { t } = useTranslation('editor');
  const name = nameOf(effect);
  const view = finalView(clip);
  const auto = isAutoLength(lifted, clip);
  const length = clip.out - clip.in;
  const continues = continuesZoom(lifted, clip);
  const note =
    effect === 'zoomIn' ? t('inspector.zoom.noteIn') : continues ? t('inspector.zoom.noteOutContinues') : t('inspector.zoom.noteOut');
  const workspace = useWorkspace();
  const blocks = useBlockPlayer(workspace.playhead);
  const start = clip.connectStartSec;
  const end = start + length;
  const track = videoTrackOf(clip);
  // What the zoom acts on: the storyline and the pictures below its track, at the block's end.
  const { previewClips, previewLifted, headGapSec, sources, output } = workspace;
  const story = useMemo(() => JSON.stringify(previewClips.map(withoutWords)), [previewClips]);
  const lower = useMemo(() => JSON.stringify(previewLifted.filter((c) => videoTrackOf(c) < track && !isZoomBlock(c)).map(withoutWords)), [previewLifted, track]);
  // Each input that the still shows makes a new one, and nothing else does (a framing keeps it).
  const stillKey = useMemo(() => `still-${++stillRequests}`, [story, lower, headGapSec, sources, output, end, track]);
  // A preview that outlives the inspector would keep showing a framing nobody chose.
  const previews = useRef(ops);
  previews.current = ops;
  useEffect(
    () => () => {
      previews.current.handlePreviewEffectZoom(clip.id, null);
      previews.current.handlePreviewEffectDuration(clip.id, null);
    },
    [clip.id],
  );
  // A framing being chosen or committed shows the view the block ends on; a commit may re-time the
  // block, so its end is shown again once the new length arrives.
  const endAfterCommit = useRef(false);
  useEffect(() => {
    if (!endAfterCommit.current) return;
    endAfterCommit.current = false;
    blocks.holdAt(start + length);
  }, [blocks, start, length]);
  const commitZoom = (patch: Parameters<typeof ops.handleSetEffectZoom>[1]) => {
    blocks.holdAt(start + length);
    endAfterCommit.current = true;
    ops.handleSetEffectZoom(clip.id, patch);
  };
  return (
    <div className="inspectorBody">
      <div className="inspectorContext inspectorContext--withAction">
        <span>{name}</span>
        <button
          type="button"
          className="lq-ghost-button"
          title={t('inspector.zoom.previewTitle', { name })}
          disabled={!blocks.available() || clip.videoEnabled === false}
          onClick={() => blocks.play(start, start + length)}
        >
          {t('inspector.zoom.preview')}
        </button>
      </div>
      <InspectorSection label={t('inspector.zoom.to', { name })} sectionLabel={t('inspector.effect.section')} usageId={`effect_${effect}`}>
        <ZoomFramingControl
          id={`inspector-zoom-${clip.id}`}
          zoom={view}
          zoomIn={effect === 'zoomIn'}
          aspect={frameAspect}
          onPreview={(value) => {
            if (value) blocks.holdAt(end);
            ops.handlePreviewEffectZoom(clip.id, value);
          }}
          onCommit={commitZoom}
          picture={clip.videoEnabled !== false ? <FinalZoomStill key={stillKey} end={end} track={track} /> : undefined}
          advancedContent={
            <>
              <h4 className="inspectorGroupTitle">{t('inspector.zoom.motion')}</h4>
              <SwitchRow label={t('inspector.zoom.auto')} help={t('inspector.zoom.autoTitle')} checked={auto} onChange={(on) => commitZoom({ autoDuration: on })} />
              {auto ? (
                <div className="inspectorField">
                  <span className="inspectorField__label">{t('inspector.zoom.duration')}</span>
                  <span data-zoom-duration={length}>{`${length.toFixed(1)}s`}</span>
                  <p className="inspectorNote">{t('inspector.zoom.autoHint')}</p>
                </div>
              ) : (
                <SliderField
                  id={`inspector-zoom-duration-${clip.id}`}
                  label={t('inspector.zoom.duration')}
                  value={Math.round(length * 10) / 10}
                  min={SHORTEST_ZOOM}
                  max={10}
                  step={0.1}
                  suffix="s"
                  onPreview={(seconds) => {
                    if (seconds !== null) blocks.holdAt(start + seconds);
                    ops.handlePreviewEffectDuration(clip.id, seconds);
                  }}
                  onCommit={(seconds) => {
                    endAfterCommit.current = true;
                    ops.handleSetZoomLength(clip.id, seconds);
                  }}
                />
              )}
              <EaseField id={`inspector-zoom-ease-${clip.id}`} label={t('inspector.zoom.ease')} value={view.ease} recommended="easeInOut" onCommit={(ease) => commitZoom({ ease })} />
            </>
          }
        />
        <p className="inspectorNote">
          {note}
          {!auto && ` ${t('inspector.zoom.manualNote')}`}
        </p>
      </InspectorSection>
    </div>
  );
}
