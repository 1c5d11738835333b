// A storyline piece plays its sound apart from its picture when its picture is its cut-out (a file
// without sound), when the user moved its detached sound in time, or when its sound is replaced by
// its enhanced speech (a file of its own, timed as the source). The picture then plays silent and
// the sound as a clip of its own: the piece's span of its source (or of the enhanced file), at the
// piece's place moved by the offset, with the clip's sound settings and the piece's own sound
// fades, so that it sounds as the piece would have, where the user put it. The preview and the
// export both place it so, and both read the file it plays from `playingSoundPath`.

import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clipRate, playingSoundPath } from '../../project/model/clipLook';
import type { StorylinePiece } from '../../project/model/timeline';
import type { JsonRecord } from '../../project/model/values';
import type { Fade } from './clipFilters';
import { cutoutClip, cutoutPiece, standInFor } from './cutoutPictures';
import type { RenderLayer } from './storylineRecords';

/** Seconds by which a piece's detached sound is moved from its picture: 0 unless unlinked with its sound on. */
export function soundOffset(look: JsonRecord): number {
  const offset = look.audioOffsetSec;
  return look.linked === false && look.audioEnabled !== false && typeof offset === 'number' && Number.isFinite(offset) ? offset : 0;
}

/** Whether a piece's sound plays apart from its picture, which then plays silent. */
const playsApart = (look: JsonRecord, sources: ReadonlyMap<string, ProjectSource>) =>
  soundOffset(look) !== 0 || playingSoundPath(look) !== undefined || standInFor(look, sources) !== undefined;

/** A storyline piece as its picture plays: the cut-out's, and silent when its sound plays apart. */
export function picturePiece<T extends StorylinePiece & { look: JsonRecord }>(piece: T, sources: ReadonlyMap<string, ProjectSource>): T {
  const shown = cutoutPiece(piece, sources);
  return shown === piece && playsApart(piece.look, sources) ? { ...piece, look: { ...piece.look, audioEnabled: false } } : shown;
}

/**
 * A clip on a track as its picture plays: the cut-out's, and silent when its enhanced speech
 * plays in place of its sound (the clip's sound follows apart, from that file).
 */
export function pictureClip(clip: LiftedClip, sources: ReadonlyMap<string, ProjectSource>): LiftedClip {
  const shown = cutoutClip(clip, sources);
  return shown === clip && clip.audioEnabled !== false && playingSoundPath(clip) !== undefined ? { ...clip, audioEnabled: false } : shown;
}

/** What a storyline piece plays, with where it starts in the document. */
export interface PlayedPiece extends StorylinePiece {
  look: JsonRecord;
  docIn: number;
  /** The piece's sound fades, in its own seconds, a transition's crossfade among them. */
  soundFades: readonly Fade[];
}

const FADE_FIELDS = ['fadeInSec', 'fadeOutSec', 'fadeInEase', 'fadeOutEase', 'audioFadeInSec', 'audioFadeOutSec', 'fadeInSoundEase', 'fadeOutSoundEase', 'fadeEffects'];

/** The sound of a storyline piece that plays apart from its picture, as a clip of its own; nothing when it plays with it or makes no sound. */
export function soundApart(piece: PlayedPiece, sources: ReadonlyMap<string, ProjectSource>): RenderLayer | undefined {
  const source = sources.get(piece.sourceId);
  const look = piece.look;
  const offset = soundOffset(look);
  if (!playsApart(look, sources) || look.audioEnabled === false || typeof look.freezeSec === 'number') return undefined;
  if (source?.info.hasAudio !== true || source.info.isImage === true) return undefined;
  // Sound moved to before the timeline starts loses its head: it starts at 0, that far into the piece.
  const lost = Math.max(0, -(piece.timelineIn + offset));
  const timelineIn = piece.timelineIn + offset + lost;
  const timelineOut = piece.timelineOut + offset;
  if (!(timelineOut > timelineIn)) return undefined;
  const own: JsonRecord = { ...look };
  for (const field of FADE_FIELDS) delete own[field];
  const placed: LiftedClip = {
    ...own,
    id: piece.clipId,
    sourceId: piece.sourceId,
    in: piece.sourceIn,
    out: piece.sourceOut,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    connectStartSec: piece.docIn + offset + lost,
    videoTrack: 0,
    videoEnabled: false,
  };
  const clip = lost > 0 ? { ...placed, in: piece.sourceIn + lost * clipRate(placed) } : placed;
  const soundFades = lost > 0 ? piece.soundFades.map((fade) => ({ ...fade, st: fade.st - lost })) : piece.soundFades;
  return { clip, track: typeof look.audioTrack === 'number' ? look.audioTrack : 1, timelineIn, timelineOut, soundFades };
}
