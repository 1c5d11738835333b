// Cutting one word from a long interview (one source, 40,000 words, 8,000 clips after earlier cuts):
// the mask commit with the ripple on every track, the cut list and the history entry, and what the
// transcript panel derives from the cut edit before it draws (the speech document, the removed runs
// and the paragraph layout), beside copying the whole document in the same run; once in the
// interview as it was recorded, and once where 2,000 words were cut before (a long edit, whose cut
// list each edit reads again). The text shows a cut before this work (see editAfterPaint), which is
// the page's busy time right after the cut's frame, when another key waits for it.

import { bench, describe } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { emptyDocument } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { normalizeTracks } from '../../project/model/tracks';
import { applyClips, startHistory, type ClipEdit } from '../workspace/history';
import { commitAnchoredMask, type AnchoredState, type CommitHost } from '../workspace/editCommit';
import { displayWords, layoutTranscriptParagraphs } from './paragraphs';
import { collectRemovedRuns } from './removedRuns';
import { buildSpeechDocument } from './speechDocument';

const CLIPS = 8000;
const WORDS_PER_CLIP = 5;

const sources: ProjectSource[] = [
  {
    id: 's1',
    sourcePath: '/footage/interview.mp4',
    proxyPath: '',
    info: { duration: CLIPS * 4 + 10, hasAudio: true, hasVideo: true, frameRate: 30 },
  },
];
const words: ProjectWord[] = [];
/** The interview as recorded, and with the third word of every 4th clip cut out before. */
const plain = { clips: [] as ProjectClip[], cuts: [] as string[] };
const edited = { clips: [] as ProjectClip[], cuts: [] as string[] };
for (let c = 0; c < CLIPS; c += 1) {
  const from = c * 4;
  const id = `c${c + 1}`;
  const whole: ProjectClip = { id, sourceId: 's1', in: from, out: from + 3.2, transcript: null, mask: null, trimmedGaps: [] };
  plain.clips.push(whole);
  // From the second clip on: the middle clip, whose word the rows cut, is not one of them.
  if (c % 4 === 1) {
    edited.clips.push({ ...whole, out: from + 1.3 }, { ...whole, id: `${id}b`, in: from + 1.6 });
    edited.cuts.push(`${id}:2@@${id}`);
  } else edited.clips.push(whole);
  for (let w = 0; w < WORDS_PER_CLIP; w += 1) {
    const start = from + 0.1 + w * 0.6;
    words.push({ id: `${id}:${w}`, text: `word${w}`, sourceId: 's1', sourceStart: start, sourceEnd: start + 0.3, originClipId: id });
  }
}
const projectTranscript = { words };
const rules = { arrange: normalizeTracks };
const idle = { busy: false, transcribing: false };
const host = (applied: (edit: ClipEdit) => void): CommitHost => ({
  applyClips: applied,
  applyAnchored: () => undefined,
  pushLegacyMask: () => undefined,
  announceCut: () => undefined,
  reseat: () => undefined,
  clearDocSelection: () => undefined,
  showUndoable: () => undefined,
  showInfo: () => undefined,
  writeClipboard: () => undefined,
  pasteClips: () => undefined,
  recordUsageEvent: () => undefined,
  t: (key) => key,
});
const options = process.env.LQ_BENCH_SMOKE ? { time: 0, iterations: 1, warmupIterations: 0 } : {};

/** The rows of one cut of the third word of the middle clip, after the given earlier cuts. */
function cutRows(before: { clips: ProjectClip[]; cuts: string[] }): void {
  const document = buildSpeechDocument(before.clips, [], 0, sources, projectTranscript, before.cuts);
  const history = startHistory({ ...emptyDocument(), sources, clips: before.clips, projectTranscript, cutIds: before.cuts }, rules);
  const target = document.words.findIndex((w) => w.id === `c${CLIPS / 2 + 1}:2`);
  const keep = document.mask.map((kept, i) => kept && i !== target);
  const state: AnchoredState = {
    clips: before.clips,
    lifted: [],
    headGapSec: 0,
    sources,
    transcript: projectTranscript,
    cuts: before.cuts,
    document,
    frameRate: () => 30,
  };
  let cutEdit: ClipEdit | undefined;
  commitAnchoredMask(state, keep, idle, host((edit) => (cutEdit = edit)));
  if (!cutEdit) throw new Error('the cut removed nothing');
  const cut = cutEdit;
  bench(
    'mask commit: ripple cut, cut list and history entry',
    () => {
      let changed = false;
      commitAnchoredMask(
        state,
        keep,
        idle,
        host((edit) => {
          changed = applyClips(history, edit, rules).changed;
        }),
      );
      if (!changed) throw new Error('the cut removed nothing');
    },
    options,
  );
  bench(
    'the transcript after the cut: speech document, removed runs, paragraph layout',
    () => {
      const cuts = cut.extra?.cuts ?? [];
      const after = buildSpeechDocument(cut.clips, cut.lifted ?? [], cut.headGapSec ?? 0, sources, projectTranscript, cuts);
      const runs = collectRemovedRuns(after, projectTranscript, cuts);
      if (runs.size !== before.cuts.length + 1) throw new Error('each cut word is not shown as a removed run of its own');
      const shown = displayWords(after.transcript.words, after.mask);
      layoutTranscriptParagraphs({ words: shown, segments: after.transcript.segments }, runs, true, after.words, undefined, undefined);
    },
    options,
  );
  bench(
    'baseline: copy the document',
    () => {
      structuredClone({ clips: before.clips, projectTranscript });
    },
    options,
  );
}

describe('cutting one word of 40,000 in 8,000 clips', () => cutRows(plain));
describe(`cutting one more word of 40,000 where ${edited.cuts.length.toLocaleString('en')} were cut before`, () => cutRows(edited));
