import type { i18n } from 'i18next';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { emptyDocument, normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { AnchoredEntry, LegacyEntry, UndoHistory } from '../../project/model/history';
import type { ProjectWord } from '../../project/model/transcript';
import type { ClipboardEntry } from '../clip_ops/timelineClipboard';
import { normalizeTracks } from '../../project/model/tracks';
import {
  applyAnchored,
  applyClips,
  combinedEntry,
  combinedHistory,
  pushLegacyMask,
  startHistory,
  type HistoryRules,
} from './history';
import { pressUndoable, undoableEntry } from './historySteps';
import {
  commitAnchoredMask,
  commitLegacyMask,
  copyWords,
  cutWords,
  pasteWords,
  restoreRemovedRun,
  restoreRemovedWords,
  setWordsHidden,
  type AnchoredState,
  type CommitHost,
  type CommitJobs,
  type LegacyState,
} from './editCommit';
import {
  commitProofreadFixes,
  proofreadSource,
  retakesBlockedReason,
  type ProofreadFixes,
} from './proofreadCommit';
import { collectRemovedRuns } from '../transcript/removedRuns';
import { buildAnchoredView, buildSpeechDocument } from '../transcript/speechDocument';
import { clip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import { englishTexts } from '../../testing/i18n';

let i18n: i18n;
const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

const rules: HistoryRules = { arrange: normalizeTracks };
const idle: CommitJobs = { busy: false, transcribing: false };
const sources = ['s1', 's2'].map((id) => ({
  id,
  sourcePath: `/v/${id}.mp4`,
  info: { duration: 30, hasAudio: true, hasVideo: true },
}));
const word = (id: string, start: number): ProjectWord => ({
  id,
  text: id,
  sourceId: 's1',
  sourceStart: start,
  sourceEnd: start + 0.4,
  originClipId: 'c1',
});
/** Words at 1, 2, 3 and 5 s of one 10-second clip: a 0.6 s pause between "b" and "c". */
const words = [word('a', 1), word('b', 2), word('c', 3), word('d', 5)];

/** A page's workspace over a real edit history: it records what the commit asked of it. */
function workspace(document: unknown, read = true) {
  let opened = { ...emptyDocument(), ...(document as Partial<ProjectDocument>) } as ProjectDocument;
  if (read) {
    opened = normalizeDocument(document);
  }
  let history: UndoHistory = startHistory(opened, rules);
  const calls: string[] = [];
  const notices: string[] = [];
  const infos: string[] = [];
  const copied: ClipboardEntry[] = [];
  const usage: [string, unknown][] = [];
  let noticed: unknown;
  const host: CommitHost = {
    applyClips: (edit) => {
      calls.push('apply');
      history = applyClips(history, edit, rules).history;
    },
    applyAnchored: (patch) => {
      calls.push('apply');
      history = applyAnchored(history, patch, rules);
    },
    pushLegacyMask: (mask, length) => {
      calls.push('mask');
      history = pushLegacyMask(history, mask, length) ?? history;
    },
    announceCut: () => calls.push('announce'),
    reseat: () => calls.push('reseat'),
    clearDocSelection: () => calls.push('clear'),
    showUndoable: (text) => {
      calls.push('notice');
      notices.push(text);
      noticed = undoableEntry(history);
    },
    showInfo: (text) => infos.push(text),
    writeClipboard: (entries) => {
      calls.push('clipboard');
      copied.push(...entries);
    },
    pasteClips: (time, origin) => calls.push(`paste ${time} ${origin}`),
    recordUsageEvent: (name, fields) => usage.push([name, fields]),
    t,
  };
  const tip = () => combinedEntry(combinedHistory(history))!;
  const anchored = (): AnchoredState => {
    const entry = tip() as AnchoredEntry;
    const transcript = entry.transcript!;
    return {
      clips: entry.clips,
      lifted: entry.liftedClips,
      headGapSec: entry.headGapSec,
      sources: opened.sources,
      transcript,
      cuts: entry.cuts,
      document: buildSpeechDocument(
        entry.clips,
        entry.liftedClips,
        entry.headGapSec,
        opened.sources,
        transcript,
        entry.cuts,
      ),
      frameRate: () => undefined,
    };
  };
  const legacy = (): LegacyState => {
    const entry = tip() as LegacyEntry;
    return {
      clips: entry.clips,
      lifted: entry.liftedClips,
      headGapSec: entry.headGapSec,
      mask: entry.mask,
      trimmed: entry.trimmed,
      frameRate: () => undefined,
    };
  };
  const removed = () => {
    const state = anchored();
    return collectRemovedRuns(state.document, state.transcript, state.cuts);
  };
  /** A mask of the current document with the named words cut (others as they are) or kept. */
  const maskWith = (change: Record<string, boolean>) => {
    const { document } = anchored();
    return document.words.map((w, i) => change[w.id] ?? document.mask[i]);
  };
  const texts = () => {
    const { document } = anchored();
    return document.words.map((w, i) => (document.mask[i] ? w.text : `-${w.text}`));
  };
  return {
    host,
    calls,
    copied,
    notices,
    infos,
    usage,
    anchored,
    legacy,
    removed,
    maskWith,
    texts,
    history: () => history,
    noticed: () => noticed,
    ranges: () => tip().clips.map((c) => [c.id, c.in, c.out]),
    cuts: () => (tip() as AnchoredEntry).cuts,
  };
}

const transcribed = (cutIds: string[] = []) =>
  workspace({ sources, clips: [clip('c1', 0, 10)], projectTranscript: { words }, cutIds });

describe('cutting words in the anchored mode', () => {
  it('keeps 0.6 s after the word before and 0.1 s before the next, and lists the cut', () => {
    const page = transcribed();
    commitAnchoredMask(page.anchored(), page.maskWith({ d: false }), idle, page.host);
    // "c" ends at 3.4 and nothing follows "d" in the clip: the clip ends 0.6 s after "c".
    expect(page.ranges()).toEqual([['c1', 0, expect.closeTo(4, 9)]]);

    const middle = transcribed();
    commitAnchoredMask(middle.anchored(), middle.maskWith({ b: false }), idle, middle.host);
    // "a" ends at 1.4 and "c" starts at 3: 1.4 + 0.6 and 3 - 0.1 stay.
    expect(middle.ranges()).toEqual([
      ['c1', 0, 2],
      ['c2', expect.closeTo(2.9, 9), 10],
    ]);
    expect(middle.cuts()).toEqual(['b@@c1']);
    expect(middle.texts()).toEqual(['a', 'c', 'd']);
    expect(middle.notices).toEqual(['Cut 1 word']);
    expect(middle.calls).toEqual(['announce', 'notice', 'apply', 'reseat', 'clear']);
  });

  it('counts only the newly cut words and lets the notice undo the cut', () => {
    const page = transcribed(['a@@c1']);
    const before = page.history();
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false, c: false }), idle, page.host);
    expect(page.notices).toEqual(['Cut 2 words']);
    expect(page.cuts()).toEqual(['a@@c1', 'b@@c1', 'c@@c1']);
    const pressed = pressUndoable(page.history(), page.noticed() as never, t);
    expect(pressed.stale).toBeUndefined();
    expect(combinedEntry(combinedHistory(pressed.history))).toBe(
      combinedEntry(combinedHistory(before)),
    );
  });

  it.each([
    [
      'a mask of the wrong length',
      words,
      (m: boolean[]) => [false, ...m],
      idle,
      'The transcript changed before the cut could be applied. Select the words again.',
    ],
    // A cut shown at once is made a moment later: it is made only on the flags it was made from.
    [
      'a mask made from kept flags the document no longer has',
      words,
      (m: boolean[]) => m,
      idle,
      'The transcript changed before the cut could be applied. Select the words again.',
      (m: boolean[]) => m.map((keep, i) => keep && i !== 2),
    ],
    [
      'a busy workspace',
      words,
      (m: boolean[]) => m,
      { busy: true, transcribing: false },
      'Wait for the current job to finish before cutting words.',
    ],
    // "b" takes 0.01 s between two words at 25 fps: the kept words' frames cover all of it.
    [
      'a cut of a word shorter than a frame',
      [{ ...word('a', 1), sourceEnd: 1.4 }, { ...word('b', 1.4), sourceEnd: 1.41 }, word('c', 1.41)],
      (m: boolean[]) => m,
      idle,
      'Nothing was cut: the selected words are too short to take out of the video.',
    ],
  ])('refuses %s and says why', (_name, projectWords, shape, jobs, why, basedOn?: (m: boolean[]) => boolean[]) => {
    const page = workspace({
      sources,
      clips: [clip('c1', 0, 10)],
      projectTranscript: { words: projectWords },
    });
    const before = page.history();
    const state = { ...page.anchored(), frameRate: () => 25 };
    commitAnchoredMask(state, shape(page.maskWith({ b: false })), jobs, page.host, basedOn?.(page.maskWith({})));
    expect(page.history()).toBe(before);
    expect(page.calls).toEqual([]);
    expect(page.infos).toEqual([why]);
  });

  it('cuts a word whose neighbours are closer to it than the padding: its own stretch goes', () => {
    // "a" ends 0.1 s before "b" and "c" starts 0.2 s after it, well under the 0.7 s of padding:
    // 0.1 s stays after "a", 0.1 s before "c", and all of "b" goes.
    const close = [word('a', 1), { ...word('b', 1.5), sourceEnd: 1.7 }, word('c', 1.9)];
    const page = workspace({ sources, clips: [clip('c1', 0, 10)], projectTranscript: { words: close } });
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false }), idle, page.host);
    expect(page.ranges()).toEqual([
      ['c1', 0, 1.5],
      ['c2', expect.closeTo(1.8, 9), 10],
    ]);
    expect(page.texts()).toEqual(['a', 'c']);
    expect(page.notices).toEqual(['Cut 1 word']);
  });

  it('keeps every word shown as cut and restorable when a cut takes away the piece it lies in', () => {
    const page = transcribed();
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false }), idle, page.host);
    expect(page.ranges().map(([id]) => id)).toEqual(['c1', 'c2']);
    // Every word after "b" is in the second piece (as its copies "c@@c2", "d@@c2"); cutting them
    // all takes that piece away.
    const { document } = page.anchored();
    expect(document.words.map((w) => w.id)).toEqual(['a', 'c@@c2', 'd@@c2']);
    commitAnchoredMask(page.anchored(), [true, false, false], idle, page.host);
    expect(page.ranges().map(([id]) => id)).toEqual(['c1']);
    expect(page.texts()).toEqual(['a']);
    const runs = [...page.removed().values()];
    expect(runs.map((run) => run.text)).toEqual(['b c d']);
    const [key] = [...page.removed().keys()];
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    expect(page.texts()).toEqual(['a', 'b', 'c', 'd']);
    expect(page.ranges()).toEqual([['c1', 0, 5.4]]);
    expect(page.cuts()).toEqual([]);
  });

  it('keeps cutting while a transcription runs', () => {
    const page = transcribed();
    const jobs = { busy: false, transcribing: true };
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false }), jobs, page.host);
    expect(page.cuts()).toEqual(['b@@c1']);
  });
});

