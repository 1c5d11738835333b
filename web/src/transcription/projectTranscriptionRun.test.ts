// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../core/testing';
import { installNodeCore, type NodeCore } from '../media/testing/nodeCore';
import type { FfmpegRunner } from '../media/ffmpegRunner';
import type { AnchoredEntry } from '../project/model/history';
import type { ProjectWord } from '../project/model/transcript';
import type { AnchoredPatch } from '../editor/workspace/history';
import { pastedClipsPatch } from '../editor/workspace/pasteCommit';
import type { ProjectClip } from '../project/model/clips';
import { installProjectTranscriptionRun, newRunState, prepareLocalTranscriptionRun, transcribeProjectAudioRun, type RunState } from './projectTranscriptionRun';
import { closeIdleLocalSessions } from './localTranscription';
import { uncoveredSourceWindows } from './projectWords';
import { runProjectTranscription, type RunSinks } from './runProjectTranscription';

// The local plan cuts 280 s into a first part of 10 s and nine of 30 s; each part hears one word
// in its middle, and the part starting at `failAt` (padded start) fails for good.
const LENGTH = 280;
const PART_STARTS = [0, 10, 40, 70, 100, 130, 160, 190, 220, 250];

const unusedRunner = new Proxy({} as FfmpegRunner, {
  get: (_, name) => () => Promise.reject(new Error(`the local plan reads spans, it runs no ${String(name)}`)),
});

let node: NodeCore;
let core: FakeCore;
let failAt: number | undefined;

beforeEach(() => {
  failAt = undefined;
  node = installNodeCore();
  core = node.core;
  core.handle('get_local_engine_status', () => ({ state: 'ready', version: 'v1', downloadBytes: 10 }));
  core.handle('open_local_session', (args) => (args as { sessionId: string }).sessionId);
  core.handle('load_local_model', () => ({ device: 'cpu' }));
  core.handle('close_local_session', () => null);
  core.handle('transcribe_local_chunk', (args) => {
    const { start, end } = (args as { chunk: { start: number; end: number } }).chunk;
    if (failAt !== undefined && Math.abs(start - failAt) < 1e-6) throw 'worker returned an error: the recogniser stopped';
    const middle = (start + end) / 2 - start;
    return [{ text: `w${Math.round(start)}`, start: middle, end: middle + 0.4 }];
  });
});
afterEach(async () => {
  await closeIdleLocalSessions();
  node.dispose();
});

function built(state: RunState) {
  state.built = {
    audioPath: '/cache/work/kept.wav',
    totalDuration: LENGTH,
    segments: [{ clipId: 'c1', sourceId: 's1', sourceStart: 0, sourceEnd: LENGTH, audioStart: 0, audioEnd: LENGTH }],
    silences: [],
    disposeAudio: async () => undefined,
    recoveryIdentity: '{}',
    files: new Map(),
  };
  return state.built;
}

function editorOver(entry: AnchoredEntry) {
  const notices: string[] = [];
  return {
    entry,
    notices,
    updateAnchored(edit: (tip: AnchoredEntry) => AnchoredPatch | null) {
      const patch = edit(this.entry);
      if (patch) this.entry = { ...this.entry, ...patch };
    },
    showUndoable: (text: string) => notices.push(text),
  };
}

