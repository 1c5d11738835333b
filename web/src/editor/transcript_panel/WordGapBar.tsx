// The transcript panel's word-gap bar: how long a pause between words must be to go, how much sound
// stays around each word, whether the gaps are marked on the timeline and skipped while playing,
// how many gaps there are, and the button that removes them all in one undoable step.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SILENCE_PREFS_LIMITS, type SilencePrefs } from '../../prefs/preferences';
import { undoKeys } from '../../shell/shortcuts/shortcutMap';
import { undoHint } from '../workspace/historySteps';
import { useWorkspace } from '../workspace/useWorkspace';
import { MarkSwitches } from '../kit/MarkSwitches';

interface SliderProps {
  field: keyof SilencePrefs;
  label: string;
  outputLabel: string;
  before: string;
  after?: string;
  value: number;
  onChange(value: number): void;
}

function Slider({ field, label, outputLabel, before, after, value, onChange }: SliderProps) {
  const { t } = useTranslation('editor');
  const { min, max, step } = SILENCE_PREFS_LIMITS[field];
  const id = `word-gap-${field}`;
  return (
    <div className="silenceBar__slider">
      <label htmlFor={id} className="silenceBar__row">
        {before}{' '}
        <output htmlFor={id} aria-label={outputLabel}>
          {t('wordGapBar.seconds', { value: value.toFixed(1) })}
        </output>
        {after ? ` ${after}` : null}
      </label>
      <input id={id} type="range" min={min} max={max} step={step} value={value} aria-label={label} onChange={(event) => onChange(Number(event.target.value))} />
    </div>
  );
}

/** The status line's text: empty without a transcript. */
function wordGapStatus(t: (key: string, values?: Record<string, unknown>) => string, hasTranscript: boolean, count: number): string {
  if (!hasTranscript) return '';
  return count === 0 ? t('wordGapBar.none') : t('wordGapBar.found', { count });
}

export function WordGapBar() {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const [advanced, setAdvanced] = useState(false);
  const prefs = ws.silencePrefs;
  const count = ws.auditionGapOffers.length;
  const hasTranscript = (ws.speechDocument?.words.length ?? 0) > 0;
  return (
    <div id="silence-panel" className="silenceBar" role="group" aria-label={t('wordGapBar.label')}>
      <Slider
        field="autoTrimThresholdSec"
        label={t('wordGapBar.thresholdLabel')}
        outputLabel={t('wordGapBar.thresholdOutput')}
        before={t('wordGapBar.threshold')}
        value={prefs.autoTrimThresholdSec}
        onChange={(autoTrimThresholdSec) => ws.updateSilencePrefs({ autoTrimThresholdSec })}
      />
      <details className="silenceBar__advanced" open={advanced} onToggle={(event) => setAdvanced(event.currentTarget.open)}>
        <summary>{t('wordGapBar.advanced')}</summary>
        <Slider
          field="padInSec"
          label={t('wordGapBar.padInLabel')}
          outputLabel={t('wordGapBar.padInOutput')}
          before={t('wordGapBar.keep')}
          after={t('wordGapBar.beforeWord')}
          value={prefs.padInSec}
          onChange={(padInSec) => ws.updateSilencePrefs({ padInSec })}
        />
        <Slider
          field="padOutSec"
          label={t('wordGapBar.padOutLabel')}
          outputLabel={t('wordGapBar.padOutOutput')}
          before={t('wordGapBar.keep')}
          after={t('wordGapBar.afterWord')}
          value={prefs.padOutSec}
          onChange={(padOutSec) => ws.updateSilencePrefs({ padOutSec })}
        />
        <p className="lq-hint">{t('wordGapBar.breathingNote')}</p>
        <MarkSwitches
          marked={ws.wordGapPreviewOn}
          skipped={ws.wordGapSkipOn}
          setMarked={ws.setWordGapPreviewOn}
          setSkipped={ws.setWordGapSkipOn}
          texts={{
            mark: t('wordGapBar.showOnTimeline'),
            markHint: t(ws.wordGapPreviewOn ? 'wordGapBar.markedHint' : 'wordGapBar.hiddenHint'),
            skip: t('wordGapBar.skip'),
            skipHint: t(ws.wordGapSkipOn ? 'wordGapBar.skippedHint' : 'wordGapBar.playAllHint'),
          }}
        />
      </details>
      <div className="silenceBar__footer">
        <span className="silenceBar__status" role="status">
          {wordGapStatus(t, hasTranscript, count)}
        </span>
        <button
          type="button"
          className="lq-primary"
          data-word-gap-remove=""
          disabled={count === 0 || ws.silenceBusy || ws.busy}
          title={t('wordGapBar.removeTitle', { seconds: prefs.autoTrimThresholdSec.toFixed(1), undo: undoHint(t, undoKeys() || undefined) })}
          onClick={() => ws.handleRemoveWordGaps(prefs.autoTrimThresholdSec)}
        >
          {t('wordGapBar.remove', { count })}
        </button>
      </div>
    </div>
  );
}
