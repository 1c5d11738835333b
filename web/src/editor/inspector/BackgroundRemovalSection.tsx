// The AI background removal section of the Effects tab: starts, shows and cancels the clip's job of
// the editor's background-removal jobs, and compares or drops the cut-out it made.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import type { BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { fileExists } from '../../project/store/files';
import type { BackgroundJobs } from '../background_removal/backgroundJobs';
import { backgroundRemovalAvailable, offersBackgroundRemoval } from '../background_removal/cutout';
import { InspectorSection } from '../kit/fields/InspectorSection';

export interface BackgroundRemovalSectionProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  /** The editor's background-removal jobs. */
  jobs: BackgroundJobs | null;
  onSetBackground?: (record: BackgroundRemoval | null) => void;
}

export function BackgroundRemovalSection({ clip, source, isDesktop, jobs, onSetBackground }: BackgroundRemovalSectionProps) {
  const { t } = useTranslation('editor');
  const state = useSyncExternalStore(jobs?.subscribe ?? (() => () => undefined), jobs?.snapshot ?? (() => null));
  const [available, setAvailable] = useState(false);
  const [missing, setMissing] = useState(false);
  const record = clip.backgroundRemoval as BackgroundRemoval | undefined;
  useEffect(() => {
    let live = true;
    if (isDesktop) void backgroundRemovalAvailable().then((yes) => live && setAvailable(yes));
    return () => {
      live = false;
    };
  }, [isDesktop]);
  useEffect(() => {
    let live = true;
    setMissing(false);
    if (record?.path) void fileExists(record.path).then((exists) => live && setMissing(!exists), () => undefined);
    return () => {
      live = false;
    };
  }, [record?.path]);
  if (!isDesktop || !available || !offersBackgroundRemoval(clip, source)) return null;

  const job = state?.jobs[clip.id];
  const code = state?.errorCodes[clip.id];
  const error = state?.errors[clip.id];
  const stageText = job && (job.display ? t(`mediaProcessing.stage.${job.display.code}`, { percent: job.display.percent ?? 0 }) : job.stage);
  const size = state?.modelBytes ? Math.round(state.modelBytes / 1_000_000) : undefined;
  const base = `inspector-background-${clip.id}`;
  return (
    <InspectorSection
      label={t('inspector.backgroundRemoval.title')}
      usageId="ai_background_removal"
      defaultOpen={false}
      hint={stageText || undefined}
      hintActive={job !== undefined}
      help={t('inspector.backgroundRemoval.help', { modelClause: size ? t('inspector.backgroundRemoval.modelClause', { size }) : '' })}
    >
      <div className="inspectorActions">
        <button type="button" id={`${base}-run`} disabled={!jobs || !source || job !== undefined} onClick={() => jobs?.start(clip, source)}>
          {stageText || t(record ? 'inspector.backgroundRemoval.again' : 'inspector.backgroundRemoval.run')}
        </button>
        {job && (
          <button type="button" id={`${base}-cancel`} onClick={() => jobs?.cancel(clip.id)}>
            {t('inspector.backgroundRemoval.cancel')}
          </button>
        )}
      </div>
      {record && (
        <div className="inspectorSegmented" role="group" aria-label={t('inspector.backgroundRemoval.compare')}>
          <button type="button" id={`${base}-original`} aria-pressed={record.bypassed === true} disabled={job !== undefined} onClick={() => onSetBackground?.({ ...record, bypassed: true })}>
            {t('inspector.backgroundRemoval.original')}
          </button>
          <button type="button" id={`${base}-removed`} aria-pressed={record.bypassed !== true} disabled={job !== undefined || missing} onClick={() => {
            const { bypassed: _bypassed, ...shown } = record;
            onSetBackground?.(shown);
          }}>
            {t('inspector.backgroundRemoval.removed')}
          </button>
          <button type="button" id={`${base}-remove`} disabled={job !== undefined} onClick={() => onSetBackground?.(null)}>
            {t('inspector.backgroundRemoval.removeEffect')}
          </button>
        </div>
      )}
      {record && missing && <p className="inspectorNote" role="alert">{t('inspector.backgroundRemoval.missing')}</p>}
      {!job && error && (
        <p className="inspectorNote" role="alert" data-background-error={code ?? ''}>
          {code ? t(`mediaProcessing.failure.${code}`) : error}
        </p>
      )}
    </InspectorSection>
  );
}
