// The in-page audio recording dialog of the pages outside the desktop shell: the microphone with
// its level, whether the take goes onto the timeline at the playhead, timeline playback during the
// take, the countdown, and the take itself with its clock.

import '../../styles/dialogs.css';
import './browserAudioDialog.css';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../ui/modal';
import type { FlowDialogProps } from '../flow/recordFlow';
import { ChoiceField, closeRecordDialog, dialogMayClose, RecordActions, SwitchField } from '../RecordDialogPieces';
import { useRecorderPrefs } from '../recorderPrefs';
import { getAudioRecordingTarget } from '../voiceover/audioRecordingTarget';
import { useBrowserTake } from './useBrowserTake';

const clock = (sec: number) => {
  const s = Math.max(0, Math.floor(sec));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

const COUNTDOWNS = [0, 3, 4, 5, 6, 7, 8, 9, 10];

export function BrowserAudioDialog({ onClose, onSaved }: FlowDialogProps) {
  const { t } = useTranslation('recorder');
  const [prefs, setPrefs] = useRecorderPrefs();
  // The editor of the moment the dialog opens; its playback stops while the take is set up.
  const target = useMemo(() => {
    const found = getAudioRecordingTarget();
    try {
      found?.pause();
    } catch (error) {
      console.warn('[audio-recording] could not pause playback', error);
    }
    return found;
  }, []);
  const take = useBrowserTake(prefs, setPrefs, target);
  const [placementShown] = useState(() => target?.getTime() ?? 0);
  const { phase } = take;
  const setup = phase.kind === 'setup' && take.kept === null;
  const microphone = prefs.audioSource === 'microphone';
  const saved = () => {
    onSaved();
    onClose();
  };
  const close = () => closeRecordDialog(phase, take.cancelCountdown, () => take.kept === null && onClose());

  const problem = !microphone
    ? t('audioRecordCard.browserDesktopAudioUnavailable')
    : take.problem === null
      ? null
      : 'key' in take.problem
        ? t(`audioRecordCard.${take.problem.key}`)
        : take.problem.text;

  const state =
    phase.kind === 'countdown'
      ? t('audioRecordCard.getReady')
      : take.kept
        ? t('audioRecordCard.recordingKeptRetrySaving')
        : phase.kind === 'starting'
          ? t('audioRecordCard.starting')
          : phase.kind === 'stopping'
            ? t(phase.discard ? 'audioRecordCard.discarding' : 'audioRecordCard.saving')
            : phase.kind === 'recording'
              ? t('audioRecordCard.recording')
              : take.ready && problem === null
                ? t('audioRecordCard.readyWhenYouAre')
                : t('audioRecordCard.checkSelectedAudioSource');
  const shownClock = phase.kind === 'countdown' ? String(phase.n) : clock(phase.kind === 'recording' || phase.kind === 'stopping' ? take.elapsed : 0);
  const recording = phase.kind === 'recording';
  const chosenMic = take.mics.find((m) => m.id === prefs.micWebDeviceId) ?? take.mics.find((m) => m.isDefault) ?? take.mics[0];
  const canRecord = microphone && take.ready;
  const footer = recording
    ? t('audioRecordCard.stopToSaveRecording')
    : t(prefs.audioAddToTimeline ? 'audioRecordCard.addedAtPlayheadWhenStopped' : 'audioRecordCard.savedToMediaLibraryWhenStopped');

  return (
    <Modal onClose={close} ariaLabel={t('audioRecordCard.recordAudio')} className="browserAudio" closeDisabled={!dialogMayClose(phase) || take.kept !== null}>
      <header className="browserAudio__header">
        <span className="browserAudio__eyebrow">{t('audioRecordCard.audioOnly')}</span>
        <h2>{t('audioRecordCard.recordAudio')}</h2>
        <p>{t('audioRecordCard.recordYourVoiceForYourProject')}</p>
      </header>
      <div className="browserAudio__stage" data-phase={take.kept ? 'kept' : phase.kind}>
        <span className="browserAudio__emblem" aria-hidden="true" style={{ transform: `scale(${1 + Math.min(1, Math.sqrt(take.level)) * 0.5})` }} />
        <span className="browserAudio__state" role="status">
          {recording && <span className="browserAudio__dot" aria-hidden="true" />}
          {state}
        </span>
        <span className="browserAudio__clock" data-testid="browser-audio-clock">
          {shownClock}
        </span>
      </div>
      <section className="browserAudio__settings">
        <ChoiceField
          name="microphone"
          label={t('audioRecordCard.microphone')}
          value={chosenMic?.id ?? ''}
          options={take.mics.map((m) => ({ value: m.id, label: m.name }))}
          level={recording ? undefined : take.level}
          disabled={!setup || take.mics.length === 0}
          onChange={(id) => {
            const device = take.mics.find((m) => m.id === id);
            if (device) setPrefs({ micWebDeviceId: device.id, micLabel: device.name });
          }}
        />
        <SwitchField
          label={t('audioRecordCard.automaticallyInsertAudioRecordingIntoTimeline')}
          checked={prefs.audioAddToTimeline}
          disabled={!setup}
          onChange={(audioAddToTimeline) => setPrefs({ audioAddToTimeline })}
        />
        <p className="lq-hint">
          {prefs.audioAddToTimeline
            ? t('audioRecordCard.audioInsertedAtPlayhead', { time: clock(placementShown) })
            : t('audioRecordCard.savedToMediaLibraryForLater')}
        </p>
        {target && microphone && (
          <>
            <SwitchField
              label={t('audioRecordCard.playTimelineWhileRecording')}
              checked={prefs.audioPlayTimeline}
              disabled={!setup}
              onChange={(audioPlayTimeline) => setPrefs({ audioPlayTimeline })}
            />
            {prefs.audioPlayTimeline && (
              <SwitchField
                label={t('audioRecordingSources.hearTimelineAudio')}
                checked={prefs.audioHearTimeline}
                disabled={!setup}
                onChange={(audioHearTimeline) => setPrefs({ audioHearTimeline })}
              />
            )}
          </>
        )}
        <ChoiceField
          name="countdown"
          label={t('audioRecordCard.countdown')}
          value={String(prefs.audioCountdownSeconds)}
          options={COUNTDOWNS.map((n) => ({ value: String(n), label: n === 0 ? t('audioRecordCard.countdownOff') : t('audioRecordCard.countdownSeconds', { count: n }) }))}
          disabled={!setup}
          onChange={(value) => setPrefs({ audioCountdownSeconds: Number(value) })}
        />
      </section>
      {problem !== null && (
        <p className="lq-danger-text" role="alert">
          {problem}
          {microphone && !take.ready && take.problem !== null && (
            <button type="button" className="lq-link" onClick={take.retryMicrophone}>
              {t('audioRecordCard.tryMicrophoneAgain')}
            </button>
          )}
        </p>
      )}
      <footer className="browserAudio__footer">
        <span className="lq-hint">{footer}</span>
        {take.kept ? (
          <div className="lq-record-actions">
            <button type="button" onClick={take.discard}>
              {t('audioRecordCard.discard')}
            </button>
            <button type="button" className="lq-primary" data-action="retry-save" onClick={() => take.retrySave(saved)}>
              {t('audioRecordCard.retrySave')}
            </button>
          </div>
        ) : (
          <RecordActions
            phase={phase}
            canRecord={canRecord}
            recordTitle={t(microphone ? 'audioRecordCard.recordAudio' : 'audioRecordCard.turnOnAudioSourceToRecord')}
            onRecord={() => take.record(saved)}
            onCancel={() => (phase.kind === 'countdown' ? take.cancelCountdown() : onClose())}
            onStop={take.stop}
            onDiscard={take.discard}
          />
        )}
      </footer>
    </Modal>
  );
}

export default BrowserAudioDialog;
