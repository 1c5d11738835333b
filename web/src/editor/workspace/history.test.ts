import type { i18n } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { ProjectClip } from '../../project/model/clips';
import { normalizeDocument } from '../../project/model/document';
import type { AnchoredEntry, UndoHistory } from '../../project/model/history';
import { defaultExportSettings } from '../../project/model/output';
import { normalizeTracks } from '../../project/model/tracks';
import {
  anchoredTipOf,
  applyAnchored,
  applyClips,
  applyOutput,
  carryOutput,
  combinedEntry,
  combinedHistory,
  completeClips,
  isAnchoredMode,
  keepOutput,
  NOTHING_KEPT,
  outputOf,
  pushEntry,
  pushLegacyMask,
  redo,
  releaseOutput,
  restoreHistory,
  retiredSources,
  retiredSourcesToAdd,
  splitCutIds,
  startHistory,
  undo,
  updateAnchored,
  updateAnchoredKeepingRedo,
  withKeptOutput,
  type HistoryRules,
} from './history';
import { splitClip } from '../clip_ops/pieces';
import { buildAnchoredView } from '../transcript/speechDocument';
import { AssistantSteps, pressUndoMoreSteps, pressUndoable, undoableEntry } from './historySteps';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { englishTexts } from '../../testing/i18n';

let i18n: i18n;
const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

const rules: HistoryRules = { arrange: normalizeTracks };

function documentOf(value: unknown) {
  return normalizeDocument(value);
}

const sources = [
  { id: 's1', sourcePath: '/v/a.mp4', info: { duration: 20, hasAudio: true, hasVideo: true } },
];
/** A project that was never transcribed: the legacy mode. */
const untranscribed = () => documentOf({ sources, clips: [clip('c1', 0, 4), clip('c2', 5, 8)] });

const words = [
  { id: 'w1', text: 'One', sourceId: 's1', sourceStart: 1, sourceEnd: 1.4, originClipId: 'c1' },
  { id: 'w2', text: 'two', sourceId: 's1', sourceStart: 2, sourceEnd: 2.4, originClipId: 'c1' },
  { id: 'w3', text: 'three', sourceId: 's1', sourceStart: 6, sourceEnd: 6.4, originClipId: 'c2' },
];

/** A transcribed project: the anchored mode. */
const transcribed = (cutIds: string[] = [], trimmedGapIds: string[] = []) =>
  documentOf({
    sources,
    clips: [clip('c1', 0, 4), clip('c2', 5, 8)],
    projectTranscript: { words },
    cutIds,
    trimmedGapIds,
  });

/** Trims the last clip's end by `by` seconds: a small, real clip edit. */
function trimLast(history: UndoHistory, by = 0.1): UndoHistory {
  const tip = combinedEntry(combinedHistory(history))!;
  const clips = tip.clips.map((c, i) =>
    i === tip.clips.length - 1 ? { ...c, out: c.out - by } : c,
  );
  return applyClips(history, { clips }, rules).history;
}

const lastOut = (history: UndoHistory) => {
  const tip = combinedEntry(combinedHistory(history))!;
  return tip.clips[tip.clips.length - 1].out;
};

describe('the stacks', () => {
  it('keep the newest 100 entries, and a new entry drops the redo tail', () => {
    let stack = { stack: [0], pos: 0 };
    for (let n = 1; n <= 100; n += 1) stack = pushEntry(stack, n);
    expect(stack.stack).toHaveLength(100);
    expect(stack.stack[0]).toBe(1);
    expect(stack.pos).toBe(99);
    stack = pushEntry({ ...stack, pos: 49 }, 500);
    expect(stack.stack).toHaveLength(51);
    expect(stack.stack.slice(-2)).toEqual([50, 500]);
  });

  it('lets the 101st edit keep 100 entries, with 99 undo steps back', () => {
    let history = startHistory(untranscribed(), rules);
    for (let n = 0; n < 101; n += 1) history = trimLast(history, 0.01);
    const combined = combinedHistory(history);
    expect(combined.stack).toHaveLength(100);
    expect(combined.pos).toBe(99);
    for (let n = 0; n < 99; n += 1) history = undo(history);
    expect(combinedHistory(history).pos).toBe(0);
    // The oldest kept state is the one after the second edit.
    expect(lastOut(history)).toBeCloseTo(8 - 0.02, 9);
    expect(undo(history)).toBe(history);
  });
});

