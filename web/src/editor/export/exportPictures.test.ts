import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CaptionCue } from '../../project/model/captionCues';
import { DEFAULT_CAPTION_STYLE, type CaptionStyle } from '../../project/model/captionSettings';
import type { LiftedClip } from '../../project/model/clips';
import { groupExtents } from '../../project/model/groupLook';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { drawLayers, layerCompositing, type Layer } from '../render/layerGraph';
import type { ProjectSource } from '../../project/model/sources';
import { captionBand, captionLines } from '../render/textPictures';
import { captionLayer, captionSegments, captionSteps, segmentKey, textLayers, type PictureDrawer, type PictureJob } from './exportPictures';

const cue = (start: number, end: number, texts: string[], more: Partial<CaptionCue> = {}): CaptionCue => ({
  start,
  end,
  text: texts.join(' '),
  words: texts.map((text, i) => ({ text, start: start + ((end - start) * i) / texts.length, end: start + ((end - start) * (i + 1)) / texts.length })),
  ...more,
});

/** Records what would be drawn and written, without a canvas. */
function recorder() {
  const drawn: string[] = [];
  const files = new Map<string, Uint8Array | string>();
  const drawer: PictureDrawer = {
    text: async (style, _W, _H, state) => {
      drawn.push(`text:${style.content}:${state?.visibleEnd ?? 'all'}`);
      return new Uint8Array([1]);
    },
    caption: async (c, word) => {
      drawn.push(`caption:${c?.text ?? 'none'}:${word}`);
      return new Uint8Array([2]);
    },
    bandTop: (style, W, H, lines) => captionBand(style, W, H, lines).bandTop,
  };
  const job: PictureJob = {
    width: 1920,
    height: 1080,
    fps: 10,
    scratch: (suffix) => `/work/render_abc123${suffix}`,
    write: async (path, data) => void files.set(path, data),
    signal: new AbortController().signal,
  };
  return { drawn, files, drawer, job };
}

describe('caption states', () => {
  it('two cues with a gap between them: blank, cue 0, blank, cue 1, blank', () => {
    const segments = captionSegments([cue(1, 2, ['a']), cue(3, 4, ['b'])], 6, false);
    expect(segments.map(segmentKey)).toEqual(['blank', 'c0_w-1', 'blank', 'c1_w-1', 'blank']);
    expect(segments.map((s) => [s.start, s.end])).toEqual([[0, 1], [1, 2], [2, 3], [3, 4], [4, 6]]);
  });

  it('one state per heard word when words are highlighted, unless the cue says no', () => {
    expect(captionSegments([cue(0, 2, ['a', 'b'])], 2, true).map(segmentKey)).toEqual(['c0_w0', 'c0_w1']);
    expect(captionSegments([cue(0, 2, ['a', 'b'], { wordTiming: false })], 2, true).map(segmentKey)).toEqual(['c0_w-1']);
  });

  it('stops at the edit\'s length and skips cues that start after it', () => {
    const segments = captionSegments([cue(1, 5, ['a']), cue(6, 7, ['b'])], 3, false);
    expect(segments.map((s) => [segmentKey(s), s.end])).toEqual([['blank', 1], ['c0_w-1', 3]]);
  });
});

describe('caption states on the frames of the export', () => {
  // Word times in milliseconds, most between frames: "my" from 0.66, a word under a frame long
  // between two frames, one starting exactly on a frame, and a cue ending on one.
  const cues = [cue(0.66, 2.83, ['my', 'hair', 'brother']), cue(3.01, 3.02, ['uh']), { ...cue(3.2, 4.4, ['a', 'b']), words: [{ text: 'a', start: 3.2, end: 3.3 }, { text: 'b', start: 3.68, end: 4.4 }] }];
  const segments = captionSegments(cues, 5, true);
  /** The state each frame shows, walking the steps' frame counts from frame 0. */
  const framesOf = (fps: number) => captionSteps(segments, fps).flatMap((step) => Array<string>(step.frames).fill(segmentKey(step)));
  /** The state on at a time, read from the exact times. */
  const onAt = (time: number) => segmentKey(segments.find((segment) => segment.start <= time + 1e-9 && time + 1e-9 < segment.end)!);

  it.each([24, 25, 30, 29.97])('at %s fps every frame shows the state on at its own time', (fps) => {
    const shown = framesOf(fps);
    expect(shown).toHaveLength(Math.ceil(5 * fps - 1e-6));
    shown.forEach((key, k) => expect([k, key]).toEqual([k, onAt(k / fps)]));
  });

  it.each([
    [24, 'c0_w0', 16, 'the first frame after 0.66 s, not one on a 25 fps grid'],
    [25, 'c0_w0', 17, 'exactly 0.68 s, though 0.68 × 25 is a little over 17'],
    [25, 'c2_w1', 92, 'exactly 3.68 s'],
  ])('at %s fps %s starts on frame %s: %s', (fps, key, frame) => {
    expect(framesOf(fps).indexOf(key)).toBe(frame);
  });

  it('leaves out a state that falls between two frames', () => {
    expect(captionSteps(segments, 25).map(segmentKey)).not.toContain('c1_w0');
  });
});

