// Saved chunks and the failure log on real files of a temporary data folder.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installNodeCore, type NodeCore } from '../media/testing/nodeCore';
import { chunkPlanFor } from './chunkPlan';
import {
  CHECKPOINT_READ_FAILED,
  INVALID_RECOVERY_NAME,
  openCheckpointStore,
  readTranscriptionRecovery,
  recordTranscriptionDiagnostics,
  RECOVERY_FOLDER,
  writeTranscriptionRecovery,
} from './recovery';
import { transcribeMedia, type ChunkTranscriber, type RecoveryNote, type TranscribeRunner } from './transcribeMedia';

let node: NodeCore;
const folder = () => join(node.data, RECOVERY_FOLDER);
const chunkFiles = () => readdirSync(folder()).filter((name) => name.endsWith('.json') && name !== 'diagnostics.json');

beforeEach(() => {
  node = installNodeCore();
});
afterEach(() => node.dispose());

const runner: TranscribeRunner = {
  run: () => Promise.reject(new Error('span mode runs no ffmpeg')),
  tempPath: () => Promise.reject(new Error('span mode has no scratch files')),
  readFile: () => Promise.reject(new Error('span mode reads nothing')),
  removeFile: () => Promise.resolve(),
};
// 280 s with the local plan: [0,10], eight chunks of 30 s, then [250,280].
const media = { sourcePath: '/p/talk.mp4', audioPath: '/cache/work/talk.wav', info: { duration: 280 } };
const identity = { sources: [{ id: 's1', windows: [[0, 280]] }] };

/** Says which chunks it was asked for; fails for good on the chunk index `failAt`. */
function transcriber(failAt?: number) {
  const asked: number[] = [];
  const transcribe: ChunkTranscriber = async (_bytes, call) => {
    asked.push(call.index);
    if (call.index === failAt) throw Object.assign(new Error('Bad request'), { status: 400 });
    return [{ text: `word${call.index}`, start: 2, end: 3 }];
  };
  return { asked, transcribe };
}

async function run(store: Awaited<ReturnType<typeof openCheckpointStore>>, failAt?: number) {
  const { asked, transcribe } = transcriber(failAt);
  const notes: RecoveryNote['detail'][] = [];
  const outcome = await transcribeMedia(runner, transcribe, media, {
    ...chunkPlanFor('local'),
    checkpoint: store,
    onRecovery: (note) => notes.push(note.detail),
  }).catch((error: unknown) => error);
  return { asked, notes, outcome };
}