describe('completing the opened project', () => {
  // A second clip of another stream of the file under the first: what opening completes.
  const completed = (history: UndoHistory) => {
    const tip = combinedEntry(combinedHistory(history))!;
    return completeClips(history, { clips: tip.clips, lifted: [{ ...clip('m1', 0, 4), linked: false, videoEnabled: false, connectStartSec: 0, videoTrack: 1 }] }, rules);
  };
  const lifted = (history: UndoHistory) => combinedEntry(combinedHistory(history))!.liftedClips.map((c) => c.id);
  it.each([
    ['never transcribed (legacy)', untranscribed],
    ['transcribed (anchored)', () => transcribed()],
  ])('%s: takes no step, keeps the steps before and after, and is what undo comes back to', (_, make) => {
    const opened = startHistory(make(), rules);
    const once = completed(opened);
    expect(lifted(once)).toEqual(['m1']);
    expect(combinedHistory(once).stack).toHaveLength(1);
    expect(undo(once)).toBe(once);
    // With a step before it and one undone after it, both stay where they were.
    const undone = undo(trimLast(trimLast(opened)));
    const mid = completed(undone);
    expect(combinedHistory(mid).pos).toBe(combinedHistory(undone).pos);
    expect(lastOut(redo(mid))).toBeCloseTo(7.8, 9);
    expect(lifted(undo(mid))).toEqual([]);
    expect(lifted(mid)).toEqual(['m1']);
    expect(lastOut(mid)).toBeCloseTo(7.9, 9);
  });
});

describe('output settings as steps', () => {
  const vertical = { ...defaultExportSettings(), width: 1080, height: 1920 };
  it.each([
    ['the legacy mode', untranscribed],
    ['the anchored mode', () => transcribed()],
  ])('in %s a canvas change is one step that clip edits keep and undo takes back', (_, document) => {
    const start = startHistory(document(), rules);
    expect(outputOf(start)).toBeUndefined();
    const turned = applyOutput(start, vertical);
    expect(outputOf(turned)).toBe(vertical);
    expect(combinedHistory(turned).pos).toBe(1);
    // A clip edit made afterwards keeps the canvas, and undoing it too.
    const trimmed = carryOutput(turned, trimLast(turned));
    expect(outputOf(trimmed)).toBe(vertical);
    expect(outputOf(undo(trimmed))).toBe(vertical);
    expect(outputOf(undo(undo(trimmed)))).toBeUndefined();
    expect(lastOut(undo(undo(trimmed)))).toBe(8);
  });

  it('gives settings equal to the current ones no step, so an undo after them takes back the last edit', () => {
    const turned = applyOutput(startHistory(untranscribed(), rules), vertical);
    const trimmed = carryOutput(turned, trimLast(turned));
    // A copy of the current settings.
    const exported = applyOutput(trimmed, { ...vertical });
    expect(exported).toBe(trimmed);
    expect(lastOut(undo(exported))).toBe(8);
    expect(combinedHistory(applyOutput(trimmed, { ...vertical, fps: 25 })).pos).toBe(combinedHistory(trimmed).pos + 1);
  });

  it('keeps an export\'s settings over every state without a step, until a canvas step changes one of them', () => {
    const opened = defaultExportSettings();
    const turned = applyOutput(startHistory(untranscribed(), rules), vertical);
    const shown = (history: UndoHistory, kept = NOTHING_KEPT) => withKeptOutput(outputOf(history) ?? opened, kept);
    // The first export of the project names its folder and file, picks 25 fps and clears nothing.
    const exported = { ...vertical, fps: 25, saveFolder: '/home/u/Videos', fileName: 'Talk' };
    const kept = keepOutput(NOTHING_KEPT, shown(turned), exported);
    expect(keepOutput(kept, shown(turned, kept), { ...exported })).toBe(kept);
    // Undo past the canvas step takes the canvas back and leaves the export's settings.
    expect(shown(undo(turned), kept)).toEqual({ ...opened, fps: 25, saveFolder: '/home/u/Videos', fileName: 'Talk' });
    expect(shown(turned, kept)).toEqual(exported);
    // An export that clears a field (loudness back to "As mixed") keeps it cleared.
    const loud = { ...opened, loudness: 'podcast' };
    const cleared = keepOutput(NOTHING_KEPT, loud, opened);
    expect(shown(applyOutput(startHistory(untranscribed(), rules), loud), cleared)).not.toHaveProperty('loudness');
    // A canvas step at 60 fps shows 60, and undoing it goes back to the state before it.
    const sixty = { ...exported, fps: 60 };
    const faster = applyOutput(turned, sixty);
    const released = releaseOutput(kept, shown(turned, kept), sixty);
    expect(shown(faster, released)).toEqual(sixty);
    expect(shown(undo(faster), released)).toEqual({ ...exported, fps: 30 });
  });

  it('carries the canvas across the first transcription, and leaves a history without settings as it is', () => {
    const start = startHistory(untranscribed(), rules);
    const turned = applyOutput(start, vertical);
    const transcription = updateAnchored(turned, () => ({ transcript: { words } }), rules);
    const carried = carryOutput(turned, transcription);
    expect(isAnchoredMode(carried)).toBe(true);
    expect(outputOf(carried)).toBe(vertical);
    // Undo walks back through the anchored step without words into the legacy edit, canvas kept.
    expect(outputOf(undo(carried))).toBe(vertical);
    const plain = trimLast(start);
    expect(carryOutput(start, plain)).toBe(plain);
  });
});

