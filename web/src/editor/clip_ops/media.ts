// New storyline clips for media files, and clips brought in line with what their files hold: a
// picture without sound plays no sound, a sound file shows no picture.

import type { ProjectClip } from '../../project/model/clips';
import { isFiniteNumber, isPlainObject } from '../../project/model/values';
import { groupSafeIndex } from './arrange';
import { idMakerFor, type ClipIdMaker } from './ids';

export const NO_DURATION = 'Cannot add this file — its duration is missing or not positive.';

/** What the add operations need to know of a media file. */
export interface MediaFacts {
  sourceId: string;
  duration: number;
  isImage?: boolean;
  hasVideo?: boolean;
  hasAudio?: boolean;
  fit?: string;
}

export type MediaKind = 'image' | 'audio-only' | 'picture-only';

export function mediaKind(facts: Partial<MediaFacts>): MediaKind | undefined {
  if (facts.isImage === true) return 'image';
  if (facts.hasVideo === false && facts.hasAudio === true) return 'audio-only';
  if (facts.hasVideo === true && facts.hasAudio === false) return 'picture-only';
  return undefined;
}

/** The clip of a whole media file, or undefined when its duration is unusable. */
function mediaClip(media: MediaFacts, makeId: ClipIdMaker): ProjectClip | undefined {
  if (!isFiniteNumber(media.duration) || media.duration <= 0) return undefined;
  const clip: ProjectClip = {
    id: makeId(),
    sourceId: media.sourceId,
    in: 0,
    out: media.duration,
    transcript: null,
    mask: null,
    trimmedGaps: [],
  };
  const kind = mediaKind(media);
  if (kind === 'image' || kind === 'picture-only') {
    clip.linked = false;
    clip.audioEnabled = false;
  }
  if (kind === 'audio-only') clip.videoEnabled = false;
  if (media.fit === 'fill') clip.fit = 'fill';
  return clip;
}

/** Where a new clip goes: appended without an index, first for a negative one, else group-safe. */
function insertIndex(clips: readonly ProjectClip[], index: number | undefined): number {
  if (index === undefined || !Number.isFinite(index) || index >= clips.length) return clips.length;
  if (index < 0) return 0;
  return groupSafeIndex(clips, index);
}

export function addMediaClip(
  clips: readonly ProjectClip[],
  media: MediaFacts,
  index?: number,
  reserved: Iterable<string> = [],
  makeId?: ClipIdMaker,
): { clips: ProjectClip[]; newId: string | null; reason?: string } {
  const clip = mediaClip(media, idMakerFor(clips, reserved, makeId));
  if (!clip) return { clips: [...clips], newId: null, reason: NO_DURATION };
  const result = [...clips];
  result.splice(insertIndex(clips, index), 0, clip);
  return { clips: result, newId: clip.id };
}

/** Adds several files in their order at one place; files without a usable duration are skipped. */
export function addMediaClips(
  clips: readonly ProjectClip[],
  medias: readonly MediaFacts[],
  index?: number,
  reserved: Iterable<string> = [],
): { clips: ProjectClip[]; newIds: string[]; skipped: number } {
  const at = insertIndex(clips, index);
  const make = idMakerFor(clips, reserved);
  const added: ProjectClip[] = [];
  let skipped = 0;
  for (const media of medias) {
    const clip = mediaClip(media, make);
    if (clip) added.push(clip);
    else skipped += 1;
  }
  const result = [...clips.slice(0, at), ...added, ...clips.slice(at)];
  return { clips: result, newIds: added.map((c) => c.id), skipped };
}

/** Turns off the lanes of clips whose files have no such lane. */
export function conformClipsToMedia(
  clips: readonly ProjectClip[],
  sources: readonly { id: string; info?: unknown }[],
): ProjectClip[] {
  const kinds = new Map<string, MediaKind>();
  for (const source of sources) {
    const kind = isPlainObject(source.info) ? mediaKind(source.info) : undefined;
    if (kind) kinds.set(source.id, kind);
  }
  return clips.map((clip) => {
    const kind = kinds.get(clip.sourceId);
    if (kind === 'audio-only' && clip.videoEnabled !== false)
      return { ...clip, videoEnabled: false };
    if ((kind === 'image' || kind === 'picture-only') && clip.audioEnabled !== false) {
      const copy: ProjectClip = { ...clip, linked: false, audioEnabled: false };
      delete copy.audioOffsetSec;
      delete copy.audioTrack;
      return copy;
    }
    return clip;
  });
}
