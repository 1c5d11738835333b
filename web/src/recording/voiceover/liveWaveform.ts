// The waveform of a voiceover while it is recorded: 30 buckets a second of take time, each the
// loudest peak and RMS the core reported for it, from where the take sits on the timeline. The
// take's first moments, recorded before the playing timeline stood at the placement, are left out,
// as its clip leaves them out. Subscribers hear every change (each one raises `revision`).

import type { RecordingWaveform } from '../recorderCore';

export const LIVE_BUCKETS_PER_SEC = 30;
/**
 * The stretch of take time one waveform report covers: the recorder sends the levels of the sound
 * it took in since its last report, every 33 ms, stamped with the moment it sends them. They are
 * drawn at that stretch's middle, where the sound is in the file, not a report's length later.
 */
const REPORT_SPAN_SEC = 0.033;

export interface LiveWaveform {
  active: boolean;
  startAtSec: number;
  duration: number;
  followPlayhead: boolean;
  peaks: number[];
  rms: number[];
  peakMax: number;
  /** The audio track the take will land on, as the timeline would place it now. */
  lane: number;
  revision: number;
}

export interface LiveWaveformStore {
  get(): LiveWaveform;
  subscribe(listener: () => void): () => void;
  start(placement: number, follow: boolean): void;
  add(sample: Pick<RecordingWaveform, 'atSec' | 'mic' | 'desktop' | 'micRms' | 'desktopRms'>): void;
  /** Ends the take at `distance` seconds of playhead travel from the placement (when following). */
  end(distance: number | undefined): void;
  clear(): void;
  /** Seconds of the take recorded before the timeline stood at the placement: drawn from there on. */
  setLead(seconds: number): void;
  setLane(lane: number): void;
}

const EMPTY: Omit<LiveWaveform, 'revision'> = { active: false, startAtSec: 0, duration: 0, followPlayhead: false, peaks: [], rms: [], peakMax: 0, lane: 0 };
const level = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function createLiveWaveformStore(): LiveWaveformStore {
  let state: LiveWaveform = { ...EMPTY, revision: 0 };
  // Seconds of the take before the placement: bucket 0 of `peaks` starts there.
  let lead = 0;
  const listeners = new Set<() => void>();
  const change = (next: Omit<LiveWaveform, 'revision'>) => {
    state = { ...next, revision: state.revision + 1 };
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start(placement, follow) {
      lead = 0;
      change({ ...EMPTY, active: true, startAtSec: Math.max(0, Number.isFinite(placement) ? placement : 0), followPlayhead: follow, peaks: [], rms: [] });
    },
    add(sample) {
      if (!state.active) return;
      const at = Math.max(0, level(sample.atSec) - REPORT_SPAN_SEC / 2) - lead;
      if (at < 0) return;
      const bucket = Math.floor(at * LIVE_BUCKETS_PER_SEC);
      const peak = Math.max(level(sample.mic), level(sample.desktop));
      const rms = Math.max(level(sample.micRms), level(sample.desktopRms));
      // The lists grow in place for the whole take (a long take has thousands of buckets); each
      // change is a new state object, which is what subscribers compare.
      const peaks = state.peaks;
      const rmsList = state.rms;
      while (peaks.length < bucket) {
        peaks.push(0);
        rmsList.push(0);
      }
      if (bucket < peaks.length) {
        peaks[bucket] = Math.max(peaks[bucket]!, peak);
        rmsList[bucket] = Math.max(rmsList[bucket]!, rms);
      } else {
        peaks.push(peak);
        rmsList.push(rms);
      }
      change({
        ...state,
        peaks,
        rms: rmsList,
        peakMax: Math.max(state.peakMax, peak),
        duration: Math.max(state.duration, (bucket + 1) / LIVE_BUCKETS_PER_SEC),
      });
    },
    end(distance) {
      if (!state.active) return;
      const travelled = typeof distance === 'number' && Number.isFinite(distance) ? Math.max(0, distance) : undefined;
      const duration = state.followPlayhead && travelled !== undefined ? Math.max(0, Math.min(state.duration, travelled)) : state.duration;
      change({ ...state, active: false, duration });
    },
    clear() {
      lead = 0;
      change({ ...EMPTY, peaks: [], rms: [] });
    },
    setLead(seconds) {
      const next = Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
      if (!state.active) return;
      // A new reading moves the buckets already drawn by whole buckets (it settles within the take's
      // first moments); later reports land in their buckets exactly.
      const shift = Math.round(next * LIVE_BUCKETS_PER_SEC) - Math.round(lead * LIVE_BUCKETS_PER_SEC);
      lead = next;
      if (shift === 0) return;
      const { peaks, rms } = state;
      if (shift > 0) {
        peaks.splice(0, shift);
        rms.splice(0, shift);
      } else {
        const silence = new Array<number>(-shift).fill(0);
        peaks.unshift(...silence);
        rms.unshift(...silence);
      }
      change({ ...state, peaks, rms, duration: peaks.length / LIVE_BUCKETS_PER_SEC });
    },
    setLane(lane) {
      if (lane !== state.lane) change({ ...state, lane });
    },
  };
}

/** The open editor's live waveform (one editor at a time), drawn by its timeline. */
export const liveWaveform = createLiveWaveformStore();

/** Whether there is anything to draw: a running take, or an ended one still shown. */
export const liveWaveformShown = (wave: LiveWaveform) => wave.active || wave.duration > 0 || wave.peaks.length > 0;

/** The drawn length: the duration, or with a following playhead the smaller of it and the playhead's distance. */
export function liveWaveformLength(wave: LiveWaveform, playhead: number): number {
  if (!wave.followPlayhead || !wave.active) return wave.duration;
  return Math.max(0, Math.min(wave.duration, playhead - wave.startAtSec));
}
