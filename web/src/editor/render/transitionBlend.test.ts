// The moving transitions (whip, blur, light leak) as the export blends them, run in ffmpeg over two
// small pictures: each starts on the outgoing picture, ends on the incoming one, and in between
// blurs or lights up the frame as the preview's motion model says.

import { describe, expect, it } from 'vitest';
import type { FittedTransition, TransitionKind } from '../../project/model/transitions';
import { transitionMotion } from '../../project/model/transitionMotion';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { BLUR_NEEDS_SIZE, transitionBlocks } from './transitionBlend';

const W = 160;
const H = 90;
const FPS = 10;

const transition = (kind: TransitionKind, extra: Partial<FittedTransition> = {}): FittedTransition => ({
  kind,
  ease: 'linear',
  fromClipId: 'a',
  toClipId: 'b',
  start: 0.5,
  end: 1.5,
  duration: 1,
  audioCrossfade: false,
  ...extra,
});

/** Frames (rgb24) at 10 fps of two 1 s clips meeting at 1 s, blended over 0.5..1.5 s. */
async function blendFrames(t: FittedTransition, outgoing: string, incoming: string, format = 'yuv420p'): Promise<Buffer[]> {
  const blocks = transitionBlocks(
    [
      { clipId: 'a', label: '[a]', transition: t },
      { clipId: 'b', label: '[b]' },
    ],
    '[base]',
    { fps: FPS, prefix: 'tr', size: { width: W, height: H } },
  );
  const graph = [
    `${outgoing},format=${format}[a]`,
    `${incoming},format=${format},setpts=PTS-STARTPTS+1/TB[b]`,
    `color=c=black:s=${W}x${H}:r=${FPS}:d=2,format=yuv420p[base]`,
    ...blocks.chains,
    `${blocks.label}format=rgb24[out]`,
  ].join(';');
  const run = await runProgram('ffmpeg', ['-v', 'error', '-filter_complex', graph, '-map', '[out]', '-f', 'rawvideo', '-']);
  expect(run.code, run.stderr).toBe(0);
  const size = W * H * 3;
  return Array.from({ length: run.stdout.length / size }, (_, i) => run.stdout.subarray(i * size, (i + 1) * size));
}

const pixel = (frame: Buffer, x: number, y: number) => [...frame.subarray((y * W + x) * 3, (y * W + x) * 3 + 3)];
const near = (rgb: number[], want: number[], slack = 30) => rgb.every((v, i) => Math.abs(v - want[i]!) <= slack);

/** One second of a plain colour. */
const plain = (colour: string) => `color=c=${colour}:s=${W}x${H}:r=${FPS}:d=1`;
// White on the left half, black on the right: a sharp edge down the middle.
const split = `${plain('white')},drawbox=x=${W / 2}:y=0:w=${W / 2}:h=${H}:color=black:t=fill`;

describe('moving transitions', () => {
  it.each([
    { kind: 'whip' as const, direction: 'right' as const },
    { kind: 'blur' as const },
    { kind: 'lightLeak' as const },
  ])('$kind goes from the outgoing picture to the incoming one', async ({ kind, direction }) => {
    const frames = await blendFrames(transition(kind, direction ? { direction } : {}), plain('red'), plain('blue'));
    expect(frames).toHaveLength(20);
    expect(near(pixel(frames[5]!, W / 2, H / 2), [255, 0, 0])).toBe(true);
    const last = transitionMotion(kind, 0.9, true, direction);
    // Near the end the incoming picture carries all (whip, blur) or most (light leak) of the blend.
    expect(last.mix).toBeGreaterThanOrEqual(0.9);
    expect(near(pixel(frames[14]!, W / 2, H / 2), [0, 0, 255], kind === 'lightLeak' ? 60 : 30)).toBe(true);
  }, REAL_RUN_LIMIT_MS);

  it('blurs the picture in the middle of a blur transition and keeps its ends sharp', async () => {
    // Progress 0.5: a blur of 0.025 × 90 × 1.24 ≈ 2.8 px across the edge, which the scale keeps centred.
    const frames = await blendFrames(transition('blur'), split, split);
    const edge = (frame: Buffer) => pixel(frame, W / 2 - 2, H / 2)[0]!;
    expect(edge(frames[5]!)).toBeGreaterThan(240);
    expect(edge(frames[10]!)).toBeGreaterThan(60);
    expect(edge(frames[10]!)).toBeLessThan(225);
    expect(edge(frames[14]!)).toBeGreaterThan(240);
  }, REAL_RUN_LIMIT_MS);

  it('lights the frame warm in the middle of a light leak', async () => {
    const frames = await blendFrames(transition('lightLeak'), plain('0x808080'), plain('0x808080'));
    expect(near(pixel(frames[5]!, W / 2, Math.round(H * 0.35)), [128, 128, 128], 8)).toBe(true);
    const [r, g, b] = pixel(frames[10]!, W / 2, Math.round(H * 0.35));
    expect(r).toBeGreaterThan(230);
    expect(g).toBeGreaterThan(150);
    expect(r!).toBeGreaterThan(g!);
    expect(g!).toBeGreaterThan(b!);
  }, REAL_RUN_LIMIT_MS);

  it('dissolves a half-transparent picture into a transparent one at its own weight', async () => {
    // Half way, half of the outgoing picture's half-opaque red is left over the black below; mixing
    // its colour with the transparent picture's black would leave a quarter.
    const frames = await blendFrames(transition('dissolve'), plain('red@0.5'), plain('black@0'), 'rgba');
    expect(near(pixel(frames[10]!, W / 2, H / 2), [64, 0, 0], 8)).toBe(true);
    // Opaque pictures blend as ever.
    const opaque = await blendFrames(transition('dissolve'), plain('red'), plain('blue'));
    expect(near(pixel(opaque[10]!, W / 2, H / 2), [128, 0, 128], 8)).toBe(true);
  }, REAL_RUN_LIMIT_MS);

  it('refuses a blurred transition without the output size', () => {
    const blocks = () => transitionBlocks([{ clipId: 'a', label: '[a]', transition: transition('whip') }, { clipId: 'b', label: '[b]' }], '[base]', { fps: FPS, prefix: 'tr' });
    expect(blocks).toThrow(BLUR_NEEDS_SIZE);
  });
});