describe('restoring words in the anchored mode', () => {
  it('brings back exactly what a cut removed, and restoring again is a no-op', () => {
    const page = transcribed();
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false }), idle, page.host);
    const [key] = [...page.removed().keys()];
    page.calls.length = 0;
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    expect(page.ranges()).toEqual([['c1', 0, 10]]);
    expect(page.cuts()).toEqual([]);
    expect(page.texts()).toEqual(['a', 'b', 'c', 'd']);
    expect(page.notices).toEqual(['Cut 1 word', 'Restored 1 word']);
    expect(page.calls).toEqual(['notice', 'apply', 'clear']);

    const restored = page.history();
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    expect(page.history()).toBe(restored);
  });

  // The same recording used again after the clip whose word is cut: whole, it plays the word
  // itself; in part, it ends nearer the cut word than the piece before it.
  it.each([
    ['whole', 10, 'b', ['a', 'c', 'd', 'a', 'b', 'c', 'd'], 1],
    ['in part', 3.2, 'c', ['a', 'b', 'd', 'a', 'b'], 2],
  ])('shows a word cut from one use of a recording in that use and brings it back there, beside another use %s', (_, out, cutWord, shown, runKey) => {
    const page = workspace({ sources, clips: [clip('c1', 0, 10), clip('c9', 0, out)], projectTranscript: { words } });
    const before = page.ranges();
    const texts = page.texts();
    commitAnchoredMask(page.anchored(), page.maskWith({ [cutWord]: false }), idle, page.host);
    expect(page.texts()).toEqual(shown);
    const [[key, run]] = [...page.removed()];
    expect([key, run.text]).toEqual([runKey, cutWord]);
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    expect(page.ranges()).toEqual(before);
    expect(page.cuts()).toEqual([]);
    expect(page.texts()).toEqual(texts);
  });

  it('keeps a cut word of a piece that a restore joins to the clip before it cut and restorable', () => {
    const page = workspace({
      sources,
      clips: [clip('c1', 0, 10)],
      projectTranscript: { words: [...words, word('e', 7)] },
    });
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false, c: false }), idle, page.host);
    // "e" ends the second piece, which its cut shortens and names.
    commitAnchoredMask(page.anchored(), page.maskWith({ 'e@@c2': false }), idle, page.host);
    expect(page.cuts()).toContain('e@@c2');
    const runKey = () => [...page.removed()].find(([, run]) => run.text === 'b c')![0];
    restoreRemovedRun(page.anchored(), page.removed(), runKey(), idle, page.host);
    // The pieces are one clip again; "e" is still cut from it, and shown so.
    expect(page.ranges()).toEqual([['c1', 0, expect.closeTo(6, 9)]]);
    expect(page.cuts()).toEqual(['e@@c1']);
    expect(page.texts()).toEqual(['a', 'b', 'c', 'd']);
    const [[key, run]] = [...page.removed()];
    expect(run.text).toBe('e');
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    const [whole, ...more] = page.anchored().clips;
    expect([whole.id, whole.in, more]).toEqual(['c1', 0, []]);
    expect(whole.out).toBeGreaterThanOrEqual(7.4);
    expect(page.cuts()).toEqual([]);
    expect(page.texts()).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('only restores when a mask turns one cut word back and cuts another', () => {
    // "b" is cut while its clip still plays it, so it shows struck through in its place.
    const page = transcribed(['b@@c1']);
    expect(page.texts()).toEqual(['a', '-b', 'c', 'd']);
    commitAnchoredMask(page.anchored(), page.maskWith({ b: true, d: false }), idle, page.host);
    expect(page.texts()).toEqual(['a', 'b', 'c', 'd']);
    expect(page.cuts()).toEqual([]);
    expect(page.ranges()).toEqual([['c1', 0, 10]]);
    expect(page.notices).toEqual([]);
  });

  it('restores a picked word of a run and leaves the rest of the run cut', () => {
    const page = transcribed();
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false, c: false }), idle, page.host);
    const [[key, run]] = [...page.removed()];
    expect(run.text).toBe('b c');
    const pick = [{ beforeWord: key, from: 0, to: 0 }];
    restoreRemovedWords(page.anchored(), page.removed(), pick, undefined, idle, page.host);
    expect(page.cuts()).toEqual(['c@@c1']);
    expect(page.texts()).toEqual(['a', 'b', 'd']);
    // The stretch comes back up to the start of "c", which stays cut.
    expect(page.ranges()).toEqual([
      ['c1', 0, 3],
      ['c2', expect.closeTo(4.9, 9), 10],
    ]);
    expect(page.notices.at(-1)).toBe('Restored 1 word');
  });

  const spoken = (id: string, start: number, sourceId = 's1', originClipId = 'c1') => ({
    ...word(id, start),
    sourceId,
    originClipId,
  });
  it.each([
    {
      name: 'upper-track clips whose end or start lies inside the cut',
      clips: [clip('c1', 0, 10)],
      words,
      cut: ['b'],
      lifted: [lifted('u1', 1, 1.5), lifted('u2', 6, 1, 2), lifted('u3', 2.5, 1, 3)],
    },
    {
      name: 'a cut across two clips with an upper-track clip over their junction',
      clips: [clip('c1', 0, 3), clip('c2', 10, 15, {}, 's2')],
      words: [
        spoken('a', 1),
        spoken('b', 2),
        spoken('e', 10.5, 's2', 'c2'),
        spoken('f', 12, 's2', 'c2'),
      ],
      cut: ['b', 'e'],
      lifted: [lifted('u1', 1, 5)],
    },
    // One recording in two clips with 2 s between them that the edit never played.
    {
      name: 'the last word of a clip followed by a later stretch of its recording',
      clips: [clip('c1', 0, 3), clip('c2', 5, 10)],
      words: [spoken('a', 1), spoken('b', 2), spoken('e', 6, 's1', 'c2')],
      cut: ['b'],
      lifted: [],
    },
    {
      name: 'the first word of a clip that follows an earlier stretch of its recording',
      clips: [clip('c1', 0, 3), clip('c2', 5, 10)],
      words: [spoken('a', 1), spoken('e', 5.5, 's1', 'c2'), spoken('f', 7, 's1', 'c2')],
      cut: ['e'],
      lifted: [],
    },
    {
      name: 'the words on both sides of the join of two such clips',
      clips: [clip('c1', 0, 3), clip('c2', 5, 10)],
      words: [spoken('a', 1), spoken('b', 2), spoken('e', 5.5, 's1', 'c2'), spoken('f', 7, 's1', 'c2')],
      cut: ['b', 'e'],
      lifted: [],
    },
  ])('gives back every track as it was before the cut of $name', (setup) => {
    const tracks = (list: readonly ProjectClip[]) =>
      list.map((c) => [
        c.sourceId,
        expect.closeTo(c.in, 6),
        expect.closeTo(c.out, 6),
        expect.closeTo((c as LiftedClip).connectStartSec ?? c.gapAfterSec ?? 0, 6),
      ]);
    const page = workspace({
      sources: [...sources, { ...sources[0], id: 's9', sourcePath: '/v/s9.mp4' }],
      clips: setup.clips,
      liftedClips: setup.lifted,
      projectTranscript: { words: setup.words },
    });
    const before = page.anchored();
    const cut = Object.fromEntries(setup.cut.map((id) => [id, false]));
    commitAnchoredMask(before, page.maskWith(cut), idle, page.host);
    const [[key, run]] = [...page.removed()];
    expect(run.ids).toHaveLength(setup.cut.length);
    restoreRemovedRun(page.anchored(), page.removed(), key, idle, page.host);
    const after = page.anchored();
    expect(tracks(after.clips)).toEqual(tracks(before.clips));
    expect(tracks(after.lifted)).toEqual(tracks(before.lifted));
  });

  it('cuts, restores and cuts a word again the same way on a coarse frame grid', () => {
    // Clips of 4 s of a recording, each keeping 3.2 s with five 0.3 s words 0.3 s apart: the
    // clips' ends lie off the frame grid.
    const fiveWords = (c: number) =>
      [0, 1, 2, 3, 4].map((k) => {
        const start = c * 4 + 0.1 + k * 0.6;
        return { ...spoken(`c${c + 1}:${k}`, start, 's1', `c${c + 1}`), sourceEnd: start + 0.3 };
      });
    const open = () =>
      workspace({
        sources,
        clips: [clip('c1', 0, 3.2), clip('c2', 4, 7.2), clip('c3', 8, 11.2)],
        projectTranscript: { words: [0, 1, 2].flatMap(fiveWords) },
      });
    const whole = [
      ['c1', 0, 3.2],
      ['c2', 4, 7.2],
      ['c3', 8, 11.2],
    ];
    // At 1 fps the pauses around "c2:2" round away to nothing: the cut says so and takes nothing.
    const coarse = open();
    for (let round = 0; round < 2; round += 1) {
      commitAnchoredMask(
        { ...coarse.anchored(), frameRate: () => 1 },
        coarse.maskWith({ 'c2:2': false }),
        idle,
        coarse.host,
      );
      expect(coarse.ranges()).toEqual(whole);
      expect(coarse.cuts()).toEqual([]);
    }
    expect(coarse.infos).toEqual(
      Array(2).fill('Nothing was cut: the selected words are too short to take out of the video.'),
    );
    // At 10 fps the word goes with its pauses; its Restore puts the clip back whole, every time.
    const fine = open();
    const at10 = () => ({ ...fine.anchored(), frameRate: () => 10 });
    for (let round = 0; round < 2; round += 1) {
      commitAnchoredMask(at10(), fine.maskWith({ 'c2:2': false }), idle, fine.host);
      expect(fine.ranges()).toEqual([
        ['c1', 0, 3.2],
        ['c2', 4, 5.3],
        [expect.any(String), 5.8, 7.2],
        ['c3', 8, 11.2],
      ]);
      const [key] = [...fine.removed().keys()];
      restoreRemovedRun(at10(), fine.removed(), key, idle, fine.host);
      expect(fine.ranges()).toEqual(whole);
    }
    expect(fine.texts()).toEqual([0, 1, 2].flatMap(fiveWords).map((w) => w.text));
  });

  it('waits for a running job before restoring', () => {
    const page = transcribed();
    commitAnchoredMask(page.anchored(), page.maskWith({ b: false }), idle, page.host);
    const before = page.history();
    const [key] = [...page.removed().keys()];
    const pick = [{ beforeWord: key, from: 0, to: 0 }];
    for (const jobs of [
      { busy: true, transcribing: false },
      { busy: false, transcribing: true },
    ]) {
      restoreRemovedRun(page.anchored(), page.removed(), key, jobs, page.host);
      restoreRemovedWords(page.anchored(), page.removed(), pick, undefined, jobs, page.host);
    }
    expect(page.history()).toBe(before);
    expect(page.infos).toEqual(
      Array(4).fill('Wait for the current job to finish before restoring words.'),
    );
  });
});