describe('saved chunks', () => {
  it('a run that fails at chunk 7 of 10 keeps chunks 1 to 6, and the rerun reuses their files', async () => {
    const plan = chunkPlanFor('local');
    const first = await run(await openCheckpointStore(identity, plan), 6);
    expect(first.outcome).toMatchObject({ name: 'TranscribeError', chunkIndex: 6 });
    expect(first.asked).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(chunkFiles()).toHaveLength(6);
    for (const name of chunkFiles()) expect(name).toMatch(/^[0-9a-f]{64}\.[0-9a-f]{64}\.json$/);

    const again = await run(await openCheckpointStore(identity, plan));
    expect(again.asked).toEqual([6, 7, 8, 9]);
    expect(again.notes.filter((note) => note === 'reused_chunks')).toHaveLength(6);
    const words = (again.outcome as { transcript: { words: Array<{ text: string; start: number }> } }).transcript.words;
    expect(words.map((word) => word.text)).toEqual(Array.from({ length: 10 }, (_v, i) => `word${i}`));
    expect(chunkFiles()).toHaveLength(10);
    expect(readdirSync(folder()).filter((name) => name.endsWith('.tmp'))).toEqual([]);

    // Another provider or another version of the source is another run: nothing is reused.
    for (const [otherIdentity, otherPlan] of [
      [identity, chunkPlanFor('mai')],
      [{ sources: [{ id: 's1', windows: [[0.5, 280]] }] }, plan],
    ] as const) {
      const other = await run(await openCheckpointStore(otherIdentity, { ...otherPlan, chunking: plan.chunking, chunkSource: 'span', allowEmpty: true }));
      expect(other.asked).toHaveLength(10);
    }
  });

  it('ignores and replaces a saved chunk that does not fit its span', async () => {
    const store = await openCheckpointStore(identity, chunkPlanFor('local'));
    const key = { start: 0, end: 10, extractedStart: 0, extractedEnd: 11 };
    await store.write(key, [{ text: 'late', start: 11.5, end: 12 }]);
    expect(await store.read(key)).toBeUndefined();
    const [name] = chunkFiles();
    writeFileSync(join(folder(), name), '{not json');
    expect(await store.read(key)).toBeUndefined();
    await store.write(key, [{ text: 'fine', start: 1, end: 2 }]);
    expect(await store.read(key)).toEqual([{ text: 'fine', start: 1, end: 2 }]);
  });

  it('a saved chunk that cannot be read ends the run as a checkpoint failure, without retries', async () => {
    const plan = chunkPlanFor('local');
    const store = await openCheckpointStore(identity, plan);
    await run(store, 1);
    const [firstFile] = chunkFiles();
    await store.write({ start: 10, end: 40, extractedStart: 9, extractedEnd: 41 }, [{ text: 'x', start: 1, end: 2 }]);
    const secondFile = chunkFiles().find((name) => name !== firstFile)!;
    node.core.handle('fs:read_text_file', ({ path }) => {
      if (String(path).endsWith(secondFile)) throw `failed to read file at path: ${String(path)} with error: Permission denied (os error 13)`;
      return readFileSync(String(path), 'utf8');
    });
    const again = await run(store);
    expect(again.outcome).toMatchObject({ message: CHECKPOINT_READ_FAILED });
    expect(again.asked).toEqual([]);
  });
});

describe('recovery files and the failure log', () => {
  it.each(['Upper.json', 'a/b.json', '../x.json', ''])('refuses the name %j', async (name) => {
    await expect(readTranscriptionRecovery(name)).rejects.toThrow(INVALID_RECOVERY_NAME);
    await expect(writeTranscriptionRecovery(name, 'x')).rejects.toThrow(INVALID_RECOVERY_NAME);
  });

  it('keeps the last 200 failures, oldest first, without empty keys', async () => {
    mkdirSync(folder(), { recursive: true });
    const old = Array.from({ length: 200 }, (_v, i) => ({ at: '2026-01-01T00:00:00.000Z', provider: 'mai', part: i }));
    writeFileSync(join(folder(), 'diagnostics.json'), JSON.stringify(old));
    await Promise.all([
      recordTranscriptionDiagnostics({ provider: 'scribe', kind: 'rate_limit', status: 429, retryable: true, part: 1, total: 2, attempt: 1, retryInMs: 12_000 }),
      recordTranscriptionDiagnostics({ provider: 'local', kind: 'unknown', retryable: true, phase: 'transcribe', status: undefined }),
    ]);
    const log = JSON.parse(readFileSync(join(folder(), 'diagnostics.json'), 'utf8')) as Array<Record<string, unknown>>;
    expect(log).toHaveLength(200);
    expect(log[0].part).toBe(2);
    expect(log[198]).toMatchObject({ provider: 'scribe', status: 429, retryInMs: 12_000 });
    expect(Object.keys(log[199]).sort()).toEqual(['at', 'kind', 'phase', 'provider', 'retryable']);
    expect(Date.parse(String(log[199].at))).not.toBeNaN();

    writeFileSync(join(folder(), 'diagnostics.json'), '{"not": "a list"}');
    await recordTranscriptionDiagnostics({ provider: 'gemini', phase: 'prepare' });
    expect(JSON.parse(readFileSync(join(folder(), 'diagnostics.json'), 'utf8'))).toHaveLength(1);
  });
});
