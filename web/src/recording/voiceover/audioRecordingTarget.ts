// The editor's side of a voiceover as the recording pages see it: the one recording target the open
// editor registers (its playhead, playback and live waveform), the registry of files recorded as
// voiceovers with where they go on the timeline, and the rules that turn a finished file into a
// clip at its placement.

import type { LiftedClip } from '../../project/model/clips';
import { pathIdentity } from '../../project/model/paths';
import { newClipIds } from '../../project/model/tracks';

export interface AudioRecordingTarget {
  /** The playhead time, at least 0. */
  getTime(): number;
  /** Stops playback when it plays and answers the playhead time; nothing once the editor is gone. */
  pause(): number | undefined;
  seekTo(seconds: number): void;
  /** Plays from `seconds`; with `hear` false the editor's sound is muted until the next pause. */
  playFrom(seconds: number, hear?: boolean): void;
  liveWaveformStart(seconds: number, follow: boolean): void;
  liveWaveformEnd(seconds: number | undefined): void;
  liveWaveformClear(): void;
  /**
   * Seconds of the live take recorded before the playing timeline stood at the placement (the
   * start of playback comes after the start of capture); undefined when the timeline did not play.
   */
  timelineLead(): number | undefined;
  /**
   * Adds a take the page recorded itself to the project's media and, with a placement, to the
   * timeline there; false when it could not be added (the caller keeps the take).
   */
  saveBrowserTake(sound: Blob, type: string, placement: number | null, seconds: number): Promise<boolean>;
}

let target: AudioRecordingTarget | null = null;

/** Registers the editor's target; the returned function clears it only while it is still this one. */
export function setAudioRecordingTarget(next: AudioRecordingTarget): () => void {
  target = next;
  return () => {
    if (target === next) target = null;
  };
}

export const getAudioRecordingTarget = (): AudioRecordingTarget | undefined => target ?? undefined;

// ---- the registry of voiceover files ----

const voiceoverPaths = new Set<string>();
const placements = new Map<string, number>();
const stops = new Map<string, number>();
const leads = new Map<string, number>();
// The target each file was registered under: a take belongs to the timeline it was recorded over,
// and an editor opened on another project while it recorded neither places it nor takes it quietly.
const owners = new Map<string, AudioRecordingTarget | null>();

const own = (key: string) => owners.has(key) && owners.get(key) === target;

export function markVoiceoverPath(path: string): void {
  const key = pathIdentity(path);
  voiceoverPaths.add(key);
  owners.set(key, target);
}

/** Where the file goes on the timeline; it is a voiceover from now on, with no stop time yet. */
export function setVoiceoverPlacement(path: string, seconds: number): void {
  const key = pathIdentity(path);
  markVoiceoverPath(path);
  placements.set(key, seconds);
  stops.delete(key);
  leads.delete(key);
}

/** The timeline time at which playback stopped; the first one recorded stays. */
export function setVoiceoverStop(path: string, seconds: number): void {
  const key = pathIdentity(path);
  if (!stops.has(key)) stops.set(key, seconds);
}

/** The seconds at the start of the file recorded before the timeline reached the placement. */
export function setVoiceoverLead(path: string, seconds: number): void {
  if (Number.isFinite(seconds) && seconds > 0) leads.set(pathIdentity(path), seconds);
}

export function clearVoiceoverPath(path: string): void {
  const key = pathIdentity(path);
  voiceoverPaths.delete(key);
  placements.delete(key);
  stops.delete(key);
  leads.delete(key);
  owners.delete(key);
}

/** Whether the file is a voiceover take recorded over the timeline of the editor now open. */
export const isVoiceoverPath = (path: string) => own(pathIdentity(path)) && voiceoverPaths.has(pathIdentity(path));
export const voiceoverPlacementOf = (path: string): number | undefined => (own(pathIdentity(path)) ? placements.get(pathIdentity(path)) : undefined);
export const voiceoverStopOf = (path: string): number | undefined => (own(pathIdentity(path)) ? stops.get(pathIdentity(path)) : undefined);
export const voiceoverLeadOf = (path: string): number | undefined => (own(pathIdentity(path)) ? leads.get(pathIdentity(path)) : undefined);

// ---- the clip of a finished take ----

export const RECORDING_GONE = 'That recording is no longer in the project.';
export const NO_USABLE_DURATION = 'That recording has no usable duration.';

/** The take's length on the timeline: cut to where playback stopped when it stopped after the placement. */
export function clampVoiceoverDuration(duration: number, placement: number, stop: number | undefined): number {
  if (typeof stop === 'number' && Number.isFinite(stop) && stop - placement > 0) return Math.min(duration, stop - placement);
  return duration;
}

export interface VoiceoverClipInput {
  takenIds: Iterable<string>;
  sourceId: string | undefined;
  duration: number;
  atSec: unknown;
  /** Seconds at the start of the file that play before the placement, trimmed off by `in`. */
  lead?: number;
}

/**
 * A sound-only lifted clip of the take at its placement, or the reason there is none. `duration` is
 * the length on the timeline; a lead moves the clip's start into the file by that much, so the sound
 * captured when the timeline stood at the placement plays there.
 */
export function makeVoiceoverClip(input: VoiceoverClipInput): { clip: LiftedClip } | { reason: string } {
  if (typeof input.sourceId !== 'string' || input.sourceId === '') return { reason: RECORDING_GONE };
  if (typeof input.duration !== 'number' || !(input.duration > 0) || !Number.isFinite(input.duration)) return { reason: NO_USABLE_DURATION };
  const at = typeof input.atSec === 'number' && Number.isFinite(input.atSec) && input.atSec > 0 ? input.atSec : 0;
  const lead = typeof input.lead === 'number' && Number.isFinite(input.lead) && input.lead > 0 ? input.lead : 0;
  const [id] = newClipIds(input.takenIds, 1);
  return {
    clip: {
      id: id!,
      sourceId: input.sourceId,
      in: lead,
      out: lead + input.duration,
      transcript: null,
      mask: null,
      trimmedGaps: [],
      linked: false,
      videoEnabled: false,
      audioTrack: 0,
      connectStartSec: at,
      videoTrack: 1,
    } as LiftedClip,
  };
}
