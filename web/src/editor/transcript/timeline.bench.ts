// Speed of the timeline builder on a large project (400 clips, 200,000 words), beside baselines
// measured in the same run: sorting the words by time (the least any builder must do), and answering
// playback lookups by scanning every segment instead of the incremental lookup.

import { bench, describe } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { activeSegmentsAt, buildTimeline, type TimelineSegment } from '../../project/model/timeline';
import type { ProjectWord } from '../../project/model/transcript';
import { buildEditorWordView } from './speechDocument';

const CLIPS = 400;
const WORDS_PER_CLIP = 500;
const CLIP_SECONDS = 40;

const clips: ProjectClip[] = [];
const words: ProjectWord[] = [];
for (let c = 0; c < CLIPS; c += 1) {
  const sourceId = `s${c % 4}`;
  const from = Math.floor(c / 4) * CLIP_SECONDS;
  clips.push({
    id: `c${c + 1}`,
    sourceId,
    in: from,
    out: from + CLIP_SECONDS,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    ...(c % 9 === 0 ? { gapAfterSec: 0.5 } : {}),
  });
  for (let w = 0; w < WORDS_PER_CLIP; w += 1) {
    const start = from + w * 0.08;
    words.push({
      id: `w${c}_${w}`,
      text: `word${w}`,
      sourceId,
      sourceStart: start,
      sourceEnd: start + 0.06,
    });
  }
}
const cutIds = words.filter((_, i) => i % 7 === 3).map((w) => w.id);
const trimmedGapIds = words.filter((_, i) => i % 11 === 5).map((w) => w.id);
const input = { clips, projectTranscript: { words }, cutIds, trimmedGapIds };
const frameRate = () => 30;
// The smoke pass of the test run only checks that the benchmarks work.
const options = process.env.LQ_BENCH_SMOKE ? { time: 0, iterations: 1, warmupIterations: 0 } : {};

describe('timeline builder, 400 clips and 200,000 words', () => {
  bench(
    'word view and timeline',
    () => {
      buildTimeline({ view: buildEditorWordView(input), frameRate });
    },
    options,
  );
  bench(
    'baseline: sort the words by source time',
    () => {
      [...words].sort((a, b) => a.sourceStart - b.sourceStart || a.sourceEnd - b.sourceEnd);
    },
    options,
  );
});

const segments = buildTimeline({ view: buildEditorWordView(input), frameRate });
const end = segments[segments.length - 1].timelineOut;
const steps = Array.from({ length: 2000 }, (_, i) => (i / 2000) * end);

function scan(list: readonly TimelineSegment[], t: number) {
  return list.filter((s) => s.timelineIn <= t && t < s.timelineOut);
}

describe(`playback lookups over ${segments.length} segments`, () => {
  bench(
    'incremental lookup, 2000 frames in order',
    () => {
      for (const t of steps) activeSegmentsAt(segments, t);
    },
    options,
  );
  bench(
    'baseline: scan every segment, 2000 frames',
    () => {
      for (const t of steps) scan(segments, t);
    },
    options,
  );
});