describe('the caption band', () => {
  it.each([
    ['boxed at the bottom of 1080p', DEFAULT_CAPTION_STYLE, { fontPx: 56, centerY: 918, padX: 40, padY: 10, bandHeight: 158, bandTop: 840 }],
    ['outlined at the top', { ...DEFAULT_CAPTION_STYLE, box: false, position: 'top' } as CaptionStyle, { fontPx: 56, centerY: 129.6, padX: 19.6, outlinePx: 14, bandHeight: 166, bandTop: 46 }],
  ])('%s', (_, style, expected) => {
    const band = captionBand(style, 1920, 1080, 2);
    for (const [key, value] of Object.entries(expected)) expect(band[key as keyof typeof band]).toBeCloseTo(value, 6);
  });

  it('cuts a cue into rows at its line breaks', () => {
    expect(captionLines({ text: 'a b c', words: [{ text: 'a' }, { text: 'b' }, { text: 'c' }], lineBreaks: [0, 2, 3] })).toEqual([['a', 'b'], ['c']]);
  });
});

describe('the caption pictures of an export', () => {
  it('draws identical states once and lists every state for its whole frames, repeating the last picture', async () => {
    const { drawn, files, drawer, job } = recorder();
    // At 10 fps: shown from frame 11 (1.1 s) to 20, and from 30 to 41 (4.1 s).
    const cues = [cue(1.03, 2, ['hi']), cue(3, 4.01, ['hi'])];
    const layer = await captionLayer(cues, { ...DEFAULT_CAPTION_STYLE, highlight: null }, 5, drawer, job);
    expect(drawn.sort()).toEqual(['caption:hi:-1', 'caption:none:-1']);
    expect(files.get('/work/render_abc123_captions.ffconcat')).toBe(
      [
        'ffconcat version 1.0',
        "file '/work/render_abc123_cap_blank.png'", 'option framerate 10', 'duration 1.100000000',
        "file '/work/render_abc123_cap_c0_w-1.png'", 'option framerate 10', 'duration 0.900000000',
        "file '/work/render_abc123_cap_blank.png'", 'option framerate 10', 'duration 1.000000000',
        "file '/work/render_abc123_cap_c0_w-1.png'", 'option framerate 10', 'duration 1.100000000',
        "file '/work/render_abc123_cap_blank.png'", 'option framerate 10', 'duration 0.900000000',
        "file '/work/render_abc123_cap_blank.png'", 'option framerate 10',
        '',
      ].join('\n'),
    );
    expect(layer?.overlay).toBe('x=0:y=840:eof_action=pass');
    expect(layer?.inputArgs).toEqual(['-f', 'concat', '-safe', '0', '-i', '/work/render_abc123_captions.ffconcat']);
  });

  it('has no layer without a cue', async () => {
    const { drawer, job } = recorder();
    expect(await captionLayer([], DEFAULT_CAPTION_STYLE, 5, drawer, job)).toBeUndefined();
  });
});

