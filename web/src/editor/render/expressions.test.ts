// The animation, transform, opacity and volume expressions, evaluated by the real ffmpeg: each
// expression of t becomes an "aevalsrc" sound whose samples are its values at the times asked.

import { describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import {
  animationScaleExpression,
  keyframedTransformFilter,
  keyframedVolumeFilter,
  loopMotionExpressions,
  opacityFilter,
  popScaleExpression,
  positionOffsetExpressions,
  slideOffsetExpressions,
  slideRevealOffsetExpressions,
  wipeInsetExpressions,
  zoomScaleExpression,
} from './expressions';

const RATE = 1000;

/** The values of an expression of t at the given times (to the millisecond). */
async function evaluate(expression: string, times: readonly number[]): Promise<number[]> {
  const duration = Math.max(...times) + 0.01;
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `aevalsrc=exprs='${expression}':s=${RATE}:d=${duration}`,
    '-f', 'f64le', '-c:a', 'pcm_f64le', '-',
  ]);
  if (run.code !== 0) throw new Error(run.stderr);
  const samples = new Float64Array(run.stdout.buffer.slice(run.stdout.byteOffset, run.stdout.byteOffset + run.stdout.byteLength));
  return times.map((t) => samples[Math.round(t * RATE)]);
}

const entrance = (start: number, duration: number) => ({ start, end: start + 5, fadeIn: duration, fadeOut: 0 });
const exit = (end: number, duration: number) => ({ start: 0, end, fadeIn: 0, fadeOut: duration });

describe('animation expressions', () => {
  it.each([
    ['a left entrance slide starts 6 % to the right and arrives', () => slideOffsetExpressions({ slideIn: 'left' }, entrance(2, 0.5), 't').x, [2, 2.25, 2.5, 3], [6, 3, 0, 0]],
    ['an upward exit slide leaves upwards', () => slideOffsetExpressions({ slideOut: 'up' }, exit(2, 1), 't').y, [0.5, 1, 2], [0, 0, -6]],
    ['an entrance pop overshoots and settles', () => popScaleExpression({ popIn: true }, entrance(0, 1), 't'), [0, 0.65, 1], [0.8, 1.06, 1]],
    ['an exit pop runs the same curve backwards', () => popScaleExpression({ popOut: true }, exit(1, 1), 't'), [0, 0.35, 1], [1, 1.06, 0.8]],
    ['an entrance zoom grows from 0.92', () => zoomScaleExpression({ zoomIn: true }, entrance(0, 1), 't'), [0, 0.5, 1], [0.92, 0.96, 1]],
    ['an exit zoom grows to 1.08', () => zoomScaleExpression({ zoomOut: true }, exit(1, 1), 't'), [0, 1], [1, 1.08]],
    ['breathe swells 2.5 % every 4 s', () => loopMotionExpressions({ loop: 'breathe' }, 't', 1).scale, [1, 3, 5], [1, 1.025, 1]],
    ['float rises 0.6 % every 4 s', () => loopMotionExpressions({ loop: 'float' }, 't').y, [0, 2, 4], [0, -0.6, 0]],
    ['position adds the slide and the loop', () => positionOffsetExpressions({ slideIn: 'down', loop: 'float' }, entrance(0, 2), 't').y, [0, 2], [-6, -0.6]],
    ['pop, zoom and loop multiply', () => animationScaleExpression({ popIn: true, zoomIn: true, loop: 'breathe' }, entrance(0, 1), 't', 0), [0, 2], [0.8 * 0.92, 1.025]],
    ['an eased entrance follows its ease', () => slideOffsetExpressions({ slideIn: 'right' }, { ...entrance(0, 1), inEase: 'easeIn' }, 't').x, [0.5], [6 * (0.125 - 1)]],
    ['a slide reveal from the left uncovers', () => slideRevealOffsetExpressions({ slideRevealIn: 'left' }, entrance(0, 1), 't').x, [0, 0.5, 1], [1, 0.5, 0]],
    ['a wipe in from the left hides the left side first', () => wipeInsetExpressions({ wipeIn: 'left' }, entrance(0, 1), 't').left, [0, 0.25, 1], [1, 0.75, 0]],
    ['a wipe out to the left hides from the right', () => wipeInsetExpressions({ wipeOut: 'left' }, exit(1, 1), 't').right, [0, 1], [0, 1]],
  ])('%s', async (_name, build, times, values) => {
    const got = await evaluate(build(), times);
    got.forEach((value, i) => expect(value).toBeCloseTo(values[i], 4));
  }, REAL_RUN_LIMIT_MS);

  it('gives neutral values without fades, and skips per-unit edges except for zoom', () => {
    expect(popScaleExpression({ popIn: true }, undefined, 't')).toBe('1');
    expect(slideOffsetExpressions({ slideIn: 'left' }, undefined, 't')).toEqual({ x: '0', y: '0' });
    expect(animationScaleExpression({}, entrance(0, 1), 't')).toBe('1');
    const perWord = { animateByOut: 'word', slideOut: 'left', popOut: true, wipeOut: 'up', slideRevealOut: 'up', zoomOut: true };
    expect(slideOffsetExpressions(perWord, exit(2, 1), 't')).toEqual({ x: '0', y: '0' });
    expect(popScaleExpression(perWord, exit(2, 1), 't')).toBe('1');
    expect(wipeInsetExpressions(perWord, exit(2, 1), 't')).toEqual({ top: '0', right: '0', bottom: '0', left: '0' });
    expect(slideRevealOffsetExpressions(perWord, exit(2, 1), 't')).toEqual({ x: '0', y: '0' });
    expect(zoomScaleExpression(perWord, exit(2, 1), 't')).not.toBe('1');
  });
});