describe('copying and cutting words', () => {
  it('copies what cutting the words would remove from every track, with their words', () => {
    // A picture on the upper track plays over the stretch that cutting "b" removes (2 to 2.9 s).
    const overlay = {
      ...clip('u1', 0, 3, { sourceId: 's2' }),
      videoTrack: 1,
      connectStartSec: 1.5,
    };
    const page = workspace({
      sources,
      clips: [clip('c1', 0, 10)],
      liftedClips: [overlay],
      projectTranscript: { words },
    });
    const before = page.history();
    const b = page.anchored().document.words.findIndex((w) => w.id === 'b');
    expect(copyWords(page.anchored(), { start: b, end: b + 1 }, page.host)).toBe(true);
    expect(page.history()).toBe(before);
    expect(page.infos).toEqual(['Copied the words and their video']);
    expect(
      page.copied.map((e) => [e.originalId, e.clip.id, e.clip.in, e.clip.out, e.startSec]),
    ).toEqual([
      ['c1#0', 'c1', 2, expect.closeTo(2.9, 9), 2],
      ['u1#1', 'u1', 0.5, expect.closeTo(1.4, 9), 2],
    ]);
    const [storyline, upper] = page.copied.map((e) => e.clip);
    expect(storyline.transcript?.words.map((w) => [w.text, w.start, w.end])).toEqual([
      ['b', 2, 2.4],
    ]);
    expect(storyline.videoTrack).toBeUndefined();
    expect(upper).toMatchObject({ videoTrack: 1, transcript: null });
    expect(upper.connectStartSec).toBeUndefined();
  });

  it('copies a word whole, to frames, where the padding of the words beside it reaches into it', () => {
    // At 25 fps the padding after "x" ends at 2.05 s, snapped up to 2.08 s, and the padding before
    // "z" starts at 2.51 s, snapped down to 2.48 s: both inside "y", spoken from 2.05 to 2.5 s.
    const spoken = (id: string, start: number, end: number) => ({ ...word(id, start), sourceEnd: end });
    const talk = [
      spoken('x', 1, 1.45),
      spoken('y', 2.05, 2.5),
      spoken('z', 2.61, 3),
      spoken('w', 5, 5.4),
    ];
    const page = workspace({ sources, clips: [clip('c1', 0, 10)], projectTranscript: { words: talk } });
    const state = { ...page.anchored(), frameRate: () => 25 };
    expect(copyWords(state, { start: 1, end: 2 }, page.host)).toBe(true);
    const [entry] = page.copied;
    expect([entry.clip.in, entry.clip.out, entry.startSec]).toEqual([
      expect.closeTo(2.04, 9),
      expect.closeTo(2.52, 9),
      expect.closeTo(2.04, 9),
    ]);
    expect(entry.clip.transcript?.words.map((w) => w.text)).toEqual(['y']);
  });

  it('cuts after copying, and copies nothing of words that are all cut already', () => {
    const page = transcribed();
    const range = { start: 1, end: 2 };
    expect(cutWords(page.anchored(), range, idle, page.host)).toBe(true);
    expect(page.calls.slice(0, 2)).toEqual(['clipboard', 'announce']);
    expect(page.cuts()).toEqual(['b@@c1']);
    expect(page.infos).toEqual([]);

    const cut = transcribed(['b@@c1']);
    expect(copyWords(cut.anchored(), range, cut.host)).toBe(false);
    expect(cutWords(cut.anchored(), range, { busy: true, transcribing: false }, cut.host)).toBe(
      false,
    );
    expect(cut.calls).toEqual([]);
  });

  it('pastes the clipboard at the given second as a paste from the transcript', () => {
    const page = transcribed();
    pasteWords(2.5, page.host);
    expect(page.calls).toEqual(['paste 2.5 transcript']);
  });
});

