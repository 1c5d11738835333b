import { afterEach, describe, expect, it } from 'vitest';
import { Command, open, type ProcessMessage, type TerminatedPayload } from './process';
import { installFakeCore, type FakeChannelSender, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// A core whose spawn hands the test the channel of the child it "started".
function fakeSpawn(pid = 4242): { sender: () => FakeChannelSender<ProcessMessage> } {
  let sender: FakeChannelSender<ProcessMessage> | undefined;
  fake = installFakeCore()
    .handle('process:spawn', (args, request) => {
      sender = request.channel<ProcessMessage>(args.onEvent);
      return pid;
    })
    .handle('process:kill', () => null);
  return {
    sender: () => {
      if (!sender) throw new Error('nothing spawned');
      return sender;
    },
  };
}

describe('Command', () => {
  it('spawns a sidecar with its arguments and a channel, and hears lines, then close', async () => {
    const core = fakeSpawn();
    const command = Command.sidecar('binaries/ffmpeg', ['-version'], { cwd: '/work' });
    const heard: [string, unknown][] = [];
    command.on('stdout', (line) => heard.push(['stdout', line]));
    command.on('stderr', (line) => heard.push(['stderr', line]));
    command.on('close', (exit) => heard.push(['close', exit]));

    const child = await command.spawn();
    expect(child.pid).toBe(4242);
    expect(fake.callsTo('process:spawn')[0]?.args).toEqual({
      program: 'binaries/ffmpeg',
      args: ['-version'],
      cwd: '/work',
      onEvent: { __lqChannel: expect.any(Number) },
    });

    const exit: TerminatedPayload = { code: 0, signal: null };
    core.sender().send({ event: 'stdout', payload: 'ffmpeg version 5.1' });
    core.sender().send({ event: 'stderr', payload: 'configuration: ...' });
    core.sender().send({ event: 'terminated', payload: exit });
    core.sender().send({ event: 'stdout', payload: 'after the end' });
    await settle();

    expect(heard).toEqual([
      ['stdout', 'ffmpeg version 5.1'],
      ['stderr', 'configuration: ...'],
      ['close', exit],
    ]);
    expect(fake.registeredCallbacks()).toEqual([]); // the channel is freed once the child ended
  });

  it('kills its child by pid and reports errors and a refused spawn', async () => {
    const core = fakeSpawn(99);
    const errors: string[] = [];
    const command = Command.sidecar('binaries/ffprobe');
    const stop = command.on('error', (message) => errors.push(message));
    const child = await command.spawn();
    core.sender().send({ event: 'error', payload: 'read error' });
    await settle();
    stop();
    core.sender().send({ event: 'error', payload: 'not heard' });
    await settle();
    await child.kill();
    expect(errors).toEqual(['read error']);
    expect(fake.callsTo('process:kill')[0]?.args).toEqual({ pid: 99 });
    expect(fake.callsTo('process:spawn')[0]?.args.cwd).toBeUndefined();

    fake.handle('process:spawn', () => {
      throw 'process.spawn not allowed for this window: /bin/sh';
    });
    const before = fake.registeredCallbacks().length;
    await expect(Command.sidecar('binaries/ffmpeg').spawn()).rejects.toThrow('process.spawn not allowed');
    expect(fake.registeredCallbacks().length).toBe(before);
  });
});

describe('open', () => {
  it('asks the core to open the path', async () => {
    fake = installFakeCore().handle('process:open', () => null);
    await open('/videos/take.mp4');
    expect(fake.calls).toEqual([{ command: 'process:open', args: { path: '/videos/take.mp4' }, label: 'main' }]);
  });
});
