// A picture clip's entrance and exit: the geometry at known times against positions worked out by
// hand, and a real export of a flat green still on a track whose frames put its edges where the
// preview's CSS puts them.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { adaptArguments, formsOfVersion } from '../../media/ffmpegForms';
import { normalizeDocument } from '../../project/model/document';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { buildExportCommand } from './exportCommand';
import { resolveStoryline } from './resolveStoryline';
import { fadesBesideAnimation, layoutBox, motionWindow, pictureMotion, pictureMotionAt, pictureMotionCss, type PictureMotion } from './pictureAnimation';

/** Runs the export of the document through the real ffmpeg into output, and gives output. */
async function exportTo(document: Parameters<typeof buildExportCommand>[0], output: string): Promise<string> {
  const built = buildExportCommand(document, { outputPath: output, tempDir: dirname(output), availableEncoders: ['libx264'] });
  const [command] = built.plan.commands;
  for (const file of command.files) writeFileSync(file.path, file.text);
  const forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
  const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
  expect(run.code, run.stderr.split('\n').slice(-15).join('\n')).toBe(0);
  return output;
}

const FRAME = { width: 320, height: 180 };
const FULL = { x: 0, y: 0, w: 1, h: 1 };

/** Half a second in from `start` and half a second out to `end`, with these eases. */
const window = (start: number, end: number, inEase?: 'easeOut', outEase?: 'easeIn') => ({ start, end, fadeIn: 0.5, fadeOut: 0.5, ...(inEase ? { inEase } : {}), ...(outEase ? { outEase } : {}) });
const motionOf = (animation: Record<string, unknown>, w = window(0, 2)) => pictureMotion(animation, w) as PictureMotion;

describe('picture motion at known times', () => {
  // easeOut(0.4) = 1 - 0.6³ = 0.784; easeIn(0.5) = 0.125.
  it.each([
    ['a left slide starts 6 % right and eases in', { slideIn: 'left' }, window(0, 2, 'easeOut'), 0.2, { translate: { x: 6 * 0.216, y: 0 }, scale: 1 }],
    ['an upward exit slide has left by a quarter of its way', { slideOut: 'up' }, window(0, 2, undefined, 'easeIn'), 1.75, { translate: { x: 0, y: -6 * 0.125 }, scale: 1 }],
    ['a pop reaches its overshoot at the knee', { popIn: true }, window(0, 2), 0.325, { translate: { x: 0, y: 0 }, scale: 1.06 }],
    ['a pop starts at 0.8', { popIn: true }, window(0, 2), 0, { translate: { x: 0, y: 0 }, scale: 0.8 }],
    ['a smooth zoom out is half-way to 1.08', { zoomOut: true }, window(0, 2), 1.75, { translate: { x: 0, y: 0 }, scale: 1.04 }],
    ['a breathe is at its widest two seconds in', { loop: 'breathe' }, window(0, 6), 2, { translate: { x: 0, y: 0 }, scale: 1.025 }],
    ['a float is at its highest two seconds in', { loop: 'float' }, window(0, 6), 2, { translate: { x: 0, y: -0.6 }, scale: 1 }],
  ])('%s', (_name, animation, w, t, want) => {
    const state = pictureMotionAt(motionOf(animation, w), t);
    expect(state.translate.x).toBeCloseTo(want.translate.x, 9);
    expect(state.translate.y).toBeCloseTo(want.translate.y, 9);
    expect(state.scale).toBeCloseTo(want.scale, 9);
  });

  it.each([
    ['a wipe in from the left uncovers the left side last', { wipeIn: 'left' }, 0.1, { top: 0, right: 0, bottom: 0, left: 0.8 }],
    ['a wipe out to the right hides the left side', { wipeOut: 'right' }, 1.75, { top: 0, right: 0, bottom: 0, left: 0.5 }],
    ['a wipe out upwards hides the bottom', { wipeOut: 'up' }, 1.6, { top: 0, right: 0, bottom: 0.2, left: 0 }],
  ])('%s', (_name, animation, t, want) => {
    const state = pictureMotionAt(motionOf(animation), t);
    for (const side of ['top', 'right', 'bottom', 'left'] as const) expect(state.wipe[side]).toBeCloseTo(want[side], 9);
  });

  it('a slide reveal upwards comes from below its box', () => {
    expect(pictureMotionAt(motionOf({ slideRevealIn: 'up' }), 0.25).reveal).toEqual({ x: 0, y: 0.5 });
    expect(pictureMotionAt(motionOf({ slideRevealOut: 'right' }), 1.75).reveal).toEqual({ x: 0.5, y: 0 });
  });

  it.each([
    // easeOut(0.4) = 0.784 of the way into focus; easeIn(0.5) = 0.125 of the way out of it.
    ['a blur in is at its softest as it starts and sharp once in', { blurIn: true }, window(0, 2, 'easeOut'), [[0, 1], [0.2, 0.216], [0.5, 0], [1, 0]]],
    ['a blur out softens as it leaves', { blurOut: true }, window(0, 2, undefined, 'easeIn'), [[1, 0], [1.75, 0.125], [2, 1]]],
    ['an edge of another kind does not blur', { blurIn: true, slideOut: 'up' }, window(0, 2), [[1.75, 0]]],
  ])('%s', (_name, animation, w, times) => {
    for (const [t, blur] of times as [number, number][]) expect(pictureMotionAt(motionOf(animation, w), t).blur).toBeCloseTo(blur, 9);
  });

  it('nothing moves without an edge of a moving kind, and a fade alone is no motion', () => {
    expect(pictureMotion({ slideIn: 'left' }, { start: 0, end: 2, fadeIn: 0, fadeOut: 0.5 })).toBeUndefined();
    expect(pictureMotion({}, window(0, 2))).toBeUndefined();
    expect(pictureMotion(undefined, window(0, 2))).toBeUndefined();
    expect(pictureMotion({ loop: 'float' }, { start: 0, end: 2, fadeIn: 0, fadeOut: 0 })).toBeDefined();
  });

  it('a wipe or a slide reveal shows the picture by itself, so only the other edge fades', () => {
    const fades = [{ type: 'in' as const, st: 0, d: 0.5 }, { type: 'out' as const, st: 1.5, d: 0.5 }];
    expect(fadesBesideAnimation({ wipeIn: 'left', slideOut: 'up' }, fades).map((f) => f.type)).toEqual(['out']);
    expect(fadesBesideAnimation({ popIn: true, slideRevealOut: 'up' }, fades).map((f) => f.type)).toEqual(['in']);
    expect(fadesBesideAnimation(undefined, fades)).toEqual(fades);
  });

  it('takes its window from the fades in the clip own seconds', () => {
    expect(motionWindow(3, 5, [{ type: 'in', st: 0, d: 0.4, ease: 'easeOut' }, { type: 'out', st: 1.5, d: 0.5 }])).toEqual({ start: 3, end: 5, fadeIn: 0.4, fadeOut: 0.5, inEase: 'easeOut' });
  });
});

