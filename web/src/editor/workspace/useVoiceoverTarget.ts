// The open editor as the recording target of voiceovers: its playhead and playback for the take,
// the live waveform on the timeline while the take grows, and finished takes placed as clips on a
// free audio track at the playhead where Record was pressed; a screen-and-camera take is laid out
// as its camera layout record says.

import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { ImportOptions } from '../../media/mediaImport';
import { listenRecorder } from '../../recording/recorderCore';
import {
  clearVoiceoverPath,
  isVoiceoverPath,
  setAudioRecordingTarget,
  voiceoverLeadOf,
  voiceoverPlacementOf,
  voiceoverStopOf,
  type AudioRecordingTarget,
} from '../../recording/voiceover/audioRecordingTarget';
import { liveWaveform, liveWaveformShown } from '../../recording/voiceover/liveWaveform';
import { previewLane, voiceoverClips, withVoiceoverClips, type FinishedTake } from '../../recording/voiceover/voiceoverPlacement';
import { probeAudioDuration, voiceoverFileName, mimeExtension } from '../../recording/browser/browserAudio';
import type { ClipEdit } from './history';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import type { PlayheadTimeStore } from './playheadStore';
import { readTextFile } from '../../core/fs';
import { completedScreenCameraPairs, placeScreenCameraPair } from './screenCameraTakes';

/** How long an ended take's waveform stays when its clip does not arrive. */
export const LIVE_WAVEFORM_KEEP_MS = 15_000;
const LANE_EVERY_MS = 250;
/** Waveform reports (about 30 a second) after which a take's lead is read only now and then. */
const LEAD_SETTLES = 90;

export interface VoiceoverTargetInputs {
  playhead: PlayheadTimeStore;
  tip: MutableRefObject<{ clips: ProjectClip[]; liftedClips: LiftedClip[]; headGapSec: number }>;
  sources: readonly ProjectSource[];
  applyClips(edit: ClipEdit): void;
  /** The project's canvas: the output frame's size. */
  canvas(): { width: number; height: number };
  setClipSelection(entries: readonly ClipLaneRef[]): void;
  importMediaPaths(paths: readonly string[], options?: ImportOptions & { quiet?: boolean }): Promise<unknown>;
  notify(text: string): void;
  showError(text: string): void;
  addedText: string;
  /** Takes recorded by the page itself (outside the desktop shell). */
  browser: BrowserTakeInputs;
}

export interface BrowserTakeInputs {
  busy(): boolean;
  adding(): boolean;
  addFiles(files: readonly File[], options: ImportOptions): Promise<string[]>;
  /** Puts the source on an empty timeline as its first storyline clip; false when it cannot. */
  insertFirstClip(sourceId: string): boolean;
  texts: {
    busy: string;
    adding: string;
    noDuration: string;
    addedToTimeline: string;
    cannotAdd: string;
    /** "Added recording to <track>" for the audio track the take landed on. */
    addedTo(audioTrack: number): string;
  };
}

/**
 * Adds the clips of finished takes in one change, each on a free audio track at its placement, and
 * selects them; answers the audio track of the first, or null when none could be made.
 */
function placeTakes(inputs: VoiceoverTargetInputs, takes: readonly FinishedTake[]): number | null {
  const { clips, liftedClips, headGapSec } = inputs.tip.current;
  const made = voiceoverClips(takes, [...clips, ...liftedClips].map((c) => c.id));
  for (const reason of made.reasons) inputs.showError(reason);
  const first = made.clips[0];
  if (!first) return null;
  const lane = previewLane({ clips, lifted: liftedClips, headGapSec }, first.connectStartSec ?? 0, first.out - first.in);
  const placed = withVoiceoverClips({ clips, lifted: liftedClips, headGapSec }, made.clips, inputs.sources);
  inputs.applyClips({ clips: placed.state.clips, lifted: placed.state.lifted });
  inputs.setClipSelection(placed.ids.map((clipId) => ({ clipId, lane: 'audio' as const })));
  return lane;
}