describe('the first transcription', () => {
  function transcribeAfterLegacyEdits() {
    let history = startHistory(untranscribed(), rules);
    history = trimLast(history); // 7.9
    history = trimLast(history); // 7.8
    const legacyEdit = combinedEntry(combinedHistory(history));
    history = updateAnchored(
      history,
      (tip) => (tip.transcript ? null : { transcript: { words } }),
      rules,
    );
    return { history, legacyEdit };
  }

  it('lands as one step that undo and redo cross in both directions', () => {
    const { history: transcribedHistory, legacyEdit } = transcribeAfterLegacyEdits();
    expect(isAnchoredMode(transcribedHistory)).toBe(true);
    expect(transcribedHistory.anchored.stack).toHaveLength(2);
    expect(transcribedHistory.anchored.stack[0].transcript).toBeNull();
    expect(combinedHistory(transcribedHistory)).toMatchObject({ pos: 3 });
    expect(combinedHistory(transcribedHistory).stack).toHaveLength(4);

    let history = undo(transcribedHistory);
    expect(isAnchoredMode(history)).toBe(false);
    expect(combinedEntry(combinedHistory(history))).toBe(legacyEdit);
    expect(combinedHistory(history).pos).toBe(2);
    history = undo(undo(history));
    expect(combinedHistory(history).pos).toBe(0);
    expect(lastOut(history)).toBe(8);

    history = redo(redo(history));
    expect(combinedEntry(combinedHistory(history))).toBe(legacyEdit);
    expect(isAnchoredMode(history)).toBe(false);
    history = redo(history);
    expect(isAnchoredMode(history)).toBe(true);
    expect(combinedHistory(history).pos).toBe(3);
    expect(redo(history)).toBe(history);
  });

  it('leaves the legacy edits behind once a legacy edit follows the undo', () => {
    let { history } = transcribeAfterLegacyEdits();
    history = trimLast(undo(history));
    const combined = combinedHistory(history);
    expect(isAnchoredMode(history)).toBe(false);
    expect(combined.stack).toHaveLength(4);
    expect(redo(history)).toBe(history);
  });

  it('carries the clips of a new project into the transcribed edit, and undo and redo keep them', () => {
    // A new project: nothing on the timeline when it opened, its clips added afterwards.
    let history = startHistory(documentOf({ sources, clips: [] }), rules);
    history = applyClips(history, { clips: [clip('c1', 0, 4), clip('c2', 5, 8)] }, rules).history;
    const ids = (entry: { clips: readonly ProjectClip[] } | undefined) => entry?.clips.map((c) => c.id);
    // What a transcription reads its audio from is the edit the user sees.
    expect(ids(anchoredTipOf(history))).toEqual(['c1', 'c2']);
    expect(anchoredTipOf(history)).toBe(anchoredTipOf(history));

    const transcribedHistory = updateAnchored(
      history,
      (tip) => (tip.transcript ? null : { transcript: { words } }),
      rules,
    );
    expect(isAnchoredMode(transcribedHistory)).toBe(true);
    expect(ids(anchoredTipOf(transcribedHistory))).toEqual(['c1', 'c2']);

    const undone = undo(transcribedHistory);
    expect(isAnchoredMode(undone)).toBe(false);
    expect(ids(combinedEntry(combinedHistory(undone)))).toEqual(['c1', 'c2']);
    const redone = redo(undone);
    expect(isAnchoredMode(redone)).toBe(true);
    expect(ids(combinedEntry(combinedHistory(redone)))).toEqual(['c1', 'c2']);
    expect(anchoredTipOf(redone).transcript).toEqual({ words });
  });

  it('makes a document with imported captions start anchored with an empty transcript', () => {
    const document = documentOf({
      sources,
      clips: [clip('c1', 0, 4)],
      captions: { imported: { name: 'a.srt', cues: [{ start: 0, end: 1, text: 'Hi' }] } },
    });
    expect(startHistory(document, rules).anchored.stack[0].transcript).toEqual({ words: [] });
    expect(startHistory(untranscribed(), rules).anchored.stack[0].transcript).toBeNull();
  });
});

