// The export dialog's advanced view: the video codec and its encoder among those that passed this
// computer's trial, the rate control with its quality number, bitrate limit, bitrate or maximum file
// size, the ProRes profile, and the sound's codec, bitrate, bit depth, sample rate and channels,
// with a note where a choice asks for more than the footage has.

import type { ChangeEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { ENCODERS, holdsBitrateLimit, isHardwareEncoder, QUALITY_RANGE, type SoundCodec, type VideoCodec } from '../render/encoderArgs';
import type { Recommendation } from '../render/exportPresets';
import {
  containerCodecs,
  PRORES_PROFILES,
  rateControlOf,
  rateControlsOf,
  sampleRatesOf,
  SOUND_BITRATES,
  soundCodecOf,
  VIDEO_CODEC_LABELS,
  withRateControl,
  withSoundCodec,
  withVideoCodec,
  type AdvancedChoices,
  type Choices,
  type ProresProfile,
  type RateControl,
} from './exportChoices';

/** Bitrates within a twentieth of a megabit are the same limit. */
const ABOVE_CAP_MBPS = 0.05;

export interface AdvancedQualityProps {
  choices: Choices;
  onChange: (update: (choices: Choices) => Choices) => void;
  recommendation: Recommendation;
  /** The encoders of the codec that passed the trial; undefined while the trial runs. */
  passing: readonly string[] | undefined;
  /** The encoder the export would use, and the one Auto picks. */
  encoder: string | undefined;
  autoEncoder: string | undefined;
  /** The user's encoder for the codec. */
  encoderChoice: string | undefined;
  onEncoderChoice: (codec: VideoCodec, encoder: string | null) => void;
  /** The footage's sound, for the notes on choices that ask for more. */
  soundSources: readonly SourceInfo[];
  /** The maximum file size field and its refusal, shown under its rate control. */
  sizeField: ReactNode;
  onReset: () => void;
}

interface FieldProps {
  label: string;
  children: ReactNode;
  note?: string | null;
}

function Field({ label, children, note }: FieldProps) {
  return (
    <>
      <label className="lq-export-row">
        <span>{label}</span>
        {children}
      </label>
      {note && <p className="lq-export-note">{note}</p>}
    </>
  );
}

const numberFrom = (event: ChangeEvent<HTMLInputElement>) => (event.target.value.trim() === '' ? null : Number(event.target.value));

export function AdvancedQuality(props: AdvancedQualityProps) {
  const { t } = useTranslation('export');
  const { choices, onChange, recommendation, passing, encoder, autoEncoder, encoderChoice } = props;
  const { advanced } = choices;
  const set = (patch: Partial<AdvancedChoices>) => onChange((current) => ({ ...current, advanced: { ...current.advanced, ...patch } }));
  const video = choices.kind === 'video';
  const held = containerCodecs(choices.kind, choices.container);
  const codec = advanced.videoCodec;
  const rateControl = rateControlOf(choices);
  const soundCodec = soundCodecOf(choices);
  const lossy = soundCodec === 'aac' || soundCodec === 'mp3' || soundCodec === 'opus';
  const encoderName = (name: string) => t(`encoderMetadata.${name}.name`);
  const encoderTag = (name: string) => t(isHardwareEncoder(name) ? 'encoder.hardware' : 'encoder.software');
  const usable = passing ? ENCODERS[codec].encoders.filter((name) => passing.includes(name)) : [];
  const capMbps = recommendation.capBps !== undefined ? recommendation.capBps / 1e6 : undefined;
  const highestRate = Math.max(0, ...props.soundSources.map((info) => info.audioSampleRate ?? 0));
  const allMono = props.soundSources.length > 0 && props.soundSources.every((info) => info.audioChannels === 1);
  const sized = rateControl === 'size';

  return (
    <div className="lq-export-advanced">
      {video && (
        <>
          <Field
            label={t('videoCodec.label')}
            note={[t(`videoCodec.notes.${codec}`), codec === 'av1' && encoder !== undefined && !isHardwareEncoder(encoder) ? t('videoCodec.av1Cpu') : null].filter(Boolean).join(' ')}
          >
            <select className="lq-export-video-codec" value={codec} onChange={(event) => onChange((current) => ({ ...current, advanced: withVideoCodec(current.advanced, event.target.value as VideoCodec) }))}>
              {held.video.map((id) => (
                <option key={id} value={id}>
                  {VIDEO_CODEC_LABELS[id]}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('encoder.label')} note={passing === undefined ? t('encoder.checking') : encoder ? t(`encoderMetadata.${encoder}.note`) : null}>
            <select
              className="lq-export-encoder"
              value={encoderChoice !== undefined && usable.includes(encoderChoice) ? encoderChoice : 'auto'}
              onChange={(event) => props.onEncoderChoice(codec, event.target.value === 'auto' ? null : event.target.value)}
            >
              <option value="auto">{autoEncoder ? t('encoder.auto', { name: encoderName(autoEncoder) }) : t('encoder.autoUnknown')}</option>
              {usable.map((name) => (
                <option key={name} value={name}>
                  {[encoderName(name), encoderTag(name), name === autoEncoder ? t('encoder.automatic') : null].filter(Boolean).join(' · ')}
                </option>
              ))}
            </select>
          </Field>
          {codec === 'prores' ? (
            <Field label={t('prores.label')}>
              <select className="lq-export-prores-profile" value={advanced.proresProfile} onChange={(event) => set({ proresProfile: event.target.value as ProresProfile })}>
                {PRORES_PROFILES.map((profile) => (
                  <option key={profile} value={profile}>
                    {t(`prores.${profile}`)}
                  </option>
                ))}
              </select>
            </Field>
          ) : (
            <>
              <Field label={t('rateControl.label')}>
                <select className="lq-export-rate-control" value={rateControl} onChange={(event) => onChange((current) => withRateControl(current, event.target.value as RateControl))}>
                  {rateControlsOf(choices).map((id) => (
                    <option key={id} value={id}>
                      {t(`rateControl.${id}`)}
                    </option>
                  ))}
                </select>
              </Field>
              {rateControl === 'quality' && (
                <>
                  <Field label={t('qualityNumber.label')} note={t('qualityNumber.range', QUALITY_RANGE[codec])}>
                    <input
                      type="number"
                      className="lq-export-quality-number"
                      min={QUALITY_RANGE[codec].min}
                      max={QUALITY_RANGE[codec].max}
                      step={1}
                      value={advanced.quality}
                      onChange={(event) => {
                        const value = numberFrom(event);
                        const range = QUALITY_RANGE[codec];
                        if (value !== null && Number.isInteger(value) && value >= range.min && value <= range.max) set({ quality: value });
                      }}
                    />
                  </Field>
                  <Field
                    label={t('bitrateLimit.label')}
                    note={
                      advanced.maxVideoBitrateMbps === null
                        ? null
                        : encoder !== undefined && !holdsBitrateLimit(encoder)
                          ? t('bitrateLimit.ignored')
                          : capMbps !== undefined && advanced.maxVideoBitrateMbps > capMbps + ABOVE_CAP_MBPS
                            ? t('bitrateLimit.aboveFootage')
                            : null
                    }
                  >
                    <input
                      type="number"
                      className="lq-export-bitrate-limit"
                      min={0.1}
                      max={200}
                      step="any"
                      placeholder={t('bitrateLimit.none')}
                      value={advanced.maxVideoBitrateMbps ?? ''}
                      onChange={(event) => {
                        const value = numberFrom(event);
                        if (value === null || (value >= 0.1 && value <= 200)) set({ maxVideoBitrateMbps: value });
                      }}
                    />
                    <span>{t('units.mbps')}</span>
                  </Field>
                </>
              )}
              {(rateControl === 'vbr' || rateControl === 'cbr') && (
                <Field label={t('videoBitrate.label')}>
                  <input
                    type="number"
                    className="lq-export-video-bitrate"
                    min={0.1}
                    max={200}
                    step="any"
                    value={advanced.videoBitrateMbps}
                    onChange={(event) => {
                      const value = numberFrom(event);
                      if (value !== null && value >= 0.1 && value <= 200) set({ videoBitrateMbps: value });
                    }}
                  />
                  <span>{t('units.mbps')}</span>
                </Field>
              )}
              {sized && props.sizeField}
            </>
          )}
          <Field label={t('sound.codec')}>
            <select className="lq-export-sound-codec" value={soundCodec} onChange={(event) => onChange((current) => ({ ...current, advanced: withSoundCodec(current.advanced, event.target.value as SoundCodec) }))}>
              {held.sound.map((id) => (
                <option key={id} value={id}>
                  {t(`sound.codecs.${id}`)}
                </option>
              ))}
            </select>
          </Field>
        </>
      )}
      {/* A maximum file size chooses the sound's bitrate and shape itself. */}
      {!sized && lossy && (
        <Field label={t('sound.bitrate')} note={advanced.audioBitrateKbps > recommendation.sound.recommended ? t('sound.bitrateAboveFootage') : null}>
          <select className="lq-export-sound-bitrate" value={String(advanced.audioBitrateKbps)} onChange={(event) => set({ audioBitrateKbps: Number(event.target.value) })}>
            {[...new Set([...SOUND_BITRATES, advanced.audioBitrateKbps])]
              .sort((a, b) => a - b)
              .map((kbps) => (
                <option key={kbps} value={String(kbps)}>
                  {t('units.kbps', { n: kbps })}
                </option>
              ))}
          </select>
        </Field>
      )}
      {!sized && !lossy && (
        <Field label={t('sound.bitDepth')}>
          <select className="lq-export-bit-depth" value={String(advanced.bitDepth)} onChange={(event) => set({ bitDepth: event.target.value === '24' ? 24 : 16 })}>
            {[16, 24].map((bits) => (
              <option key={bits} value={String(bits)}>
                {t('units.bits', { n: bits })}
              </option>
            ))}
          </select>
        </Field>
      )}
      {!sized && (
        <>
          <Field label={t('sound.sampleRate')} note={advanced.sampleRate !== null && highestRate > 0 && advanced.sampleRate > highestRate ? t('sound.rateAboveFootage') : null}>
            <select
              className="lq-export-sample-rate"
              value={advanced.sampleRate === null || !sampleRatesOf(soundCodec).includes(advanced.sampleRate) ? 'match' : String(advanced.sampleRate)}
              onChange={(event) => set({ sampleRate: event.target.value === 'match' ? null : Number(event.target.value) })}
            >
              <option value="match">{t('sound.matchSource')}</option>
              {sampleRatesOf(soundCodec).map((rate) => (
                <option key={rate} value={String(rate)}>
                  {t('units.hz', { n: rate })}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('sound.channels')} note={advanced.channels === 2 && allMono ? t('sound.stereoFromMono') : null}>
            <select
              className="lq-export-channels"
              value={advanced.channels === null ? 'match' : String(advanced.channels)}
              onChange={(event) => set({ channels: event.target.value === 'match' ? null : event.target.value === '1' ? 1 : 2 })}
            >
              <option value="match">{t('sound.matchSource')}</option>
              <option value="2">{t('sound.stereo')}</option>
              <option value="1">{t('sound.mono')}</option>
            </select>
          </Field>
        </>
      )}
      <button type="button" className="lq-export-reset" onClick={props.onReset}>
        {t('reset')}
      </button>
    </div>
  );
}
