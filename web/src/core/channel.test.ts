import { afterEach, describe, expect, it } from 'vitest';
import { Channel } from './channel';
import { invoke } from './invoke';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Channel', () => {
  it('receives what a command sends on it, in send order, while the command runs', async () => {
    fake = installFakeCore().handle('project_package_import', (args, request) => {
      const progress = request.channel<{ done: number }>(args.progress);
      for (const done of [0, 1, 2, 3]) progress.send({ done });
      return { kind: 'project' };
    });
    const messages: { done: number }[] = [];
    const channel = new Channel<{ done: number }>((m) => messages.push(m));

    const result = await invoke('project_package_import', { id: 'j1', path: '/p.zip', progress: channel });
    await settle();

    expect(result).toEqual({ kind: 'project' });
    expect(messages).toEqual([{ done: 0 }, { done: 1 }, { done: 2 }, { done: 3 }]);
  });

  it.each([
    ['reversed', [3, 2, 1, 0]],
    ['gap filled last', [0, 2, 3, 1]],
    ['with a repeated index', [1, 0, 0, 2, 1, 3]],
  ])('puts indexed messages back in order (%s)', async (_, order) => {
    fake = installFakeCore();
    const messages: string[] = [];
    const channel = new Channel<string>((m) => messages.push(m));

    for (const index of order) fake.callback(channel.id, { index, message: `m${index}` });
    await settle();

    expect(messages).toEqual(['m0', 'm1', 'm2', 'm3']);
  });

  it('holds messages after a gap until the gap is filled', async () => {
    fake = installFakeCore();
    const messages: string[] = [];
    const channel = new Channel<string>((m) => messages.push(m));

    fake.callback(channel.id, { index: 1, message: 'second' });
    await settle();
    expect(messages).toEqual([]);

    fake.callback(channel.id, { index: 0, message: 'first' });
    await settle();
    expect(messages).toEqual(['first', 'second']);
  });

  it('delivers a message that only looks like an index wrapper as it is', async () => {
    fake = installFakeCore();
    const messages: unknown[] = [];
    const channel = new Channel((m) => messages.push(m));
    const lookalikes = [
      { index: 5, message: 'x', extra: true },
      { index: '0', message: 'x' },
      { index: -1, message: 'x' },
      [0, 'x'],
    ];

    for (const m of lookalikes) fake.callback(channel.id, m);
    await settle();

    expect(messages).toEqual(lookalikes);
  });

  it('close stops delivery and frees the bridge callback', async () => {
    fake = installFakeCore();
    const messages: unknown[] = [];
    const channel = new Channel((m) => messages.push(m));
    fake.callback(channel.id, 'before');
    await settle();

    channel.close();
    fake.callback(channel.id, 'after');
    await settle();

    expect(messages).toEqual(['before']);
    expect(fake.registeredCallbacks()).not.toContain(channel.id);
  });

  it('gives each channel its own callback id', () => {
    fake = installFakeCore();
    const a = new Channel();
    const b = new Channel();
    expect(a.toJSON()).toEqual({ __lqChannel: a.id });
    expect(a.id).not.toBe(b.id);
  });
});
