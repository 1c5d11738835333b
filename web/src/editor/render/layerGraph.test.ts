// The layer compositing's planning rules that the fixture renders do not reach.

import { describe, expect, it } from 'vitest';
import { DEFAULT_SPOTLIGHT, type Spotlight } from '../../project/model/clips';
import { keyframeExpression } from '../../project/model/keyframes';
import type { FittedEdge } from '../../project/model/transitions';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { drawLayers, edgeNeedsSize, edgeTransitionSteps, effectLayers, redrawWindows, renderGroups, spotlightMask } from './layerGraph';
import { resolveStoryline, type RenderLayer } from './resolveStoryline';
import { buildExportCommand } from './exportCommand';
import { exportProjects } from './__fixtures__/exportProjects';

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

describe('keyframed blur regions', () => {
  /** Frames (grey, 64 x 36 at 10 fps) of a 2-pixel checker under one blur region clip of 0..2 s. */
  async function framesUnder(clip: Record<string, unknown>): Promise<Buffer[]> {
    const layer = { clip: { id: 'x1', sourceId: 'blur', in: 0, out: 2, effect: 'blur', ...clip }, track: 1, timelineIn: 0, timelineOut: 2 } as unknown as RenderLayer;
    const chains = ["color=s=64x36:r=10:d=2,format=gray,geq=lum='255*mod(floor(X/2)+floor(Y/2),2)',format=yuv420p[base]"];
    const label = drawLayers([], chains, '[base]', effectLayers([layer], { width: 64, height: 36, fps: 10 }));
    chains.push(`${label}format=gray[out]`);
    const run = await runProgram('ffmpeg', ['-v', 'error', '-filter_complex', chains.join(';'), '-map', '[out]', '-f', 'rawvideo', '-']);
    expect(run.code, run.stderr).toBe(0);
    return Array.from({ length: run.stdout.length / (64 * 36) }, (_, i) => run.stdout.subarray(i * 64 * 36, (i + 1) * 64 * 36));
  }
  // A blurred checker is an even grey; the sharp one swings from black to white.
  const swing = (frame: Buffer, x: number) => {
    const values = [0, 1, 2, 3].flatMap((dy) => [0, 1, 2, 3].map((dx) => frame[(16 + dy) * 64 + x + dx]!));
    return Math.max(...values) - Math.min(...values);
  };

  it('moves its region with its keyframed centre', async () => {
    const frames = await framesUnder({ blur: { strength: 100, shape: 'rect', x: 20, y: 50, w: 20, h: 100 }, keyframes: { blurX: [{ t: 0, v: 20, ease: 'linear' }, { t: 1, v: 80, ease: 'linear' }] } });
    expect(swing(frames[0]!, 11)).toBeLessThan(80);
    expect(swing(frames[0]!, 49)).toBeGreaterThan(200);
    expect(swing(frames[12]!, 11)).toBeGreaterThan(200);
    expect(swing(frames[12]!, 49)).toBeLessThan(80);
  }, REAL_RUN_LIMIT_MS);

  it.each([
    { what: 'blur', mode: undefined },
    { what: 'mosaic', mode: 'mosaic' },
  ])('a $what grows with its keyframed strength', async ({ mode }) => {
    const frames = await framesUnder({ blur: { strength: 0, shape: 'frame', x: 50, y: 50, w: 30, h: 40, ...(mode ? { mode } : {}) }, keyframes: { blur: [{ t: 0, v: 0 }, { t: 1, v: 100 }] } });
    const sharp = frames[0]!;
    const last = frames[15]!;
    // At 0 the checker shows as it is; at full strength the cells are gone (blurred to grey, or held
    // as one sampled colour across each 3-pixel mosaic cell).
    expect(swing(sharp, 30)).toBeGreaterThan(200);
    if (mode === 'mosaic') expect(last[16 * 64 + 30]).toBe(last[16 * 64 + 31]);
    else expect(swing(last, 30)).toBeLessThan(80);
    expect(Buffer.compare(sharp, last)).not.toBe(0);
  }, REAL_RUN_LIMIT_MS);
});

