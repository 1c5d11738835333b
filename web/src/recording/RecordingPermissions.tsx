// The recording permissions group: the access state of the microphone, the camera when asked for
// and the screen border for screen takes, read without prompting on opening and whenever the
// window gains the focus; "Check again", "Allow access" (with prompting) and the privacy pages.
// Checks never overlap: one asked for while another runs is dropped.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type AccessState, recordingAccess, screenBorderAccess } from './recorderCore';
import { openPrivacySettings } from './recorderInputs';

export interface RecordingPermissionsProps {
  camera: boolean;
  screen: boolean;
}

interface Access {
  microphone: AccessState | null;
  camera: AccessState | null;
  border: 'allowed' | 'blocked' | 'unknown' | null;
}

const STATE_KEYS: Partial<Record<AccessState, string>> = {
  allowed: 'allowed',
  unmanaged: 'unmanaged',
  prompt: 'prompt',
  systemBlocked: 'systemBlocked',
  blocked: 'blocked',
};

export function RecordingPermissions({ camera, screen }: RecordingPermissionsProps) {
  const { t } = useTranslation('recorder');
  const [access, setAccess] = useState<Access | null>(null);
  const [failed, setFailed] = useState(false);
  const running = useRef(false);
  const live = useRef(true);

  const check = useCallback(
    async (request: boolean) => {
      if (running.current) return;
      running.current = true;
      try {
        const [inputs, border] = await Promise.all([
          recordingAccess(true, camera, request),
          screen ? screenBorderAccess(false) : Promise.resolve(null),
        ]);
        if (live.current) {
          setAccess({ microphone: inputs.microphone, camera: inputs.camera, border });
          setFailed(false);
        }
      } catch (error) {
        console.warn('[recorder-settings] could not check recording access', error);
        if (live.current) setFailed(true);
      } finally {
        running.current = false;
      }
    },
    [camera, screen],
  );

  useEffect(() => {
    live.current = true;
    void check(false);
    const onFocus = () => void check(false);
    window.addEventListener('focus', onFocus);
    return () => {
      live.current = false;
      window.removeEventListener('focus', onFocus);
    };
  }, [check]);

  const allowBorder = async () => {
    try {
      const border = await screenBorderAccess(true);
      if (live.current) setAccess((current) => (current ? { ...current, border } : current));
    } catch (error) {
      console.warn('[recorder-settings] could not ask for the screen border', error);
    }
  };

  const privacy = (page: 'microphone' | 'camera' | 'screenBorder') =>
    void openPrivacySettings(page).catch((error: unknown) => console.warn('[recorder-settings] could not open privacy settings', error));

  const row = (input: 'microphone' | 'camera', state: AccessState | null) => (
    <li key={input} data-input={input} data-state={state ?? 'unknown'}>
      <span>{t(`settingsCard.permissions.${input}`)}</span>
      <span className="rs-access">{t(`settingsCard.permissions.state.${(state && STATE_KEYS[state]) ?? 'unconfirmed'}`)}</span>
      <button type="button" onClick={() => privacy(input)}>
        {t('settingsCard.permissions.openSettings')}
      </button>
    </li>
  );

  const needsPermission = access !== null && (access.microphone === 'prompt' || access.camera === 'prompt');
  return (
    <div className="rs-permissions">
      <p className="lq-hint">{t('settingsCard.permissions.intro')}</p>
      {failed && <p className="lq-danger-text">{t('settingsCard.permissions.checkFailed')}</p>}
      <ul>
        {row('microphone', access?.microphone ?? null)}
        {camera && row('camera', access?.camera ?? null)}
      </ul>
      {screen && (
        <div className="rs-border" data-state={access?.border ?? 'unknown'}>
          <p className="lq-hint">{t('settingsCard.permissions.borderNote')}</p>
          {access?.border === 'allowed' ? (
            <p>{t('settingsCard.permissions.borderAllowed')}</p>
          ) : access?.border === 'blocked' ? (
            <button type="button" onClick={() => privacy('screenBorder')}>
              {t('settingsCard.permissions.openSettings')}
            </button>
          ) : (
            <button type="button" onClick={() => void allowBorder()}>
              {t('settingsCard.permissions.allowBorder')}
            </button>
          )}
        </div>
      )}
      <div className="rs-row">
        <button type="button" onClick={() => void check(false)}>
          {t('settingsCard.permissions.checkAgain')}
        </button>
        {needsPermission && (
          <button type="button" className="lq-primary" onClick={() => void check(true)}>
            {t('settingsCard.permissions.allowAccess')}
          </button>
        )}
      </div>
    </div>
  );
}
