import { afterEach, describe, expect, it } from 'vitest';
import { Channel } from './channel';
import { emit, listen } from './event';
import { BridgeUnavailableError, type LqIpc } from './ipc';
import { CoreError, facility, invoke } from './invoke';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  delete globalThis.__LQ_IPC__;
});

describe('invoke', () => {
  it('resolves with the JSON result and sends the camelCase arguments unchanged', async () => {
    fake = installFakeCore({ label: 'recorder' }).handle('load_local_model', (args) => ({
      sessionId: args.sessionId,
      device: 'cpu',
      fallbackReason: null,
    }));

    const result = await invoke<{ sessionId: string; device: string }>('load_local_model', {
      sessionId: 's-1',
    });

    expect(result).toEqual({ sessionId: 's-1', device: 'cpu', fallbackReason: null });
    expect(fake.calls).toEqual([
      { command: 'load_local_model', args: { sessionId: 's-1' }, label: 'recorder' },
    ]);
  });

  it('answers null for a command without a result and sends {} when no arguments are given', async () => {
    fake = installFakeCore().handle('quit_application', () => undefined);
    await expect(invoke('quit_application')).resolves.toBeNull();
    expect(fake.callsTo('quit_application')[0]?.args).toEqual({});
  });

  it("rejects with a CoreError whose message is the core's sentence", async () => {
    fake = installFakeCore().handle('close_local_session', () => {
      throw 'Invalid session id';
    });

    const error = await invoke('close_local_session', { sessionId: 'x' }).catch((e: unknown) => e);

    expect(error).toBeInstanceOf(CoreError);
    expect(error).toBeInstanceOf(Error);
    expect((error as CoreError).message).toBe('Invalid session id');
    expect((error as CoreError).raw).toBe('Invalid session id');
    expect((error as CoreError).command).toBe('close_local_session');
  });

  it('rejects an unserved command with the not-found text', async () => {
    fake = installFakeCore();
    await expect(invoke('List_cameras')).rejects.toThrow(/^Command List_cameras not found$/);
  });

  it.each([
    ['a plain sentence', 'disk full', 'disk full'],
    ['an Error', new Error('bridge broke'), 'bridge broke'],
    ['a JSON value', { code: 7 }, '{"code":7}'],
    ['undefined', undefined, 'undefined'],
  ])('keeps the raw rejection of %s and makes a readable message', async (_, raw, message) => {
    const bridge: LqIpc = {
      label: 'main',
      platform: 'linux',
      localFileBase: '',
      invoke: () => Promise.reject(raw),
      registerCallback: () => 1,
      unregisterCallback: () => {},
    };
    globalThis.__LQ_IPC__ = bridge;

    const error = (await invoke('render_logical_cores').catch((e: unknown) => e)) as CoreError;

    expect(error).toBeInstanceOf(CoreError);
    expect(error.message).toBe(message);
    expect(error.raw).toBe(raw);
  });

  it('reaches a facility operation as "<facility>:<operation>"', async () => {
    fake = installFakeCore().handle('fs:read_text_file', (args) => `text of ${String(args.path)}`);
    const fs = facility('fs');

    await expect(fs<string>('read_text_file', { path: '/tmp/a.txt' })).resolves.toBe('text of /tmp/a.txt');
    expect(fake.calls.map((c) => c.command)).toEqual(['fs:read_text_file']);
  });

  it('sends a channel argument as {"__lqChannel": id}', async () => {
    fake = installFakeCore().handle('update_download', () => null);
    const channel = new Channel<number>();

    await invoke('update_download', { version: '1.9.1', onProgress: channel });

    expect(fake.callsTo('update_download')[0]?.args).toEqual({
      version: '1.9.1',
      onProgress: { __lqChannel: channel.id },
    });
  });
});

describe('without the desktop bridge', () => {
  it.each([
    ['invoke', () => invoke('render_logical_cores')],
    ['listen', () => listen('recording-progress', () => {})],
    ['emit', () => emit('export-mini-ready')],
    ['new Channel', async () => new Channel()],
  ])('%s fails with a sentence that names the missing bridge', async (_, call) => {
    const error = await call().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeUnavailableError);
    expect((error as Error).message).toContain('window.__LQ_IPC__');
    expect((error as Error).message).toContain('desktop shell');
  });
});
