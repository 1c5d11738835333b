// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import {
  acquireLocalSession,
  closeIdleLocalSessions,
  getLocalEngineStatus,
  localFixAfterFailure,
  installLocalEngine,
  LOCAL_UNAVAILABLE,
  readLocalProgress,
  removeLocalEngine,
  transcribeLocalChunk,
  WARM_IDLE_MS,
  type LocalProgress,
} from './localTranscription';

let core: FakeCore;
const sent = (command: string) => core.calls.filter((call) => call.command === command).map((call) => call.args.sessionId);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function serveSessions(load: () => unknown = () => ({ device: 'cpu' })) {
  core
    .handle('open_local_session', ({ sessionId }) => sessionId)
    .handle('load_local_model', () => load())
    .handle('close_local_session', () => null)
    .handle('remove_local_engine', () => null);
}

function setHidden(hidden: boolean) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
}

describe('outside the desktop application', () => {
  it('reads the engine as unavailable and refuses every session operation', async () => {
    expect(await getLocalEngineStatus()).toEqual({ state: 'unavailable', detail: 'Local transcription is available in the desktop app.' });
    await expect(acquireLocalSession()).rejects.toThrow(LOCAL_UNAVAILABLE);
    await expect(transcribeLocalChunk('s', '/a.wav', { start: 0, end: 1 })).rejects.toThrow(LOCAL_UNAVAILABLE);
    await expect(installLocalEngine()).rejects.toThrow(LOCAL_UNAVAILABLE);
  });
});

describe('the warm session', () => {
  beforeEach(() => {
    core = installFakeCore();
    setHidden(false);
  });
  afterEach(async () => {
    vi.useRealTimers();
    await closeIdleLocalSessions();
    core.uninstall();
  });

  it('serves runs in turn with one load, and closes after two idle minutes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    serveSessions();
    const first = await acquireLocalSession();
    expect(await first.loaded).toEqual({ device: 'cpu' });
    first.release('ok');
    first.release('ok');
    const second = await acquireLocalSession();
    expect(second.sessionId).toBe(first.sessionId);
    second.release('ok');
    expect(sent('load_local_model')).toHaveLength(1);

    vi.advanceTimersByTime(WARM_IDLE_MS - 1);
    expect(sent('close_local_session')).toEqual([]);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(sent('close_local_session')).toEqual([first.sessionId]));
    const third = await acquireLocalSession();
    expect(third.sessionId).not.toBe(first.sessionId);
    third.release('discard');
  });

  it('closes at once when released hidden or discarded, and opens another while the warm one is busy', async () => {
    serveSessions();
    const busy = await acquireLocalSession();
    const other = await acquireLocalSession();
    expect(other.sessionId).not.toBe(busy.sessionId);
    // The older one is no longer the warm session: released, it closes.
    busy.release('ok');
    await settle();
    expect(sent('close_local_session')).toEqual([busy.sessionId]);
    setHidden(true);
    other.release('ok');
    await settle();
    expect(sent('close_local_session')).toEqual([busy.sessionId, other.sessionId]);

    setHidden(false);
    const discarded = await acquireLocalSession();
    discarded.release('discard');
    await settle();
    expect(sent('close_local_session')).toContain(discarded.sessionId);
  });

  it('keeps the lease when the model load fails, and the run sees the load failure', async () => {
    serveSessions(() => {
      throw 'worker returned an error: model file missing: mdef';
    });
    const lease = await acquireLocalSession();
    await expect(lease.loaded).rejects.toMatchObject({ message: 'worker returned an error: model file missing: mdef', localStage: 'load' });
    lease.release('discard');
  });

  it('tags a failed open and closes what it opened', async () => {
    core.handle('open_local_session', () => {
      throw 'The speech worker is not bundled';
    }).handle('close_local_session', () => null);
    await expect(acquireLocalSession()).rejects.toMatchObject({ message: 'The speech worker is not bundled', localStage: 'open' });
    expect(sent('close_local_session')).toHaveLength(1);
  });

  it('closes an idle warm session before removing the engine', async () => {
    serveSessions();
    const lease = await acquireLocalSession();
    lease.release('ok');
    await removeLocalEngine();
    expect(core.calls.map((call) => call.command).slice(-2)).toEqual(['close_local_session', 'remove_local_engine']);
  });

  it('passes on only the progress of its own session', async () => {
    serveSessions();
    const seen: LocalProgress[] = [];
    const lease = await acquireLocalSession(undefined, (progress) => seen.push(progress));
    core.emitEvent('local-engine-progress', { sessionId: lease.sessionId, stage: 'decoding', fraction: 0.5 });
    core.emitEvent('local-engine-progress', { sessionId: 'other', stage: 'transcribing', fraction: 0.5 });
    core.emitEvent('local-engine-progress', { sessionId: lease.sessionId, stage: 'transcribing', fraction: 1.5, detail: 'x' });
    await settle();
    expect(seen).toEqual([{ sessionId: lease.sessionId, stage: 'transcribing', detail: 'x' }]);
    lease.release('discard');
    expect(readLocalProgress({ sessionId: 's', stage: 'loading', fraction: null })).toEqual({ sessionId: 's', stage: 'loading' });
  });
});

