// The AI Audio Enhancer of the audio tab: cleans the clip's speech in the background and lets the
// user compare it with the original, change the noise-removal strength (which remixes the kept
// denoised sound) or remove the result. The runs are the editor's, so the section also shows one an
// assistant started, and one started here goes on while the inspector shows another tab.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { fileExists } from '../../project/store/files';
import type { AudioEnhanceJobs, EnhanceOutcome } from '../audio_enhance/enhanceJobs';
import { STRENGTH_PRESETS } from '../audio_enhance/speechEnhance';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { forgetStartedRun, noteStartedRun } from './enhanceRuns';

type Message = 'done' | 'updated' | 'changed' | 'failed';

export interface AudioEnhanceSectionProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  /** The editor's enhancement runs; without them nothing can be started here. */
  jobs: AudioEnhanceJobs | null;
  onSetEnhancement?: (enhancement: AudioEnhancement | null) => void;
}

const MARKS = Object.values(STRENGTH_PRESETS);
const snapped = (value: number) => MARKS.find((mark) => Math.abs(mark - value) <= 4) ?? value;
const NO_JOBS = () => () => undefined;

export function AudioEnhanceSection({ clip, source, isDesktop, jobs, onSetEnhancement }: AudioEnhanceSectionProps) {
  const { t } = useTranslation('editor');
  const record = clip.audioEnhancement as AudioEnhancement | undefined;
  const statuses = useSyncExternalStore(jobs?.subscribe ?? NO_JOBS, jobs?.snapshot ?? (() => null));
  const job = statuses?.[clip.id];
  const running = job?.status === 'running';
  const [message, setMessage] = useState<Message | null>(null);
  const [missing, setMissing] = useState(false);
  const [strength, setStrength] = useState(record?.strength ?? 100);
  /** The run this section started; the inspector stops it when the user moves to another clip or span. */
  const started = useRef<number>(0);

  useEffect(() => {
    return () => {
      started.current = 0;
      setMessage(null);
    };
  }, [jobs, clip.id, clip.sourceId, clip.in, clip.out]);
  useEffect(() => setStrength(record?.strength ?? 100), [record?.strength, record?.path]);
  useEffect(() => {
    let live = true;
    setMissing(false);
    if (isDesktop && record?.path) void fileExists(record.path).then((exists) => live && setMissing(!exists), () => undefined);
    return () => {
      live = false;
    };
  }, [isDesktop, record?.path]);

  const canRun = isDesktop && source !== undefined && onSetEnhancement !== undefined && jobs !== null && !running;

  const run = async (chosen: number, adjusting: boolean) => {
    if (!canRun || !jobs) return;
    setMessage(null);
    const begun = jobs.start(clip.id, chosen, adjusting);
    if ('refused' in begun) {
      setMessage('failed');
      return;
    }
    const mark = Date.now() + Math.random();
    started.current = mark;
    noteStartedRun(clip, jobs, mark);
    const outcome: EnhanceOutcome = await begun.finished;
    forgetStartedRun(clip.id, mark);
    if (started.current !== mark) return;
    started.current = 0;
    if (outcome !== 'complete' && adjusting) setStrength(record?.strength ?? 100);
    const shown: Record<EnhanceOutcome, Message | null> = { complete: adjusting ? 'updated' : 'done', changed: 'changed', failed: 'failed', aborted: null };
    setMessage(shown[outcome]);
  };

  const base = `inspector-enhance-${clip.id}`;
  const stageText = running && job?.code ? t(`inspector.audio.enhance.stage.${job.code}`, { percent: job.percent ?? 0 }) : null;
  return (
    <InspectorSection label={t('inspector.audio.enhance.title')} usageId="ai_audio_enhancer" defaultOpen={false} hint={stageText ?? undefined} hintActive={running}>
      <p className="inspectorNote">{t('inspector.audio.enhance.help')}</p>
      <div className="inspectorActions">
        <button type="button" id={`${base}-run`} disabled={!canRun} onClick={() => void run(record?.strength ?? 100, false)}>
          {stageText ?? t(record ? 'inspector.audio.enhance.again' : 'inspector.audio.enhance.title')}
        </button>
        {running && (
          <button type="button" id={`${base}-cancel`} onClick={() => jobs?.cancel(clip.id)}>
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
              disabled={running || missing || !isDesktop}
              onChange={(event) => setStrength(snapped(Number(event.target.value)))}
              onPointerUp={() => strength !== (record.strength ?? 100) && void run(strength, true)}
              onKeyUp={() => strength !== (record.strength ?? 100) && void run(strength, true)}
            />
            <span>{strength} %</span>
          </div>
          <div className="inspectorSegmented" role="group" aria-label={t('inspector.audio.enhance.compare')}>
            <button type="button" id={`${base}-original`} aria-pressed={record.bypassed === true} disabled={running} onClick={() => onSetEnhancement?.({ ...record, bypassed: true })}>
              {t('inspector.audio.enhance.original')}
            </button>
            <button type="button" id={`${base}-enhanced`} aria-pressed={record.bypassed !== true} disabled={running || missing} onClick={() => {
              const { bypassed: _bypassed, ...playing } = record;
              onSetEnhancement?.(playing);
            }}>
              {t('inspector.audio.enhance.enhanced')}
            </button>
            <button type="button" id={`${base}-remove`} disabled={running} onClick={() => onSetEnhancement?.(null)}>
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
