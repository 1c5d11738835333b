// The layer compositing's planning rules that the fixture renders do not reach.

import { describe, expect, it } from 'vitest';
import { DEFAULT_SPOTLIGHT, type Spotlight } from '../../project/model/clips';
import type { FittedEdge } from '../../project/model/transitions';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { edgeNeedsSize, edgeTransitionSteps, redrawWindows, spotlightMask } from './layerGraph';

const edge = (kind: FittedEdge['kind']): FittedEdge => ({ side: 'in', kind, ease: 'linear', start: 1, end: 1.5, duration: 0.5, soundFadeSec: 0 });

describe('edge transitions of a picture', () => {
  it.each(['push', 'zoom'] as const)('a %s needs the output size before anything runs', (kind) => {
    expect(() => edgeTransitionSteps('c7', [edge(kind)], { fps: 30 })).toThrow(edgeNeedsSize('c7'));
  });

  it('a dissolve or a wipe only changes alpha, so it needs no size and keeps the plain overlay', () => {
    expect(edgeTransitionSteps('c7', [edge('dissolve'), { ...edge('wipe'), side: 'out', start: 2, end: 2.5 }], { fps: 30 })).toEqual({
      filters: [
        "fade=t=in:st=1.000000:d=0.500000:alpha=1",
        "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)*(lt(X,W*(1-clip((T-2.000000)/0.500000,0,1))))':enable='between(t,2.000000,2.500000)'",
      ],
    });
  });
});

describe('windows where the storyline is drawn again', () => {
  it.each([
    ['none above', [{ track: 1, timelineIn: 0, timelineOut: 2 }], []],
    ['apart', [{ track: -1, timelineIn: 3, timelineOut: 4 }, { track: -2, timelineIn: 0, timelineOut: 1 }], [[0, 1], [3, 4]]],
    ['touching and overlapping, on any lower track', [{ track: -1, timelineIn: 0, timelineOut: 1 }, { track: -2, timelineIn: 1, timelineOut: 2 }, { track: -1, timelineIn: 1.5, timelineOut: 3 }], [[0, 3]]],
  ])('%s', (_, layers, windows) => {
    expect(redrawWindows(layers)).toEqual(windows);
  });

  it("join the storyline pieces' edge transitions", () => {
    const piece = { clipId: 'c1', sourceId: 's1', sourceIn: 0, sourceOut: 2, timelineIn: 0, timelineOut: 2, look: {}, fades: [], soundFades: [], edgeTransitions: [{ ...edge('dissolve'), start: 0, end: 0.5 }, { ...edge('wipe'), side: 'out' as const, start: 1.5, end: 2 }] };
    expect(redrawWindows([{ track: -1, timelineIn: 1.8, timelineOut: 3 }], [piece])).toEqual([[0, 0.5], [1.5, 3]]);
  });
});

describe('spotlight masks', () => {
  /** The mask's alpha over a 64 x 36 frame, one byte a pixel, as ffmpeg computes it. */
  async function alphaOf(mask: string): Promise<Buffer> {
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'color=c=black@0:s=64x36,format=yuva420p',
      '-vf', `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*${mask}',alphaextract`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    return run.stdout;
  }

  it.each<[string, Partial<Spotlight>]>([
    ['an ellipse', {}],
    ['a rectangle', { shape: 'rect' }],
    ['a rounded rectangle', { shape: 'rect', rounding: 60 }],
  ])('%s leaves its middle clear and darkens its outside by the strength', async (_, shape) => {
    const alpha = await alphaOf(spotlightMask({ ...DEFAULT_SPOTLIGHT, strength: 80, feather: 5, ...shape }, 64, 36));
    expect(alpha[18 * 64 + 32]).toBe(0);
    expect(alpha[1 * 64 + 1]).toBeGreaterThan(195);
    expect(alpha[1 * 64 + 1]).toBeLessThan(210);
  }, REAL_RUN_LIMIT_MS);

  it('a rounded corner darkens where the sharp one stays clear', async () => {
    const box = { ...DEFAULT_SPOTLIGHT, shape: 'rect' as const, w: 80, h: 80, feather: 1 };
    // Just inside the box's corner: 7 pixels in from the frame's corner on a box 6.4 pixels from the edge.
    const at = 7 * 64 + 7;
    expect((await alphaOf(spotlightMask(box, 64, 36)))[at]).toBe(0);
    expect((await alphaOf(spotlightMask({ ...box, rounding: 100 }, 64, 36)))[at]).toBeGreaterThan(100);
  }, REAL_RUN_LIMIT_MS);
});
