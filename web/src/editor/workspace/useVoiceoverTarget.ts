// The open editor as the recording target of voiceovers: its playhead and playback for the take,
// the live waveform on the timeline while the take grows, and finished takes placed as clips on a
// free audio track at the playhead where Record was pressed.

import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { ImportOptions } from '../../media/mediaImport';
import { listenRecorder } from '../../recording/recorderCore';
import {
  clearVoiceoverPath,
  isVoiceoverPath,
  setAudioRecordingTarget,
  voiceoverPlacementOf,
  voiceoverStopOf,
  type AudioRecordingTarget,
} from '../../recording/voiceover/audioRecordingTarget';
import { liveWaveform, liveWaveformShown } from '../../recording/voiceover/liveWaveform';
import { previewLane, voiceoverClips, type FinishedTake } from '../../recording/voiceover/voiceoverPlacement';
import type { ClipEdit } from '../history';
import type { ClipLaneRef } from '../timeline/timelineModel';
import type { PlayheadTimeStore } from './playheadStore';

/** How long an ended take's waveform stays when its clip does not arrive. */
export const LIVE_WAVEFORM_KEEP_MS = 15_000;
const LANE_EVERY_MS = 250;

export interface VoiceoverTargetInputs {
  playhead: PlayheadTimeStore;
  tip: MutableRefObject<{ clips: ProjectClip[]; liftedClips: LiftedClip[]; headGapSec: number }>;
  sources: readonly ProjectSource[];
  applyClips(edit: ClipEdit): void;
  setClipSelection(entries: readonly ClipLaneRef[]): void;
  importMediaPaths(paths: readonly string[], options?: ImportOptions & { quiet?: boolean }): Promise<unknown>;
  notify(text: string): void;
  showError(text: string): void;
  addedText: string;
}

const clipCount = (tip: VoiceoverTargetInputs['tip']) => tip.current.clips.length + tip.current.liftedClips.length;

export function useVoiceoverTarget(inputs: VoiceoverTargetInputs): (paths: readonly string[]) => Promise<unknown> {
  const live = useRef(inputs);
  live.current = inputs;

  // ---- the target ----

  useEffect(() => {
    let gone = false;
    let mutedHere = false;
    let removal: ReturnType<typeof setTimeout> | null = null;
    let stopCount: (() => void) | null = null;
    let laneAt = 0;
    const cancelRemoval = () => {
      if (removal !== null) clearTimeout(removal);
      removal = null;
      stopCount?.();
      stopCount = null;
    };
    const laneFor = (length: number) => {
      const { clips, liftedClips, headGapSec } = live.current.tip.current;
      liveWaveform.setLane(previewLane({ clips, lifted: liftedClips, headGapSec }, liveWaveform.get().startAtSec, length));
    };
    const clear = () => {
      cancelRemoval();
      liveWaveform.clear();
    };
    const playhead = () => live.current.playhead;
    const unmute = () => {
      if (!mutedHere) return;
      mutedHere = false;
      playhead().transport()?.setMuted?.(false);
    };
    const target: AudioRecordingTarget = {
      getTime: () => Math.max(0, playhead().get()),
      pause() {
        if (gone) return undefined;
        const now = playhead();
        if (now.isPlaying()) now.transport()?.togglePlay();
        unmute();
        return Math.max(0, now.get());
      },
      seekTo: (seconds) => playhead().set(Math.max(0, seconds)),
      playFrom(seconds, hear = true) {
        const now = playhead();
        const transport = now.transport();
        if (!transport) throw new Error('The preview transport is not ready.');
        if (!hear && transport.muted?.() === false) {
          transport.setMuted?.(true);
          mutedHere = true;
        }
        now.set(Math.max(0, seconds));
        if (!now.isPlaying()) transport.togglePlay();
      },
      liveWaveformStart(seconds, follow) {
        cancelRemoval();
        liveWaveform.start(seconds, follow);
        laneAt = 0;
        laneFor(0);
      },
      liveWaveformEnd(seconds) {
        const wave = liveWaveform.get();
        if (!wave.active) return;
        if (typeof seconds === 'number') laneFor(seconds - wave.startAtSec);
        liveWaveform.end(playhead().get() - wave.startAtSec);
        cancelRemoval();
        // Shown until the real clip arrives (the clip count changes) or for 15 s at most.
        const count = clipCount(live.current.tip);
        const check = setInterval(() => {
          if (clipCount(live.current.tip) !== count) clear();
        }, LANE_EVERY_MS);
        stopCount = () => clearInterval(check);
        removal = setTimeout(clear, LIVE_WAVEFORM_KEEP_MS);
      },
      liveWaveformClear: clear,
    };
    const unregister = setAudioRecordingTarget(target);

    const stops = [
      listenRecorder('recording-waveform', ({ payload }) => {
        if (!payload || !liveWaveform.get().active) return;
        liveWaveform.add(payload);
        const now = Date.now();
        if (now - laneAt >= LANE_EVERY_MS) {
          laneAt = now;
          laneFor(liveWaveform.get().duration);
        }
      }),
      listenRecorder('recording-finished', () => {
        if (liveWaveform.get().active) target.liveWaveformEnd(undefined);
      }),
      listenRecorder('recording-failed', clear),
      listenRecorder('recording-discarded', clear),
    ];
    for (const stop of stops) stop.catch((error: unknown) => console.warn('[audio-recording] live waveform event unavailable', error));
    return () => {
      gone = true;
      unregister();
      unmute();
      if (liveWaveformShown(liveWaveform.get())) clear();
      else cancelRemoval();
      for (const stop of stops) void stop.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, []);

  // ---- finished takes ----

  const waiting = useRef<FinishedTake[]>([]);
  const placeWaiting = useCallback(() => {
    const takes = waiting.current;
    if (takes.length === 0) return;
    const known = new Set(live.current.sources.map((s) => s.id));
    if (!takes.every((take) => take.sourceId !== undefined && known.has(take.sourceId))) return;
    waiting.current = [];
    const { clips, liftedClips } = live.current.tip.current;
    const made = voiceoverClips(takes, [...clips, ...liftedClips].map((c) => c.id));
    for (const reason of made.reasons) live.current.showError(reason);
    if (made.clips.length === 0) return;
    live.current.applyClips({ clips, lifted: [...liftedClips, ...made.clips] });
    live.current.setClipSelection(made.clips.map((clip) => ({ clipId: clip.id, lane: 'audio' as const })));
    live.current.notify(live.current.addedText);
  }, []);
  useEffect(placeWaiting, [inputs.sources, placeWaiting]);

  return useCallback(
    async (paths: readonly string[]) => {
      const added: ProjectSource[] = [];
      const quiet = paths.length > 0 && paths.every(isVoiceoverPath);
      try {
        await live.current.importMediaPaths(paths, { onAdded: (sources) => added.push(...sources), quiet });
        for (const source of added) {
          const placement = voiceoverPlacementOf(source.sourcePath);
          if (placement === undefined) continue;
          waiting.current.push({ sourceId: source.id, duration: source.info.duration, placement, stop: voiceoverStopOf(source.sourcePath) });
        }
        placeWaiting();
      } finally {
        for (const path of paths) clearVoiceoverPath(path);
      }
    },
    [placeWaiting],
  );
}
