// The silence tool's five settings in two groups: what counts as silence (threshold, absorbed noises)
// and what gets removed (shortest silence, audio kept around the sounds). Every change is stored.

import { useTranslation } from 'react-i18next';
import { SILENCE_TOOL_LIMITS, type SilenceToolPrefs } from '../../prefs/preferences';
import { thresholdWord } from '../workspace/silence/detect';

interface SliderProps {
  id: keyof SilenceToolPrefs;
  label: string;
  value: number;
  shown: string;
  hint: string;
  onChange(value: number): void;
}

function Slider({ id, label, value, shown, hint, onChange }: SliderProps) {
  const { min, max, step } = SILENCE_TOOL_LIMITS[id];
  return (
    <div className="silenceSetting">
      <label className="silenceSetting__row" htmlFor={`silence-${id}`}>
        <span>{label}</span>
        <output htmlFor={`silence-${id}`}>{shown}</output>
      </label>
      <input
        id={`silence-${id}`}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <p className="lq-hint">{hint}</p>
    </div>
  );
}

export interface SilenceSettingsProps {
  settings: SilenceToolPrefs;
  update(patch: Partial<SilenceToolPrefs>): void;
  showBlips: boolean;
  setShowBlips(on: boolean): void;
  /** Why highlighting absorbed noises is not possible now, or null when it is. */
  blipsBlocked: 'scanFirst' | 'raiseNoiseThreshold' | 'noSilences' | null;
}

export function SilenceSettings({ settings, update, showBlips, setShowBlips, blipsBlocked }: SilenceSettingsProps) {
  const { t } = useTranslation('editor');
  const seconds = (value: number) => t('silenceToolSettings.seconds', { value: value.toFixed(2) });
  return (
    <div className="silenceSettings">
      <fieldset className="silenceSettings__group">
        <legend>{t('silenceToolSettings.countsAsSilence')}</legend>
        <Slider
          id="thresholdDb"
          label={t('silenceToolSettings.threshold')}
          value={settings.thresholdDb}
          shown={`${settings.thresholdDb} dB · ${t(`silenceToolSettings.thresholdWords.${thresholdWord(settings.thresholdDb)}`)}`}
          hint={t('silenceToolSettings.thresholdHint')}
          onChange={(thresholdDb) => update({ thresholdDb })}
        />
        <Slider
          id="minSpeechSec"
          label={t('silenceToolSettings.noise')}
          value={settings.minSpeechSec}
          shown={t('silenceToolSettings.noiseValue', { value: settings.minSpeechSec.toFixed(2) })}
          hint={t('silenceToolSettings.noiseHint')}
          onChange={(minSpeechSec) => update({ minSpeechSec })}
        />
        <label className="lq-switch" title={t(`silenceToolSettings.${blipsBlocked ?? 'highlightTitle'}`)}>
          <input
            type="checkbox"
            role="switch"
            checked={showBlips}
            disabled={blipsBlocked !== null}
            onChange={(event) => setShowBlips(event.target.checked)}
          />
          <span>{t('silenceToolSettings.highlight')}</span>
        </label>
      </fieldset>
      <fieldset className="silenceSettings__group">
        <legend>{t('silenceToolSettings.getsRemoved')}</legend>
        <Slider
          id="minSilenceSec"
          label={t('silenceToolSettings.minSilence')}
          value={settings.minSilenceSec}
          shown={seconds(settings.minSilenceSec)}
          hint={t('silenceToolSettings.minSilenceHint')}
          onChange={(minSilenceSec) => update({ minSilenceSec })}
        />
        <Slider
          id="padInSec"
          label={t('silenceToolSettings.padIn')}
          value={settings.padInSec}
          shown={seconds(settings.padInSec)}
          hint={t('silenceToolSettings.padInHint')}
          onChange={(padInSec) => update({ padInSec })}
        />
        <Slider
          id="padOutSec"
          label={t('silenceToolSettings.padOut')}
          value={settings.padOutSec}
          shown={seconds(settings.padOutSec)}
          hint={t('silenceToolSettings.padOutHint')}
          onChange={(padOutSec) => update({ padOutSec })}
        />
      </fieldset>
    </div>
  );
}
