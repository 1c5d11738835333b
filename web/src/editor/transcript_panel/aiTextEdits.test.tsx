// @vitest-environment jsdom
// The workspace's proofreading and clean-up members over a project with a project-wide transcript:
// what they check against, and the one history step each apply asks for.

import type { i18n } from 'i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectWord } from '../../project/model/transcript';
import { englishTexts } from '../../testing/i18n';
import { render, type Rendered } from '../../testing/render';
import { SOURCES, spokenWords } from '../ai_text/__fixtures__/proofSource';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { parseMarkedReply } from '../transcript/cleanupCuts';
import type { EditHistory } from '../workspace/useEditHistory';
import { createTranscriptCutSignal } from '../workspace/cutSignal';
import { useTranscriptEdits, type TranscriptEditsInput, type TranscriptGroup } from '../workspace/useTranscriptEdits';

let i18n: i18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

const TALK = ['we', 'use', 'open', 'a', 'i', 'for', 'this', 'demo.'];

interface Tip {
  clips: ProjectClip[];
  words: ProjectWord[];
  cuts: string[];
}

function editOf(tip: Tip) {
  return {
    anchoredMode: true,
    tip: { clips: tip.clips, liftedClips: [], headGapSec: 0 },
    anchoredTip: { clips: tip.clips, liftedClips: [], headGapSec: 0, transcript: { words: tip.words }, cuts: tip.cuts, trims: [], captions: undefined },
    applyAnchored: vi.fn(),
    applyClips: vi.fn(),
    showUndoable: vi.fn(),
    updateAnchored: vi.fn(),
  } as unknown as EditHistory;
}

let group: TranscriptGroup;
let rendered: Rendered | null = null;
/** Each cut the timeline heard of: what it removes, whether the playhead rides, and the steps landed by then. */
let announced: unknown[][] = [];

function Probe({ input }: { input: TranscriptEditsInput }) {
  group = useTranscriptEdits(input);
  return null;
}

async function workspace(tip: Tip, busy = false) {
  const edit = editOf(tip);
  const cutSignal = createTranscriptCutSignal();
  announced = [];
  cutSignal.subscribe((layout, options) => announced.push([layout.removed.map((r) => r.clipId), options.playheadRides, vi.mocked(edit.applyClips).mock.calls.length]));
  const input = {
    edit,
    sources: SOURCES,
    busy,
    transcribing: false,
    addingMedia: false,
    silence: { autoTrimThresholdSec: 1, padInSec: 0.1, padOutSec: 0.6 },
    projectId: 'p1',
    magneticTimeline: true,
    clipSelection: [],
    setClipSelection: vi.fn(),
    addPastedSources: vi.fn(),
    playhead: { get: () => 0, set: vi.fn(), isPlaying: () => false },
    cutSignal,
    clearDocSelection: vi.fn(),
    showInfo: vi.fn(),
    t: (key: string, values?: Record<string, unknown>) => i18n.t(key, values),
  } as unknown as TranscriptEditsInput;
  if (rendered) await rendered.rerender(<Probe input={input} />);
  else rendered = await render(<Probe input={input} />);
  return { edit, applyAnchored: vi.mocked(edit.applyAnchored), showUndoable: vi.mocked(edit.showUndoable) };
}

afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

const talk = (): Tip => ({ clips: [clip('c1', 0, 17)], words: spokenWords(TALK), cuts: [] });

describe('proofreading through the workspace', () => {
  it('hands out the marker with numbered lines and applies a pasted fix as one step with its notice', async () => {
    const { applyAnchored, showUndoable } = await workspace(talk());
    const revision = group.readTranscriptRevision()!;
    expect(group.readTranscriptText()).toBe(`<!-- lumenquill-transcript-revision: ${revision} -->\n1| ${TALK.join(' ')}`);
    expect(group.readProofreadTranscriptText()).toBe(TALK.join(' '));
    const plan = group.checkProofread('we use OpenAI for this demo.')!;
    expect(group.applyProofread(plan, new Set(plan.changes.map((c) => c.key)))).toBe(1);
    expect(showUndoable).toHaveBeenCalledWith('Applied 1 proofread fix');
    const patch = applyAnchored.mock.calls[0]![0];
    expect(patch.transcript!.words.map((w) => w.text)).toEqual(['we', 'use', 'for', 'this', 'demo.', 'OpenAI']);
    expect(patch.clips![0]!.transcript!.words.map((w) => w.text)).toEqual(['we', 'use', 'OpenAI', 'for', 'this', 'demo.']);
  });

  it('applies nothing once the transcript changed after the check, and a correction says so', async () => {
    await workspace(talk());
    const plan = group.checkProofread('we use OpenAI for this demo.')!;
    const { applyAnchored } = await workspace({ ...talk(), cuts: ['c1:7'] });
    expect(group.applyProofread(plan, new Set(plan.changes.map((c) => c.key)))).toBe(0);
    expect(applyAnchored).not.toHaveBeenCalled();
    expect(group.correctSelection({ start: 2, end: 5 }, ['open', 'a'], 'OpenAI')).toBe('The selected words changed. Select them again before correcting.');
    expect(group.correctSelection({ start: 2, end: 5 }, ['open', 'a', 'i'], 'OpenAI')).toBeNull();
    expect(applyAnchored).toHaveBeenCalledTimes(1);
  });

  it('refuses a numbered reply of another revision and blocks while a job runs', async () => {
    await workspace(talk());
    expect(group.checkProofread({ lines: new Map([[1, 'We']]), repeated: [], revision: '0000000000000000' })).toBeNull();
    expect(group.proofreadBlockedReason).toBeNull();
    const plan = group.checkProofread('we use OpenAI for this demo.')!;
    const { applyAnchored } = await workspace(talk(), true);
    expect(group.proofreadBlockedReason).toBe('Wait for the current transcription or export to finish.');
    expect(group.applyProofread(plan, new Set(plan.changes.map((c) => c.key)))).toBe(0);
    expect(applyAnchored).not.toHaveBeenCalled();
  });
});

describe('clean-up through the workspace', () => {
  it('cuts the accepted run as one step and counts it; a stale plan cuts nothing', async () => {
    const { edit } = await workspace(talk());
    const reply = parseMarkedReply(`<!-- lumenquill-transcript-revision: ${group.readTranscriptRevision()} -->\n1| we use open a i for [[this]]{hesitation filler} demo.`);
    if (!reply.ok) throw new Error(reply.error);
    const plan = group.checkRetakes(reply.value)!;
    expect(plan.removals.map((r) => [r.key, r.error])).toEqual([['6', null]]);
    expect(group.applyRetakes(plan, new Set(['6']))).toBe(1);
    expect(vi.mocked(edit.applyClips).mock.calls[0]![0].extra).toEqual({ cuts: ['c1:6@@c1'] });
    expect(announced).toEqual([[['c1'], true, 0]]);

    const { edit: later } = await workspace({ ...talk(), cuts: ['c1:0'] });
    expect(group.applyRetakes(plan, new Set(['6']))).toBe(0);
    expect(later.applyClips).not.toHaveBeenCalled();
  });
});
