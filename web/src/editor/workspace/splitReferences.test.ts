// A word that is cut (or whose pause is trimmed) while its clip still holds its time stays so when
// an edit splits that clip and the word lands in a piece with a new id: on every path that splits.
// A duplicate of such a clip has its copy of the word cut and trimmed too.

import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { normalizeDocument } from '../../project/model/document';
import type { AnchoredEntry, UndoHistory } from '../../project/model/history';
import type { ProjectWord } from '../../project/model/transcript';
import { normalizeTracks } from '../../project/model/tracks';
import { clip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import {
  duplicateClipsOf,
  filesOf,
  freezeFrameAt,
  insertGapAt,
  splitAtPlayhead,
  type CommandContext,
  type CommandOutcome,
} from '../clip_ops/timelineCommands';
import { collectRemovedRuns } from '../transcript/removedRuns';
import { buildAnchoredView, buildSpeechDocument } from '../transcript/speechDocument';
import { commitAnchoredMask, type CommitHost } from './editCommit';
import { applyAnchored, applyClips, combinedEntry, combinedHistory, startHistory, type HistoryRules } from './history';
import { pastedClipsPatch } from './pasteCommit';

const rules: HistoryRules = { arrange: normalizeTracks };
const sources = normalizeDocument({
  sources: ['s1', 's2'].map((id) => ({
    id,
    sourcePath: `/v/${id}.mp4`,
    info: { duration: 30, hasAudio: true, hasVideo: true },
  })),
}).sources;

/** "a b c" early in the clip, "d" (cut) and "e" (its pause trimmed) after 5 s, where it is split. */
const TEXTS = ['a', 'b', 'c', 'd', 'e'];
const STARTS = [1, 2, 3, 6, 7];

interface Form {
  name: string;
  ids: string[];
  origin?: string;
  cut: string;
  trim: string;
}

const FORMS: Form[] = [
  { name: 'an instance id naming the clip', ids: TEXTS, origin: 'c1', cut: 'd@@c1', trim: 'e@@c1' },
  { name: 'a bare id of a word from the clip', ids: TEXTS, origin: 'c1', cut: 'd', trim: 'e' },
  {
    name: 'a converted "<clip>:<n>" id without an origin',
    ids: TEXTS.map((_, i) => `c1:${i}`),
    cut: 'c1:3',
    trim: 'c1:4',
  },
  // The words came from c0, which was trimmed away from them: c1 plays copies.
  { name: "the copy of another clip's word", ids: TEXTS, origin: 'c0', cut: 'd@@c1', trim: 'e@@c1' },
];

const wordsOf = (form: Form): ProjectWord[] =>
  TEXTS.map((text, i) => ({
    id: form.ids[i],
    text,
    sourceId: 's1',
    sourceStart: STARTS[i],
    sourceEnd: STARTS[i] + 0.4,
    ...(form.origin ? { originClipId: form.origin } : {}),
  }));

const tipOf = (history: UndoHistory) => combinedEntry(combinedHistory(history)) as AnchoredEntry;

/** A host that lands a transcript commit on the history and does nothing else. */
function hostFor(history: { now: UndoHistory }): CommitHost {
  const nothing = () => undefined;
  return {
    applyClips: (edit) => {
      history.now = applyClips(history.now, edit, rules).history;
    },
    applyAnchored: nothing,
    pushLegacyMask: nothing,
    announceCut: nothing,
    reseat: nothing,
    clearDocSelection: nothing,
    showUndoable: nothing,
    showInfo: nothing,
    writeClipboard: nothing,
    pasteClips: nothing,
    recordUsageEvent: nothing,
    t: (key) => key,
  };
}

const documentOf = (tip: AnchoredEntry) =>
  buildSpeechDocument(tip.clips, tip.liftedClips, tip.headGapSec, sources, tip.transcript!, tip.cuts);

const context = (tip: AnchoredEntry): CommandContext => ({
  state: { clips: tip.clips, lifted: tip.liftedClips, headGapSec: tip.headGapSec },
  magnet: false,
  selection: [],
  fileOf: filesOf(sources),
});

const landed = (history: UndoHistory, outcome: CommandOutcome) => {
  if (outcome === null || 'refused' in outcome) throw new Error(`no edit: ${JSON.stringify(outcome)}`);
  const { clips, headGapSec, lifted: upper } = outcome.edit;
  return applyClips(history, { clips, headGapSec, lifted: upper, copies: outcome.copies }, rules).history;
};

interface SplitPath {
  name: string;
  /** The words' clip c1 on an upper track over a storyline clip of another source. */
  upper?: boolean;
  split(history: UndoHistory): UndoHistory;
  /** Words the path cuts itself. */
  cuts?: string[];
}

const PATHS: SplitPath[] = [
  { name: 'the Split button', split: (h) => landed(h, splitAtPlayhead(context(tipOf(h)), 5)) },
  {
    name: 'cutting an earlier word',
    cuts: ['b'],
    split: (h) => {
      const history = { now: h };
      const tip = tipOf(h);
      const document = documentOf(tip);
      const state = { ...tip, lifted: tip.liftedClips, sources, transcript: tip.transcript!, document, frameRate: () => undefined };
      const mask = document.words.map((w, i) => document.mask[i] && w.text !== 'b');
      commitAnchoredMask(state, mask, { busy: false, transcribing: false }, hostFor(history));
      return history.now;
    },
  },
  { name: 'inserting a gap', split: (h) => landed(h, insertGapAt(context(tipOf(h)), 5, 1)) },
  {
    name: 'freezing a frame',
    split: (h) => landed(h, freezeFrameAt(context(tipOf(h)), 'c1', 5, 1, () => 25)),
  },
  {
    name: 'pasting a clip of another file inside it',
    split: (h) => {
      const tip = tipOf(h);
      const clips = [clip('c1', 0, 5), clip('p1', 0, 1, {}, 's2'), clip('r1', 5, 10)];
      const paste = { clips, headGapSec: 0, lifted: [], newIds: ['p1'] };
      return applyAnchored(h, pastedClipsPatch(tip, documentOf(tip), paste), rules);
    },
  },
  { name: 'the Split button over an upper-track clip', upper: true, split: (h) => landed(h, splitAtPlayhead(context(tipOf(h)), 5)) },
];

function opened(form: Form, path: SplitPath): UndoHistory {
  const later: ProjectClip[] = form.origin === 'c0' ? [clip('c0', 20, 25)] : [];
  const storyline = path.upper ? [clip('b0', 0, 12, {}, 's2'), ...later] : [clip('c1', 0, 10), ...later];
  const upper = path.upper ? [lifted('c1', 0, 10, 1, { sourceId: 's1' })] : [];
  const document = normalizeDocument({
    sources,
    clips: storyline,
    liftedClips: upper,
    projectTranscript: { words: wordsOf(form) },
    cutIds: [form.cut],
    trimmedGapIds: [form.trim],
  });
  return startHistory(document, rules);
}

describe('a cut word its clip still holds, when that clip is split', () => {
  for (const path of PATHS) {
    for (const form of FORMS) {
      it(`stays cut after ${path.name}, cut by ${form.name}`, () => {
        const before = documentOf(tipOf(opened(form, path)));
        expect(before.words.map((w, i) => [w.text, before.mask[i]])).toContainEqual(['d', false]);

        const tip = tipOf(path.split(opened(form, path)));
        const document = documentOf(tip);
        const heard = document.words.map((w, i) => [w.text, document.mask[i], document.owners[i].clip.id]);
        const dIn = heard.find(([text]) => text === 'd')?.[2];
        // The edit did split the words' clip: "d" plays in a new piece.
        expect(dIn).toBeDefined();
        expect(dIn).not.toBe('c1');
        const kept = TEXTS.filter((text) => !(path.cuts ?? []).includes(text));
        expect(heard.map(([text, keep]) => [text, keep])).toEqual(kept.map((text) => [text, text !== 'd']));
        // No stale id lists "d" again among the removed words at the end of the first piece.
        const removed = [...collectRemovedRuns(document, tip.transcript!, tip.cuts).values()];
        expect(removed.flatMap((run) => run.words.map((w) => w.text))).toEqual(path.cuts ?? []);

        if (!path.upper) {
          const view = buildAnchoredView(tip.clips, tip.transcript!, tip.cuts, tip.trims, tip.headGapSec);
          const trimmed = view.trimmedAfterWords.map((i) => view.words[i].text);
          expect(trimmed).toEqual(['e']);
        }
      });
    }
  }

  it('leaves a cut with its clip while that clip still holds the word', () => {
    const form = FORMS[0];
    const history = opened(form, PATHS[0]);
    const tip = tipOf(history);
    // Split after "e": both cut and trim stay with c1, which still holds their words.
    const late = tipOf(landed(history, splitAtPlayhead(context(tip), 8.5)));
    expect([late.cuts, late.trims]).toEqual([['d@@c1'], ['e@@c1']]);
    // A second clip of the same stretch is no piece of c1, which still holds "d" and must cut it.
    const twice = tipOf(applyClips(history, { clips: [...tip.clips, clip('c9', 0, 10)] }, rules).history);
    expect(twice.cuts).toEqual(['d@@c1']);
  });

  it('follows the right part of a clip a paste splits, not a pasted copy of the same stretch', () => {
    const history = opened(FORMS[0], PATHS[0]);
    const tip = tipOf(history);
    // A copy of [5.5, 7.5], "d" kept in it, pasted at 5 s.
    const copy = clip('p1', 5.5, 7.5, { transcript: { sourceId: 's1', duration: 2, words: [{ i: 0, text: 'd', start: 6, end: 6.4 }, { i: 1, text: 'e', start: 7, end: 7.4 }], segments: [] } });
    const paste = { clips: [clip('c1', 0, 5), copy, clip('r1', 5, 10)], headGapSec: 0, lifted: [], newIds: ['p1'] };
    const pasted = tipOf(applyAnchored(history, pastedClipsPatch(tip, documentOf(tip), paste), rules));
    const document = documentOf(pasted);
    const heard = document.words.map((w, i) => [w.text, document.mask[i], document.owners[i].clip.id]);
    expect(heard.filter(([text]) => text === 'd')).toEqual([
      ['d', true, 'p1'],
      ['d', false, 'r1'],
    ]);
    expect(pasted.cuts).toEqual(['d@@r1']);
  });
});

interface DuplicatePath {
  name: string;
  /** c1 on an upper track over a storyline clip of another source. */
  upper?: boolean;
  /** A second clip u1 of the words on an upper track over c1, with "d" cut and "e" trimmed there too. */
  second?: boolean;
  duplicate(ctx: CommandContext): CommandOutcome;
}

const DUPLICATES: DuplicatePath[] = [
  { name: 'a storyline clip from its menu', duplicate: (ctx) => duplicateClipsOf(ctx, 'c1') },
  { name: 'an upper-track clip from its menu', upper: true, duplicate: (ctx) => duplicateClipsOf(ctx, 'c1') },
  {
    name: 'a storyline and an upper-track clip selected together',
    second: true,
    duplicate: (ctx) => duplicateClipsOf({ ...ctx, selection: [{ clipId: 'c1', lane: null }, { clipId: 'u1', lane: null }] }, null),
  },
];

function openedForDuplicate(form: Form, path: DuplicatePath): UndoHistory {
  const later: ProjectClip[] = form.origin === 'c0' ? [clip('c0', 20, 25)] : [];
  const storyline = path.upper ? [clip('b0', 0, 12, {}, 's2'), ...later] : [clip('c1', 0, 10), ...later];
  const upper = path.upper
    ? [lifted('c1', 0, 10, 1, { sourceId: 's1' })]
    : path.second
      ? [lifted('u1', 0, 10, 1, { sourceId: 's1' })]
      : [];
  const document = normalizeDocument({
    sources,
    clips: storyline,
    liftedClips: upper,
    projectTranscript: { words: wordsOf(form) },
    cutIds: path.second ? [form.cut, `${form.ids[3]}@@u1`] : [form.cut],
    trimmedGapIds: path.second ? [form.trim, `${form.ids[4]}@@u1`] : [form.trim],
  });
  return startHistory(document, rules);
}

/** Each word the transcript plays, with whether it is kept, by the clip that plays it. */
const heardByClip = (tip: AnchoredEntry) => {
  const document = documentOf(tip);
  const byClip = new Map<string, [string, boolean][]>();
  document.words.forEach((w, i) => {
    const id = document.owners[i].clip.id;
    byClip.set(id, [...(byClip.get(id) ?? []), [w.text, document.mask[i]]]);
  });
  return byClip;
};

describe('a duplicate of a clip that still holds a cut word', () => {
  for (const path of DUPLICATES) {
    for (const form of FORMS) {
      it(`cuts and trims the copy as the original, duplicating ${path.name}, cut by ${form.name}`, () => {
        const history = openedForDuplicate(form, path);
        const before = tipOf(history);
        const originals = path.second ? ['c1', 'u1'] : ['c1'];
        const outcome = path.duplicate(context(before));
        const tip = tipOf(landed(history, outcome));
        const known = new Set([...before.clips, ...before.liftedClips].map((c) => c.id));
        const copies = [...tip.clips, ...tip.liftedClips].filter((c) => !known.has(c.id)).map((c) => c.id);
        expect(copies).toHaveLength(originals.length);

        const heard = heardByClip(tip);
        const played = TEXTS.map((text) => [text, text !== 'd']);
        for (const id of [...originals, ...copies]) expect([id, heard.get(id)]).toEqual([id, played]);
        const removed = [...collectRemovedRuns(documentOf(tip), tip.transcript!, tip.cuts).values()];
        expect(removed.flatMap((run) => run.words.map((w) => w.text))).toEqual([]);

        if (!path.upper) {
          // The storyline's view: the pause after "e" trimmed in the original and in its copy.
          const view = buildAnchoredView(tip.clips, tip.transcript!, tip.cuts, tip.trims, tip.headGapSec);
          const trimmed = view.trimmedAfterWords.map((i) => view.words[i].text);
          expect(trimmed).toEqual(['e', 'e']);
        }
      });
    }
  }

  it('cuts and trims the voice copied under a duplicated picture as the voice under the original', () => {
    const [form] = FORMS;
    // The picture plays s2's file with its sound off; s1 stands for that file's second sound stream.
    const document = normalizeDocument({
      sources,
      clips: [clip('p1', 0, 10, { linked: false, audioEnabled: false }, 's2')],
      liftedClips: [lifted('c1', 0, 10, 1, { sourceId: 's1', linked: false, videoEnabled: false })],
      projectTranscript: { words: wordsOf(form!) },
      cutIds: [form!.cut],
      trimmedGapIds: [form!.trim],
    });
    const history = startHistory(document, rules);
    const outcome = duplicateClipsOf({ ...context(tipOf(history)), fileOf: (id) => (id === 's1' ? 's2' : id) }, 'p1');
    const tip = tipOf(landed(history, outcome));
    const copy = tip.liftedClips.find((c) => c.sourceId === 's1' && c.id !== 'c1');
    const heard = heardByClip(tip);
    const played = TEXTS.map((text) => [text, text !== 'd']);
    expect([heard.get('c1'), heard.get(copy?.id ?? '')]).toEqual([played, played]);
    expect(tip.trims).toContain(`e@@${copy?.id}`);
  });

  it('cuts and trims the voice under both pieces of a split picture duplicated together, in each piece and each copy', () => {
    const [form] = FORMS;
    // The picture split at 5 s leaves the voice under it whole; "d" is cut and the pause after "e" trimmed.
    const document = normalizeDocument({
      sources,
      clips: [clip('p1', 0, 5, { linked: false, audioEnabled: false }, 's2'), clip('p2', 5, 10, { linked: false, audioEnabled: false }, 's2')],
      liftedClips: [lifted('c1', 0, 10, 1, { sourceId: 's1', linked: false, videoEnabled: false })],
      projectTranscript: { words: wordsOf(form!) },
      cutIds: [form!.cut],
      trimmedGapIds: [form!.trim],
    });
    const history = startHistory(document, rules);
    const chosen = [{ clipId: 'p1', lane: null }, { clipId: 'p2', lane: null }];
    const outcome = duplicateClipsOf({ ...context(tipOf(history)), selection: chosen, fileOf: (id) => (id === 's1' ? 's2' : id) }, null);
    const tip = tipOf(landed(history, outcome));
    const heard = heardByClip(tip);
    const voices = tip.liftedClips.filter((c) => c.sourceId === 's1').sort((a, b) => a.connectStartSec - b.connectStartSec);
    const early = TEXTS.slice(0, 3).map((text) => [text, true]);
    const late = [['d', false], ['e', true]];
    // Under the pieces and their copies in timeline order: p1, its copy, p2, its copy.
    expect(voices.map((c) => [c.connectStartSec, heard.get(c.id)])).toEqual([[0, early], [5, early], [10, late], [15, late]]);
    expect(voices.slice(2).map((c) => tip.trims.includes(`e@@${c.id}`))).toEqual([true, true]);
  });

  it('keeps the copy cut when the copy is split afterwards, and passes on no cut of a word the copy does not hold', () => {
    const form = FORMS[0];
    const history = openedForDuplicate(form, DUPLICATES[0]);
    const tip = tipOf(history);
    const duplicated = landed(history, duplicateClipsOf(context(tip), 'c1'));
    const copied = tipOf(duplicated);
    const copy = copied.clips.find((c) => c.id !== 'c1')!;
    // The copy runs from 10 s to 20 s on the timeline; the Split button at 15 s puts "d" in a new piece.
    const split = tipOf(landed(duplicated, splitAtPlayhead(context(copied), 15)));
    const heard = heardByClip(split);
    const piece = [...heard.keys()].find((id) => id !== 'c1' && id !== copy.id)!;
    expect(heard.get(piece)).toEqual([['d', false], ['e', true]]);
    expect(heard.get(copy.id)).toEqual([['a', true], ['b', true], ['c', true]]);

    const shortened = startHistory(
      normalizeDocument({ sources, clips: [clip('c1', 0, 10)], projectTranscript: { words: wordsOf(form) }, cutIds: ['d@@c1'] }),
      rules,
    );
    // A copy of only the start of c1 holds no "d": no reference to it is made.
    const outcome = duplicateClipsOf(context(tipOf(shortened)), 'c1');
    if (outcome === null || 'refused' in outcome) throw new Error('no duplicate');
    const short = outcome.edit.clips.map((c) => (c.id === 'c1' ? c : { ...c, out: 5 }));
    const result = tipOf(applyClips(shortened, { clips: short, copies: outcome.copies }, rules).history);
    expect(result.cuts).toEqual(['d@@c1']);
  });
});
