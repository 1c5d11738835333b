// What plays beside the storyline segments: lifted clips placed on their tracks as video and audio
// pieces (anchored in document time, so they travel with the content under them).

import {
  cutoutSourceId,
  playingPicturePath,
  playedFades,
  timelineLength,
  type AudioEnhancement,
  type BackgroundRemoval,
} from './clipLook';
import { isEffectClip, isTextClip, type LiftedClip } from './clips';
import { LOOK_VALUES } from './lookValues';
import {
  applyTransitions,
  documentToTimeline,
  lookFields,
  snapToFrame,
  type SegmentFade,
  type TimelineGap,
  type TimelineSegment,
} from './timeline';
import { fitPartnerTransitions, normalizeTransition, type FittedTransition } from './transitions';
import type { FittedEdge } from './transitions';
import type { JsonRecord } from './values';

export interface VideoPiece {
  clipId: string;
  sourceId: string;
  track: number;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
  look: JsonRecord;
  fade?: SegmentFade;
  /** A looping entry animation counts its loops from here. */
  loopStart?: number;
  transitionOut?: FittedTransition;
  edgeTransitions?: FittedEdge[];
  transitionAudioFade?: { fadeIn?: number; fadeOut?: number };
  transitionSourceFrameRate?: number;
}

export interface AudioPiece {
  clipId: string;
  sourceId: string;
  audioTrack: number;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
  rate: number;
  preservesPitch: boolean;
  volume?: number;
  audioSettings?: JsonRecord;
  audioEnhancement?: AudioEnhancement;
  /** Linear sound fades (seconds) at the piece's ends. */
  fadeIn?: number;
  fadeOut?: number;
  keyframes?: JsonRecord;
  transitionAudioFade?: { fadeIn?: number; fadeOut?: number };
}

const SOUND_KEYFRAMES = new Set([
  'volume',
  ...Object.entries(LOOK_VALUES)
    .filter(([, spec]) => spec.record === 'audioSettings')
    .map(([name]) => name),
]);

function soundKeyframes(look: JsonRecord): JsonRecord | undefined {
  const tracks = look.keyframes;
  if (typeof tracks !== 'object' || tracks === null) return undefined;
  const kept = Object.fromEntries(
    Object.entries(tracks as JsonRecord).filter(([name]) => SOUND_KEYFRAMES.has(name)),
  );
  return Object.keys(kept).length > 0 ? kept : undefined;
}

function soundFields(
  look: JsonRecord,
): Pick<AudioPiece, 'volume' | 'audioSettings' | 'audioEnhancement' | 'keyframes'> {
  const fields: Pick<AudioPiece, 'volume' | 'audioSettings' | 'audioEnhancement' | 'keyframes'> =
    {};
  if (look.volume !== undefined) fields.volume = look.volume as number;
  if (look.audioSettings !== undefined) fields.audioSettings = look.audioSettings as JsonRecord;
  if (look.audioEnhancement !== undefined)
    fields.audioEnhancement = look.audioEnhancement as AudioEnhancement;
  const keyframes = soundKeyframes(look);
  if (keyframes) fields.keyframes = keyframes;
  return fields;
}

export interface LiftedInput {
  lifted: readonly LiftedClip[];
  segments: readonly TimelineSegment[];
  gaps: readonly TimelineGap[];
  frameRate?: (sourceId: string) => number | undefined;
  /** Whether a source is a still picture (its window is not snapped to frames). */
  isPicture?: (sourceId: string) => boolean;
}

export interface LiftedPieces {
  video: VideoPiece[];
  audio: AudioPiece[];
}