describe('a change of work that went on while the user stepped back', () => {
  // What a transcription run's end does: words for the clips' source, computed from each entry.
  const more = { id: 'w4', text: 'four', sourceId: 's1', sourceStart: 7, sourceEnd: 7.4, originClipId: 'c2' };
  const addWords = (tip: AnchoredEntry) => ({ transcript: { words: [...(tip.transcript?.words ?? words), more] } });
  const ids = (history: UndoHistory) => combinedEntry(combinedHistory(history))!.clips.map((c) => `${c.id}:${+c.out.toFixed(3)}`);
  const heard = (history: UndoHistory) => anchoredTipOf(history).transcript?.words.map((w) => w.id) ?? null;

  it('goes in beneath the steps redo brings back, and each of them takes it on its own edit', () => {
    const edited = trimLast(trimLast(startHistory(transcribed(['w1']), rules)));
    const landed = updateAnchoredKeepingRedo(undo(undo(edited)), addWords, rules);
    expect([ids(landed), heard(landed)]).toEqual([['c1:4', 'c2:8'], ['w1', 'w2', 'w3', 'w4']]);
    const once = redo(landed);
    expect([ids(once), heard(once), anchoredTipOf(once).cuts]).toEqual([['c1:4', 'c2:7.9'], ['w1', 'w2', 'w3', 'w4'], ['w1']]);
    const twice = redo(once);
    expect([ids(twice), heard(twice)]).toEqual([['c1:4', 'c2:7.8'], ['w1', 'w2', 'w3', 'w4']]);
    expect(redo(twice)).toBe(twice);
    // The work's own step is undone as one, back to the edit it went in on.
    expect([ids(undo(landed)), heard(undo(landed))]).toEqual([['c1:4', 'c2:8'], ['w1', 'w2', 'w3']]);
  });

  it('turns the legacy steps redo brings back into transcribed ones at a first transcription', () => {
    const edited = trimLast(trimLast(startHistory(untranscribed(), rules)));
    const landed = updateAnchoredKeepingRedo(undo(edited), (tip) => (tip.transcript ? null : { transcript: { words } }), rules);
    expect([isAnchoredMode(landed), ids(landed), heard(landed)]).toEqual([true, ['c1:4', 'c2:7.9'], ['w1', 'w2', 'w3']]);
    const redone = redo(landed);
    expect([isAnchoredMode(redone), ids(redone), heard(redone)]).toEqual([true, ['c1:4', 'c2:7.8'], ['w1', 'w2', 'w3']]);
    // Undo walks back across the transcription into the legacy edits, and redo forward again.
    const back = undo(undo(undo(redone)));
    expect([isAnchoredMode(back), ids(back)]).toEqual([false, ['c1:4', 'c2:8']]);
    expect(ids(redo(redo(redo(back))))).toEqual(['c1:4', 'c2:7.8']);
  });

  it('is an ordinary step with nothing to redo', () => {
    const edited = trimLast(startHistory(transcribed(), rules));
    expect(updateAnchoredKeepingRedo(edited, addWords, rules)).toEqual(updateAnchored(edited, addWords, rules));
  });
});

