// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeChannelSender, type FakeCore } from '../../core/testing';
import { actAsync, render, type Rendered } from '../../testing/render';
import { CameraPreviewCanvas, previewGeometry } from './CameraPreviewCanvas';

let core: FakeCore;
let view: Rendered | undefined;
let frames: FakeChannelSender<string> | undefined;
const drawn: number[] = [];
const decodes: { byte: number; resolve(): void }[] = [];

beforeEach(() => {
  core = installFakeCore();
  core.handle('subscribe_camera_frames', (args, request) => {
    frames = request.channel<string>(args.onFrame);
    return 7;
  });
  core.handle('unsubscribe_camera_frames', () => null);
  // Each test picture is told apart by its length.
  vi.stubGlobal(
    'createImageBitmap',
    (blob: Blob) =>
      new Promise((resolve) => {
        const byte = blob.size;
        decodes.push({ byte, resolve: () => resolve({ width: 960, height: 540, close() {}, byte }) });
      }),
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
    drawImage: (picture: { byte: number }) => drawn.push(picture.byte),
  } as unknown as CanvasRenderingContext2D);
});
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  core.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  drawn.length = 0;
  decodes.length = 0;
});

const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));

it('decodes one picture at a time and, after a burst, draws only the newest', async () => {
  view = await render(<CameraPreviewCanvas label="Camera preview" mirror crop={{ left: 0.25, top: 0, width: 0.5, height: 1 }} />);
  await settle();
  // Pictures of 1, 2, 3 and 4 bytes in base64, as the core sends them.
  for (const text of ['AQ==', 'AQI=', 'AQID', 'AQIDBA==']) frames!.send(text);
  await settle();
  expect(decodes.map((d) => d.byte)).toEqual([1]);
  decodes[0]!.resolve();
  await settle();
  expect(decodes.map((d) => d.byte)).toEqual([1, 4]);
  decodes[1]!.resolve();
  await settle();
  expect(drawn).toEqual([1, 4]);
  const canvas = view.container.querySelector('canvas')!;
  expect([canvas.width, canvas.height, canvas.hasAttribute('data-mirror'), canvas.getAttribute('role')]).toEqual([480, 540, true, 'img']);
  await view.unmount();
  view = undefined;
  expect(core.callsTo('unsubscribe_camera_frames').map((c) => c.args)).toEqual([{ id: 7 }]);
});

it('sizes the canvas to the crop, at least one pixel a side', () => {
  expect(previewGeometry(960, 540, { left: 0.1, top: 0.2, width: 0.0001, height: 0.5 })).toEqual({
    canvas: { width: 1, height: 270 },
    source: { x: 96, y: 108, width: 0.096, height: 270 },
  });
});