describe('keyframed picture and volume', () => {
  it('pads a 1920 x 1080 canvas to 1928 x 1088 and crops back at 4, 4', () => {
    const filter = keyframedTransformFilter({ keyframes: { x: [{ t: 0, v: 0 }, { t: 1, v: 10 }] } }, '0', { width: 1920, height: 1080 }, { fps: 25 });
    const stages = filter.split(/,(?=[a-z]+=)/);
    expect(stages[0]).toBe('fps=25');
    expect(stages[1]).toBe('pad=1928:1088:4:4:color=black');
    expect(stages[2]).toMatch(/^perspective=x0=.*:sense=destination:interpolation=cubic:eval=frame$/);
    expect(stages[3]).toBe('crop=1920:1080:4:4');
  });

  it('adds nothing without motion keys or on a canvas under 2 pixels', () => {
    expect(keyframedTransformFilter({ transform: { x: 5, y: 0, scale: 100, rotation: 0 } }, '0', { width: 1920, height: 1080 })).toBe('');
    expect(keyframedTransformFilter({ keyframes: { x: [{ t: 0, v: 1 }] } }, '0', { width: 1, height: 1080 })).toBe('');
    expect(keyframedTransformFilter({}, '0', { width: 64, height: 36 }, { always: true, transparent: true })).toContain('color=0x00000000');
  });

  it.each([
    [100, false, ''],
    [50, false, "lutyuv=y='16+(val-16)*0.5':u='128+(val-128)*0.5':v='128+(val-128)*0.5'"],
    [25, true, "lutyuv=a='val*0.25'"],
  ])('opacity %d (alpha %s) gives %j', (opacity, alpha, filter) => {
    expect(opacityFilter({ opacity }, '0', alpha)).toBe(filter);
  });

  it.each([
    [[{ t: 0, v: 100 }, { t: 1, v: 150 }], 4],
    [[{ t: 0, v: 100 }, { t: 1, v: 20 }], 1],
  ])('a volume ramp %j may reach a factor of %d', (keys, ceiling) => {
    const filter = keyframedVolumeFilter({ keyframes: { volume: keys } }, '0');
    expect(filter).toContain(`,0,${ceiling})':eval=frame`);
    expect(keyframedVolumeFilter({ volume: 80 }, '0')).toBe('');
  });
});
