// @vitest-environment jsdom
// The bridge loop against a fake core that sends the bridge folder's arrivals: a published request
// is run at once rather than at the next poll, only the loop's own request name wakes it, a wake
// during a run adds exactly one run after it (never a second run beside it), and without the core's
// word the poll still finds the request.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { BRIDGE_ARRIVAL_EVENT, type EditorResult } from './bridgeFiles';
import { AgentBridgeLoop, stopBridgeLoops, type BridgeChannel, type BridgeFiles } from './bridgeLoop';

interface Request {
  requestId: string;
}

/** Lets every pending promise and bridge callback run, without moving the faked clock. */
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

function deferred() {
  let open: () => void = () => undefined;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}

/** A bridge folder in memory: requests waiting under the key, the results written, runs counted. */
function bench(key = 'p1') {
  const waiting: Request[] = [];
  const results: EditorResult[] = [];
  const runs = { now: 0, most: 0, takes: 0 };
  let gate: Promise<void> | null = null;
  const files: BridgeFiles = {
    take: async () => {
      runs.now += 1;
      runs.most = Math.max(runs.most, runs.now);
      runs.takes += 1;
      try {
        if (gate) await gate;
        return waiting.shift();
      } finally {
        runs.now -= 1;
      }
    },
    report: async (_key, result) => {
      results.push(result);
    },
    published: (k) => `${k}.agent-request.json`,
    activeTickMs: 700,
    closed: 'closed',
  };
  const channel: BridgeChannel<Request> = {
    key,
    check: (raw) => ({ ok: true, request: raw as Request }),
    handle: async () => ({ ok: true }),
  };
  const loop = new AgentBridgeLoop(() => channel, files);
  return {
    loop,
    files,
    waiting,
    results,
    runs,
    hold: (held: Promise<void> | null) => (gate = held),
  };
}

describe('the bridge loop woken by the core', () => {
  let core: FakeCore;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    core = installFakeCore();
  });
  afterEach(() => {
    core.uninstall();
    vi.useRealTimers();
  });

  const arrive = (name: string) => core.emitEvent(BRIDGE_ARRIVAL_EVENT, { name });

  it('runs a published request at once, and only for its own name', async () => {
    const b = bench();
    b.loop.start();
    await settle();
    expect(b.runs.takes).toBe(1);
    expect(core.bus.listeners(BRIDGE_ARRIVAL_EVENT)).toEqual(['main']);

    b.waiting.push({ requestId: 'r1' });
    for (const other of ['p2.agent-request.json', 'p1.visual-request.json', 'p1.r0.agent-result.json']) arrive(other);
    await settle();
    expect(b.runs.takes).toBe(1);

    arrive('p1.agent-request.json');
    await settle();
    expect(b.results).toEqual([{ requestId: 'r1', ok: true }]);
    expect(b.runs.takes).toBe(2);

    b.loop.stop();
    await settle();
    expect(core.bus.listeners(BRIDGE_ARRIVAL_EVENT)).toEqual([]);
    arrive('p1.agent-request.json');
    await settle();
    expect(b.runs.takes).toBe(2);
  });

  it('turns wakes during a run into one more run after it, never one beside it', async () => {
    const b = bench();
    const held = deferred();
    b.hold(held.promise);
    b.loop.start();
    await settle();
    expect(b.runs.now).toBe(1);

    b.waiting.push({ requestId: 'r1' }, { requestId: 'r2' }, { requestId: 'r3' });
    for (let i = 0; i < 3; i += 1) arrive('p1.agent-request.json');
    await settle();
    expect(b.runs.takes).toBe(1);

    b.hold(null);
    held.open();
    await settle();
    // The first run took r1; the wakes made exactly one more, which took r2.
    expect(b.results.map((r) => r.requestId)).toEqual(['r1', 'r2']);
    expect(b.runs.takes).toBe(2);
    expect(b.runs.most).toBe(1);

    // r3 waits for the poll, which goes on at its pace (active now that requests ran).
    await vi.advanceTimersByTimeAsync(699);
    expect(b.runs.takes).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(b.results.map((r) => r.requestId)).toEqual(['r1', 'r2', 'r3']);
    b.loop.stop();
  });

  it('keeps its presence fresh while one request runs for a long time', async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const b = bench();
    const written: number[] = [];
    const handled = deferred();
    const channel: BridgeChannel<Request> = {
      key: 'p1',
      check: (raw) => ({ ok: true, request: raw as Request }),
      handle: async () => {
        await handled.promise;
        return { ok: true };
      },
      writePresence: async () => {
        written.push(Date.now());
      },
    };
    const loop = new AgentBridgeLoop(() => channel, { ...b.files });
    b.waiting.push({ requestId: 'long' });
    loop.start();
    await settle();
    const started = Date.now();
    expect(written).toEqual([started]);
    // Thirty seconds in one request: the record never grows older than the tool server allows.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(written.length).toBeGreaterThanOrEqual(15);
    const gaps = written.slice(1).map((at, i) => at - written[i]!);
    expect(Math.max(...gaps, Date.now() - written.at(-1)!)).toBeLessThanOrEqual(2_000);
    handled.open();
    await settle();
    expect(b.results).toEqual([{ requestId: 'long', ok: true }]);
    // A stopped loop writes no more.
    loop.stop();
    const stopped = written.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(written.length).toBe(stopped);
  });

  it('keeps polling when the core cannot be listened to', async () => {
    core.handle('event:listen', () => {
      throw 'event facility not available';
    });
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const b = bench();
    b.loop.start();
    await settle();
    b.waiting.push({ requestId: 'r1' });
    await vi.advanceTimersByTimeAsync(3_000);
    await settle();
    expect(b.results).toEqual([{ requestId: 'r1', ok: true }]);
    b.loop.stop();
  });

  it('leaves no presence record once every loop is stopped for the window to close, even one written meanwhile', async () => {
    const b = bench();
    // The presence folder: the record of each channel, and the order of what was done to it.
    const records = new Set<string>();
    const done: string[] = [];
    const writing = deferred();
    const presence = (key: string, held?: Promise<void>): BridgeChannel<Request> => ({
      key,
      check: (raw) => ({ ok: true, request: raw as Request }),
      handle: async () => ({ ok: true }),
      writePresence: async () => {
        if (held) await held;
        records.add(key);
        done.push(`write ${key}`);
      },
      clearPresence: async () => {
        records.delete(key);
        done.push(`clear ${key}`);
      },
    });
    const app = new AgentBridgeLoop(() => presence('_app'), { ...b.files });
    const editor = new AgentBridgeLoop(() => presence('p1', writing.promise), { ...b.files });
    app.start();
    editor.start();
    await settle();
    // The editor's record is still being written when the window asks the loops to stop.
    expect([...records]).toEqual(['_app']);
    let left = false;
    const leaving = stopBridgeLoops().then(() => (left = true));
    await settle();
    expect(left).toBe(false);
    writing.open();
    await leaving;
    expect([...records]).toEqual([]);
    expect(done).toEqual(['write _app', 'clear _app', 'write p1', 'clear p1']);
    // Stopped, they are no longer among the page's loops.
    done.length = 0;
    await stopBridgeLoops();
    expect(done).toEqual([]);
  });
});
