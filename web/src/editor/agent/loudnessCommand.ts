// The assistant's clip normalisation: measure a clip's loudness and true peak in the background, then
// set the volume that brings it to the target as one look edit. One measurement runs at a time; the
// clip and its source must be as they were when it started, or the volume is not touched.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { ffmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectSource } from '../../project/model/sources';
import { hasMeasurableAudio, hasVolumeKeyframes, measureClipSpan, normalizedVolume } from '../render/clipLoudness';
import { normalizeGain, type LoudnessShort, type NormalizeMode } from '../render/loudness';
import { exportSession } from '../export/exportSession';
import type { EditHistory } from '../workspace/useEditHistory';
import type { TimelineEdit } from './requestShapes';
import { EDITOR_BUSY } from './transcriptCommands';

export const ALREADY_RUNNING = 'Clip audio analysis is already running.';

export interface LoudnessRunner {
  inputs(): { edit: EditHistory; sources: readonly ProjectSource[]; busy: boolean };
  /** Lands a timeline edit as the assistant's other edits do. */
  runTimelineEdit(edit: TimelineEdit): Promise<BridgeReply>;
  runner?: () => Promise<FfmpegRunner>;
}

const round = (x: number, places: number) => Math.round(x * 10 ** places) / 10 ** places;

export function loudnessCommand(runner: LoudnessRunner) {
  let running: AbortController | null = null;

  const clipAndSource = (clipId: string) => {
    const { edit, sources } = runner.inputs();
    const clip = [...edit.tip.clips, ...edit.tip.liftedClips].find((c) => c.id === clipId);
    return { clip, source: clip && sources.find((s) => s.id === clip.sourceId) };
  };

  const normalize = async (args: Record<string, unknown>): Promise<BridgeReply> => {
    if (running) return { ok: false, message: ALREADY_RUNNING };
    if (runner.inputs().busy || exportSession.get().busy) return { ok: false, message: EDITOR_BUSY };
    const clipId = args.clipId as string;
    const mode = args.mode as NormalizeMode;
    const target = args.target as number;
    const { clip, source } = clipAndSource(clipId);
    if (!clip) return { ok: false, message: `No clip ${clipId} on the timeline. Read the ids with get_timeline.` };
    if (hasVolumeKeyframes(clip))
      return { ok: false, message: 'Volume is animated on this clip. Remove its volume keyframes before normalizing.' };
    if (!hasMeasurableAudio(clip, source))
      return { ok: false, message: 'This clip has no audio to normalize.' };
    const controller = new AbortController();
    running = controller;
    let measurement: LoudnessShort;
    try {
      const ffmpeg = await (runner.runner ?? ffmpegRunner)();
      measurement = await measureClipSpan(ffmpeg, clip, source, controller.signal);
    } catch (failure) {
      if (isAbortError(failure)) return { ok: false, message: 'Audio normalization was cancelled.' };
      return { ok: false, message: failure instanceof Error && failure.message ? failure.message : 'Could not measure this clip audio.' };
    } finally {
      running = null;
    }
    const now = clipAndSource(clipId);
    if (now.clip?.in !== clip.in || now.clip.out !== clip.out || now.clip.sourceId !== clip.sourceId || now.source !== source)
      return { ok: false, message: 'The clip or source changed during analysis. Read get_timeline and try again.' };
    let gain;
    try {
      gain = normalizeGain(measurement, mode, target);
    } catch (failure) {
      return { ok: false, message: failure instanceof Error ? failure.message : 'Could not measure this clip audio.' };
    }
    // The value committed is the one waited for.
    const wanted = normalizedVolume(gain);
    const reply = await runner.runTimelineEdit({ action: 'look', clipId, values: { volume: wanted } });
    const volume = Number(clipAndSource(clipId).clip?.volume ?? 100);
    const data = {
      mode,
      target,
      measurement: { integrated: Number.isFinite(measurement.integrated) ? measurement.integrated : null, truePeak: measurement.truePeak },
      volume,
      gainDb: round(20 * Math.log10(volume / 100), 2),
      limited: gain.limited,
    };
    const settled = reply.ok && Math.abs(volume - wanted) <= 0.001;
    if (!settled) return reply.ok ? { ok: false, message: 'Clip volume did not update. Read get_timeline before retrying.' } : reply;
    return { ok: true, message: 'Audio normalized in one undo step.', data };
  };

  return { normalize, cancel: () => running?.abort() };
}
