import { describe, expect, it, vi } from 'vitest';
import { flick } from '../../testing/pointerEvent';
import { render } from '../../testing/render';
import { CanvasOverlay } from './CanvasOverlay';
import type { Pose } from './overlayModel';

describe('a move on the canvas overlay', () => {
  it('commits a flick whose moves and release all come before the page renders again', async () => {
    const onCommit = vi.fn();
    const frame = { width: 640, height: 360 };
    const shown = await render(
      <CanvasOverlay frame={frame} content={{ x: 0, y: 0, ...frame }} itemId="c1" pose={{ x: 0, y: 0, scale: 100 }} onPreview={() => {}} onCommit={onCommit} />,
    );
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 480, y: 180 });
    expect(onCommit).toHaveBeenCalledTimes(1);
    const moved = onCommit.mock.calls[0]![0] as Pose;
    expect(moved.x).toBeCloseTo(25, 1);
    expect(moved.y).toBe(0);
    await shown.unmount();
  });
});
