// What the preview plays: the storyline's segments and gaps built from the project's clips, and
// the address each source plays from.

import { buildTimeline, timelineGaps, type TimelineGap, type TimelineSegment } from '../../project/model/timeline';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd } from '../../project/model/tracks';
import { buildEditorWordView } from '../transcript/speechDocument';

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
): Storyline {
  const rates = new Map(sources.map((s) => [s.id, s.info.frameRate]));
  const view = buildEditorWordView({ clips, headGapSec, projectTranscript: null, cutIds: [], trimmedGapIds: [] });
  const segments = buildTimeline({ view, frameRate: (id) => rates.get(id) });
  const upperEnd = lifted.reduce((end, clip) => Math.max(end, liftedEnd(clip)), 0);
  const { gaps, totalDuration } = timelineGaps(segments, view.spans, headGapSec, upperEnd);
  return { segments, gaps, total: totalDuration };
}