describe('hiding word texts', () => {
  it('takes the text out while the video stays, and brings it back', () => {
    const page = transcribed();
    const clips = page.ranges();
    expect(setWordsHidden(page.anchored(), { start: 0, end: 3 }, true, idle, page.host)).toBeNull();
    expect(page.notices).toEqual(['Removed the text of 3 words. Their video stays.']);
    expect(page.ranges()).toEqual(clips);
    const hiddenTexts = () => page.anchored().document.transcript.words.map((w) => !!w.hidden);
    expect(hiddenTexts()).toEqual([true, true, true, false]);
    // Words already hidden do not count again.
    setWordsHidden(page.anchored(), { start: 2, end: 4 }, true, idle, page.host);
    expect(page.notices.at(-1)).toBe('Removed the text of 1 word. Its video stays.');
    setWordsHidden(page.anchored(), { start: 0, end: 1 }, false, idle, page.host);
    expect(page.notices.at(-1)).toBe('Brought back 1 word');
    expect(hiddenTexts()).toEqual([false, true, true, true]);
  });

  it.each([
    [
      'a transcription runs',
      { busy: false, transcribing: true },
      'Wait for the current transcription or export to finish.',
    ],
    ['the transcript has no words', idle, 'Transcribe the project before proofreading it.'],
  ])('refuses while %s', (name, jobs, reason) => {
    const page = transcribed();
    const before = page.history();
    const state = page.anchored();
    if (name.includes('no words')) state.transcript = { words: [] };
    expect(setWordsHidden(state, { start: 0, end: 1 }, true, jobs, page.host)).toBe(reason);
    expect(setWordsHidden(null, { start: 0, end: 1 }, true, idle, page.host)).toBe(
      'The transcript is no longer available.',
    );
    expect(page.history()).toBe(before);
  });
});

