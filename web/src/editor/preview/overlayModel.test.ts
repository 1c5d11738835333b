import { describe, expect, it } from 'vitest';
import { contentBox, corners, movePose, placedBox, scalePose, type Pose } from './overlayModel';

const frame = { width: 640, height: 360 };
// A 4:3 picture contained in the 16:9 frame: 480 x 360, 80 px from each side.
const content = contentBox(frame, { width: 320, height: 240 }, false);
const home: Pose = { x: 0, y: 0, scale: 100 };
const half: Pose = { x: 0, y: 0, scale: 50 };

describe('placing a picture', () => {
  it('contains or covers the frame', () => {
    expect(content).toEqual({ x: 80, y: 0, width: 480, height: 360 });
    expect(contentBox(frame, { width: 320, height: 240 }, true)).toEqual({ x: 0, y: -60, width: 640, height: 480 });
  });

  it('scales about the frame centre and shifts by percent of the frame', () => {
    expect(placedBox(frame, content, { x: 10, y: -10, scale: 50 })).toEqual({ x: 264, y: 54, width: 240, height: 180 });
  });
});

describe('moving', () => {
  it.each([
    ['a free move goes where the pointer went', half, 30, 20, true, { x: 4.69, y: 5.56, scale: 50 }, { x: [], y: [] }],
    ['a left edge within 8 px of the frame edge snaps onto it', half, -194, 0, false, { x: -31.25, y: 0, scale: 50 }, { x: [0], y: [180] }],
    ['holding a modifier moves freely past the edge', half, -194, 0, true, { x: -30.31, y: 0, scale: 50 }, { x: [], y: [] }],
    ['the centre snaps onto the frame centre', half, 5, 0, false, { x: 0, y: 0, scale: 50 }, { x: [320], y: [180] }],
  ] as const)('%s', (_, start, dx, dy, free, pose, guides) => {
    const result = movePose(frame, content, start, dx, dy, free);
    expect(result.pose).toEqual(pose);
    expect(result.guides).toEqual(guides);
  });

  it('keeps the pose within its limits', () => {
    expect(movePose(frame, content, home, 100_000, -100_000, true).pose).toEqual({ x: 200, y: -200, scale: 100 });
  });
});

describe('scaling', () => {
  it('keeps the opposite corner in place', () => {
    const start = placedBox(frame, content, half);
    const [topLeft, , bottomRight] = corners(start);
    const pose = scalePose(frame, content, half, 2, { x: bottomRight.x + 240, y: bottomRight.y + 180 }, false);
    expect(pose.scale).toBe(100);
    const after = placedBox(frame, content, pose);
    expect(after.x).toBeCloseTo(topLeft.x, 1);
    expect(after.y).toBeCloseTo(topLeft.y, 1);
    expect(after.width).toBeCloseTo(480, 6);
  });

  it('from the centre keeps the centre in place', () => {
    const pose = scalePose(frame, content, { x: 10, y: 5, scale: 50 }, 0, { x: 0, y: 0 }, true);
    const before = placedBox(frame, content, { x: 10, y: 5, scale: 50 });
    const after = placedBox(frame, content, pose);
    expect(after.x + after.width / 2).toBeCloseTo(before.x + before.width / 2, 1);
    expect(after.y + after.height / 2).toBeCloseTo(before.y + before.height / 2, 1);
  });

  it('a pointer past the anchor raises the factor to its least and the scale to 1 %', () => {
    const pose = scalePose(frame, content, half, 2, { x: 0, y: 0 }, false);
    expect(pose.scale).toBe(1);
  });
});