describe('anchored edits', () => {
  it('drop the cuts and trims of words whose clip is gone, keeping the leading gap', () => {
    let history = startHistory(
      transcribed(['w1', 'w3', 'w1@@c2'], ['__v6_leading__', 'w2', 'w3']),
      rules,
    );
    expect(history.anchored.stack[0].cuts).toEqual(['w1', 'w1@@c2', 'w3']);
    history = applyClips(history, { clips: [clip('c1', 0, 4)] }, rules).history;
    const tip = combinedEntry(combinedHistory(history)) as AnchoredEntry;
    expect(tip.cuts).toEqual(['w1']);
    expect(tip.trims).toEqual(['__v6_leading__', 'w2']);
  });

  it('name a clip joined into another by that clip in cuts and trims, and drop nothing of it', () => {
    // "w3" was transcribed in c2; c2 now plays on as part of c1.
    const history = startHistory(transcribed(['w1', 'w3', 'w2@@c2'], ['w3']), rules);
    const joined = new Map([['c2', 'c1']]);
    const edit = { clips: [clip('c1', 0, 8)], extra: { cuts: ['w3', 'w2@@c2'], joined } };
    const tip = combinedEntry(combinedHistory(applyClips(history, edit, rules).history));
    expect((tip as AnchoredEntry).cuts).toEqual(['w2@@c1', 'w3@@c1']);
    expect((tip as AnchoredEntry).trims).toEqual(['w3@@c1']);
  });

  it('report whether a clip edit changed anything', () => {
    const history = startHistory(transcribed(), rules);
    const tip = combinedEntry(combinedHistory(history))!;
    expect(applyClips(history, { clips: tip.clips }, rules).changed).toBe(false);
    expect(applyClips(history, { clips: tip.clips, extra: { cuts: ['w2'] } }, rules)).toMatchObject(
      {
        changed: true,
      },
    );
  });

  it('replace only what the patch names, with cuts deduplicated and sorted', () => {
    const history = applyAnchored(
      startHistory(transcribed(), rules),
      { cuts: ['w3', 'w1', 'w3'] },
      rules,
    );
    const tip = combinedEntry(combinedHistory(history)) as AnchoredEntry;
    expect(tip.cuts).toEqual(['w1', 'w3']);
    expect(tip.transcript?.words).toHaveLength(3);
    const cleared = applyAnchored(history, { transcript: null }, rules);
    expect(cleared.anchored.stack[cleared.anchored.pos].transcript).toBeNull();
  });

  it('pass the cut of a word to its copy in the split-off clip', () => {
    const history = startHistory(transcribed(['w2']), rules);
    const tip = combinedEntry(combinedHistory(history)) as AnchoredEntry;
    const view = {
      words: words.map(({ id, sourceId, sourceStart }) => ({ id, sourceId, sourceStart })),
      mask: [true, false, true],
      clipSpans: [
        { clipId: 'c1', wordStart: 0, wordEnd: 2 },
        { clipId: 'c2', wordStart: 2, wordEnd: 3 },
      ],
    };
    const split = splitCutIds(tip, view, 'c1', clip('c9', 1.8, 4));
    expect(split).toEqual({ cuts: ['w2', 'w2@@c9'], trims: [] });
    expect(splitCutIds(tip, view, 'gone', clip('c9', 1.8, 4))).toBeUndefined();
  });
});

describe('splitting a clip in the anchored mode', () => {
  it('keeps a cut word cut in the split-off half through its "base@@newClip" id', () => {
    let history = startHistory(transcribed(['w2']), rules);
    const tip = combinedEntry(combinedHistory(history)) as AnchoredEntry;
    const view = buildAnchoredView(tip.clips, tip.transcript!, tip.cuts, tip.trims, 0);
    const split = splitClip(tip.clips, 'c1', 1.8);
    expect(split.halves).toEqual(['c1', 'c3']);
    const newClip = split.clips.find((c) => c.id === 'c3');
    const shown = (cuts: readonly string[]) => {
      const after = buildAnchoredView(split.clips, tip.transcript!, cuts, [], 0);
      return after.words.map((w, i) => [w.id, after.mask[i]]);
    };
    // Without the copy's id the cut word would come back in the new half.
    expect(shown(tip.cuts)).toContainEqual(['w2@@c3', true]);
    const extra = splitCutIds(tip, view, 'c1', newClip)!;
    history = applyClips(history, { clips: split.clips, extra }, rules).history;
    const next = combinedEntry(combinedHistory(history)) as AnchoredEntry;
    // The id naming c1 follows the word into c3: c1 no longer holds it.
    expect(next.cuts).toEqual(['w2@@c3']);
    expect(shown(next.cuts)).toEqual([
      ['w1', true],
      ['w2@@c3', false],
      ['w3', true],
    ]);
  });
});

describe('legacy word edits', () => {
  it('refuse a mask of the wrong length and push one of the right length', () => {
    const history = startHistory(untranscribed(), rules);
    expect(pushLegacyMask(history, [true, false], 3)).toBeUndefined();
    const pushed = pushLegacyMask(history, [true, false], 2)!;
    expect(pushed.legacy.stack).toHaveLength(2);
    expect(pushed.legacy.stack[1].mask).toEqual([true, false]);
  });
});

