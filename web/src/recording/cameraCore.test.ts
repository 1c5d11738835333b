import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bytesToBase64 } from '../core/base64';
import { installFakeCore, type FakeCore } from '../core/testing';
import { cameraFilePath, setCameraCapture, subscribeCameraFrames } from './cameraCore';

let core: FakeCore;
beforeEach(() => (core = installFakeCore()));
afterEach(() => core.uninstall());

const camera = { id: '/dev/video0', name: 'Cam', width: 1280, height: 720, fps: 30 };

describe('camera capture', () => {
  it('starts each change only after the previous one settled, failed or not', async () => {
    const order: string[] = [];
    let release: (() => void) | undefined;
    core.handle('set_camera_capture', (args) => {
      const id = (args.camera as { id: string } | null)?.id ?? 'none';
      order.push(`start ${id}`);
      if (id === '/dev/video0') return new Promise((resolve) => (release = () => resolve(1)));
      if (id === 'broken') throw 'invalid args';
      return 0;
    });
    const first = setCameraCapture(camera);
    const failed = setCameraCapture({ ...camera, id: 'broken' });
    const last = setCameraCapture(null);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(order).toEqual(['start /dev/video0']);
    release?.();
    await expect(first).resolves.toBe(1);
    await expect(failed).rejects.toThrow('invalid args');
    await expect(last).resolves.toBe(0);
    expect(order).toEqual(['start /dev/video0', 'start broken', 'start none']);
  });

  it('hands each frame over as the JPEG bytes and unsubscribes once', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 1, 2, 0xff, 0xd9]);
    core.handle('subscribe_camera_frames', (args, request) => {
      request.channel<string>(args.onFrame).send(bytesToBase64(jpeg));
      return (args.onFrame as { __lqChannel: number }).__lqChannel;
    });
    const unsubscribed: unknown[] = [];
    core.handle('unsubscribe_camera_frames', (args) => {
      unsubscribed.push(args.id);
      throw 'gone';
    });
    const frames: Uint8Array[] = [];
    const stop = await subscribeCameraFrames((frame) => frames.push(frame));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(frames.map((frame) => [...frame])).toEqual([[...jpeg]]);
    await stop();
    await stop();
    expect(unsubscribed).toHaveLength(1);
    const subscribed = core.calls.find((call) => call.command === 'subscribe_camera_frames');
    expect(unsubscribed[0]).toBe((subscribed?.args.onFrame as { __lqChannel: number }).__lqChannel);
  });

  it('names the camera file of a screen-and-camera take after the screen file', () => {
    const cases: [string, string][] = [
      ['/home/me/Videos/Take 3.mkv', '/home/me/Videos/Take 3 Camera.mkv'],
      ['/home/me/v.1/Take', '/home/me/v.1/Take Camera'],
      ['C:\\Rec\\A.mp4', 'C:\\Rec\\A Camera.mp4'],
      ['/home/me/.hidden', '/home/me/.hidden Camera'],
    ];
    for (const [screen, camera] of cases) expect(cameraFilePath(screen)).toBe(camera);
  });
});
