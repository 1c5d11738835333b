import { describe, expect, it, vi } from 'vitest';
import { flick } from '../../testing/pointerEvent';
import { render } from '../../testing/render';
import { CanvasOverlay } from './CanvasOverlay';
import type { OverlayItem, Pose } from './overlayModel';

const frame = { width: 640, height: 360 };
const picture: OverlayItem = { id: 'c1', kind: 'picture', content: { x: 0, y: 0, ...frame }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: 0 };

describe('a move on the canvas overlay', () => {
  it('commits a flick whose moves and release all come before the page renders again', async () => {
    const onCommit = vi.fn();
    const shown = await render(
      <CanvasOverlay frame={frame} items={[picture]} onPreview={() => {}} onCommit={onCommit} />,
    );
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 480, y: 180 });
    expect(onCommit).toHaveBeenCalledTimes(1);
    const moved = onCommit.mock.calls[0]![1] as Pose;
    expect(moved.x).toBeCloseTo(25, 1);
    expect(moved.y).toBe(0);
    await shown.unmount();
  });

  it('moves the topmost item: a group over a picture takes the drag as the group', async () => {
    const onCommit = vi.fn();
    const onPreview = vi.fn();
    const group: OverlayItem = { id: 'g1', kind: 'group', content: { x: 160, y: 90, width: 320, height: 180 }, own: { x: 0, y: 0, scale: 100, rotation: 0 }, outer: null, sourceTime: null };
    const shown = await render(<CanvasOverlay frame={frame} items={[picture, group]} onPreview={onPreview} onCommit={onCommit} />);
    const layer = shown.container.querySelector('.canvasOverlay')!;
    Object.assign(layer, { setPointerCapture() {} });
    await flick(layer, { x: 320, y: 180 }, { x: 320, y: 252 });
    expect(onCommit).toHaveBeenCalledTimes(1);
    const [item, pose] = onCommit.mock.calls[0]! as [OverlayItem, Pose];
    expect(item.id).toBe('g1');
    expect(pose).toEqual({ x: 0, y: 20, scale: 100 });
    expect(onPreview).toHaveBeenCalledWith(expect.objectContaining({ id: 'g1', kind: 'group' }));
    expect(onPreview).toHaveBeenLastCalledWith(null);
    await shown.unmount();
  });
});
