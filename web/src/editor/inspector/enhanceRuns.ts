// The AI Audio Enhancer runs the inspector started, each with the clip's source and edges at its
// start. Such a run stops when the user selects another clip or changes the clip's source, in or out
// point; the inspector showing another tab (which unmounts the audio sections) leaves it running.

import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhanceJobs } from '../audio_enhance/enhanceJobs';

interface StartedRun {
  mark: number;
  jobs: AudioEnhanceJobs;
  sourceId: string;
  in: number;
  out: number;
}

const started = new Map<string, StartedRun>();

/** Notes a run the inspector started; the mark tells this run from a later one of the same clip. */
export function noteStartedRun(clip: ProjectClip, jobs: AudioEnhanceJobs, mark: number): void {
  started.set(clip.id, { mark, jobs, sourceId: clip.sourceId, in: clip.in, out: clip.out });
}

/** The run ended on its own; whether it was still the one noted under that mark. */
export function forgetStartedRun(clipId: string, mark: number): boolean {
  if (started.get(clipId)?.mark !== mark) return false;
  started.delete(clipId);
  return true;
}

/** Stops the runs whose clip is no longer the one selected, or whose source or edges changed. */
export function stopStaleRuns(selectedClipId: string | null, clips: readonly ProjectClip[]): void {
  for (const [clipId, run] of started) {
    const clip = clipId === selectedClipId ? clips.find((c) => c.id === clipId) : undefined;
    if (clip && clip.sourceId === run.sourceId && clip.in === run.in && clip.out === run.out) continue;
    started.delete(clipId);
    run.jobs.cancel(clipId);
  }
}
