// What the timeline card shows while there is no clip to draw: how to add media to an empty
// project, the progress of media being read in, or, when the project holds clips that give the
// lane nothing to draw, that there is no waveform to show.

import { useTranslation } from 'react-i18next';
import { formatDurationShort } from '../../ui/format';

export type ShellState = { kind: 'none' } | { kind: 'loading' } | { kind: 'empty'; audioSeconds: number };

/** None while nothing is in the project, loading while media is added, else empty. */
export function shellState(adding: boolean, clipCount: number, audioSeconds: number): ShellState {
  if (adding) return { kind: 'loading' };
  return clipCount > 0 ? { kind: 'empty', audioSeconds } : { kind: 'none' };
}

export function TimelineShell({ state, error }: { state: ShellState; error: string | null }) {
  const { t } = useTranslation('editor');
  if (state.kind === 'none') {
    return (
      <div className="timelineEmpty">
        <p>{t('timeline.emptyAdd')}</p>
        <p>{t('timeline.emptyDrag')}</p>
      </div>
    );
  }
  if (state.kind === 'loading') {
    return (
      <div className="timelineEmpty" role="status" aria-live="polite">
        <p>{t('timeline.generatingWaveform')}</p>
        <progress className="timelineEmptyProgress" />
      </div>
    );
  }
  return (
    <>
      {error && (
        <div className="timelineError" role="alert">
          {t('timeline.waveformFailed', { error })}
        </div>
      )}
      <div className="timelineEmpty">
        <p>{state.audioSeconds > 0 ? t('timeline.noWaveformFor', { duration: formatDurationShort(state.audioSeconds) }) : t('timeline.noWaveform')}</p>
      </div>
    </>
  );
}
