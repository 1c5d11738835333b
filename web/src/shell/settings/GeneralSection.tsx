// General: theme, language, window behaviour, privacy, and the reset of all settings.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../core';
import { getAppearance, setAppearance, subscribeAppearance } from '../../theme/appearance';
import type { AppearancePreference } from '../../prefs/preferences';
import { getMinimizeToTray, setMinimizeToTray, trayAvailable } from '../minimizeToTray';
import { setUsageStatsEnabled } from '../usage';
import { DesktopSwitch } from './DesktopSwitch';
import { LanguagePicker } from './LanguagePicker';
import { RecordingBusyError, resetAllSettings } from './resetAllSettings';

function ThemeSelect() {
  const { t } = useTranslation('settings');
  const [value, setValue] = useState<AppearancePreference>(getAppearance);
  const [error, setError] = useState(false);
  useEffect(() => subscribeAppearance((preference) => setValue(preference)), []);
  return (
    <div className="lq-setting">
      <label className="lq-setting-label" htmlFor="lq-theme">
        {t('theme.label')}
      </label>
      <select
        id="lq-theme"
        value={value}
        onChange={(event) => {
          const next = event.target.value as AppearancePreference;
          setValue(next);
          try {
            setAppearance(next);
            setError(false);
          } catch (failure) {
            console.warn('[prefs] could not save appearance', failure);
            setError(true);
          }
        }}
      >
        <option value="dark">{t('theme.dark')}</option>
        <option value="light">{t('theme.light')}</option>
        <option value="system">{t('theme.system')}</option>
      </select>
      <p className="lq-hint">{t('appearance.hint')}</p>
      {error && (
        <p className="lq-danger-text" role="alert">
          {t('appearance.saveError')}
        </p>
      )}
    </div>
  );
}

interface UsageSettings {
  enabled: boolean;
}

/** The preference controls; remounted after a reset so they read their values again. */
export function GeneralControls() {
  const { t } = useTranslation('settings');
  return (
    <>
      <h3>{t('groups.appearance')}</h3>
      <ThemeSelect />
      <h3>{t('groups.language')}</h3>
      <LanguagePicker />
      <h3>{t('groups.window')}</h3>
      <DesktopSwitch
        label={t('tray.label')}
        hint={t('tray.hint')}
        load={getMinimizeToTray}
        save={setMinimizeToTray}
        readFailure="[window] could not read tray preference"
        saveFailure="[window] could not change tray preference"
        availability={{ available: trayAvailable, reason: t('tray.unavailable') }}
      />
      <h3>{t('groups.privacy')}</h3>
      <DesktopSwitch
        label={t('usageStats.label')}
        hint={t('usageStats.hint')}
        load={async () => (await invoke<UsageSettings>('usage_stats_settings')).enabled === true}
        save={setUsageStatsEnabled}
        readFailure="[usage-stats] could not read the setting"
        saveFailure="[usage-stats] could not change the setting"
      />
    </>
  );
}

export interface ResetBlockProps {
  /** Scroll the block into view once mounted. */
  show: boolean;
  onBusy(busy: boolean): void;
  onReset(): void;
}

export function ResetBlock({ show, onBusy, onReset }: ResetBlockProps) {
  const { t } = useTranslation('settings');
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState<{ text: string; tone: 'success' | 'danger' } | null>(null);
  const block = useRef<HTMLDivElement>(null);
  const start = useRef<HTMLButtonElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (show) block.current?.scrollIntoView?.({ block: 'center' });
  }, [show]);
  useEffect(() => {
    if (confirming) cancel.current?.focus();
  }, [confirming]);

  const confirm = async () => {
    setRunning(true);
    onBusy(true);
    setMessage(null);
    try {
      await resetAllSettings();
      onReset();
      setConfirming(false);
      setMessage({ text: t('reset.success'), tone: 'success' });
      requestAnimationFrame(() => start.current?.focus());
    } catch (error) {
      if (error instanceof RecordingBusyError) setMessage({ text: t('reset.recordingError'), tone: 'danger' });
      else {
        console.warn('[settings] reset failed', error);
        setMessage({ text: t('reset.error'), tone: 'danger' });
      }
    } finally {
      setRunning(false);
      onBusy(false);
    }
  };

  return (
    <div ref={block} className="lq-reset-block">
      <h3>{t('groups.reset')}</h3>
      <p>{t('reset.scope')}</p>
      <p>{t('reset.kept')}</p>
      <p>{t('reset.keys')}</p>
      {!confirming && (
        <button ref={start} type="button" onClick={() => setConfirming(true)}>
          {t('reset.button')}
        </button>
      )}
      {confirming && (
        <div className="lq-reset-confirm" role="group" aria-label={t('reset.confirmTitle')}>
          <strong>{t('reset.confirmTitle')}</strong>
          <p>{t('reset.confirmHint')}</p>
          <button ref={cancel} type="button" disabled={running} onClick={() => setConfirming(false)}>
            {t('reset.cancel')}
          </button>
          <button type="button" className="lq-danger" disabled={running} onClick={() => void confirm()}>
            {running ? t('reset.resetting') : t('reset.confirm')}
          </button>
        </div>
      )}
      {message && (
        <p className={message.tone === 'success' ? 'lq-success-text' : 'lq-danger-text'} role="status">
          {message.text}
        </p>
      )}
    </div>
  );
}
