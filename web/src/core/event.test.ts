import { afterEach, describe, expect, it } from 'vitest';
import { emit, emitTo, listen, once, type CoreEvent } from './event';
import { CoreError } from './invoke';
import { FakeCore, FakeEventBus, installFakeCore } from './testing';

const installed: FakeCore[] = [];
function window(label: string, bus?: FakeEventBus): FakeCore {
  const fake = new FakeCore({ label, bus }).install();
  installed.push(fake);
  return fake;
}
afterEach(() => {
  for (const fake of installed.splice(0).reverse()) fake.uninstall();
});

// Lets the fake core's queued deliveries and answers run.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('listen', () => {
  it('delivers {event, id, payload} with the id that event:listen answered', async () => {
    const fake = window('main');
    const seen: CoreEvent<{ elapsedSec: number }>[] = [];

    await listen<{ elapsedSec: number }>('recording-progress', (e) => seen.push(e));
    fake.emitEvent('recording-progress', { elapsedSec: 3 });
    fake.emitEvent('recording-failed', { message: 'other event' });
    await settle();

    const [listenCall] = fake.callsTo('event:listen');
    expect(listenCall?.args).toEqual({ event: 'recording-progress', handler: expect.any(Number) });
    expect(seen).toEqual([{ event: 'recording-progress', id: 1, payload: { elapsedSec: 3 } }]);
  });

  it('stops delivery at unlisten, frees the callback and tells the core once', async () => {
    const fake = window('main');
    const payloads: unknown[] = [];
    const unlisten = await listen('recording-progress', (e) => payloads.push(e.payload));

    fake.emitEvent('recording-progress', 1);
    await settle();
    // A message the core sent before it saw the unlisten must not reach the handler either.
    fake.emitEvent('recording-progress', 2);
    await unlisten();
    await unlisten();
    fake.emitEvent('recording-progress', 3);
    await settle();

    expect(payloads).toEqual([1]);
    expect(fake.registeredCallbacks()).toEqual([]);
    expect(fake.callsTo('event:unlisten').map((c) => c.args)).toEqual([
      { event: 'recording-progress', eventId: 1 },
    ]);
    expect(fake.bus.listeners('recording-progress')).toEqual([]);
  });

  it('frees its callback and rejects when the core refuses the listener', async () => {
    const fake = window('main').handle('event:listen', () => {
      throw 'event:listen is not allowed for this window';
    });

    const error = await listen('store://change', () => {}).catch((e: unknown) => e);

    expect(error).toBeInstanceOf(CoreError);
    expect((error as Error).message).toBe('event:listen is not allowed for this window');
    expect(fake.registeredCallbacks()).toEqual([]);
  });
});

describe('once', () => {
  it('hands over only the first event and removes the listener', async () => {
    const fake = window('main');
    const payloads: unknown[] = [];

    await once('export-mini-ready', (e) => payloads.push(e.payload));
    fake.emitEvent('export-mini-ready');
    fake.emitEvent('export-mini-ready', 'second');
    await settle();

    expect(payloads).toEqual([null]);
    expect(fake.bus.listeners('export-mini-ready')).toEqual([]);
    expect(fake.registeredCallbacks()).toEqual([]);
  });

  it('ends the listener when the event came before event:listen answered', async () => {
    const fake = window('main');
    const bus = fake.bus;
    fake.handle('event:listen', (args) => {
      const eventId = bus.listen(fake, args.event as string, args.handler as number);
      bus.emit(args.event as string, 'early');
      bus.emit(args.event as string, 'early again');
      return eventId;
    });
    const payloads: unknown[] = [];

    await once('draw-overlay-ready', (e) => payloads.push(e.payload));
    await settle();

    expect(payloads).toEqual(['early']);
    expect(fake.callsTo('event:unlisten')).toHaveLength(1);
    expect(bus.listeners('draw-overlay-ready')).toEqual([]);
    expect(fake.registeredCallbacks()).toEqual([]);
  });
});

describe('emit and emitTo between windows', () => {
  async function threeWindows() {
    const bus = new FakeEventBus();
    const got: Record<string, unknown[]> = { main: [], recorder: [], 'recorder-settings': [] };
    for (const label of ['recorder', 'recorder-settings', 'main']) {
      window(label, bus);
      await listen('draw-mode', (e) => got[label]?.push(e.payload));
    }
    return got; // "main" is the page's bridge now
  }

  it('emitTo reaches only the window with that label', async () => {
    const got = await threeWindows();

    await emitTo('recorder', 'draw-mode', true);
    await settle();

    expect(got).toEqual({ main: [], recorder: [true], 'recorder-settings': [] });
  });

  it('emitTo an unknown label reaches no window', async () => {
    const got = await threeWindows();

    await emitTo('draw-overlay', 'draw-mode', true);
    await settle();

    expect(got).toEqual({ main: [], recorder: [], 'recorder-settings': [] });
  });

  it('emit reaches every window, the sender included, and a missing payload is null', async () => {
    const got = await threeWindows();

    await emit('draw-mode', false);
    await emit('draw-mode');
    await settle();

    expect(got).toEqual({
      main: [false, null],
      recorder: [false, null],
      'recorder-settings': [false, null],
    });
  });

  it('a listener answers to the window that made it, whichever bridge is installed later', async () => {
    const bus = new FakeEventBus();
    const recorder = window('recorder', bus);
    const unlisten = await listen('draw-clear', () => {});
    window('main', bus);

    await unlisten();

    expect(recorder.callsTo('event:unlisten')).toHaveLength(1);
    expect(bus.listeners('draw-clear')).toEqual([]);
  });

  it('a payload crosses as JSON, so a receiver cannot change what another window got', async () => {
    const fake = installFakeCore();
    installed.push(fake);
    const received: { list: number[] }[] = [];
    await listen<{ list: number[] }>('recorder-settings-state', (e) => {
      e.payload.list.push(99);
      received.push(e.payload);
    });
    await listen<{ list: number[] }>('recorder-settings-state', (e) => received.push(e.payload));
    const sent = { list: [1] };

    await emit('recorder-settings-state', sent);
    await settle();

    expect(sent).toEqual({ list: [1] });
    expect(received).toEqual([{ list: [1, 99] }, { list: [1] }]);
  });
});
