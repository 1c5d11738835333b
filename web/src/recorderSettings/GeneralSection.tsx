// General: the audio take's timeline options, the countdown, the toolbar layout, the recording
// permissions and what stays out of sight while recording.

import { useTranslation } from 'react-i18next';
import { platformName } from '../core/platform';
import { CountdownControl } from '../recorderKit/CountdownControl';
import { Group, Hint, Segmented, Switch } from '../recorderKit/controls';
import { RecordingPermissions } from '../recording/RecordingPermissions';
import { setPrefs, type SectionProps } from './sectionProps';
import { computerSoundRecorded, isAudioOnly } from './settingsState';

export function GeneralSection({ state, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs, busy } = state;
  const audioOnly = isAudioOnly(state);
  const take = state.audioTake;
  const sendTake = (change: Partial<{ addToTimeline: boolean; playTimeline: boolean; hearTimeline: boolean }>) =>
    take &&
    send({
      action: 'audioTake',
      value: { addToTimeline: take.addToTimeline, playTimeline: take.playTimeline, hearTimeline: take.hearTimeline, ...change },
    });
  const screen = prefs.captureMode === 'screen' || prefs.captureMode === 'both';
  const visibilityBusy = state.visibility.pending;
  // An X server hands every program the whole screen: no window can be kept out of a capture there.
  const captureAlwaysSeen = platformName() === 'linux';

  return (
    <>
      {take && (
        <Group title={t('settingsCard.general.timeline')}>
          <Switch label={t('settingsCard.general.insertIntoTimeline')} checked={take.addToTimeline} disabled={busy} onChange={(on) => sendTake({ addToTimeline: on })} />
          <Hint>{t(take.addToTimeline ? 'settingsCard.general.insertHint' : 'settingsCard.general.libraryOnlyHint')}</Hint>
          {take.hasTimeline && !computerSoundRecorded(state) && (
            <>
              <Switch label={t('settingsCard.general.playTimeline')} checked={take.playTimeline} disabled={busy} onChange={(on) => sendTake({ playTimeline: on })} />
              {take.playTimeline && (
                <>
                  <Switch label={t('settingsCard.general.hearTimeline')} checked={take.hearTimeline} disabled={busy} onChange={(on) => sendTake({ hearTimeline: on })} />
                  <Hint>{t('settingsCard.general.hearTimelineHint')}</Hint>
                </>
              )}
            </>
          )}
        </Group>
      )}
      <Group title={t('settingsCard.general.countdown')}>
        <CountdownControl
          seconds={audioOnly ? prefs.audioCountdownSeconds : prefs.screenCountdownSeconds}
          hint={t(audioOnly ? 'settingsCard.general.countdownAudioHint' : 'settingsCard.general.countdownScreenHint')}
          disabled={busy}
          onChange={(seconds) => setPrefs(send, audioOnly ? { audioCountdownSeconds: seconds } : { screenCountdownSeconds: seconds })}
        />
      </Group>
      <Group title={t('settingsCard.general.toolbar')}>
        <Segmented
          label={t('settingsCard.general.layout')}
          value={prefs.toolbarLayout}
          options={[
            { value: 'horizontal', label: t('settingsCard.general.horizontal') },
            { value: 'vertical', label: t('settingsCard.general.vertical') },
          ]}
          onChange={(toolbarLayout) => setPrefs(send, { toolbarLayout })}
        />
        <Hint>{t(prefs.toolbarLayout === 'horizontal' ? 'settingsCard.general.horizontalHint' : 'settingsCard.general.verticalHint')}</Hint>
      </Group>
      {(!audioOnly || prefs.audioSource !== 'computer') && (
        <Group title={t('settingsCard.permissions.title')}>
          <RecordingPermissions camera={state.showCamera && !audioOnly} screen={screen} />
        </Group>
      )}
      {!audioOnly && (
        <Group title={t('settingsCard.general.visibility')}>
          <Switch
            label={t('settingsCard.general.hideApp')}
            checked={state.visibility.hidden}
            disabled={visibilityBusy}
            onChange={() => send({ action: 'visibility' })}
          />
          <Hint>{t('settingsCard.general.hideAppHint')}</Hint>
          {state.visibility.error && <p className="lq-danger-text">{t('settingsCard.general.hideAppFailed')}</p>}
          <Switch
            label={t('settingsCard.general.hideControls')}
            checked={prefs.hideRecorderFromCapture && !captureAlwaysSeen}
            disabled={captureAlwaysSeen}
            onChange={(hideRecorderFromCapture) => setPrefs(send, { hideRecorderFromCapture })}
          />
          <Hint>{t(captureAlwaysSeen ? 'settingsCard.general.hideControlsUnavailable' : 'settingsCard.general.hideControlsHint')}</Hint>
        </Group>
      )}
    </>
  );
}
