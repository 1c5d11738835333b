// Audio: the sources (the microphone and the computer sound with their pickers, meters and
// channels), the track layout, the one encoding of every track, and what will be recorded.

import { useTranslation } from 'react-i18next';
import type { RecorderPrefs } from '../recording/recorderPrefs';
import { DEFAULT_BITRATE, LOSSY_BITRATES, nearestBitrate, type AudioCodec, containerHoldsAudio } from '../recording/recordingArgs';
import { Group, Hint, LevelMeter, SelectField, Segmented } from '../recorderKit/controls';
import { setPrefs, type SectionProps } from './sectionProps';
import { isAudioOnly, type RecorderSettingsState } from './settingsState';

const CODECS: readonly AudioCodec[] = ['aac', 'opus', 'flac', 'pcm'];
const OFF = '';

/** Which sources a state records: the microphone, the computer sound. */
export function recordedSources(state: Pick<RecorderSettingsState, 'prefs' | 'desktopAudio'>): { mic: boolean; computer: boolean } {
  const { prefs } = state;
  if (isAudioOnly(state)) return { mic: prefs.audioSource !== 'computer' && prefs.mic, computer: prefs.audioSource !== 'microphone' };
  return { mic: prefs.mic, computer: state.desktopAudio };
}

export function AudioSection({ state, levels, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs, busy } = state;
  const audioOnly = isAudioOnly(state);
  const set = (patch: Partial<RecorderPrefs>) => setPrefs(send, patch);
  const sources = recordedSources(state);
  const showMic = !audioOnly || prefs.audioSource !== 'computer';
  const showComputer = !audioOnly || prefs.audioSource !== 'microphone';
  const twoFiles = state.isBoth && prefs.cameraOutput === 'separate';
  const micProblem = audioOnly && prefs.audioSource !== 'computer' && state.mics.length === 0;
  const computerProblem = audioOnly && prefs.audioSource !== 'microphone' && (!state.outputReady || state.outputs.length === 0);
  const lossy = prefs.audioCodec === 'aac' || prefs.audioCodec === 'opus';
  const deviceName = (list: RecorderSettingsState['mics'], id: string | null) => (list.find((d) => d.id === id) ?? list.find((d) => d.isDefault) ?? list[0])?.name;

  const micValue = prefs.mic ? (prefs.micDeviceId ?? state.mics.find((d) => d.isDefault)?.id ?? state.mics[0]?.id ?? OFF) : OFF;
  const computerValue = prefs.desktopAudio ? (prefs.desktopDeviceId ?? state.outputs.find((d) => d.isDefault)?.id ?? state.outputs[0]?.id ?? OFF) : OFF;
  const devices = (list: RecorderSettingsState['mics']) =>
    list.map((d) => ({ value: d.id, label: d.isDefault ? `${d.name} ${t('settingsCard.audio.default')}` : d.name }));

  return (
    <>
      <Group title={t('settingsCard.audio.sources')}>
        {audioOnly && (
          <>
            <Segmented
              label={t('settingsCard.audio.recordFrom')}
              value={prefs.audioSource}
              options={[
                { value: 'microphone', label: t('settingsCard.audio.microphone') },
                { value: 'computer', label: t('settingsCard.audio.computer') },
                { value: 'both', label: t('settingsCard.audio.both') },
              ]}
              disabled={busy}
              onChange={(audioSource) => set({ audioSource })}
            />
            <Hint>{t(`settingsCard.audio.sourceHint.${prefs.audioSource}`)}</Hint>
            {micProblem && <p className="lq-danger-text">{t('settingsCard.audio.noMicrophone')}</p>}
            {computerProblem && <p className="lq-danger-text">{t('settingsCard.audio.computerUnavailable')}</p>}
          </>
        )}
        {showMic && (
          <div className="rs-device" data-device="mic">
            <span className="lq-setting-label">{deviceName(state.mics, prefs.micDeviceId) ?? t('settingsCard.audio.microphone')}</span>
            {state.isBoth && <Hint>{t(twoFiles ? 'settingsCard.audio.inCameraFile' : 'settingsCard.audio.inScreenVideo')}</Hint>}
            <SelectField
              label={t('settingsCard.audio.microphone')}
              value={micValue}
              options={[...(audioOnly ? [] : [{ value: OFF, label: t('settingsCard.audio.off') }]), ...devices(state.mics)]}
              disabled={busy}
              onChange={(id) => {
                const device = state.mics.find((d) => d.id === id);
                set(device ? { mic: true, micDeviceId: device.id, micLabel: device.name, micWebDeviceId: null } : { mic: false });
              }}
            >
              {state.showLevels && prefs.mic && <LevelMeter level={levels.mic} label={t('settingsCard.audio.microphone')} />}
            </SelectField>
            {prefs.mic ? (
              <>
                <Segmented
                  label={t('settingsCard.audio.channels')}
                  value={prefs.micChannels}
                  options={[
                    { value: 'mono', label: t('settingsCard.audio.mono') },
                    { value: 'stereo', label: t('settingsCard.audio.stereo') },
                  ]}
                  disabled={busy}
                  onChange={(micChannels) => set({ micChannels })}
                />
                <Hint>{t(prefs.micChannels === 'mono' ? 'settingsCard.audio.micMonoHint' : 'settingsCard.audio.micStereoHint')}</Hint>
              </>
            ) : (
              <Hint>{t('settingsCard.audio.micOff')}</Hint>
            )}
          </div>
        )}
        {showComputer && (
          <div className="rs-device" data-device="computer">
            <span className="lq-setting-label">{t('settingsCard.audio.computer')}</span>
            {state.webcam ? (
              <Hint>{t('settingsCard.audio.cameraMicOnly')}</Hint>
            ) : (
              <>
                <SelectField
                  label={t('settingsCard.audio.computer')}
                  value={computerValue}
                  options={[{ value: OFF, label: t(state.outputs.length === 0 ? 'settingsCard.audio.noSpeakersOn' : 'settingsCard.audio.off') }, ...devices(state.outputs)]}
                  disabled={busy}
                  onChange={(id) => set(id === OFF ? { desktopAudio: false } : { desktopAudio: true, desktopDeviceId: id })}
                >
                  {state.showLevels && sources.computer && <LevelMeter level={levels.desktop} label={t('settingsCard.audio.computer')} />}
                </SelectField>
                {sources.computer ? (
                  <>
                    <Segmented
                      label={t('settingsCard.audio.channels')}
                      value={prefs.desktopChannels}
                      options={[
                        { value: 'stereo', label: t('settingsCard.audio.stereo') },
                        { value: 'mono', label: t('settingsCard.audio.mono') },
                      ]}
                      disabled={busy}
                      onChange={(desktopChannels) => set({ desktopChannels })}
                    />
                    <Hint>{t(prefs.desktopChannels === 'stereo' ? 'settingsCard.audio.computerStereoHint' : 'settingsCard.audio.computerMonoHint')}</Hint>
                  </>
                ) : (
                  <Hint>{t(state.outputReady ? 'settingsCard.audio.computerOff' : 'settingsCard.audio.noOutput')}</Hint>
                )}
              </>
            )}
          </div>
        )}
      </Group>
      {sources.mic && sources.computer && (
        <Group title={t('settingsCard.audio.tracks')}>
          <Segmented
            label={t('settingsCard.audio.layout')}
            value={prefs.layout}
            options={[
              { value: 'mixed', label: t('settingsCard.audio.mixed') },
              { value: 'separate', label: t('settingsCard.audio.separate') },
            ]}
            disabled={busy}
            onChange={(layout) => set({ layout })}
          />
          <Hint>{t(prefs.layout === 'mixed' ? 'settingsCard.audio.mixedHint' : 'settingsCard.audio.separateHint')}</Hint>
        </Group>
      )}
      {(sources.mic || sources.computer) && (
        <Group title={t('settingsCard.audio.format')}>
          <Hint>{t('settingsCard.audio.oneFormat')}</Hint>
          <SelectField
            label={t('settingsCard.audio.encoder')}
            value={prefs.audioCodec}
            options={CODECS.filter((codec) => containerHoldsAudio(prefs.format, codec)).map((codec) => ({ value: codec, label: t(`settingsCard.audio.codecs.${codec}`) }))}
            disabled={busy}
            onChange={(value) => {
              const codec = value as AudioCodec;
              set(codec === 'aac' || codec === 'opus' ? { audioCodec: codec, audioBitrate: DEFAULT_BITRATE[codec] } : { audioCodec: codec });
            }}
          />
          {lossy ? (
            <SelectField
              label={t('settingsCard.audio.bitrate')}
              value={String(nearestBitrate(prefs.audioCodec as 'aac' | 'opus', prefs.audioBitrate))}
              options={LOSSY_BITRATES[prefs.audioCodec as 'aac' | 'opus'].map((kbps) => ({
                value: String(kbps),
                label:
                  kbps === DEFAULT_BITRATE[prefs.audioCodec as 'aac' | 'opus']
                    ? `${t('settingsCard.audio.kbps', { kbps })} ${t('settingsCard.audio.recommended')}`
                    : t('settingsCard.audio.kbps', { kbps }),
              }))}
              disabled={busy}
              onChange={(value) => set({ audioBitrate: Number(value) })}
            />
          ) : (
            <Segmented
              label={t('settingsCard.audio.bitDepth')}
              value={prefs.bitDepth}
              options={[
                { value: 16 as const, label: t('settingsCard.audio.bits16') },
                { value: 24 as const, label: t('settingsCard.audio.bits24') },
              ]}
              disabled={busy}
              onChange={(bitDepth) => set({ bitDepth })}
            />
          )}
          <Segmented
            label={t('settingsCard.audio.sampleRate')}
            value={prefs.audioCodec === 'opus' ? 48000 : prefs.sampleRate}
            options={[
              { value: 44100 as const, label: t('settingsCard.audio.rate441') },
              { value: 48000 as const, label: t('settingsCard.audio.rate48') },
            ]}
            disabled={busy || prefs.audioCodec === 'opus'}
            onChange={(sampleRate) => set({ sampleRate })}
          />
          <Hint>{t(prefs.audioCodec === 'opus' ? 'settingsCard.audio.opusHint' : prefs.audioCodec === 'aac' ? 'settingsCard.audio.aacHint' : 'settingsCard.audio.losslessHint')}</Hint>
        </Group>
      )}
      <Group title={t('settingsCard.audio.whatRecorded')}>
        {state.audioSummary.length > 0 ? (
          <ul className="rs-summary">
            {state.audioSummary.map((line) => (
              <li key={line.key}>
                <strong>{line.what}</strong> {line.detail}
              </li>
            ))}
          </ul>
        ) : (
          <Hint>{t(audioOnly ? 'settingsCard.audio.checkDevices' : 'settingsCard.audio.noAudio')}</Hint>
        )}
      </Group>
    </>
  );
}
