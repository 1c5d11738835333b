import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import {
  isDrawColor,
  normalizeDrawColorHex,
  parseDrawStroke,
  pushDrawPoint,
  resolveDrawColor,
  serveDrawStrokeRequests,
  traceSmoothStroke,
  type DrawPoint,
} from './drawingAgent';

describe('pen colours', () => {
  it.each([
    ['cyan', true],
    ['#00e5ff', true],
    ['#00E5FF', true],
    ['#0ef', false],
    ['00E5FF', false],
    ['teal', false],
    [7, false],
  ])('isDrawColor(%s) is %s', (value, accepted) => {
    expect(isDrawColor(value)).toBe(accepted);
  });

  it('normalises short and bare hex colours to upper case', () => {
    expect(normalizeDrawColorHex(' abc ')).toBe('#AABBCC');
    expect(normalizeDrawColorHex('#00e5ff')).toBe('#00E5FF');
    expect(normalizeDrawColorHex('#abcd')).toBeNull();
  });

  it('resolves palette ids, custom colours and falls back to yellow', () => {
    expect(resolveDrawColor('magenta').core).toBe('#FF3DFF');
    expect(resolveDrawColor('#abc')).toEqual({ id: '#AABBCC', label: '#AABBCC', core: '#AABBCC', glow: 'rgba(170, 187, 204, 0.95)' });
    expect(resolveDrawColor('teal').id).toBe('yellow');
  });
});

describe('stroke geometry', () => {
  it('keeps only finite points that differ from the last one', () => {
    const list: DrawPoint[] = [];
    for (const p of [{ x: 1, y: 1 }, { x: 1, y: 1 }, { x: Number.NaN, y: 2 }, { x: 2, y: 1 }, { x: 1, y: 1 }]) pushDrawPoint(list, p);
    expect(list).toEqual([{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 1, y: 1 }]);
  });

  const record = () => {
    const path: unknown[][] = [];
    return {
      path,
      moveTo: (x: number, y: number) => path.push(['M', x, y]),
      quadraticCurveTo: (cx: number, cy: number, x: number, y: number) => path.push(['Q', cx, cy, x, y]),
      lineTo: (x: number, y: number) => path.push(['L', x, y]),
    };
  };

  it('smooths three points into one curve through the midpoints, then the tail', () => {
    const ctx = record();
    traceSmoothStroke(ctx, [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }], 1, 1, true);
    // m = midpoint of p1 and p2 = (10, 5); the curve ends at the midpoint of m and p2 = (10, 7.5).
    expect(ctx.path).toEqual([['M', 0, 0], ['Q', 10, 5, 10, 7.5], ['L', 10, 10]]);
  });

  it('draws two points as a straight line and one point as nothing', () => {
    const two = record();
    traceSmoothStroke(two, [{ x: 0, y: 0 }, { x: 4, y: 3 }], 1, 0, true);
    expect(two.path).toEqual([['M', 0, 0], ['L', 4, 3]]);
    const one = record();
    traceSmoothStroke(one, [{ x: 0, y: 0 }], 1, 1, true);
    expect(one.path).toEqual([]);
  });

  it('bakes stable segments that later points do not change', () => {
    const points = [{ x: 0, y: 0 }, { x: 8, y: 2 }, { x: 9, y: 9 }, { x: 3, y: 12 }, { x: 1, y: 20 }];
    const early = record();
    traceSmoothStroke(early, points.slice(0, 4), 1, 1, false);
    const late = record();
    traceSmoothStroke(late, points, 1, 1, false);
    expect(late.path).toEqual(early.path);
  });
});

describe('assistant strokes', () => {
  it.each([
    [[], 'A draw stroke must contain between 1 and 512 points.'],
    [Array.from({ length: 513 }, () => ({ x: 0.5, y: 0.5 })), 'A draw stroke must contain between 1 and 512 points.'],
    ['points', 'A draw stroke must contain between 1 and 512 points.'],
    [[3], 'Draw stroke points must be normalized x/y objects.'],
    [[{ x: 'a', y: 0 }], 'Draw stroke coordinates must be finite numbers.'],
    [[{ x: 1.2, y: 0.5 }], 'Draw stroke coordinates must be between 0 and 1.'],
  ])('refuses %j', (points, sentence) => {
    expect(() => parseDrawStroke(points)).toThrow(sentence);
  });

  it('drops repeated points', () => {
    expect(parseDrawStroke([{ x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }])).toEqual([{ x: 0.5, y: 0.5 }]);
  });

  let core: FakeCore | undefined;
  afterEach(() => core?.uninstall());

  it('draws a request once, after its event, and answers it; a bad stroke is refused', async () => {
    core = installFakeCore({ label: 'draw-overlay' });
    const results: unknown[] = [];
    core.handle('event:emit_to', (args) => {
      results.push(args);
      return null;
    });
    const handler = vi.fn();
    const stop = serveDrawStrokeRequests(handler);
    await vi.waitFor(() => expect(core!.callsTo('event:listen')).toHaveLength(1));
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    core.emitEvent('recorder-draw-stroke-request', { requestId: id, points: [{ x: 0.1, y: 0.2 }] });
    core.emitEvent('recorder-draw-stroke-request', { requestId: id, points: [{ x: 0.1, y: 0.2 }] });
    core.emitEvent('recorder-draw-stroke-request', { requestId: 'not-an-id', points: [{ x: 0.1, y: 0.2 }] });
    const bad = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
    core.emitEvent('recorder-draw-stroke-request', { requestId: bad, points: [{ x: 2, y: 0 }] });
    await vi.waitFor(() => expect(results).toHaveLength(2));
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith([{ x: 0.1, y: 0.2 }]);
    expect(results).toEqual(
      expect.arrayContaining([
        { target: 'recorder', event: 'recorder-draw-stroke-result', payload: { requestId: id, ok: true } },
        {
          target: 'recorder',
          event: 'recorder-draw-stroke-result',
          payload: { requestId: bad, ok: false, message: 'Draw stroke coordinates must be between 0 and 1.' },
        },
      ]),
    );
    stop();
  });
});
