// The AI Audio Enhancer of the audio tab: cleans the clip's speech in the background and lets the
// user compare it with the original, change the noise-removal strength (which remixes the kept
// denoised sound) or remove the result. One run at a time; another clip or span cancels it, and a
// result lands only on the very clip record and source it was made from.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ffmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import { mediaJobs, threadLimitedRunner } from '../../media/scheduler';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { fileExists } from '../../project/store/files';
import { discardEnhancement, enhanceClipSpeech, STRENGTH_PRESETS, type EnhanceStage } from '../audio_enhance/speechEnhance';
import { InspectorSection } from './fields/InspectorSection';

type Message = 'done' | 'updated' | 'changed' | 'failed';

export interface AudioEnhanceSectionProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  onSetEnhancement?: (enhancement: AudioEnhancement | null) => void;
  runner?: () => Promise<FfmpegRunner>;
}

const MARKS = Object.values(STRENGTH_PRESETS);
const snapped = (value: number) => MARKS.find((mark) => Math.abs(mark - value) <= 4) ?? value;

export function AudioEnhanceSection({ clip, source, isDesktop, onSetEnhancement, runner = ffmpegRunner }: AudioEnhanceSectionProps) {
  const { t } = useTranslation('editor');
  const record = clip.audioEnhancement as AudioEnhancement | undefined;
  const [stage, setStage] = useState<{ code: EnhanceStage; percent?: number } | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [running, setRunning] = useState<AbortController | null>(null);
  const [missing, setMissing] = useState(false);
  const [strength, setStrength] = useState(record?.strength ?? 100);
  const current = useRef<AbortController | null>(null);
  const latest = useRef({ clip, source });
  latest.current = { clip, source };

  useEffect(
    () => () => {
      current.current?.abort();
      current.current = null;
      setRunning(null);
      setStage(null);
      setMessage(null);
    },
    [clip.id, clip.sourceId, clip.in, clip.out],
  );
  useEffect(() => setStrength(record?.strength ?? 100), [record?.strength, record?.path]);
  useEffect(() => {
    let live = true;
    setMissing(false);
    if (isDesktop && record?.path) void fileExists(record.path).then((exists) => live && setMissing(!exists), () => undefined);
    return () => {
      live = false;
    };
  }, [isDesktop, record?.path]);

  const canRun = isDesktop && source !== undefined && onSetEnhancement !== undefined && running === null;

  const run = async (chosen: number, adjusting: boolean) => {
    if (!canRun || !source || !onSetEnhancement) return;
    const started = { clip, source };
    const controller = new AbortController();
    current.current = controller;
    setRunning(controller);
    setMessage(null);
    setStage({ code: adjusting ? 'waitingToAdjust' : 'waitingToEnhance' });
    let next: Message | null = null;
    const ffmpeg = threadLimitedRunner(await runner());
    try {
      const made = await mediaJobs.runScheduled(
        controller.signal,
        () =>
          enhanceClipSpeech(started.clip, started.source, {
            signal: controller.signal,
            runner: ffmpeg,
            strength: chosen,
            reuse: record,
            onStage: (_, display) => current.current === controller && setStage(display),
          }),
        { priority: 'interactive' },
      );
      const now = latest.current;
      if (current.current !== controller || now.clip.audioEnhancement !== started.clip.audioEnhancement || now.source?.sourcePath !== started.source.sourcePath) {
        await discardEnhancement(ffmpeg, made, record);
        next = 'changed';
      } else {
        onSetEnhancement(made);
        next = adjusting ? 'updated' : 'done';
      }
    } catch (failure) {
      if (current.current !== controller) return;
      if (!isAbortError(failure) && !controller.signal.aborted) {
        console.warn('[audio] Enhancement failed:', failure instanceof Error ? failure.message : String(failure));
        next = 'failed';
      }
      if (adjusting) setStrength(record?.strength ?? 100);
    }
    if (current.current !== controller) return;
    current.current = null;
    setRunning(null);
    setStage(null);
    setMessage(next);
  };

  const base = `inspector-enhance-${clip.id}`;
  const stageText = stage && t(`inspector.audio.enhance.stage.${stage.code}`, { percent: stage.percent ?? 0 });
  return (
    <InspectorSection label={t('inspector.audio.enhance.title')} usageId="ai_audio_enhancer" defaultOpen={false} hint={stageText ?? undefined} hintActive={running !== null}>
      <p className="inspectorNote">{t('inspector.audio.enhance.help')}</p>
      <div className="inspectorActions">
        <button type="button" id={`${base}-run`} disabled={!canRun} onClick={() => void run(record?.strength ?? 100, false)}>
          {stageText ?? t(record ? 'inspector.audio.enhance.again' : 'inspector.audio.enhance.title')}
        </button>
        {running && (
          <button type="button" id={`${base}-cancel`} onClick={() => running.abort()}>
            {t('inspector.audio.enhance.cancel')}
          </button>
        )}
      </div>
      {record && (
        <>
          <div className="inspectorField">
            <label className="inspectorField__label" htmlFor={`${base}-strength`}>
              {t('inspector.audio.enhance.strength')}
            </label>
            <input
              id={`${base}-strength`}
              type="range"
              min={0}
              max={100}
              step={1}
              list={`${base}-marks`}
              value={strength}
              disabled={running !== null || missing || !isDesktop}
              onChange={(event) => setStrength(snapped(Number(event.target.value)))}
              onPointerUp={() => strength !== (record.strength ?? 100) && void run(strength, true)}
              onKeyUp={() => strength !== (record.strength ?? 100) && void run(strength, true)}
            />
            <span>{strength} %</span>
          </div>
          <div className="inspectorSegmented" role="group" aria-label={t('inspector.audio.enhance.compare')}>
            <button type="button" id={`${base}-original`} aria-pressed={record.bypassed === true} disabled={running !== null} onClick={() => onSetEnhancement?.({ ...record, bypassed: true })}>
              {t('inspector.audio.enhance.original')}
            </button>
            <button type="button" id={`${base}-enhanced`} aria-pressed={record.bypassed !== true} disabled={running !== null || missing} onClick={() => {
              const { bypassed: _bypassed, ...playing } = record;
              onSetEnhancement?.(playing);
            }}>
              {t('inspector.audio.enhance.enhanced')}
            </button>
            <button type="button" id={`${base}-remove`} disabled={running !== null} onClick={() => onSetEnhancement?.(null)}>
              {t('inspector.audio.enhance.remove')}
            </button>
          </div>
          {missing && <p className="inspectorNote" role="alert">{t('inspector.audio.enhance.missing')}</p>}
        </>
      )}
      {!isDesktop && <p className="inspectorNote">{t('inspector.audio.enhance.desktopOnly', { name: t('inspector.audio.enhance.title') })}</p>}
      {message && (
        <p className="inspectorNote" role="status" data-enhance-message={message}>
          {t(`inspector.audio.enhance.${message}`)}
        </p>
      )}
    </InspectorSection>
  );
}
