// A switch whose value lives in the core (minimise to tray, usage statistics): disabled while it
// loads or saves, outside the desktop app and while the desktop lacks what it needs (then its hint
// says why); a failed save shows the last saved value again.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../../core';

export interface DesktopSwitchProps {
  label: string;
  hint: string;
  load(): Promise<boolean>;
  save(enabled: boolean): Promise<void>;
  /** Log lines of a failed read and a failed save. */
  readFailure: string;
  saveFailure: string;
  /** Whether the desktop can do what the switch turns on, and the reason shown when it cannot. */
  availability?: { available(): Promise<boolean>; reason: string };
}

export function DesktopSwitch({
  label,
  hint,
  load,
  save,
  readFailure,
  saveFailure,
  availability,
}: DesktopSwitchProps) {
  const { t } = useTranslation('common');
  const desktop = isDesktop();
  const [value, setValue] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(desktop);
  const [error, setError] = useState<string | null>(null);
  const [unavailable, setUnavailable] = useState(false);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    // A failed question counts as available: the core's own answer to a save says the rest.
    const available = availability ? availability.available().catch(() => true) : Promise.resolve(true);
    Promise.all([load(), available]).then(
      ([enabled, usable]) => {
        if (!live) return;
        setValue(enabled);
        setUnavailable(!usable);
        setBusy(false);
      },
      (failure: unknown) => {
        console.warn(readFailure, failure);
        if (!live) return;
        setError(t('settingLoadError'));
        setBusy(false);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const toggle = (enabled: boolean) => {
    const saved = value;
    setValue(enabled);
    setBusy(true);
    setError(null);
    save(enabled).then(
      () => setBusy(false),
      (failure: unknown) => {
        console.warn(saveFailure, failure);
        setValue(saved);
        setBusy(false);
        setError(t('settingSaveError'));
      },
    );
  };

  return (
    <div className="lq-setting">
      <label className="lq-switch">
        <input
          type="checkbox"
          role="switch"
          checked={value === true}
          disabled={!desktop || busy || (unavailable && value !== true)}
          onChange={(event) => toggle(event.target.checked)}
        />
        <span>{label}</span>
      </label>
      <p className="lq-hint">{!desktop ? t('desktopOnly') : unavailable ? availability?.reason : hint}</p>
      {error && (
        <p className="lq-danger-text" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
