// File: the container (which also replaces an audio codec it cannot hold) and the folder.

import { useTranslation } from 'react-i18next';
import { open } from '../core/dialog';
import { audioCodecFor } from '../recording/recorderPrefs';
import type { RecordingFormat } from '../recording/recordingArgs';
import { Group, Hint, SelectField } from '../recorderKit/controls';
import { setPrefs, type SectionProps } from './sectionProps';
import { isAudioOnly } from './settingsState';

export function FileSection({ state, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs } = state;
  const audioOnly = isAudioOnly(state);
  const av1 = prefs.codec === 'av1';
  const folder = prefs.folder ?? state.defaultFolder;
  const choose = async () => {
    try {
      const picked = await open({ directory: true, defaultPath: folder });
      if (typeof picked === 'string' && picked !== '') setPrefs(send, { folder: picked });
    } catch (error) {
      console.warn('[recorder-settings] could not pick a folder', error);
    }
  };
  const format = (value: RecordingFormat) => setPrefs(send, { format: value, audioCodec: audioCodecFor(value, prefs.audioCodec) });
  return (
    <>
      <Group>
        <SelectField
          label={t('settingsCard.file.format')}
          value={prefs.format}
          options={[
            { value: 'mp4', label: t(audioOnly ? 'settingsCard.file.m4a' : 'settingsCard.file.mp4') },
            {
              value: 'mov',
              label: !audioOnly && av1 ? `${t('settingsCard.file.mov')} — ${t('settingsCard.file.notWithAv1')}` : t('settingsCard.file.mov'),
              disabled: !audioOnly && av1,
            },
            { value: 'mkv', label: t(audioOnly ? 'settingsCard.file.mka' : 'settingsCard.file.mkv') },
          ]}
          disabled={state.busy}
          onChange={(value) => format(value as RecordingFormat)}
        />
        <Hint>{t('settingsCard.file.formatHint')}</Hint>
      </Group>
      <Group title={t('settingsCard.file.saveTo')}>
        <div className="rs-row">
          <span className="rs-folder" title={folder}>
            {folder}
          </span>
          <button type="button" disabled={state.busy} onClick={() => void choose()}>
            {t('settingsCard.file.change')}
          </button>
        </div>
      </Group>
    </>
  );
}