describe('a loop over the pieces the transcript cuts leave', () => {
  // A six-second clip floating with no fades; the word cut from its middle leaves two pieces.
  const word = (id: string, start: number) => ({ id, text: id, sourceId: 's1', sourceStart: start, sourceEnd: start + 0.8 });
  const storyline = (cutIds: string[]) =>
    resolveStoryline(
      normalizeDocument({
        sources: [{ id: 's1', sourcePath: '/m/s1.mp4', proxyPath: '/m/s1.mp4', info: { duration: 6, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30 } }],
        clips: [clip('c1', 0, 6, { animation: { loop: 'float' } })],
        projectTranscript: { words: [word('a', 0.5), word('b', 2.5), word('c', 4.5)] },
        cutIds,
        output: { width: 320, height: 180, fps: 30 },
      }),
    ).clips;

  it('keeps the phase of the clip played on, not of each piece', () => {
    const pieces = storyline(['b']);
    expect(pieces.length).toBe(2);
    const [, second] = pieces;
    // Half a second into the second piece the clip has played for its first piece and that half second.
    const t = second.timelineIn + 0.5;
    const phase = (1 - Math.cos((2 * Math.PI * t) / 4)) / 2;
    expect(pictureMotionAt(second.motion!, t).translate.y).toBeCloseTo(-0.6 * phase, 9);
    // The cut moves the later frames earlier, so the loop there is where the uncut clip has it at that played time.
    const uncut = storyline([])[0];
    expect(pictureMotionAt(second.motion!, t).translate.y).toBeCloseTo(pictureMotionAt(uncut.motion!, t).translate.y, 9);
  });
});