function fail(showError: (text: string) => void, text: string): false {
  showError(text);
  return false;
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
    // How far the take's clock ran ahead of the timeline's since the placement, once per waveform
    // report while the playhead moves: capture starts before the timeline plays and sounds.
    let leads: number[] = [];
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
        leads = [];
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
      timelineLead() {
        if (leads.length === 0) return undefined;
        // The middle reading: a playhead a frame behind or a report held up on its way moves single
        // readings by some milliseconds either side.
        const sorted = [...leads].sort((a, b) => a - b);
        return Math.max(0, sorted[Math.floor(sorted.length / 2)]!);
      },
      saveBrowserTake: (sound, type, placement, seconds) => saveRef.current(sound, type, placement, seconds),
    };
    const unregister = setAudioRecordingTarget(target);

    const stops = [
      listenRecorder('recording-waveform', ({ payload }) => {
        const wave = liveWaveform.get();
        if (!payload || !wave.active) return;
        const travelled = playhead().get() - wave.startAtSec;
        if (wave.followPlayhead && playhead().isPlaying() && travelled > 0 && typeof payload.atSec === 'number') {
          // The playhead tells what the media elements play and the picture shows; their sound,
          // when the user hears it, reaches the speakers a moment later.
          const transport = playhead().transport();
          const heard = transport?.muted?.() !== true;
          leads.push(payload.atSec - travelled + (heard ? (transport?.outputDelay?.() ?? 0) : 0));
          // The drawing starts where the clip will: at every reading while the lead settles, then
          // now and then (the middle of a long take's many readings hardly moves).
          if (leads.length <= LEAD_SETTLES || leads.length % LEAD_SETTLES === 0) liveWaveform.setLead(target.timelineLead() ?? 0);
        }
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

  // Takes wait until their sources have reached the project (the import lands a render later).
  const waiting = useRef<FinishedTake[]>([]);
  const sourceWaiters = useRef<{ id: string; arrived(): void }[]>([]);
  const placeWaiting = useCallback(() => {
    const known = new Set(live.current.sources.map((s) => s.id));
    const arrived = sourceWaiters.current.filter((w) => known.has(w.id));
    sourceWaiters.current = sourceWaiters.current.filter((w) => !known.has(w.id));
    for (const waiter of arrived) waiter.arrived();
    const takes = waiting.current;
    if (takes.length === 0) return;
    if (!takes.every((take) => take.sourceId !== undefined && known.has(take.sourceId))) return;
    waiting.current = [];
    if (placeTakes(live.current, takes) !== null) live.current.notify(live.current.addedText);
  }, []);
  const sourceArrived = useCallback(
    (id: string) =>
      new Promise<void>((arrived) => {
        sourceWaiters.current.push({ id, arrived });
        placeWaiting();
      }),
    [placeWaiting],
  );

  const saveBrowserTake = useCallback(
    async (sound: Blob, type: string, placement: number | null, seconds: number): Promise<boolean> => {
      const { browser, showError } = live.current;
      if (browser.busy()) return fail(showError, browser.texts.busy);
      if (browser.adding()) return fail(showError, browser.texts.adding);
      const name = voiceoverFileName(new Date(), Math.random().toString(36).slice(2), mimeExtension(type));
      const file = new File([sound], name, { type });
      let duration = await probeAudioDuration(file);
      if (!(duration > 0)) duration = seconds;
      if (!(duration > 0) || !Number.isFinite(duration)) return fail(showError, browser.texts.noDuration);
      const added: ProjectSource[] = [];
      const ids = await browser.addFiles([file], { fallbackDuration: duration, onAdded: (sources) => added.push(...sources) });
      const sourceId = ids[0];
      if (sourceId === undefined) return false;
      if (placement === null) return true;
      await sourceArrived(sourceId);
      const { clips, liftedClips } = live.current.tip.current;
      if (clips.length === 0 && liftedClips.length === 0) {
        if (!live.current.browser.insertFirstClip(sourceId)) return fail(showError, browser.texts.cannotAdd);
        live.current.notify(browser.texts.addedToTimeline);
        return true;
      }
      const source = added.find((s) => s.id === sourceId);
      const length = source && source.info.duration > 0 ? source.info.duration : duration;
      const lane = placeTakes(live.current, [{ sourceId, duration: length, placement }]);
      if (lane === null) return false;
      live.current.notify(browser.texts.addedTo(lane));
      return true;
    },
    [sourceArrived],
  );
  const saveRef = useRef(saveBrowserTake);
  saveRef.current = saveBrowserTake;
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
          waiting.current.push({
            sourceId: source.id,
            duration: source.info.duration,
            placement,
            stop: voiceoverStopOf(source.sourcePath),
            lead: voiceoverLeadOf(source.sourcePath),
          });
        }
        placeWaiting();
        const now = live.current;
        for (const pair of await completedScreenCameraPairs(added, now.sources, readTextFile)) {
          const edit = placeScreenCameraPair(now.tip.current, pair, now.canvas());
          if (edit) now.applyClips(edit);
        }
      } finally {
        for (const path of paths) clearVoiceoverPath(path);
      }
    },
    [placeWaiting],
  );
}