describe('committing proofread fixes', () => {
  /** One clip playing the words, one of another source without words. */
  const twoClips = () =>
    workspace({
      sources,
      clips: [clip('c1', 0, 10), clip('c9', 0, 5, {}, 's2')],
      projectTranscript: { words },
    });
  const fixed = (texts: Record<string, string>, applied: number): ProofreadFixes => ({
    words: words.map((w) => ({ ...w, text: texts[w.id] ?? w.text })),
    cuts: ['d@@c1'],
    trims: ['a'],
    applied,
  });
  const current = { plan: 'r1', current: 'r1' };

  it('lands the words, lists and clip transcripts as one undoable step', () => {
    const page = twoClips();
    const before = page.history();
    const untouched = page.anchored().clips[1];
    const applied = commitProofreadFixes(
      page.anchored(),
      fixed({ b: 'bee', c: 'sea' }, 2),
      current,
      false,
      idle,
      page.host,
    );
    expect(applied).toBe(2);
    expect(page.notices).toEqual(['Applied 2 proofread fixes']);
    expect(page.usage).toEqual([['proofread', { item: 'plan', value: 2 }]]);
    expect(page.calls).toEqual(['notice', 'apply', 'clear']);
    const tip = combinedEntry(combinedHistory(page.history())) as AnchoredEntry;
    expect(tip.transcript!.words.map((w) => w.text)).toEqual(['a', 'bee', 'sea', 'd']);
    expect(tip.cuts).toEqual(['d@@c1']);
    expect(tip.trims).toEqual(['a']);
    // The clip that plays the words carries them in its own times; the other stays as it was.
    expect(tip.clips[0].transcript!.words.map((w) => [w.text, w.start])).toEqual([
      ['a', 1],
      ['bee', 2],
      ['sea', 3],
      ['d', 5],
    ]);
    expect(tip.clips[1]).toEqual(untouched);
    expect(page.texts()).toEqual(['a', 'bee', 'sea', '-d']);
    const pressed = pressUndoable(page.history(), page.noticed() as never, t);
    expect(combinedEntry(combinedHistory(pressed.history))).toBe(
      combinedEntry(combinedHistory(before)),
    );
  });

  it('names a correction as such', () => {
    const page = twoClips();
    const state = page.anchored();
    expect(commitProofreadFixes(state, fixed({ a: 'A' }, 1), current, true, idle, page.host)).toBe(
      1,
    );
    expect(page.notices).toEqual(['Corrected transcript']);
    expect(page.usage).toEqual([['proofread', { item: 'correction', value: 1 }]]);
  });

  it.each([
    ['the fixes were made for another revision', { plan: 'r0', current: 'r1' }, idle, 1],
    ['there is no current revision', { plan: 'r1', current: null }, idle, 1],
    ['a transcription runs', current, { busy: false, transcribing: true }, 1],
    ['an export runs', current, { busy: true, transcribing: false }, 1],
    ['nothing applies', current, idle, 0],
  ])('applies nothing when %s', (_name, revisions, jobs, applied) => {
    const page = twoClips();
    const before = page.history();
    const result = commitProofreadFixes(
      page.anchored(),
      fixed({ a: 'A' }, applied),
      revisions,
      false,
      jobs,
      page.host,
    );
    expect(result).toBe(0);
    expect(page.history()).toBe(before);
    expect([...page.notices, ...page.usage]).toEqual([]);
  });

  it('gives the tools the open transcript and reads its revision on every access', () => {
    const page = twoClips();
    const state = page.anchored();
    const tip = combinedEntry(combinedHistory(page.history())) as AnchoredEntry;
    const view = buildAnchoredView(tip.clips, tip.transcript!, tip.cuts, tip.trims, 0);
    let revision = 'r1';
    const source = proofreadSource(state, view, ['a'], () => revision)!;
    expect(source.revision).toBe('r1');
    revision = 'r2';
    expect(source.revision).toBe('r2');
    expect(source.docWords.map((w) => w.text)).toEqual(['a', 'b', 'c', 'd']);
    expect(source.projectWords).toBe(state.transcript.words);
    expect(source.trims).toEqual(['a']);
    expect(proofreadSource(null, view, [], () => revision)).toBeNull();
    expect(proofreadSource(state, null, [], () => revision)).toBeNull();
  });

  it.each([
    [['w'], [true], null],
    [[], [], 'Transcribe the project before removing retakes.'],
    [['w'], null, 'Transcribe the project before removing retakes.'],
  ])('blocks retakes without words or a mask (%j, %j)', (docWords, mask, reason) => {
    expect(retakesBlockedReason(docWords, mask, { t })).toBe(reason);
  });
});