describe('transcribing a span', () => {
  let finish: (words: unknown) => void;
  let fail: (error: string) => void;
  beforeEach(() => {
    core = installFakeCore();
    core
      .handle('transcribe_local_chunk', () => new Promise((resolve, reject) => ((finish = resolve), (fail = reject))))
      .handle('close_local_session', () => null);
  });
  afterEach(() => {
    vi.useRealTimers();
    core.uninstall();
  });

  it('sends the span and returns the words unchanged', async () => {
    const call = transcribeLocalChunk('s1', '/cache/work/a.wav', { start: 2, end: 32 });
    await settle();
    finish([{ text: ' hi', start: 0, end: 1 }]);
    expect(await call).toEqual([{ text: ' hi', start: 0, end: 1 }]);
    expect(core.calls[0].args).toEqual({ chunk: { sessionId: 's1', audioPath: '/cache/work/a.wav', start: 2, end: 32 } });
  });

  it('tags a failed span', async () => {
    const call = transcribeLocalChunk('s1', '/a.wav', { start: 0, end: 1 }, new AbortController().signal);
    await settle();
    fail('worker protocol failed: worker returned invalid word timestamps');
    await expect(call).rejects.toMatchObject({ localStage: 'chunk', message: 'worker protocol failed: worker returned invalid word timestamps' });
  });

  it('ends at once on cancel, closes the session and ignores the late failure', async () => {
    const controller = new AbortController();
    const call = transcribeLocalChunk('s1', '/a.wav', { start: 0, end: 1 }, controller.signal);
    await settle();
    controller.abort();
    await expect(call).rejects.toMatchObject({ name: 'AbortError', message: 'The operation was cancelled.' });
    expect(sent('close_local_session')).toEqual(['s1']);
    fail('worker protocol failed: worker stdout closed');
    await settle();
  });

  it('gives up after a minute without a caller signal', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const call = transcribeLocalChunk('s2', '/a.wav', { start: 0, end: 1 });
    const outcome = call.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await outcome).toMatchObject({ name: 'AbortError' });
    expect(sent('close_local_session')).toEqual(['s2']);
  });
});

describe('the fix after a failed local run', () => {
  afterEach(() => core.uninstall());

  it.each<[string, unknown, string, string]>([
    ['a full disk with a ready engine', { state: 'ready' }, 'write failed ... os error 112 ...', 'disk'],
    ['damaged files whatever the text', { state: 'failed', detailCode: 'modelFilesDamaged' }, 'os error 112', 'repair'],
    ['a status that cannot be read', 'unreadable', 'out of memory', 'memory'],
  ])('%s', async (_name, status, text, fix) => {
    core = installFakeCore().handle('get_local_engine_status', () => {
      if (status === 'unreadable') throw 'the engine state is locked';
      return status;
    });
    expect(await localFixAfterFailure(text)).toBe(fix);
  });
});
