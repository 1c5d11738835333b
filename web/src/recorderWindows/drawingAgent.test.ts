import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import {
  isDrawColor,
  normalizeDrawColorHex,
  parseDrawStroke,
  pushDrawPoint,
  requestDrawStroke,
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

  describe('a stroke the recorder bar asks the overlay for', () => {
    afterEach(() => vi.useRealTimers());

    /** The bar's window; `overlay` answers each request the overlay would get (or not, with undefined). */
    function barWindow(overlay: (requestId: string) => Record<string, unknown> | undefined | 'refuse-emit') {
      core = installFakeCore({ label: 'recorder' });
      core.handle('event:emit_to', (args) => {
        const { requestId } = args.payload as { requestId: string };
        const answer = overlay(requestId);
        if (answer === 'refuse-emit') throw 'window draw-overlay not found';
        if (answer) queueMicrotask(() => core!.emitEvent('recorder-draw-stroke-result', { requestId, ...answer }, 'recorder'));
        return null;
      });
      return core;
    }

    it.each([
      ['completes on the overlay\'s ok', { ok: true }, null],
      ['fails with the overlay\'s sentence', { ok: false, message: 'Drawing is not active in the overlay.' }, 'Drawing is not active in the overlay.'],
      ['fails with its own sentence for a bare refusal', { ok: false }, 'The draw overlay refused the stroke.'],
    ])('%s', async (_, answer, failure) => {
      const bar = barWindow(() => answer);
      const outcome = requestDrawStroke([{ x: 0.2, y: 0.3 }]).then(() => null, (error: Error) => error.message);
      expect(await outcome).toBe(failure);
      expect(bar.bus.listeners('recorder-draw-stroke-result')).toEqual([]);
    });

    it('ignores answers to other requests and fails after 5 s without its own, no longer listening', async () => {
      vi.useFakeTimers();
      const bar = barWindow(() => undefined);
      const outcome = requestDrawStroke([{ x: 0.2, y: 0.3 }]).then(() => null, (error: Error) => error.message);
      await vi.advanceTimersByTimeAsync(10);
      bar.emitEvent('recorder-draw-stroke-result', { requestId: '7c9e6679-7425-40de-944b-e07fc1f90ae7', ok: true }, 'recorder');
      await vi.advanceTimersByTimeAsync(4980);
      expect(bar.bus.listeners('recorder-draw-stroke-result')).toEqual(['recorder']);
      await vi.advanceTimersByTimeAsync(20);
      expect(await outcome).toBe('The draw overlay did not acknowledge the stroke before the request timed out.');
      expect(bar.bus.listeners('recorder-draw-stroke-result')).toEqual([]);
    });

    it('fails at once when the shell refuses to send it, and checks the stroke before anything', async () => {
      barWindow(() => 'refuse-emit');
      await expect(requestDrawStroke([{ x: 0.2, y: 0.3 }])).rejects.toThrow('window draw-overlay not found');
      await expect(requestDrawStroke([])).rejects.toThrow('A draw stroke must contain between 1 and 512 points.');
      expect(core!.callsTo('event:emit_to')).toHaveLength(1);
    });
  });

  it('needs the desktop recorder', async () => {
    await expect(requestDrawStroke([{ x: 0.2, y: 0.3 }])).rejects.toThrow('Drawing strokes require the active desktop recorder.');
  });
});