describe('a local project run through the real pipeline', () => {
  it('keeps parts 1-6 when the 7th of 10 fails, says so, and leaves the rest to a retry', async () => {
    failAt = PART_STARTS[6]! - 1;
    const state = newRunState();
    const sinks: RunSinks & { error?: string | null; status?: string } = {
      setStatus: (s) => (sinks.status = s),
      setProgress: () => undefined,
      setError: (e) => (sinks.error = e),
      setLiveWords: () => undefined,
    };
    const editor = editorOver({ clips: [], liftedClips: [], cuts: ['c1:0'], trims: [], transcript: { words: [{ id: 'c1:0', text: 'old', sourceId: 's1', sourceStart: 250, sourceEnd: 251 }] }, headGapSec: 0 });
    let retry: ReturnType<typeof uncoveredSourceWindows> = [];
    await runProjectTranscription(
      {
        provider: 'local',
        apiKeys: {},
        prepareLocal: (signal) => prepareLocalTranscriptionRun(state, signal),
        buildAudio: async () => built(state),
        transcribe: (_audio, options) => transcribeProjectAudioRun(state, { runner: unusedRunner, provider: 'local', signal: options.signal, report: options.report }, {}),
        onMissingKey: () => undefined,
        onDone: () => {
          throw new Error('the run should not complete');
        },
        onPartial: (words: ProjectWord[], covered) => {
          installProjectTranscriptionRun(state, words, editor, { complete: () => 'complete' }, covered);
          retry = uncoveredSourceWindows(state.built!.segments, covered);
        },
      },
      new AbortController().signal,
      () => true,
      sinks,
    );
    expect(sinks.status).toBe('failed');
    expect(sinks.error).toMatch(/^Transcription failed on part 7 of 10\. .* The 6 of 10 parts that finished were kept\.$/);
    const words = editor.entry.transcript!.words;
    expect(words.map((w) => w.text)).toEqual(['old', 'w0', 'w9', 'w39', 'w69', 'w99', 'w129']);
    expect(editor.entry.transcript!.coverage).toEqual([{ sourceId: 's1', sourceStart: 0, sourceEnd: 160 }]);
    expect(editor.notices).toEqual([]);
    // The old word outside the kept parts keeps its cut; the parts left are the retry's.
    expect(editor.entry.cuts).toEqual(['c1:0']);
    expect(retry).toEqual([{ clipId: 'c1', sourceId: 's1', in: 160, out: 280 }]);
    // A failed run gives its session up.
    expect(core.callsTo('close_local_session')).toHaveLength(1);

    // The same run again transcribes only the parts that were not saved.
    failAt = undefined;
    const again = newRunState();
    await prepareLocalTranscriptionRun(again, new AbortController().signal);
    built(again);
    const before = core.callsTo('transcribe_local_chunk').length;
    const all = await transcribeProjectAudioRun(again, { runner: unusedRunner, provider: 'local', signal: new AbortController().signal, report: () => undefined }, {});
    expect(all).toHaveLength(10);
    expect(core.callsTo('transcribe_local_chunk').length - before).toBe(4);
  });

  it('uses the warm session again for a second run right after the first', async () => {
    for (let run = 0; run < 2; run += 1) {
      const state = newRunState();
      await prepareLocalTranscriptionRun(state, new AbortController().signal);
      built(state);
      const words = await transcribeProjectAudioRun(state, { runner: unusedRunner, provider: 'local', signal: new AbortController().signal, report: () => undefined }, {});
      expect(words).toHaveLength(10);
    }
    expect(core.callsTo('open_local_session')).toHaveLength(1);
    expect(core.callsTo('load_local_model')).toHaveLength(1);
    expect(core.callsTo('close_local_session')).toHaveLength(0);
  });

  it('refuses a run while the local engine is not installed', async () => {
    core.handle('get_local_engine_status', () => ({ state: 'missing', downloadBytes: 10 }));
    await expect(prepareLocalTranscriptionRun(newRunState(), new AbortController().signal)).rejects.toThrow(
      'Local transcription is not installed. Open transcription settings to set it up.',
    );
    expect(core.callsTo('open_local_session')).toHaveLength(0);
  });
});

describe('installing a run again over clips that carry their own words', () => {
  const said = (id: string, text: string, sourceStart: number, sourceEnd: number): ProjectWord => ({ id, text, sourceId: 's1', sourceStart, sourceEnd, originClipId: 'c1' });
  // c1 plays the whole take; c2, pasted from its transcript, plays the first phrase again with the
  // words of that stretch as its own, "projects" as a proofread left it.
  const OLD = [said('c1:0', 'please', 0.5, 0.9), said('c1:1', 'open', 0.9, 1.3), said('c1:2', 'the', 1.3, 1.4), said('c1:3', 'projects', 1.4, 2), said('c1:4', 'save', 3, 3.4)];
  const clipOf = (id: string, from: number, to: number, words: readonly ProjectWord[] | null): ProjectClip => ({
    id,
    sourceId: 's1',
    in: from,
    out: to,
    transcript: words && { sourceId: 's1', duration: to - from, words: words.map((w, i) => ({ i, text: w.text, start: w.sourceStart, end: w.sourceEnd })), segments: [] },
    mask: null,
    trimmedGaps: [],
  });
  // The recogniser hears the same words a few hundredths apart, and "project" where the proofread said "projects".
  const HEARD = [said('c1:0', 'please', 0.52, 0.95), said('c1:1', 'open', 0.95, 1.33), said('c1:2', 'the', 1.33, 1.41), said('c1:3', 'project', 1.41, 1.98), said('c1:4', 'save', 3.02, 3.4)];

  it('makes their words again from the new ones, so a later paste of such a clip adds no word to the project', () => {
    const editor = editorOver({ clips: [clipOf('c1', 0, 4, null), clipOf('c2', 0.4, 2.2, OLD.slice(0, 4))], liftedClips: [], cuts: [], trims: [], transcript: { words: OLD }, headGapSec: 0 });
    const state = newRunState();
    state.built = { ...built(state), totalDuration: 4, segments: [{ clipId: 'c1', sourceId: 's1', sourceStart: 0, sourceEnd: 4, audioStart: 0, audioEnd: 4 }] };
    installProjectTranscriptionRun(state, HEARD, editor, { complete: () => 'complete' });
    const { clips, transcript } = editor.entry;
    expect(transcript!.words.map((w) => [w.text, w.sourceStart])).toEqual(HEARD.map((w) => [w.text, w.sourceStart]));
    // A clip without words of its own stays without.
    expect(clips[0]!.transcript).toBeNull();
    expect(clips[1]!.transcript!.words.map((w) => [w.text, w.start, w.end])).toEqual(HEARD.slice(0, 4).map((w) => [w.text, w.sourceStart, w.sourceEnd]));

    // The timeline's copy of c2 pasted at the start: its words are the project's own already.
    const copy = { ...structuredClone(clips[1]!), id: 'c3' };
    const pasted = pastedClipsPatch(editor.entry, undefined, { clips: [copy, ...clips], headGapSec: 0, lifted: [], newIds: ['c3'] });
    expect(pasted.transcript!.words).toEqual(transcript!.words);
  });
});
