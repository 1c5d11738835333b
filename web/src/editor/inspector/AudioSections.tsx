// The audio tab of a clip: the AI speech enhancer first, then its volume in decibels with the mute
// switch and a reset of all sound, fades, loudness normalisation, tone, dynamics and stereo
// handling. Values are read at the playhead through the keyframe clock; sliders preview while
// dragged and commit once through the workspace, and the preview and the export both play what is
// stored.

import { ClipCaptionsSection } from './ClipCaptionsSection';
import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { resetClipAudio } from '../clip_ops/appearance';
import { timelineDuration } from '../clip_ops/clipFields';
import type { Workspace } from '../workspace/useWorkspace';
import {
  channelsOf,
  committedVolume,
  dynamicsParts,
  fadeLimit,
  fadesHint,
  sliderDb,
  sliderDbRange,
  stereoHint,
  toneAdjusted,
  type Channels,
} from './audioModel';
import type { KeyframeClock } from './keyframeClock';
import { AudioMeter } from './AudioMeter';
import { KeyframeEaseField, LookSlider, type LookSectionProps } from './LookSections';
import { AudioEnhanceSection } from './AudioEnhanceSection';
import { NormalizeGroup } from './NormalizeGroup';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { ResetButton as SectionResetButton } from '../kit/fields/KeyframeControl';
import { NumberField } from '../kit/fields/NumberField';
import { SliderField } from '../kit/fields/SliderField';

export interface AudioTabProps {
  ws: Workspace;
  clip: ProjectClip;
  source: ProjectSource | undefined;
  clock: KeyframeClock;
}

const settingsOf = (clip: ProjectClip) => clip.audioSettings as Record<string, unknown> | undefined;

/** Whether the clip has any sound setting a reset would clear. */
const hasSoundSettings = (clip: ProjectClip) => resetClipAudio([clip], [clip.id])[0] !== clip;

export function AudioTab({ ws, clip, source, clock }: AudioTabProps) {
  const look: LookSectionProps = { clip, clock, ops: ws };
  const setVolume = (volume: number) => ws.commitClipLook(clip.id, { volume }, clock.atLane);
  return (
    <>
      <AudioEnhanceSection
        clip={clip}
        source={source}
        isDesktop={ws.isDesktop}
        jobs={ws.enhanceJobs}
        onSetEnhancement={(enhancement) => ws.handleSetClipAudio([clip.id], { enhancement }, clock.atLane)}
      />
      <VolumeSection ws={ws} clip={clip} clock={clock} onSetVolume={setVolume} />
      <FadesSection ws={ws} clip={clip} clock={clock} />
      <NormalizeGroup clip={clip} source={source} isDesktop={ws.isDesktop} onSetVolume={setVolume} />
      <ToneSection {...look} ws={ws} />
      <DynamicsSection {...look} ws={ws} />
      <StereoSection {...look} ws={ws} />
      {source && !source.info.isImage && <ClipCaptionsSection ws={ws} clip={clip} />}
    </>
  );
}