describe('the preview CSS of a picture motion', () => {
  it('scales about the posed centre: the pose offset is scaled with the picture', () => {
    const state = { translate: { x: 2, y: 0 }, scale: 1.06, wipe: { top: 0, right: 0, bottom: 0, left: 0 }, reveal: { x: 0, y: 0 }, blur: 0 };
    // A picture posed 10 % right: the pop keeps its centre there, so the outer shift is 2 - 0.06 × 10.
    expect(pictureMotionCss(state, { x: 10, y: -5 }, FULL, FRAME)).toEqual({ transform: 'translate(1.4%, 0.3%) scale(1.06)' });
  });

  it('wipes the picture fitted in its bars, from the edge of the picture rather than the frame', () => {
    // A 2:1 picture in a 16:9 frame: bars of 1/18 above and below.
    const box = layoutBox({ width: 200, height: 100 }, { W: 320, H: 180 }, false);
    expect(box.h).toBeCloseTo(160 / 180, 9);
    const state = { translate: { x: 0, y: 0 }, scale: 1, wipe: { top: 0.5, right: 0, bottom: 0, left: 0 }, reveal: { x: 0, y: 0 }, blur: 0 };
    const css = pictureMotionCss(state, { x: 0, y: 0 }, box, FRAME);
    // 10 bar pixels and half of the 160-pixel picture: 90 of 180.
    expect(css.clipPath).toBe('inset(50% 0% 5.5556% 0%)');
  });

  it('moves a revealed picture inside its box by its own size, in screen pixels', () => {
    const state = { translate: { x: 0, y: 0 }, scale: 1, wipe: { top: 0, right: 0, bottom: 0, left: 0 }, reveal: { x: 0, y: 0.25 }, blur: 0 };
    const css = pictureMotionCss(state, { x: 0, y: 0 }, FULL, { width: 640, height: 360 });
    expect(css).toEqual({ clipPath: 'inset(0% 0% 0% 0%)', objectPosition: 'calc(50% + 0px) calc(50% + 90px)' });
  });

  it('keeps a crop while a wipe runs: only what both let through shows', () => {
    // A crop of the left quarter and the top tenth; the wipe has hidden the top half and is yet to reach the left side.
    const crop = { top: 0.1, right: 0, bottom: 0, left: 0.25 };
    const state = { translate: { x: 0, y: 0 }, scale: 1, wipe: { top: 0.5, right: 0, bottom: 0, left: 0.1 }, reveal: { x: 0, y: 0 }, blur: 0 };
    expect(pictureMotionCss(state, { x: 0, y: 0 }, FULL, FRAME, crop).clipPath).toBe('inset(50% 0% 0% 25%)');
    expect(pictureMotionCss({ ...state, wipe: { top: 0.05, right: 0.8, bottom: 0, left: 0 } }, { x: 0, y: 0 }, FULL, FRAME, crop).clipPath).toBe('inset(50%)');
  });

  it('blurs by 4 % of the shorter side of the picture as it lies in the frame at its softest', () => {
    const state = { translate: { x: 0, y: 0 }, scale: 1, wipe: { top: 0, right: 0, bottom: 0, left: 0 }, reveal: { x: 0, y: 0 }, blur: 0.5 };
    // A 2:1 picture fitted into a 640 x 360 frame is 320 high: 0.5 × 0.04 × 320.
    const box = layoutBox({ width: 200, height: 100 }, { W: 640, H: 360 }, false);
    expect(pictureMotionCss(state, { x: 0, y: 0 }, box, { width: 640, height: 360 })).toEqual({ filter: 'blur(6.4px)' });
    // Filling the frame, it is cut to the frame's width and 640 high: its shorter side is 640.
    const filled = layoutBox({ width: 200, height: 100 }, { W: 360, H: 360 }, true);
    expect(pictureMotionCss(state, { x: 0, y: 0 }, filled, { width: 360, height: 360 })).toEqual({ filter: 'blur(7.2px)' });
    expect(pictureMotionCss({ ...state, blur: 0 }, { x: 0, y: 0 }, FULL, FRAME)).toEqual({});
  });

  it('hides the picture once a wipe has covered it', () => {
    const state = { translate: { x: 0, y: 0 }, scale: 1, wipe: { top: 0, right: 1, bottom: 0, left: 0 }, reveal: { x: 0, y: 0 }, blur: 0 };
    expect(pictureMotionCss(state, { x: 0, y: 0 }, FULL, FRAME).clipPath).toBe('inset(50%)');
  });
});

