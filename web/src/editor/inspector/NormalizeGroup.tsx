// The Normalize group of the audio tab: measure the clip's loudness or true peak in the background and
// set its volume to reach the chosen target, as one undoable step. One measurement runs at a time;
// picking another clip or changing this clip's source span cancels it, and a result lands only on
// the very clip record that was measured.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ffmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { hasMeasurableAudio, hasVolumeKeyframes, measureClipSpan, normalizedVolume } from '../render/clipLoudness';
import { MODE_RANGES, normalizeGain, type NormalizeMode } from '../render/loudness';
import { gainText } from './audioModel';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';

type Message = { key: 'changed' | 'failed' } | { key: 'applied' | 'appliedLimited'; gain: string };

export interface NormalizeGroupProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  onSetVolume?: (volume: number) => void;
  runner?: () => Promise<FfmpegRunner>;
}

export function NormalizeGroup({ clip, source, isDesktop, onSetVolume, runner = ffmpegRunner }: NormalizeGroupProps) {
  const { t } = useTranslation('editor');
  const [mode, setMode] = useState<NormalizeMode>('loudness');
  const [target, setTarget] = useState(MODE_RANGES.loudness.fallback);
  const [message, setMessage] = useState<Message | null>(null);
  const [running, setRunning] = useState<AbortController | null>(null);
  const current = useRef<AbortController | null>(null);
  const latestClip = useRef(clip);
  latestClip.current = clip;

  // Another span of sound makes a running measurement and the last message meaningless.
  useEffect(
    () => () => {
      current.current?.abort();
      current.current = null;
      setRunning(null);
      setMessage(null);
    },
    [clip.id, clip.sourceId, clip.in, clip.out],
  );

  const keyframed = hasVolumeKeyframes(clip);
  const canRun = isDesktop && source !== undefined && onSetVolume !== undefined && running === null && !keyframed && hasMeasurableAudio(clip, source);

  const run = async () => {
    if (!canRun || !onSetVolume || !source) return;
    const measured = clip;
    const controller = new AbortController();
    current.current = controller;
    setRunning(controller);
    setMessage(null);
    let next: Message | null;
    try {
      const measurement = await measureClipSpan(await runner(), measured, source, controller.signal);
      if (current.current !== controller) return;
      if (latestClip.current !== measured) next = { key: 'changed' };
      else {
        const gain = normalizeGain(measurement, mode, target);
        onSetVolume(normalizedVolume(gain));
        next = { key: gain.limited ? 'appliedLimited' : 'applied', gain: gainText(gain.gainDb) };
      }
    } catch (failure) {
      if (current.current !== controller) return;
      if (!isAbortError(failure)) console.warn('[audio] Normalization failed:', failure instanceof Error ? failure.message : String(failure));
      next = isAbortError(failure) ? null : { key: 'failed' };
    }
    current.current = null;
    setRunning(null);
    setMessage(next);
  };

  const pickMode = (next: NormalizeMode) => {
    setMode(next);
    setTarget(MODE_RANGES[next].fallback);
    setMessage(null);
  };
  const range = MODE_RANGES[mode];
  const base = `inspector-normalize-${clip.id}`;
  return (
    <InspectorSection
      label={t('inspector.audio.normalize.title')}
      usageId="normalize"
      defaultOpen={false}
      hint={t(running ? 'inspector.audio.normalize.analyzing' : 'inspector.audio.normalize.hint')}
      hintActive={running !== null}
    >
      <div className="inspectorField">
        <span className="inspectorField__label">{t('inspector.audio.normalize.match')}</span>
        <div className="inspectorSegmented" role="group" aria-label={t('inspector.audio.normalize.match')}>
          {(['loudness', 'peak'] as const).map((option) => (
            <button key={option} type="button" aria-pressed={mode === option} disabled={running !== null} onClick={() => pickMode(option)}>
              {t(`inspector.audio.normalize.${option}`)}
            </button>
          ))}
        </div>
      </div>
      <NumberField
        id={`${base}-target`}
        label={t('inspector.audio.normalize.target')}
        value={target}
        min={range.min}
        max={range.max}
        step={1}
        suffix={mode === 'loudness' ? ' LUFS' : ' dBTP'}
        onCommit={running ? undefined : setTarget}
      />
      <div className="inspectorActions">
        <button type="button" id={`${base}-run`} disabled={!canRun} onClick={() => void run()}>
          {t(running ? 'inspector.audio.normalize.running' : 'inspector.audio.normalize.run')}
        </button>
        {running && (
          <button type="button" onClick={() => running.abort()}>
            {t('inspector.audio.normalize.cancel')}
          </button>
        )}
      </div>
      <p className="inspectorNote">{t('inspector.audio.normalize.note')}</p>
      {keyframed && <p className="inspectorNote">{t('inspector.audio.normalize.keyframes')}</p>}
      {!isDesktop && <p className="inspectorNote">{t('inspector.audio.normalize.desktopOnly')}</p>}
      {message && (
        <p className="inspectorNote" role="status" data-normalize-message={message.key}>
          {t(`inspector.audio.normalize.${message.key}`, 'gain' in message ? { gain: message.gain } : {})}
        </p>
      )}
    </InspectorSection>
  );
}