function VolumeSection({ ws, clip, clock, onSetVolume }: { ws: Workspace; clip: ProjectClip; clock: KeyframeClock; onSetVolume(volume: number): void }) {
  const { t } = useTranslation('editor');
  const title = t('inspector.audio.title');
  const label = t('inspector.audio.volume');
  const volume = clock.valueAt('volume');
  const db = sliderDb(volume);
  const range = sliderDbRange(db);
  const animated = clock.keysOf('volume').length > 0;
  const muted = settingsOf(clip)?.muted === true;
  const preview = animated && clock.atSource === null ? undefined : (value: number | null) => ws.handlePreviewClipLook(clip.id, value === null ? null : { volume: committedVolume(value, volume) }, clock.atLane);
  return (
    <InspectorSection
      label={title}
      usageId="audio"
      toggle={{ checked: muted, label: t('inspector.audio.mute'), onChange: (on) => ws.handleSetClipAudio([clip.id], { muted: on }, clock.atLane) }}
      actions={
        <SectionResetButton
          label={title}
          reset={{ disabled: !hasSoundSettings(clip), title: t('inspector.audio.resetAll'), onReset: () => ws.handleResetClipAudio([clip.id]) }}
        />
      }
    >
      <div className="inspectorKeyframeRow">
        <SliderField
          id={`inspector-volume-${clip.id}`}
          label={label}
          stacked
          value={db}
          min={range.min}
          max={range.max}
          step={0.1}
          suffix=" dB"
          keyframe={clock.control('volume', label)}
          reset={{
            disabled: !animated && volume === 100,
            title: t('inspector.resetTo', { label, value: '100%' }),
            onReset: () => ws.handleResetClipLook(clip.id, ['volume']),
          }}
          onPreview={preview}
          onCommit={(value) => onSetVolume(committedVolume(value, volume))}
        />
        <KeyframeEaseField clock={clock} prop="volume" label={label} id={`inspector-volume-ease-${clip.id}`} />
      </div>
      {volume === 0 && <p className="inspectorNote">{t('inspector.audio.silentNote')}</p>}
      <AudioMeter clipId={clip.id} dynamicsOn={dynamicsParts(settingsOf(clip)).length > 0} />
    </InspectorSection>
  );
}

function FadesSection({ ws, clip, clock }: { ws: Workspace; clip: ProjectClip; clock: KeyframeClock }) {
  const { t } = useTranslation('editor');
  const fadeIn = Number(clip.audioFadeInSec ?? 0);
  const fadeOut = Number(clip.audioFadeOutSec ?? 0);
  const max = fadeLimit(timelineDuration(clip));
  const field = (edge: 'fadeIn' | 'fadeOut', value: number) => (
    <NumberField
      id={`inspector-audio-${edge}-${clip.id}`}
      label={t(`inspector.audio.fades.${edge}`)}
      value={value}
      min={0}
      max={max}
      step={0.1}
      suffix="s"
      onCommit={(seconds) => ws.handleSetClipAudio([clip.id], { [edge]: seconds }, clock.atLane)}
    />
  );
  return (
    <InspectorSection label={t('inspector.audio.fades.title')} usageId="fades" defaultOpen={false} hint={fadesHint(fadeIn, fadeOut) ?? t('inspector.audio.fades.none')}>
      {field('fadeIn', fadeIn)}
      {field('fadeOut', fadeOut)}
      <p className="inspectorNote">{t('inspector.audio.fades.note')}</p>
    </InspectorSection>
  );
}

type SoundSliderSpec = readonly [prop: string, suffix: string, step: number];

/** A keyframable sound slider: previews as a look value, commits as a sound setting at the playhead. */
function SoundSlider({ ws, spec, ...look }: LookSectionProps & { ws: Workspace; spec: SoundSliderSpec }) {
  const { t } = useTranslation('editor');
  const [prop, suffix, step] = spec;
  return (
    <LookSlider
      {...look}
      prop={prop}
      label={t(`inspector.audio.settings.${prop}`)}
      suffix={suffix}
      step={step}
      onCommit={(value) => ws.handleSetClipAudio([look.clip.id], { [prop]: value }, look.clock.atLane)}
    />
  );
}

const TONE: readonly SoundSliderSpec[] = [
  ['bass', ' dB', 0.1],
  ['mid', ' dB', 0.1],
  ['treble', ' dB', 0.1],
  ['lowCut', ' Hz', 1],
];

function ToneSection(props: LookSectionProps & { ws: Workspace }) {
  const { t } = useTranslation('editor');
  const adjusted = toneAdjusted(props.clock.valueAt);
  return (
    <InspectorSection label={t('inspector.audio.tone.title')} usageId="tone" defaultOpen={false} hint={t(adjusted ? 'inspector.audio.tone.adjusted' : 'inspector.audio.tone.flat')}>
      {TONE.map((spec) => (
        <SoundSlider key={spec[0]} {...props} spec={spec} />
      ))}
      <p className="inspectorNote">{t('inspector.audio.tone.note')}</p>
    </InspectorSection>
  );
}

