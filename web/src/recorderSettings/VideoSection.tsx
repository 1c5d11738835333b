// Video: picture size, rate and quality, the codec and encoder that the trials found working, and
// the log of recent recordings.

import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { recordingLogSummary, type RecorderPrefs, type RecordingLogEntry } from '../recording/recorderPrefs';
import { Group, Hint, SelectField, Segmented, Switch } from '../recorderKit/controls';
import { setPrefs, type SectionProps } from './sectionProps';
import { isAudioOnly } from './settingsState';
import { codecEntries, encoderEntries, encoderHint, type ChoiceEntry } from './videoChoices';

const entryLabel = (t: TFunction<'recorder'>, entry: ChoiceEntry) =>
  typeof entry.label === 'string' ? entry.label : String(t(entry.label.key, entry.label.values ?? {}));

/** m:ss, or h:mm:ss from one hour on. */
export function takeDuration(entry: RecordingLogEntry): string {
  const total = Math.round(entry.frames / entry.fps);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

function RecentRecordings({ log }: { log: RecordingLogEntry[] }) {
  const { t, i18n } = useTranslation('recorder');
  const when = new Intl.DateTimeFormat(i18n.language, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  return (
    <Group title={t('settingsCard.video.recent')}>
      <ul className="rs-log">
        {log.map((entry) => {
          const summary = recordingLogSummary(entry);
          const text =
            summary.key === 'estimatedCaptureStalls'
              ? t('settingsCard.video.stalls', { count: summary.count, share: summary.share === 'under 0.1%' ? t('settingsCard.video.underShare') : summary.share })
              : t(`settingsCard.video.${summary.key}`);
          return (
            <li key={`${entry.at}-${entry.frames}`}>
              <span>
                {when.format(new Date(entry.at))} · {takeDuration(entry)} · {text}
              </span>
              <span className="lq-hint">
                {entry.width}×{entry.height} · {entry.fps}fps · {entry.encoder}
              </span>
            </li>
          );
        })}
      </ul>
      {log.some((e) => e.missedFrames !== null) && <Hint>{t('settingsCard.video.stallsNote')}</Hint>}
      {log.some((e) => (e.missedFrames ?? 0) > 0) && <Hint>{t('settingsCard.video.fellBehind')}</Hint>}
    </Group>
  );
}

export function VideoSection({ state, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs, busy, pipeline } = state;
  if (isAudioOnly(state)) return <Hint>{t('settingsCard.video.audioOnly')}</Hint>;
  const twoFiles = state.isBoth && prefs.cameraOutput === 'separate';
  const testing = pipeline.scanning;
  const hint = encoderHint({ prefs, pipeline, twoFiles, webcam: state.webcam, screenPick: state.screenPick, cameraPick: state.cameraPick });
  const encoders = encoderEntries(prefs, pipeline);
  const listedCount = encoders.filter((e) => !e.disabled && e.value !== 'auto').length;
  const hintText =
    hint.key === 'perFile'
      ? t('settingsCard.video.hints.perFile', { screen: hint.screen, camera: hint.camera })
      : hint.key === 'savedUnavailable'
        ? t('settingsCard.video.hints.savedUnavailable', { encoder: hint.encoder ?? t('settingsCard.video.firstFallback') })
        : t(`settingsCard.video.hints.${hint.key}`);
  const set = (patch: Partial<RecorderPrefs>) => setPrefs(send, patch);
  return (
    <>
      <Group title={t('settingsCard.video.picture')}>
        <SelectField
          label={t('settingsCard.video.quality')}
          value={prefs.quality}
          options={[
            { value: 'best', label: t('settingsCard.video.best') },
            { value: 'balanced', label: t('settingsCard.video.balanced') },
          ]}
          disabled={busy}
          onChange={(value) => set({ quality: value as RecorderPrefs['quality'] })}
        />
        {!state.webcam && (
          <SelectField
            label={t('settingsCard.video.screenSize')}
            value={String(prefs.resolution)}
            options={[
              { value: 'native', label: `${t('settingsCard.video.native')} ${t('settingsCard.video.displayPixels')}` },
              { value: '1080', label: t('settingsCard.video.max1080') },
              { value: '720', label: t('settingsCard.video.max720') },
            ]}
            disabled={busy}
            onChange={(value) => set({ resolution: value === 'native' ? 'native' : (Number(value) as 1080 | 720) })}
          />
        )}
        <Segmented
          label={t('settingsCard.video.frameRate')}
          value={prefs.fps}
          options={[30, 60].map((fps) => ({
            value: fps as 30 | 60,
            label: `${fps}fps`,
            title: state.webcam ? t('settingsCard.video.cameraRate') : twoFiles ? t('settingsCard.video.screenRateTwoFiles') : undefined,
          }))}
          disabled={busy || state.webcam}
          onChange={(fps) => set({ fps })}
        />
        {(state.webcam || twoFiles) && <Hint>{t('settingsCard.video.cameraRate')}</Hint>}
        <Switch label={t('settingsCard.video.cursor')} checked={prefs.captureCursor} disabled={busy || state.webcam} onChange={(captureCursor) => set({ captureCursor })} />
      </Group>
      <Group title={t('settingsCard.video.encoding')}>
        <SelectField
          label={t('settingsCard.video.codec')}
          value={prefs.codec}
          options={codecEntries(prefs, pipeline).map((e) => ({ value: e.value, label: entryLabel(t, e), disabled: e.disabled }))}
          disabled={busy}
          onChange={(value) => set({ codec: value as RecorderPrefs['codec'], encoder: 'auto' })}
        />
        <SelectField
          label={t('settingsCard.video.encoder')}
          value={prefs.encoder}
          options={encoders.map((e) => ({ value: e.value, label: entryLabel(t, e), disabled: e.disabled }))}
          disabled={busy || testing || listedCount === 0}
          onChange={(encoder) => set({ encoder })}
        />
        <Hint>{hintText}</Hint>
        {state.crossGpuAv1 && !testing && <Hint>{t('settingsCard.video.crossGpuAv1')}</Hint>}
        <button type="button" disabled={busy || testing} onClick={() => send({ action: 'recheck' })}>
          {t('settingsCard.video.recheck')}
        </button>
      </Group>
      {state.recordingLog.length > 0 && <RecentRecordings log={state.recordingLog} />}
    </>
  );
}