describe('the legacy mode', () => {
  const spoken = (id: string, from: number, to: number, starts: number[]): ProjectClip => ({
    ...clip(id, from, to),
    transcript: {
      sourceId: 's1',
      duration: to - from,
      words: starts.map((start, i) => ({ i, text: `w${i}`, start, end: start + 0.4 })),
      segments: [],
    },
  });
  // Read as stored, the clips' own words would become a project transcript.
  const untranscribed = () =>
    workspace({ sources, clips: [spoken('c1', 0, 10, [1, 2, 4])] }, false);

  it('keeps the mask alone while a transcription runs and cuts all waiting words next', () => {
    const page = untranscribed();
    const transcribing = { busy: false, transcribing: true };
    commitLegacyMask(page.legacy(), [true, false, true], transcribing, page.host);
    expect(page.calls).toEqual(['mask']);
    expect(page.ranges()).toEqual([['c1', 0, 10]]);
    expect(page.legacy().mask).toEqual([true, false, true]);

    commitLegacyMask(page.legacy(), [false, false, true], idle, page.host);
    expect(page.notices).toEqual(['Cut 2 words']);
    expect(page.ranges()).toEqual([['c1', expect.closeTo(3.9, 9), 10]]);
  });

  it('stores a restoring mask without touching clips, and ignores one of the wrong length', () => {
    const page = untranscribed();
    commitLegacyMask(page.legacy(), [true, true], idle, page.host);
    expect(page.calls).toEqual([]);
    commitLegacyMask(page.legacy(), [true, false, true], idle, page.host);
    const cutClips = page.ranges();
    expect(cutClips).toHaveLength(2);
    commitLegacyMask(page.legacy(), [true, true], idle, page.host);
    expect(page.calls.at(-1)).toBe('mask');
    expect(page.ranges()).toEqual(cutClips);
  });

  it('logs a failed re-seat of the preview and keeps the cut', () => {
    const page = untranscribed();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    page.host.reseat = () => {
      throw new Error('no player');
    };
    commitLegacyMask(page.legacy(), [true, false, true], idle, page.host);
    expect(warn).toHaveBeenCalledWith(
      '[workspace] reseat after cut-commit failed:',
      expect.any(Error),
    );
    expect(page.ranges()).toHaveLength(2);
    warn.mockRestore();
  });
});
