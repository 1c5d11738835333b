// The countdown switch and its duration: off stores 0, on brings back the last length used (3 when
// there was none).

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Hint, Slider, Switch } from './controls';

export interface CountdownControlProps {
  seconds: number;
  hint: string;
  disabled?: boolean;
  onChange(seconds: number): void;
}

export function CountdownControl({ seconds, hint, disabled, onChange }: CountdownControlProps) {
  const { t } = useTranslation('recorder');
  const lastOn = useRef(seconds > 0 ? seconds : 3);
  if (seconds > 0) lastOn.current = seconds;
  const on = seconds > 0;
  return (
    <div className="lq-setting">
      <Switch label={t('settingsCard.countdown.enable')} checked={on} disabled={disabled} onChange={(checked) => onChange(checked ? lastOn.current : 0)} />
      {on && (
        <Slider
          label={t('settingsCard.countdown.duration')}
          value={seconds}
          min={3}
          max={10}
          step={1}
          shown={t('settingsCard.countdown.seconds', { count: seconds })}
          disabled={disabled}
          onInput={(value) => value !== seconds && onChange(value)}
          onCommit={(value) => value !== seconds && onChange(value)}
        />
      )}
      <Hint>
        {hint} {t(on ? 'settingsCard.countdown.getReady' : 'settingsCard.countdown.immediately')}
      </Hint>
    </div>
  );
}
