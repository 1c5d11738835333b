import { describe, expect, it } from 'vitest';
import { boxOfFraming, cornerScaledBox, edgeDraggedBox, framingOfBox, movedBox } from './rectangleFraming';

const picture = { width: 1280, height: 720, mirrored: false };
const mirrored = { ...picture, mirrored: true };
const crop = { amount: 100, x: 50, y: 50, width: 50, height: 50 };

describe('the rectangle framing window', () => {
  it('moved toward the left edge as seen stores a larger x when the picture is mirrored', () => {
    const box = boxOfFraming(mirrored, crop);
    const moved = framingOfBox(movedBox(box, -20, 0), crop, mirrored);
    expect(moved.x).toBeCloseTo(70, 5);
    expect(framingOfBox(movedBox(boxOfFraming(picture, crop), -20, 0), crop, picture).x).toBeCloseTo(30, 5);
  });

  it('stays inside the frame when moved past an edge', () => {
    const box = movedBox(boxOfFraming(picture, crop), 200, -200);
    expect([box.left + box.width, box.top]).toEqual([100, 0]);
  });

  it('never gets narrower than 256 camera pixels, and spans a 200-pixel picture whole', () => {
    const narrow = edgeDraggedBox(boxOfFraming(picture, crop), 'right', -90, picture);
    expect((narrow.width / 100) * 1280).toBeCloseTo(256, 5);
    const small = { width: 200, height: 150, mirrored: false };
    const box = edgeDraggedBox(boxOfFraming(small, crop), 'left', 30, small);
    expect(box.width).toBe(100);
  });

  it('scales about the opposite corner keeping its proportions, and stops at the frame', () => {
    const box = { left: 10, top: 10, width: 40, height: 40 };
    const grown = cornerScaledBox(box, 1, 1, 100, 0, { w: 400, h: 225 }, picture);
    expect([grown.left, grown.top]).toEqual([10, 10]);
    expect(grown.width / grown.height).toBeCloseTo(1, 9);
    expect(grown.width).toBeGreaterThan(40);
    const huge = cornerScaledBox(box, 1, 1, 10_000, 10_000, { w: 400, h: 225 }, picture);
    expect(huge.width).toBeCloseTo(90, 9);
    const shrunk = cornerScaledBox(box, -1, -1, 10_000, 10_000, { w: 400, h: 225 }, picture);
    expect([shrunk.left + shrunk.width, (shrunk.height / 100) * 720]).toEqual([50, expect.closeTo(256, 5)]);
  });

  it('stands for a framing with its centre and size in percent, the amount kept', () => {
    expect(framingOfBox({ left: 25, top: 20, width: 50, height: 60 }, { amount: 130, x: 0, y: 0 }, picture)).toEqual({ amount: 130, x: 50, y: 50, width: 50, height: 60 });
  });
});