describe('the frames an upper-track picture shows on in an export', () => {
  // A green picture, one second long, over red at the export's rate; its start lies between two
  // frames, on one, or at two thirds of a second, which six decimals write a hair late.
  const W = 32;
  const H = 18;
  let dir = '';
  let green: Uint8Array;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-picture-frames-'));
    const png = await runProgram('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `color=c=green:s=${W}x${H}`, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-']);
    expect(png.code, png.stderr).toBe(0);
    green = new Uint8Array(png.stdout);
    writeFileSync(join(dir, 'green.png'), green);
    const video = await runProgram('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `color=c=green:s=${W}x${H}:r=30:d=3`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', join(dir, 'green.mp4')]);
    expect(video.code, video.stderr).toBe(0);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  /** Which of the export's frames show green, as a row of G and dots. */
  async function shown(layers: readonly Layer[], fps: number): Promise<string> {
    const inputs: string[][] = [];
    const chains = [`color=c=red:s=${W}x${H}:r=${fps}:d=3,format=yuv420p[base]`];
    chains.push(`${drawLayers(inputs, chains, '[base]', layers)}format=rgb24[out]`);
    const run = await runProgram('ffmpeg', ['-v', 'error', ...inputs.flat(), '-filter_complex', chains.join(';'), '-map', '[out]', '-f', 'rawvideo', '-']);
    expect(run.code, run.stderr).toBe(0);
    const size = W * H * 3;
    return Array.from({ length: run.stdout.length / size }, (_, k) => (run.stdout[k * size + (9 * W + 16) * 3 + 1]! > 100 ? 'G' : '.')).join('');
  }

  it.each([24, 25, 29.97])('at %s fps each kind of picture shows on exactly the frames inside its second', async (fps) => {
    const job: PictureJob = { width: W, height: H, fps, scratch: (suffix) => join(dir, `${fps}${suffix}`), write: (path, data) => writeFile(path, data), signal: new AbortController().signal };
    const drawer: PictureDrawer = { ...recorder().drawer, text: async () => green };
    const sources = [
      { id: 'still', sourcePath: join(dir, 'green.png'), info: { width: W, height: H, isImage: true, duration: 0 } },
      { id: 'video', sourcePath: join(dir, 'green.mp4'), info: { width: W, height: H, duration: 3, fps: 30 } },
    ] as unknown as ProjectSource[];
    for (const start of [1.01, 2 / 3, 1]) {
      const text = (style: Record<string, unknown>) =>
        ({ id: 't', sourceId: 'text', in: 3600, out: 3601, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1, text: normalizeTextStyle({ content: 'x', ...style }) }) as LiftedClip;
      const lifted = (sourceId: string) => layerCompositing([{ clip: { id: 'p', sourceId, in: 0.5, out: 1.5 }, timelineIn: start, timelineOut: start + 1, track: 1 } as never], sources, { width: W, height: H, fps });
      const truth = Array.from({ length: Math.round(3 * fps) }, (_, k) => (k / fps >= start - 1e-9 && k / fps < start + 1 - 1e-9 ? 'G' : '.')).join('');
      const kinds = {
        'a still text': await textLayers([text({})], drawer, job),
        'a typed text': await textLayers([text({ typewriterIn: true })], drawer, job),
        'a still picture': lifted('still'),
        'a video': lifted('video'),
      };
      for (const [kind, layers] of Object.entries(kinds)) expect([kind, start, await shown(layers, fps)]).toEqual([kind, start, truth]);
    }
  }, REAL_RUN_LIMIT_MS);
});