/** Lifted clips placed on the timeline as video and audio pieces. */
export function placeLiftedClips(input: LiftedInput): LiftedPieces {
  const rateOf = input.frameRate ?? (() => undefined);
  const video: VideoPiece[] = [];
  const audio: AudioPiece[] = [];
  for (const clip of input.lifted) {
    const text = isTextClip(clip);
    const effect = isEffectClip(clip);
    const still = text || effect || input.isPicture?.(clip.sourceId) === true;
    const f = still || clip.freezeSec !== undefined ? undefined : rateOf(clip.sourceId);
    const sourceIn = snapToFrame(clip.in, f, 'down');
    const sourceOut = snapToFrame(clip.out, f, 'up');
    if (!(sourceOut > sourceIn)) continue;
    const snapped = { ...clip, in: sourceIn, out: sourceOut };
    const timelineIn = documentToTimeline(input.segments, input.gaps, clip.connectStartSec);
    const timelineOut = timelineIn + timelineLength(snapped);
    const look = lookFields(clip);
    const played = playedFades(look);
    const fadeIn = Math.min(played.fadeInSec ?? 0, timelineOut - timelineIn);
    const fadeOut = Math.min(played.fadeOutSec ?? 0, timelineOut - timelineIn);
    if (clip.videoEnabled !== false) {
      const processed = playingPicturePath(clip as { backgroundRemoval?: BackgroundRemoval });
      const piece: VideoPiece = {
        clipId: clip.id,
        sourceId: processed ? cutoutSourceId(processed) : clip.sourceId,
        track: Math.trunc(clip.videoTrack) || 1,
        sourceIn,
        sourceOut,
        timelineIn,
        timelineOut,
        look,
      };
      if (fadeIn > 0 || fadeOut > 0)
        piece.fade = { start: timelineIn, end: timelineOut, fadeIn, fadeOut };
      const animation = look.animation as JsonRecord | undefined;
      const textLoop = (look.text as JsonRecord | undefined)?.loop;
      if (animation?.loop !== undefined || textLoop !== undefined) piece.loopStart = timelineIn;
      video.push(piece);
    }
    const soundOn =
      clip.audioEnabled !== false && !still && clip.freezeSec === undefined && !text && !effect;
    if (soundOn) {
      const piece: AudioPiece = {
        clipId: clip.id,
        sourceId: clip.sourceId,
        audioTrack: Math.trunc((clip.audioTrack as number | undefined) ?? 1),
        sourceIn,
        sourceOut,
        timelineIn,
        timelineOut,
        rate: ((clip.speed as number | undefined) ?? 100) / 100,
        preservesPitch: clip.keepPitch !== false,
        ...soundFields(look),
      };
      const soundIn = (look.audioFadeInSec as number | undefined) ?? 0;
      const soundOut = (look.audioFadeOutSec as number | undefined) ?? 0;
      if (soundIn > 0) piece.fadeIn = Math.min(soundIn, timelineOut - timelineIn);
      if (soundOut > 0) piece.fadeOut = Math.min(soundOut, timelineOut - timelineIn);
      audio.push(piece);
    }
  }
  video.sort((a, b) => a.timelineIn - b.timelineIn || a.track - b.track);
  const tracks = new Map<number, VideoPiece[]>();
  for (const piece of video) {
    const list = tracks.get(piece.track) ?? [];
    list.push(piece);
    tracks.set(piece.track, list);
  }
  for (const pieces of tracks.values()) {
    const fitted = fitPartnerTransitions(
      pieces.map((piece) => ({
        clipId: piece.clipId,
        timelineIn: piece.timelineIn,
        timelineOut: piece.timelineOut,
        fadeInSec: piece.fade?.fadeIn,
        fadeOutSec: piece.fade?.fadeOut,
        transition: normalizeTransition(piece.look.transition),
        frameRate: rateOf(piece.sourceId),
      })),
    );
    applyTransitions(pieces, fitted);
  }
  for (const piece of audio) {
    const partner = video.find(
      (v) => v.clipId === piece.clipId && v.timelineIn === piece.timelineIn,
    );
    if (partner?.transitionAudioFade) piece.transitionAudioFade = partner.transitionAudioFade;
  }
  return { video, audio };
}