const DYNAMICS = [
  { flag: 'compressor', usageId: 'compressor', sliders: [['compressorThreshold', ' dB', 0.1], ['compressorRatio', ':1', 0.1], ['compressorMakeup', ' dB', 0.1]] },
  { flag: 'limiter', usageId: 'peak_limiter', sliders: [['limiterCeiling', ' dBFS', 0.1]] },
  { flag: 'noiseReduction', usageId: 'reduce_quiet_background_noise', sliders: [['noiseThreshold', ' dBFS', 0.1]] },
] as const satisfies readonly { flag: string; usageId: string; sliders: readonly SoundSliderSpec[] }[];

function DynamicsSection(props: LookSectionProps & { ws: Workspace }) {
  const { t } = useTranslation('editor');
  const { clip, clock, ws } = props;
  const settings = settingsOf(clip);
  const parts = dynamicsParts(settings);
  const hint = parts.length > 0 ? parts.map((part) => t(`inspector.audio.dynamics.parts.${part}`)).join(' · ') : t('inspector.audio.dynamics.off');
  return (
    <InspectorSection label={t('inspector.audio.dynamics.title')} usageId="dynamics_noise" defaultOpen={false} hint={hint}>
      {DYNAMICS.map(({ flag, usageId, sliders }) => {
        const on = settings?.[flag] === true;
        return (
          <InspectorSection
            key={flag}
            label={t(`inspector.audio.dynamics.${flag}.title`)}
            usageId={usageId}
            toggle={{ checked: on, onChange: (next) => ws.handleSetClipAudio([clip.id], { [flag]: next }, clock.atLane) }}
            settingsDisabled={!on}
          >
            {sliders.map((spec) => (
              <SoundSlider key={spec[0]} {...props} spec={spec} />
            ))}
            <p className="inspectorNote">{t(`inspector.audio.dynamics.${flag}.note`)}</p>
          </InspectorSection>
        );
      })}
    </InspectorSection>
  );
}

const CHANNELS: readonly Channels[] = ['both', 'left', 'right'];

function StereoSection(props: LookSectionProps & { ws: Workspace }) {
  const { t } = useTranslation('editor');
  const { clip, clock, ws } = props;
  const channels = channelsOf(settingsOf(clip));
  const hint = stereoHint(channels, clock.valueAt('pan'));
  const channelName = (channel: 'left' | 'right') => t(`inspector.audio.stereo.${channel}`);
  const optionText = (option: Channels) => (option === 'both' ? t('inspector.audio.stereo.original') : t('inspector.audio.stereo.channelOnly', { channel: channelName(option) }));
  const hintText =
    hint.kind === 'original'
      ? t('inspector.audio.stereo.original')
      : hint.kind === 'channel'
        ? optionText(hint.channel)
        : t('inspector.audio.stereo.panned', { amount: hint.amount, direction: t(`inspector.audio.stereo.toward.${hint.direction}`) });
  const label = t('inspector.audio.stereo.sourceChannels');
  return (
    <InspectorSection label={t('inspector.audio.stereo.title')} usageId="stereo_channels" defaultOpen={false} hint={hintText}>
      <SoundSlider {...props} spec={['pan', '%', 1]} />
      <div className="inspectorField">
        <span className="inspectorField__label">{label}</span>
        <div className="inspectorSegmented" role="group" aria-label={label}>
          {CHANNELS.map((option) => (
            <button key={option} type="button" aria-pressed={channels === option} onClick={() => ws.handleSetClipAudio([clip.id], { channels: option }, clock.atLane)}>
              {optionText(option)}
            </button>
          ))}
        </div>
      </div>
      <p className="inspectorNote">{t('inspector.audio.stereo.note')}</p>
    </InspectorSection>
  );
}
