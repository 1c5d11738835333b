// What the preview plays: the storyline's segments and gaps, built as the export builds them, so
// that cut words and trimmed pauses still inside a clip are skipped. A clip whose background was
// removed shows its cut-out (when the sources hold its stand-in) and plays its sound apart, as a
// clip whose detached sound was moved in time plays it at its new place and a clip whose speech
// was enhanced plays that file in place of its source's sound.

import { timelineGaps, type TimelineGap, type TimelineSegment } from '../../project/model/timeline';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd } from '../../project/model/tracks';
import { picturePiece, soundApart } from '../render/soundApart';
import { segmentFades, storylineSegments, type RenderLayer } from '../render/resolveStoryline';
import type { StorylineWords } from '../transcript/speechDocument';

export interface Storyline {
  segments: TimelineSegment[];
  gaps: TimelineGap[];
  total: number;
  /** The sound of the pieces that show their cut-out or whose sound was moved or enhanced, played apart from their picture. */
  sounds: RenderLayer[];
}

export function storylineOf(
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGapSec: number,
  sources: readonly ProjectSource[],
  words: StorylineWords,
): Storyline {
  const { view, segments } = storylineSegments({ clips, headGapSec, sources, ...words });
  const upperEnd = lifted.reduce((end, clip) => Math.max(end, liftedEnd(clip)), 0);
  const { gaps, totalDuration } = timelineGaps(segments, view.spans, headGapSec, upperEnd);
  const byId = new Map(sources.map((source) => [source.id, source]));
  const pieces = segments.map((segment) => picturePiece(segment, byId));
  // Only a piece whose picture plays silent plays its sound apart: the fades of the others, a copy
  // of every piece of a long edit at each change, are not worked out.
  const sounds = segments.flatMap((segment, i) => {
    if (pieces[i] === segment) return [];
    const { fades, soundFades } = segmentFades(segment);
    return soundApart({ ...segment, soundFades: [...soundFades, ...fades] }, byId) ?? [];
  });
  return { segments: pieces, gaps, total: totalDuration, sounds };
}
