// Lining up two selected clips that heard the same event by their sound: the one that can move (a
// clip on an upper track, or a detached sound) is shifted by the lag found between the two sources'
// sound onsets. The sound is read through the `decode` the caller gives (ffmpeg on the desktop).

import type { ProjectSource } from '../../project/model/sources';
import type { TrackState } from '../../project/model/tracks';
import { estimateSoundLag, placeForSync, syncRoles, syncSampleRate, type SelectionEntry } from '../clip_ops/detachedAudio';
import type { Notice } from '../clip_ops/timelineCommands';

export type Decode = (source: ProjectSource, rate: number) => Promise<Float32Array>;

export type SyncOutcome = { edit: TrackState; notice: Notice } | { refused: Notice };

const fileName = (source: ProjectSource) => source.sourcePath.split(/[\\/]/).pop() ?? '';

/** "1.23 s" from a second upward, else whole milliseconds. */
export const syncAmount = (seconds: number) => (seconds >= 1 ? `${seconds.toFixed(2)} s` : `${Math.round(seconds * 1000)} ms`);

/** The two distinct clips of a selection, the invoked one first; null unless there are exactly two. */
export function syncPair(selection: readonly SelectionEntry[], invokedId: string): [SelectionEntry, SelectionEntry] | null {
  const byClip = new Map<string, SelectionEntry>();
  for (const entry of selection) {
    const seen = byClip.get(entry.clipId);
    byClip.set(entry.clipId, seen && seen.lane !== entry.lane ? { clipId: entry.clipId, lane: null } : entry);
  }
  const invoked = byClip.get(invokedId);
  if (byClip.size !== 2 || !invoked) return null;
  const other = [...byClip.values()].find((e) => e.clipId !== invokedId)!;
  return [invoked, other];
}

/** Checks, decodes and places; the state is read again after decoding through `current`. */
export async function syncByWaveform(input: {
  state: TrackState;
  current(): TrackState;
  selection: readonly SelectionEntry[];
  invokedId: string;
  sources: readonly ProjectSource[];
  missingSourceIds: readonly string[];
  decode: Decode;
}): Promise<SyncOutcome> {
  const pair = syncPair(input.selection, input.invokedId);
  if (!pair) return { refused: { key: 'sync.selectTwo' } };
  const asTimeline = (s: TrackState) => ({ clips: s.clips, headGap: s.headGapSec, lifted: s.lifted });
  const clipOf = (id: string) => [...input.state.clips, ...input.state.lifted].find((c) => c.id === id);
  const sourcesOf = pair.map((e) => input.sources.find((s) => s.id === clipOf(e.clipId)?.sourceId));
  if (sourcesOf.some((s) => !s || input.missingSourceIds.includes(s.id))) return { refused: { key: 'sync.fileMissing' } };
  const [first, second] = sourcesOf as [ProjectSource, ProjectSource];
  if (first.info.hasAudio === false || second.info.hasAudio === false) return { refused: { key: 'sync.needSound' } };
  const roles = syncRoles(asTimeline(input.state), pair[0], pair[1]);
  if ('reason' in roles) return { refused: { reason: roles.reason } };
  const fixedSource = input.sources.find((s) => s.id === roles.fixed.clip.sourceId)!;
  const movingSource = input.sources.find((s) => s.id === roles.moving.clip.sourceId)!;
  const rate = syncSampleRate(Math.max(fixedSource.info.duration, movingSource.info.duration));
  let fixed: Float32Array;
  let moving: Float32Array;
  try {
    fixed = await input.decode(fixedSource, rate);
    moving = movingSource.id === fixedSource.id ? fixed : await input.decode(movingSource, rate);
  } catch (error) {
    console.warn('[sync] waveform sync failed', error);
    return { refused: { key: 'sync.readFailed', values: { error: error instanceof Error ? error.message : String(error) } } };
  }
  const lag = estimateSoundLag(fixed, moving, rate);
  if ('reason' in lag) return { refused: { key: lag.reason === 'silent' ? 'sync.silent' : lag.reason === 'too-short' ? 'sync.tooShort' : 'sync.noMatch' } };
  const now = input.current();
  const placed = placeForSync(asTimeline(now), roles.fixed.entry, roles.moving.entry, lag.lagSec);
  if ('reason' in placed) return { refused: { reason: placed.reason } };
  if (placed.shiftSec === 0) return { refused: { key: 'sync.alreadyInSync' } };
  const detached = roles.moving.kind === 'sound';
  return {
    edit: { clips: placed.clips, headGapSec: placed.headGap, lifted: placed.lifted ?? now.lifted },
    notice: {
      key: detached ? 'sync.movedAudio' : 'sync.moved',
      values: {
        file: fileName(movingSource),
        direction: { key: placed.shiftSec > 0 ? 'sync.later' : 'sync.earlier' },
        amount: syncAmount(Math.abs(placed.shiftSec)),
        trimmed: placed.trimmedSec > 0 ? { key: 'sync.trimmed', values: { amount: placed.trimmedSec.toFixed(2) } } : '',
      },
    },
  };
}
