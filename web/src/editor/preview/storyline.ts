// What the preview plays: the storyline's segments and gaps, built as the export builds them, so
// that cut words and trimmed pauses still inside a clip are skipped.

import { timelineGaps, type TimelineGap, type TimelineSegment } from '../../project/model/timeline';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd } from '../../project/model/tracks';
import { storylineSegments } from '../render/resolveStoryline';
import type { StorylineWords } from '../transcript/speechDocument';

export interface Storyline {
  segments: TimelineSegment[];
  gaps: TimelineGap[];
  total: number;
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
  return { segments, gaps, total: totalDuration };
}