describe('restoring a stored history', () => {
  it('takes the stored stacks while nothing was edited, and ignores them afterwards', () => {
    const start = startHistory(untranscribed(), rules);
    const stored = trimLast(trimLast(start));
    const restored = restoreHistory(start, start, stored, rules)!;
    expect(combinedHistory(restored).pos).toBe(2);
    expect(lastOut(restored)).toBeCloseTo(7.8, 9);
    expect(restoreHistory(trimLast(start), start, stored, rules)).toBeUndefined();
  });

  it('sends the removed sources that some entry still plays', () => {
    const history = startHistory(untranscribed(), rules);
    const s2 = { ...sources[0], id: 's2' };
    const book = {
      opened: [sources[0] as never, s2 as never],
      added: [],
      persisted: new Set(['s2']),
      removed: new Set(['s1']),
    };
    expect(retiredSources(history, book).map((s) => s.id)).toEqual(['s1']);
    expect(retiredSources(history, { ...book, removed: new Set<string>() })).toEqual([]);
  });

  it('adds back the retired sources of a restored history that the page does not know', () => {
    const s2 = { ...sources[0], id: 's2' } as never;
    const s3 = { ...sources[0], id: 's3' } as never;
    expect(retiredSourcesToAdd([s2, s3], [sources[0] as never], [s3])).toEqual({
      add: [s2],
      removed: ['s2', 's3'],
    });
  });
});

describe('assistant steps', () => {
  function threeAssistantSteps() {
    const steps = new AssistantSteps();
    let history = startHistory(untranscribed(), rules);
    steps.observe(combinedHistory(history), t);
    steps.agentHandling = 1;
    for (const label of ['Trim intro', 'Trim middle', 'Trim end']) {
      steps.agentStepLabel = label;
      history = trimLast(history);
      steps.observe(combinedHistory(history), t);
    }
    steps.agentHandling = 0;
    steps.agentStepLabel = null;
    return { steps, history };
  }

  it('names the undone step and offers to undo the 2 before it', () => {
    const { steps, history: edited } = threeAssistantSteps();
    expect(steps.status(combinedHistory(edited)).undoAgentStep).toBe('Trim end');
    const history = undo(edited);
    const notice = steps.observe(combinedHistory(history), t)!;
    expect(notice.text).toBe('Undid an AI step: Trim end.');
    expect(notice.action).toBe('Undo 2 more AI steps');
    expect(steps.userEditCount).toBe(1);
    const pressed = pressUndoMoreSteps(history, notice, t);
    expect(pressed.stale).toBeUndefined();
    expect(combinedHistory(pressed.history).pos).toBe(0);
  });

  it('explains how to step back once the history changed after the notice', () => {
    const { steps, history: edited } = threeAssistantSteps();
    const history = undo(edited);
    const notice = steps.observe(combinedHistory(history), t)!;
    const later = trimLast(history);
    steps.observe(combinedHistory(later), t);
    expect(pressUndoMoreSteps(later, notice, t, 'Ctrl+Z')).toEqual({
      history: later,
      stale: 'The history changed since then — press Ctrl+Z to step back.',
    });
  });

  it('offers no further steps when only one assistant step was made', () => {
    const steps = new AssistantSteps();
    let history = trimLast(startHistory(untranscribed(), rules));
    steps.observe(combinedHistory(history), t);
    steps.agentHandling = 1;
    steps.agentStepLabel = 'Trim';
    history = trimLast(history);
    steps.observe(combinedHistory(history), t);
    steps.agentHandling = 0;
    const notice = steps.observe(combinedHistory(undo(history)), t)!;
    expect(notice).toMatchObject({ text: 'Undid an AI step: Trim.', steps: 0 });
    expect(notice.action).toBeUndefined();
  });
});

describe('undoable notices', () => {
  it('undo their own edit only while it is the latest one', () => {
    const start = startHistory(untranscribed(), rules);
    const noticed = undoableEntry(start);
    const edited = trimLast(start);
    expect(combinedHistory(pressUndoable(edited, noticed, t).history).pos).toBe(0);
    const later = trimLast(edited);
    expect(pressUndoable(later, noticed, t)).toEqual({
      history: later,
      stale: 'That edit is no longer the most recent — use Edit → Undo to step back.',
    });
  });
});