describe("a group's move in the export", () => {
  /** The graph of the fixture's two grouped stills (storyline and track 1) with `look` as their group's look; none ungroups them. */
  function graphWith(look: Record<string, unknown> | null): string[] {
    const document = exportProjects('/media')['group move'].document;
    const member = <T extends object>(clip: T): T => {
      const { linkGroupId: _id, groupLook: _look, ...rest } = clip as T & { linkGroupId?: string; groupLook?: unknown };
      return (look ? { ...rest, linkGroupId: 'g1', groupLook: look } : rest) as T;
    };
    const grouped = { ...document, clips: document.clips.map(member), liftedClips: (document.liftedClips ?? []).map(member) };
    const args = buildExportCommand(grouped, { outputPath: '/out/export.mp4', tempDir: '/tmp/run', availableEncoders: ['libx264'] }).plan.commands[0].args;
    return args[args.indexOf('-filter_complex') + 1].split(';');
  }
  const storylineChain = (graph: string[]) => graph.find((chain) => chain.endsWith('[v0]'))!;
  const upperChain = (graph: string[]) => graph.find((chain) => chain.endsWith('[l0]'))!;

  it.each([
    // 10 % of the 320 px frame: a 32 px shift after each member's own scale and place.
    ['x 10 % moves both members 32 px right', { transform: { x: 10, y: 0, scale: 100, rotation: 0 } }, ',pad=352:180:32:0:color=black,crop=320:180:0:0,', ',pad=352:180:32:0:color=0x00000000,crop=320:180:0:0,'],
    ['y -10 % moves both members 18 px up', { transform: { x: 0, y: -10, scale: 100, rotation: 0 } }, ',pad=320:198:0:0:color=black,crop=320:180:0:18,', ',pad=320:198:0:0:color=0x00000000,crop=320:180:0:18,'],
  ])('%s', (_, look, storyline, upper) => {
    const graph = graphWith(look);
    const own = graphWith(null);
    expect(storylineChain(graph)).toContain(storyline);
    expect(upperChain(graph)).toContain(upper);
    // The group's move comes after the member's own look, which is left as it was.
    expect(storylineChain(graph).indexOf(storyline)).toBeGreaterThan(storylineChain(graph).indexOf('scale=80:46'));
    expect(upperChain(graph).startsWith(upperChain(own).slice(0, upperChain(own).indexOf('[l0]')))).toBe(true);
  });

  it('a keyframed group scale follows its keys on the group clock, on both members', () => {
    const keys = [{ t: 0, v: 100, ease: 'linear' as const }, { t: 1, v: 200, ease: 'linear' as const }];
    const graph = graphWith({ keyframes: { scale: keys } });
    const scale = keyframeExpression('scale', keys, '(0.000000+(in-1)/30*1)', 100);
    for (const chain of [storylineChain(graph), upperChain(graph)]) {
      expect(chain).toContain('perspective=');
      // Both members start with the group, so their first frame reads the group's key at 0.
      expect(chain).toContain('(0.000000+(in-1)/30*1)');
      expect(chain).toContain(`(${scale})/100`);
    }
  });

  it.each([
    ['a look without a move', { opacity: 50 }],
    ['a move that stays put', { transform: { x: 0, y: 0, scale: 100, rotation: 0 }, volume: 50 }],
  ])('%s draws the members as without it', (_, look) => {
    const graph = graphWith(look);
    const plain = graphWith(null);
    expect(storylineChain(graph).replace(/,lutyuv=[^,]*/, '')).toBe(storylineChain(plain));
    expect(upperChain(graph).replace(/,lutyuv=[^,\[]*/, '')).toBe(upperChain(plain));
  });

  it('times the fade of a group with a storyline clip from the end of its last member, a sound on a track included', () => {
    const look = { fadeOutSec: 0.5 };
    const document = exportProjects('/media')['group move'].document;
    const [still] = document.liftedClips ?? [];
    // Only its sound plays, a second past the stills.
    const sound = { ...still, id: 'a1', sourceId: 's1', in: 0, out: 2, videoEnabled: false, linkGroupId: 'g1', groupLook: look };
    const grouped = {
      ...document,
      clips: document.clips.map((clip) => ({ ...clip, groupLook: look })),
      liftedClips: [{ ...still, groupLook: look }, sound],
    };
    const args = buildExportCommand(grouped, { outputPath: '/out/export.mp4', tempDir: '/tmp/run', availableEncoders: ['libx264'] }).plan.commands[0].args;
    const dip = args[args.indexOf('-filter_complex') + 1].split(';').find((chain) => chain.startsWith('color=c=black') && chain.includes('fade=t=in'));
    expect(dip).toContain('setpts=PTS-STARTPTS+round(45/30/TB),fade=t=in:st=1.500000:d=0.500000:alpha=1');
  });
});

describe('a text in a group', () => {
  const document = exportProjects('/media')['group move'].document;
  const look = { opacity: 50 };
  const text = (id: string, more: Record<string, unknown>) =>
    ({ id, sourceId: 'text', in: 3600, out: 3602, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0.5, videoTrack: 2, text: normalizeTextStyle({ content: 'Hi' }), linkGroupId: 'g1', groupLook: look, ...more }) as never;
  const spanWith = (...texts: never[]) => {
    const grouped = { ...document, clips: document.clips.map((clip) => ({ ...clip, groupLook: look })), liftedClips: [...(document.liftedClips ?? []).map((clip) => ({ ...clip, groupLook: look })), ...texts] };
    return renderGroups(resolveStoryline(grouped)).map(({ groupId, start, end }) => ({ groupId, start, end }));
  };

  it.each([
    // The stills span 0..1 s; the text runs from 0.5 s for two seconds.
    { what: 'a drawn text stretches its group to its end', texts: [text('t1', {})], end: 2.5 },
    { what: 'a text whose picture is off does not', texts: [text('t1', { videoEnabled: false })], end: 1 },
    { what: 'a text below the storyline, which is never drawn, does not', texts: [text('t1', { videoTrack: -1 })], end: 1 },
  ])('$what', ({ texts, end }) => {
    expect(spanWith(...texts)).toEqual([{ groupId: 'g1', start: 0, end }]);
  });

  it('a group of texts alone has a look of its own', () => {
    expect(spanWith(text('t1', { linkGroupId: 'g2' }), text('t2', { linkGroupId: 'g2', connectStartSec: 1.5, videoTrack: 3 }))).toContainEqual({ groupId: 'g2', start: 0.5, end: 3.5 });
  });
});