describe('a picture motion exported', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-motion-'));
    await Promise.all([
      runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x00ff00:s=160x90', '-frames:v', '1', join(dir, 'green.png')]),
      runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black:s=320x180:r=30:d=4', '-f', 'lavfi', '-i', 'sine=r=48000:d=4', '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', join(dir, 'black.mp4')]),
    ]);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  // A green still at half size in the middle (80..240 by 45..135) on track 1 over a black storyline.
  const still = (id: string, at: number, animation: Record<string, unknown>, fades: Record<string, unknown>) =>
    clip(id, 0, 1.5, { connectStartSec: at, videoTrack: 1, transform: { x: 0, y: 0, scale: 50, rotation: 0 }, animation, fadeEffects: fades }, 'green');

  /** The preview's left and top edges of the still at time t: its CSS geometry applied to its box. */
  function previewEdges(motion: PictureMotion, t: number) {
    const css = pictureMotionCss(pictureMotionAt(motion, t), { x: 0, y: 0 }, FULL, FRAME);
    const shift = /translate\(([-\d.]+)%, ([-\d.]+)%\) scale\(([\d.]+)\)/.exec(css.transform ?? 'translate(0%, 0%) scale(1)')!;
    const s = Number(shift[3]);
    const inset = /inset\(([\d.]+)% ([\d.]+)% ([\d.]+)% ([\d.]+)%\)/.exec(css.clipPath ?? 'inset(0% 0% 0% 0%)')!;
    const reveal = /calc\(50% \+ ([-\d.]+)px\) calc\(50% \+ ([-\d.]+)px\)/.exec(css.objectPosition ?? 'calc(50% + 0px) calc(50% + 0px)')!;
    // The element spans the frame, posed at half size about the centre, then moved and scaled about it.
    const place = (v: number, size: number) => size / 2 + 0.5 * s * (v - size / 2);
    const left = Math.max(place((Number(inset[4]) / 100) * FRAME.width, FRAME.width), place(Number(reveal[1]), FRAME.width));
    const top = Math.max(place((Number(inset[1]) / 100) * FRAME.height, FRAME.height), place(Number(reveal[2]), FRAME.height));
    return { left: left + (Number(shift[1]) / 100) * FRAME.width, top: top + (Number(shift[2]) / 100) * FRAME.height };
  }

  it('puts the still where the preview does while it slides in, wipes out and reveals itself', async () => {
    const document = normalizeDocument({
      sources: [
        { id: 'black', sourcePath: join(dir, 'black.mp4'), proxyPath: join(dir, 'black.mp4'), info: { duration: 4, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioSampleRate: 48000, audioChannels: 1 } },
        { id: 'green', sourcePath: join(dir, 'green.png'), proxyPath: join(dir, 'green.png'), info: { duration: 5, hasVideo: true, hasAudio: false, width: 160, height: 90, isImage: true } },
      ],
      output: { width: 320, height: 180, fps: 30, quality: 'small' },
      // Then the green still on the storyline itself, sliding in to the right.
      clips: [clip('c1', 0, 4, { videoEnabled: false }, 'black'), clip('c2', 0, 1.5, { animation: { slideIn: 'right' }, fadeEffects: { fadeInSec: 0.5 } }, 'green')],
      liftedClips: [
        still('l1', 0, { slideIn: 'left', wipeOut: 'right' }, { fadeInSec: 0.5, fadeOutSec: 0.5, fadeInEase: 'easeOut' }),
        still('l2', 2, { slideRevealIn: 'up' }, { fadeInSec: 0.5 }),
      ],
    });
    const output = await exportTo(document, join(dir, 'motion.mp4'));

    const slide = motionOf({ slideIn: 'left', wipeOut: 'right' }, window(0, 1.5, 'easeOut'));
    const reveal = motionOf({ slideRevealIn: 'up' }, { start: 2, end: 3.5, fadeIn: 0.5, fadeOut: 0 });
    /** The green of each pixel of the exported frame at time t. */
    async function greenAt(t: number) {
      const run = await runProgram('ffmpeg', ['-v', 'error', '-ss', String(t), '-i', output, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
      return (x: number, y: number) => run.stdout[(y * FRAME.width + x) * 3 + 1];
    }
    /** The first column (or row) from `from` on at which the frame turns green. */
    function edge(green: (x: number, y: number) => number, along: 'x' | 'y', from: number, to: number, at: number) {
      for (let v = from; v <= to; v += 1) if (green(along === 'x' ? v : at, along === 'x' ? at : v) > 100) return v;
      return Number.NaN;
    }
    // Frame 6 of the slide (0.2 s, eased 0.784): 6 × 0.216 % of 320 = 4.15 pixels right of 80, at 78.4 % strength.
    const sliding = previewEdges(slide, 0.2);
    expect(sliding.left).toBeCloseTo(84.147, 2);
    const slid = await greenAt(0.2);
    expect(Math.abs(edge(slid, 'x', 70, 100, 90) - sliding.left)).toBeLessThanOrEqual(1.5);
    // The still in place between its edges, as the encoder's colours give it back.
    const settled = (await greenAt(0.75))(160, 90);
    expect(Math.abs(slid(160, 90) - 0.784 * settled)).toBeLessThanOrEqual(6);
    // 60 % through the exit wipe (1.3 s) the left 60 % of the picture is gone, and what is left is not faded.
    const wiping = previewEdges(slide, 1.3);
    expect(wiping.left).toBeCloseTo(176, 6);
    const wiped = await greenAt(1.3);
    expect(Math.abs(edge(wiped, 'x', 70, 230, 90) - wiping.left)).toBeLessThanOrEqual(1.5);
    expect(Math.abs(wiped(220, 90) - settled)).toBeLessThanOrEqual(4);
    // A fifth into the reveal (2.1 s) the picture has risen a fifth of its height into its box: its top at 45 + 0.8 × 90.
    const revealing = previewEdges(reveal, 2.1);
    expect(revealing.top).toBeCloseTo(117, 6);
    const revealed = await greenAt(2.1);
    expect(Math.abs(edge(revealed, 'y', 30, 140, 160) - revealing.top)).toBeLessThanOrEqual(1.5);
    expect(Math.abs(revealed(160, 130) - settled)).toBeLessThanOrEqual(4);
    // Nothing of it shows below its box.
    expect(revealed(160, 140)).toBeLessThan(30);
    // On the storyline, 40 % into the slide (4.2 s, linear): 6 × 0.6 % of 320 = 11.52 pixels short of
    // the right edge, over black, at 40 % strength.
    const storyline = pictureMotionAt(motionOf({ slideIn: 'right' }, { start: 4, end: 5.5, fadeIn: 0.5, fadeOut: 0 }), 4.2);
    expect(pictureMotionCss(storyline, { x: 0, y: 0 }, FULL, FRAME).transform).toBe('translate(-3.6%, 0%) scale(1)');
    const entering = await greenAt(4.2);
    const full = (await greenAt(5))(160, 90);
    // The pure green still keeps its green beside the clip whose picture is off (joined through RGB
    // and back by ffmpeg's own BT.601, it read 216).
    expect(full).toBeGreaterThanOrEqual(248);
    expect(settled).toBeGreaterThanOrEqual(248);
    let right = Number.NaN;
    for (let x = 250; x < FRAME.width; x += 1) if (entering(x, 90) > (0.4 * full) / 2) right = x + 1;
    expect(Math.abs(right - (320 - 11.52))).toBeLessThanOrEqual(1.5);
    expect(Math.abs(entering(160, 90) - 0.4 * full)).toBeLessThanOrEqual(6);
    expect(entering(315, 90)).toBeLessThan(30);
  }, REAL_RUN_LIMIT_MS);
});

describe('a picture blurring in or out, exported', () => {
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-motion-blur-'));
    // White left of x = 320, black right of it: a sharp edge of known place.
    const edge = (source: string) => `${source},drawbox=x=320:y=0:w=320:h=360:color=black:t=fill`;
    await Promise.all([
      runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', edge('color=c=white:s=640x360'), '-frames:v', '1', join(dir, 'edge.png')]),
      runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', edge('color=c=white:s=640x360:r=30:d=2'), '-c:v', 'libx264', '-preset', 'ultrafast', '-crf', '8', '-pix_fmt', 'yuv420p', join(dir, 'edge.mp4')]),
    ]);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('spreads the edge over the width the preview blurs it by, on the storyline and on a track', async () => {
    const info = { duration: 2, hasVideo: true, hasAudio: false, width: 640, height: 360, frameRate: 30, videoCodec: 'h264' };
    const document = normalizeDocument({
      sources: [
        { id: 'video', sourcePath: join(dir, 'edge.mp4'), proxyPath: join(dir, 'edge.mp4'), info },
        { id: 'still', sourcePath: join(dir, 'edge.png'), proxyPath: join(dir, 'edge.png'), info: { duration: 5, hasVideo: true, hasAudio: false, width: 640, height: 360, isImage: true } },
      ],
      output: { width: 640, height: 360, fps: 30, quality: 'small' },
      // The video blurs out over its last second; then the still blurs in over its first, above a clip whose picture is off.
      clips: [clip('c1', 0, 2, { animation: { blurOut: true }, fadeEffects: { fadeOutSec: 1 } }, 'video'), clip('c2', 0, 2, { videoEnabled: false }, 'video')],
      liftedClips: [clip('l1', 0, 1.5, { connectStartSec: 2, videoTrack: 1, animation: { blurIn: true }, fadeEffects: { fadeInSec: 1 } }, 'still')],
    });
    const output = await exportTo(document, join(dir, 'blur.mp4'));

    /** The grey of the exported frame at time t along the middle row. */
    async function rowAt(t: number) {
      const frame = await runProgram('ffmpeg', ['-v', 'error', '-ss', String(t), '-i', output, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-']);
      return (x: number) => frame.stdout[180 * 640 + x];
    }
    // The normal distribution's share below z (Abramowitz and Stegun 7.1.26, within 1.5e-7).
    const phi = (z: number) => {
      const x = Math.abs(z) / Math.SQRT2;
      const k = 1 / (1 + 0.3275911 * x);
      const erf = 1 - ((((1.061405429 * k - 1.453152027) * k + 1.421413741) * k - 0.284496735) * k + 0.254829592) * k * Math.exp(-x * x);
      return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
    };
    const half = { video: motionOf({ blurOut: true }, { start: 0, end: 2, fadeIn: 0, fadeOut: 1 }), still: motionOf({ blurIn: true }, { start: 2, end: 3.5, fadeIn: 1, fadeOut: 0 }) };
    for (const [what, t, motion] of [['the video', 1.5, half.video], ['the still', 2.5, half.still]] as const) {
      // Half-way through its edge: half as strong as at its softest, so 0.5 × 0.04 × 360 = 7.2 pixels.
      const css = pictureMotionCss(pictureMotionAt(motion, t), { x: 0, y: 0 }, FULL, { width: 640, height: 360 });
      expect(css.filter).toBe('blur(7.2px)');
      const sigma = 7.2;
      const row = await rowAt(t);
      // Far from the edge the picture shows at its fade's strength; across it, that strength times the
      // share of white a Gaussian of this sigma spreads over each pixel's centre.
      const white = row(Math.round(320 - 6 * sigma));
      expect(Math.abs(white - 255 * 0.5), `${what} half faded: ${white}`).toBeLessThanOrEqual(8);
      expect(row(Math.round(320 + 6 * sigma))).toBeLessThanOrEqual(20);
      // Where the share of white falls through 84 % and 16 % (one sigma either side of the edge),
      // between pixel centres: 2 sigma apart, about x = 320.
      const share = (x: number) => row(x) / white;
      const crossing = (level: number) => {
        for (let x = 250; x < 390; x += 1) {
          const [a, b] = [share(x), share(x + 1)];
          if (a >= level && b < level) return x + 0.5 + (a - level) / (a - b);
        }
        return Number.NaN;
      };
      const [upper, lower] = [crossing(phi(1)), crossing(phi(-1))];
      expect(Math.abs(lower - upper - 2 * sigma), `${what}: from ${upper} to ${lower}`).toBeLessThanOrEqual(1);
      expect(Math.abs((upper + lower) / 2 - 320), `${what}: from ${upper} to ${lower}`).toBeLessThanOrEqual(0.75);
      // At the frame's left side the white blurs into the transparency beyond it, as the page engine
      // blurs an element, rather than into copies of its own edge.
      for (const x of [0, 3, 7]) expect(Math.abs(share(x) - phi((x + 0.5) / sigma)), `${what} at x = ${x}: ${share(x)}`).toBeLessThanOrEqual(0.05);
    }
    // Sharp again once in, and the storyline picture sharp before its exit.
    for (const t of [0.5, 3.2]) {
      const row = await rowAt(t);
      expect([row(318), row(322)], `at ${t}`).toEqual([expect.toSatisfy((v: number) => v > 235), expect.toSatisfy((v: number) => v < 20)]);
    }
  }, REAL_RUN_LIMIT_MS);
});
