// Lining up two clips by their sound for an assistant, as the timeline's "Sync by waveform" does:
// the clip named moves into sync with the reference, whose sound is read with the same decoder.

import { ffmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectSource } from '../../project/model/sources';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import { decodeSyncSamples } from '../workspace/waveformLoader';
import { syncByWaveform, type SyncOutcome } from '../workspace/waveformSync';
import type { TrackState } from '../../project/model/tracks';

export interface SyncInputs {
  state(): TrackState;
  sources: readonly ProjectSource[];
  missingSourceIds: readonly string[];
}

/** The selection the sync reads: a storyline clip whose sound was detached is named by its sound. */
function entryOf(state: TrackState, clipId: string): ClipLaneRef {
  const detached = state.clips.some((c) => c.id === clipId && c.linked === false);
  return { clipId, lane: detached ? 'audio' : null };
}

export async function syncAudioOutcome(referenceClipId: string, clipId: string, inputs: SyncInputs, signal: AbortSignal): Promise<SyncOutcome> {
  const runner = await ffmpegRunner();
  const state = inputs.state();
  return syncByWaveform({
    state,
    current: inputs.state,
    // The first of the pair stays where it is whenever the other one can move.
    selection: [entryOf(state, referenceClipId), entryOf(state, clipId)],
    invokedId: referenceClipId,
    sources: inputs.sources,
    missingSourceIds: inputs.missingSourceIds,
    decode: (source, rate) => decodeSyncSamples(runner, source, rate, signal),
  });
}