describe('the text pictures of an export', () => {
  const textClip = (id: string, text: Record<string, unknown>, more: Partial<LiftedClip> = {}): LiftedClip =>
    ({ id, sourceId: 'text', in: 3600, out: 3601, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 2, videoTrack: 1, text: normalizeTextStyle(text), ...more }) as LiftedClip;

  it('a still text is one picture held over its window, with its fades as alpha', async () => {
    const { drawn, files, drawer, job } = recorder();
    const [layer] = await textLayers([textClip('t1', { content: 'Hi' }, { fadeInSec: 0.5 } as Partial<LiftedClip>)], drawer, job);
    expect(drawn).toEqual(['text:Hi:all']);
    expect([...files.keys()]).toEqual(['/work/render_abc123_text_t1.png']);
    expect(layer!.inputArgs).toEqual(['-i', '/work/render_abc123_text_t1.png']);
    expect(layer!.chain(3, '[l0]')).toBe(
      '[3:v]format=rgba,scale=out_color_matrix=bt709:out_range=tv,format=yuva420p,trim=end_frame=1,setpts=0,tpad=stop_mode=clone:stop_duration=1.100000,fps=30,fps=10,trim=end_frame=10,setpts=PTS-STARTPTS+round(20/10/TB),fade=t=in:st=2.000000:d=0.500000:alpha=1[l0]',
    );
  });

  it('a typewriter becomes a picture per changed frame, its list repeating the last picture', async () => {
    const { drawn, files, drawer, job } = recorder();
    await textLayers([textClip('t2', { content: 'abc', typewriterIn: true }, { fadeInSec: 0.3 } as Partial<LiftedClip>)], drawer, job);
    // Ten frames: one letter more at 0.1, 0.2 and 0.3 s, then unchanged.
    expect(drawn).toEqual(['text:abc:0', 'text:abc:1', 'text:abc:2', 'text:abc:3']);
    const list = String(files.get('/work/render_abc123_text_t2.ffconcat')).split('\n');
    expect(list.slice(0, 4)).toEqual(['ffconcat version 1.0', "file '/work/render_abc123_text_t2_0.png'", 'option framerate 10', 'duration 0.100000000']);
    expect(list.slice(-4)).toEqual(['duration 0.700000000', "file '/work/render_abc123_text_t2_3.png'", 'option framerate 10', '']);
  });

  // A text from 2 s to 3 s in a group with a picture from 1 s, moved right by a tenth of the
  // 1920 px frame (192 px) at half opacity.
  const look = { transform: { x: 10, y: 0, scale: 100, rotation: 0 }, opacity: 50 };
  const groupWith = (storyline: boolean) =>
    groupExtents([
      { clipId: 'p1', linkGroupId: 'g1', groupLook: look, timelineIn: 1, timelineOut: 3, storyline },
      { clipId: 't4', linkGroupId: 'g1', groupLook: look, timelineIn: 2, timelineOut: 3, storyline: false },
    ]);
  const move = 'pad=2112:1080:192:0:color=0x00000000,crop=1920:1080:0:0,scale=1920:1080,setsar=1';

  it.each([
    { what: 'a group on the tracks alone shows it at the group’s opacity, then moves it', storyline: false, steps: ["lutyuv=a='val*0.5'", move] },
    { what: 'a group with a storyline clip only moves it (its opacity is a dip over its tracks)', storyline: true, steps: [move] },
  ])('$what, after the text’s own fade', async ({ storyline, steps }) => {
    const { drawer, job } = recorder();
    const texts = [textClip('t4', { content: 'Hi' }, { fadeInSec: 0.5, linkGroupId: 'g1', groupLook: look } as Partial<LiftedClip>)];
    const [plain] = await textLayers(texts, drawer, job);
    const [grouped] = await textLayers(texts, drawer, job, groupWith(storyline));
    const own = plain!.chain(3, '');
    expect(grouped!.chain(3, '[l0]')).toBe(`${own},${steps.join(',')}[l0]`);
    expect(own).toMatch(/fade=t=in:st=2\.000000:d=0\.500000:alpha=1$/);
  });

  it('a typewriter text in a group takes the group’s move over its changing pictures', async () => {
    const { drawer, job } = recorder();
    const texts = [textClip('t4', { content: 'abc', typewriterIn: true }, { fadeInSec: 0.3, linkGroupId: 'g1', groupLook: look } as Partial<LiftedClip>)];
    const [layer] = await textLayers(texts, drawer, job, groupWith(true));
    expect(layer!.chain(3, '[l0]')).toMatch(new RegExp(`setpts=PTS-STARTPTS\\+round\\(20/10/TB\\),${move}\\[l0\\]$`));
  });

  it('ffmpeg draws a grouped text moved by its group and at its opacity over what lies below', async () => {
    // A 16 px green square in the left half of a 64 x 36 picture, in a group moving it right by half
    // the frame (32 px) at half opacity, over red.
    const square = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', "color=c=black@0:s=64x36,format=rgba,geq=r='0':g='255':b='0':a='255*between(X,8,23)*between(Y,10,25)'",
      '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-',
    ]);
    expect(square.code, square.stderr).toBe(0);
    const dir = mkdtempSync(join(tmpdir(), 'lq-grouped-text-'));
    try {
      const drawer: PictureDrawer = { ...recorder().drawer, text: async () => new Uint8Array(square.stdout) };
      const job: PictureJob = { width: 64, height: 36, fps: 10, scratch: (suffix) => join(dir, `t${suffix}`), write: (path, data) => writeFile(path, data), signal: new AbortController().signal };
      const halfRight = { transform: { x: 50, y: 0, scale: 100, rotation: 0 }, opacity: 50 };
      const groups = groupExtents([
        { clipId: 't5', linkGroupId: 'g1', groupLook: halfRight, timelineIn: 0, timelineOut: 1, storyline: false },
        { clipId: 'p1', linkGroupId: 'g1', groupLook: halfRight, timelineIn: 0, timelineOut: 1, storyline: false },
      ]);
      const layers = await textLayers([textClip('t5', { content: 'x' }, { connectStartSec: 0, linkGroupId: 'g1', groupLook: halfRight } as Partial<LiftedClip>)], drawer, job, groups);
      const inputs: string[][] = [];
      const chains = ['color=c=red:s=64x36:r=10:d=1,format=yuv420p[base]'];
      chains.push(`${drawLayers(inputs, chains, '[base]', layers)}format=rgb24[out]`);
      const run = await runProgram('ffmpeg', ['-v', 'error', ...inputs.flat(), '-filter_complex', chains.join(';'), '-map', '[out]', '-frames:v', '1', '-f', 'rawvideo', '-']);
      expect(run.code, run.stderr).toBe(0);
      const at = (x: number, y: number) => [...run.stdout.subarray((y * 64 + x) * 3, (y * 64 + x) * 3 + 3)];
      const [r, g, b] = at(48, 18);
      expect({ r, g, b }).toMatchObject({ r: expect.toSatisfy((v: number) => v > 90 && v < 165), g: expect.toSatisfy((v: number) => v > 90 && v < 165), b: expect.toSatisfy((v: number) => v < 60) });
      const [ownR, ownG] = at(16, 18);
      expect(ownR).toBeGreaterThan(200);
      expect(ownG).toBeLessThan(40);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, REAL_RUN_LIMIT_MS);

  it('leaves out texts whose picture is off', async () => {
    const { drawer, job } = recorder();
    expect(await textLayers([textClip('t3', { content: 'x' }, { videoEnabled: false } as Partial<LiftedClip>)], drawer, job)).toEqual([]);
  });
});
