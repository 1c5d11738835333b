// The clip filter builders as text, and every kind of filter they build running in the real ffmpeg
// on generated pictures and sound.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import {
  audioFadeCurve,
  bandedGradeFilter,
  blackVideoSource,
  clipAudioChain,
  clipVideoChain,
  containedSize,
  edgeFades,
  fadeFilters,
  fillFactor,
  fitToFrameFilter,
  frameGeometry,
  keyframedCropGradeFilter,
  pictureOffset,
  silenceSource,
  soundSpeedFilter,
  staticCropFlipFilter,
  staticTransformFilter,
  staticVolumeFilter,
  fadeGainAt,
  toBt709Filter,
  turnFilter,
  turnInputArgs,
  type Fade,
} from './clipFilters';
import { turnSourceInfo } from '../../media/mediaSources';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { keyframedTransformFilter, opacityFilter } from './expressions';
import { keyframedToneFilter, toneFilterChain } from './toneFilters';

const HD = { width: 1920, height: 1080, fps: 30 };
const t = (x: number, y: number, scale: number, rotation = 0) => ({ x, y, scale, rotation });

// Footage and frame sizes the export offers: a shape within a pixel of the frame's fills it, a
// shape that differs keeps its bars.
const FITS: [string, [number, number], [number, number], { width: number; height: number }][] = [
  ['1080p at 480p (853.33 wide)', [1920, 1080], [854, 480], { width: 854, height: 480 }],
  ['720p at 480p', [1280, 720], [854, 480], { width: 854, height: 480 }],
  ['1366 x 768 at 720p (719.63 high)', [1366, 768], [1280, 720], { width: 1280, height: 720 }],
  ['1366 x 768 at 480p (853.75 wide)', [1366, 768], [854, 480], { width: 854, height: 480 }],
  ['upright 1080p at 480p (270 wide)', [1080, 1920], [854, 480], { width: 270, height: 480 }],
  ['4:3 at 480p', [1440, 1080], [854, 480], { width: 640, height: 480 }],
  ['a square in an upright frame', [500, 500], [480, 854], { width: 480, height: 480 }],
  ['two pixels narrower', [1918, 1080], [1920, 1080], { width: 1918, height: 1080 }],
];

describe('picture builders', () => {
  it('fits a wide source into a tall frame with even bars', () => {
    const g = frameGeometry(1920, 1080, { width: 1080, height: 1920 })!;
    expect(g.contained).toEqual({ width: 1080, height: 608 });
    expect(pictureOffset(g)).toEqual({ x: 0, y: 656 });
    expect(frameGeometry(1920, 1080, { width: 1, height: 1920 })).toBeUndefined();
  });

  it.each(FITS)('fits %s', (_name, [sw, sh], [W, H], contained) => {
    expect(containedSize(sw, sh, W, H)).toEqual(contained);
    expect(frameGeometry(sw, sh, { width: W, height: H })!.contained).toEqual(contained);
  });

  it.each([
    ['shrinks to 50 %', t(0, 0, 50), 'scale=960:540,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1'],
    ['enlarges to 150 % from the centre', t(0, 0, 150), 'crop=1280:720:(iw-ow)/2:(ih-oh)/2,scale=1920:1080,setsar=1'],
    ['rotates in place', t(0, 0, 100, 90), 'rotate=1.57079633:ow=1920:oh=1080:c=black'],
    ['shifts a shrunk picture', t(10, -10, 50), 'scale=960:540,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,pad=2304:1296:192:108:color=black,crop=1920:1080:0:216,setsar=1'],
    ['takes the exact path for an enlarged, shifted picture', t(10, 0, 150), 'crop=1280:720:192:180,scale=1920:1080,setsar=1'],
    ['pads where the enlarged window leaves the picture', t(30, 0, 150), 'pad=1984:1080:64:0:color=black,crop=1280:720:0:180,scale=1920:1080,setsar=1'],
    ['adds nothing for the identity', t(0, 0, 100), ''],
  ])('%s', (_name, transform, filter) => {
    expect(staticTransformFilter(transform, HD)).toBe(filter);
  });

  it('crops inside the bars, limits the crop to 95 % and reports the cropped size', () => {
    const g = frameGeometry(1080, 1080, HD)!;
    expect(staticCropFlipFilter({ flipH: true }, g)).toEqual({ filter: 'crop=1080:1080:420:0,hflip,pad=1920:1080:420:0:color=black' });
    const cropped = staticCropFlipFilter({ crop: { left: 60, right: 50 } }, g, true);
    expect(cropped.size).toEqual({ width: 54, height: 1080 });
    expect(cropped.filter).toBe(
      "crop=1080:1080:420:0,crop=54:1080:648:0,scale=w='if(lt(1920-1080*iw/ih,1),1920,round(1080*iw/ih))':h='if(lt(1080-1920*ih/iw,1),1080,round(1920*ih/iw))',format=yuva420p,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1",
    );
    expect(staticCropFlipFilter({}, g)).toEqual({ filter: '' });
  });

  it('keeps the bars black under a grade, unless asked not to band it', () => {
    const g = frameGeometry(1080, 1080, HD)!;
    expect(bandedGradeFilter({ color: { brightness: 20 } }, g, false)).toMatch(/^crop=1080:1080:420:0,scale=.*colorchannelmixer=.*,format=yuv444p,pad=1920:1080:420:0:color=black$/);
    expect(bandedGradeFilter({ color: { brightness: 20 } }, g, true)).toMatch(/^scale=.*colorchannelmixer=.*format=yuv444p$/);
    expect(bandedGradeFilter({}, g, false)).toBe('');
  });

  it('enlarges a filling picture past its bar edges only when the aspects differ', () => {
    expect(fillFactor({ fit: 'fill' }, frameGeometry(1080, 1080, HD))).toBeCloseTo(1920 / 1076, 9);
    expect(fillFactor({ fit: 'fill' }, frameGeometry(1280, 720, HD))).toBe(1);
    // A third of a pixel short of the frame it fills it as fitted: nothing to enlarge.
    expect(fillFactor({ fit: 'fill' }, frameGeometry(1920, 1080, { width: 854, height: 480 }))).toBe(1);
    expect(fillFactor({ fit: 'fit' }, frameGeometry(1080, 1080, HD))).toBe(1);
  });

  it('squares anamorphic pixels before the fit and adds the rate when asked', () => {
    expect(fitToFrameFilter(HD, true, { sampleAspectRatio: 4 / 3 })).toBe(
      "scale=trunc(iw*sar/2)*2:ih,setsar=1,scale=w='if(lt(1920-1080*iw/ih,1),1920,round(1080*iw/ih))':h='if(lt(1080-1920*ih/iw,1),1080,round(1920*ih/iw))',pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=30",
    );
    expect(fitToFrameFilter({}, true, { sampleAspectRatio: 1 })).toBe('');
  });

  it.each([
    [[{ type: 'in' as const, st: 0, d: 0.5 }], false, 'fade=t=in:st=0.000000:d=0.500000'],
    [[{ type: 'out' as const, st: 2, d: 1 }], true, 'fade=t=out:st=2.000000:d=1.000000:alpha=1'],
    [[{ type: 'in' as const, st: 0, d: 1, ease: 'easeOut' as const }], false, "geq=lum='16+(lum(X,Y)-16)*(1-(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1)))':cb='128+(cb(X,Y)-128)*(1-(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1)))':cr='128+(cr(X,Y)-128)*(1-(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1))*(1-clip((T-0.000000)/1.000000,0,1)))':enable='lte(t,1.000000)'"],
  ])('picture fades %j (alpha %s)', (fades, alpha, filter) => {
    expect(fadeFilters(fades, 'video', alpha)).toBe(filter);
  });
});

describe('turned sources', () => {
  const video = { duration: 2, hasVideo: true, width: 1920, height: 1080 };
  // The file's own rotation and the user's turn add up; counter-clockwise rotations, clockwise turns.
  it.each([
    { what: 'recorded turned, left to the decoder', info: { ...video, rotation: 90 as const }, args: [], filter: '' },
    { what: 'a turn to the right', info: turnSourceInfo(video, 90), args: ['-noautorotate'], filter: 'transpose=clock' },
    { what: 'a turn to the left', info: turnSourceInfo(video, 270), args: ['-noautorotate'], filter: 'transpose=cclock' },
    { what: 'half round', info: turnSourceInfo(video, 180), args: ['-noautorotate'], filter: 'hflip,vflip' },
    { what: 'a turn that undoes the recorded one', info: turnSourceInfo({ ...video, rotation: 90 }, 90), args: ['-noautorotate'], filter: '' },
    { what: 'a turn added to the recorded one', info: turnSourceInfo({ ...video, rotation: 90 }, 270), args: ['-noautorotate'], filter: 'hflip,vflip' },
  ])('$what', ({ info, args, filter }) => {
    expect(turnInputArgs(info)).toEqual(args);
    expect(turnFilter(info)).toBe(filter);
  });
});

describe('pictures brought to BT.709 at their read', () => {
  const still: SourceInfo = { duration: 5, hasAudio: false, hasVideo: true, isImage: true, width: 32, height: 32 };
  const sdVideo: SourceInfo = { duration: 1, hasAudio: false, hasVideo: true, width: 640, height: 360 };

  // Each read the way the export's graph takes it, then coded as the BT.709 it is tagged with and
  // read back as BT.709.
  it.each<[string, string, SourceInfo, string, [number, number, number]]>([
    ['a green PNG still', 'png', still, '0x00ff00', [0, 255, 0]],
    ['a red JPEG still', 'mjpeg', still, '0xff0000', [255, 0, 0]],
    ['untagged SD video, coded BT.601', 'libx264', sdVideo, '0x00c001', [0, 192, 1]],
  ])('%s keeps its colour', async (_name, codec, info, colour, expected) => {
    const folder = mkdtempSync(path.join(tmpdir(), 'lq-bt709-'));
    try {
      const file = path.join(folder, codec === 'png' ? 'in.png' : codec === 'mjpeg' ? 'in.jpg' : 'in.mp4');
      const coded = codec === 'libx264' ? ['-c:v', 'libx264', '-qp', '0', '-pix_fmt', 'yuv420p'] : ['-frames:v', '1', '-c:v', codec, ...(codec === 'mjpeg' ? ['-q:v', '1'] : [])];
      const made = await runProgram('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=32x32:r=30:d=0.1,format=rgb24`, ...coded, file]);
      expect(made.code, made.stderr).toBe(0);
      const run = await runProgram('ffmpeg', [
        '-v', 'error', '-i', file, '-frames:v', '1',
        '-vf', `${toBt709Filter(info)},format=yuva420p,scale=in_color_matrix=bt709:flags=accurate_rnd,format=gbrp,format=rgb24,crop=1:1:16:16`, '-f', 'rawvideo', '-',
      ]);
      expect(run.code, run.stderr).toBe(0);
      [...run.stdout.subarray(0, 3)].forEach((v, i) => expect(Math.abs(v - expected[i]), `${[...run.stdout.subarray(0, 3)].join(',')}`).toBeLessThanOrEqual(3));
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }, REAL_RUN_LIMIT_MS);
});

describe('keyframed crop and grade', () => {
  it('is one per-pixel step only when a crop or colour value is keyframed', () => {
    const g = frameGeometry(1080, 1080, HD);
    expect(keyframedCropGradeFilter({ crop: { left: 10 }, keyframes: { x: [{ t: 0, v: 1 }] } }, g, 0, 1, false)).toBe('');
    expect(keyframedCropGradeFilter({ keyframes: { tint: [{ t: 0, v: 1 }] } }, undefined, 0, 1, false)).toBe('');
    const filter = keyframedCropGradeFilter({ keyframes: { contrast: [{ t: 0, v: 1 }] } }, g, 0, 1, true);
    expect(filter).toMatch(/^format=yuva444p,geq=lum='if\(eq\(X,0\),st\(0,.*:a='if\(eq\(X,0\),/);
  });

  it('darkens and crops over time as the keys say', async () => {
    const look = { keyframes: { brightness: [{ t: 0, v: -100 }, { t: 1, v: 0 }], cropTop: [{ t: 0, v: 0 }, { t: 1, v: 50 }] } };
    const filter = keyframedCropGradeFilter(look, frameGeometry(64, 36, { width: 64, height: 36 }), 0, 1, false);
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=64x36:r=10:d=1', '-vf', `${filter},format=gray,scale=1:36:flags=area`, '-f', 'rawvideo', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    const column = (frame: number) => [...run.stdout.subarray(frame * 36, frame * 36 + 36)];
    // Grey is read in full range: video black 16 is 0, video white 235 is 255.
    const full = (luma: number) => ((luma - 16) * 255) / 219;
    // At the start: the whole picture at half brightness (16 + 219 × 0.5).
    for (const luma of column(0)) expect(Math.abs(luma - full(125.5))).toBeLessThanOrEqual(2);
    // At 0.9 s: 45 % of the top cropped, the rest centred with black bars, nearly full brightness.
    const last = column(9);
    expect(last.slice(0, 8).every((luma) => luma <= 2)).toBe(true);
    expect(last.slice(-8).every((luma) => luma <= 2)).toBe(true);
    expect(Math.abs(last[18] - full(16 + 219 * 2 ** -0.1))).toBeLessThanOrEqual(2);
  }, REAL_RUN_LIMIT_MS);

  it('keeps the bars black under a keyframed colour that lifts black', async () => {
    // Contrast -50: gain 0.5 and offset 0.25, so white reads 0.75 (191) and black would read 64.
    const look = { keyframes: { contrast: [{ t: 0, v: -50 }, { t: 1, v: -50 }] } };
    const filter = keyframedCropGradeFilter(look, frameGeometry(32, 36, { width: 64, height: 36 }), 0, 1, false);
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=32x36:r=10:d=0.1', '-vf', `scale=64:36,setsar=1,${filter},format=gbrp,format=rgb24`, '-f', 'rawvideo', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    const at = (x: number) => [...run.stdout.subarray((18 * 64 + x) * 3, (18 * 64 + x) * 3 + 3)];
    for (const x of [2, 61]) expect(at(x).every((v) => v <= 2), `bar at ${x}: ${at(x).join(',')}`).toBe(true);
    expect(at(32).every((v) => Math.abs(v - 191) <= 2), `picture: ${at(32).join(',')}`).toBe(true);
  }, REAL_RUN_LIMIT_MS);
});

describe('sound builders', () => {
  it('halves edge fades on a piece too short for both', () => {
    expect(edgeFades(0.03, 0.02)).toBe('afade=t=in:st=0:d=0.015000,afade=t=out:st=0.015000:d=0.015000');
    expect(edgeFades(1, 0.015)).toBe('afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000');
    expect(edgeFades(1, 0)).toBe('');
  });

  it.each([
    ['easeIn', 'in', 'qua'],
    ['easeIn', 'out', 'ipar'],
    ['easeOut', 'in', 'ipar'],
    ['easeOut', 'out', 'qua'],
    ['easeInOut', 'in', 'hsin'],
    ['linear', 'out', 'tri'],
  ] as const)('%s fade-%s uses curve %s', (ease, type, curve) => {
    expect(audioFadeCurve(ease, type)).toBe(curve);
  });

  it.each([
    [4, true, 'atempo=2,atempo=2'],
    [0.3, true, 'atempo=0.5,atempo=0.6'],
    [1, true, ''],
    [2, false, 'aresample=48000,asetrate=96000,aresample=48000'],
  ])('speed %d with pitch kept %s', (rate, keep, filter) => {
    expect(soundSpeedFilter(rate, keep, 48000)).toBe(filter);
  });

  it('writes still volume as a factor and leaves 100 % alone', () => {
    expect(staticVolumeFilter(100)).toBe('');
    expect(staticVolumeFilter(33.3)).toBe('volume=0.333');
    expect(staticVolumeFilter('loud')).toBe('');
  });

  it('shapes tone only when pan, a channel or a band is set; a mute always applies', () => {
    expect(toneFilterChain({}, 0, 1)).toBe('');
    expect(toneFilterChain({ audioSettings: { muted: true } }, 0, 1)).toBe('volume=0');
    expect(toneFilterChain({ audioSettings: { channels: 'left' }, sourceAudioChannels: 2 }, 0, 1)).toBe(
      "aformat=channel_layouts=stereo,aresample=48000,aeval=exprs='val(0)*(1-max(0,0))|val(0)*(1+min(0,0))':channel_layout=stereo",
    );
    expect(toneFilterChain({ audioSettings: { treble: 3 }, sourceAudioChannels: 1 }, 0, 1)).toMatch(/^pan=stereo\|c0=c0\|c1=c0,aresample=48000,aeval=.*,aformat=channel_layouts=stereo,biquad=b0=.*:precision=f64$/);
  });
});

// ---- the builders' output runs in ffmpeg ------------------------------------------------------

// Three frames across the keyframes' first 0.2 s, on both sides of a hold's 0.1 s: enough for every
// expression to be evaluated, where each further frame of a per-pixel step at 1080p costs a second.
async function runsOnPicture(filter: string, size = '1920x1080'): Promise<void> {
  const graph = filter.includes('[') ? filter : `[0:v]${filter}[out]`;
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `testsrc2=s=${size}:r=15:d=0.2`,
    '-filter_complex', graph, '-map', '[out]', '-f', 'null', '-',
  ]);
  expect(run.code, run.stderr).toBe(0);
}

async function runsOnSound(filter: string, channels = 2): Promise<Buffer> {
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `sine=f=300:r=48000:d=0.5`,
    '-af', `${channels === 2 ? 'pan=stereo|c0=c0|c1=0.5*c0,' : ''}${filter}`, '-f', 'f32le', '-c:a', 'pcm_f32le', '-',
  ]);
  expect(run.code, run.stderr).toBe(0);
  return run.stdout;
}

const keyed = { keyframes: { scale: [{ t: 0, v: 100 }, { t: 0.2, v: 140 }], rotation: [{ t: 0, v: 0 }, { t: 0.2, v: 30 }], opacity: [{ t: 0, v: 0 }, { t: 0.2, v: 100 }] } };


describe('built filters run in ffmpeg', () => {
  it.each<[string, string]>([
    ['the fit', fitToFrameFilter({ width: 640, height: 640, fps: 25 }, true, { sampleAspectRatio: 1.2 })],
    ['crop and flips', staticCropFlipFilter({ crop: { left: 10, top: 20 }, flipV: true, flipH: true }, frameGeometry(1920, 1080, { width: 1080, height: 1920 }), true).filter],
    ['a banded grade', bandedGradeFilter({ color: { contrast: 30, temperature: -40, tint: 10 } }, frameGeometry(1440, 1080, HD), false)],
    ...[t(0, 0, 50), t(0, 0, 150), t(0, 0, 80, 45), t(-30, 20, 70), t(10, 10, 150, 20), t(60, 0, 100)].map(
      (transform): [string, string] => [`the transform ${JSON.stringify(transform)}`, staticTransformFilter(transform, HD)],
    ),
    ['a keyframed transform', keyframedTransformFilter(keyed, '0', HD, { fps: 30, scaleFactor: 1.2, hold: { sourceTime: 0.2, enable: 'gte(t,0.1)' } })],
    ['keyed opacity', opacityFilter(keyed, '0', false)],
    ['keyed opacity on alpha', `format=yuva420p,${opacityFilter(keyed, '0', true)}`],
    ['eased fades', fadeFilters([{ type: 'in', st: 0, d: 0.1, ease: 'easeInOut' }, { type: 'out', st: 0.1, d: 0.1, ease: 'easeIn' }], 'video')],
    ['a blurred background', clipVideoChain({ target: HD, out: '[out]', key: 'k', head: '[0:v]', look: { blurBackground: true, sourceWidth: 1080, sourceHeight: 1080, transform: t(0, 0, 90) }, sourceStart: 0, rate: 1 })],
    ['a keyframed crop and grade', keyframedCropGradeFilter({ keyframes: { cropLeft: [{ t: 0, v: 0 }, { t: 0.2, v: 50 }], tint: [{ t: 0, v: -100 }, { t: 0.2, v: 100 }] }, color: { contrast: 20 }, flipH: true, fit: 'fill' }, frameGeometry(1440, 1080, HD), 0, 1, false)],
    ['a keyframed crop on a transparent layer', `format=yuva420p,${keyframedCropGradeFilter({ keyframes: { cropBottom: [{ t: 0, v: 10 }, { t: 0.2, v: 60 }] }, flipV: true }, frameGeometry(1080, 1350, HD), 2, 0.5, true)}`],
    ['a blurred background behind a keyframed crop', clipVideoChain({ target: HD, out: '[out]', key: 'k', head: '[0:v]', look: { blurBackground: true, keyframes: { cropLeft: [{ t: 0, v: 0 }, { t: 0.2, v: 30 }] }, sourceWidth: 1080, sourceHeight: 1080 }, sourceStart: 0, rate: 1 })],
    ['a full clip chain', clipVideoChain({ target: HD, out: '[out]', key: 'k', head: '[0:v]', look: { ...keyed, fit: 'fill', crop: { right: 30 }, color: { saturation: 50 }, sourceWidth: 1080, sourceHeight: 1080 }, tail: opacityFilter(keyed, '0', false), sourceStart: 0, rate: 1.5, timedTail: true })],
  ])('%s', async (_name, filter) => {
    expect(filter).not.toBe('');
    await runsOnPicture(filter);
  }, REAL_RUN_LIMIT_MS);

  // ffmpeg's fit of a white picture, in the export's yuv420p, is read back: its white area is the size the geometry gives,
  // centred, so the bars the crop and grade steps cut away are the ones ffmpeg drew.
  it.each(FITS)('the fit of %s is as wide and high as the geometry says', async (_name, [sw, sh], [W, H], contained) => {
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', `color=white:s=${sw}x${sh}:d=0.1`, '-frames:v', '1',
      '-vf', `format=yuv420p,${fitToFrameFilter({ width: W, height: H }, false)},format=yuv420p,format=gray`, '-f', 'rawvideo', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    expect(run.stdout.length).toBe(W * H);
    const white = (i: number) => run.stdout[i]! > 128;
    const row = Array.from({ length: W }, (_, x) => white(Math.floor(H / 2) * W + x));
    const column = Array.from({ length: H }, (_, y) => white(y * W + Math.floor(W / 2)));
    expect([row.filter(Boolean).length, column.filter(Boolean).length]).toEqual([contained.width, contained.height]);
    const { x, y } = pictureOffset(frameGeometry(sw, sh, { width: W, height: H })!);
    expect([row.indexOf(true), column.indexOf(true)]).toEqual([x, y]);
  }, REAL_RUN_LIMIT_MS);

  it('black and silent fillers run', async () => {
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', blackVideoSource(0.3, undefined, { width: 320, height: 180, fps: 25 }),
      '-f', 'lavfi', '-i', silenceSource(0.3, 0.015, { sampleRate: 44100, channelLayout: 'mono' }), '-f', 'null', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
  }, REAL_RUN_LIMIT_MS);

  it.each([
    ['a pan and every still band', toneFilterChain({ audioSettings: { pan: 40, bass: 6, mid: -3, treble: 2, lowCut: 120 }, sourceAudioChannels: 2 }, 0, 1)],
    ['keyframed bands and pan', toneFilterChain({ keyframes: { pan: [{ t: 0, v: -100 }, { t: 0.5, v: 100 }], bass: [{ t: 0, v: -12 }, { t: 0.5, v: 12 }], lowCut: [{ t: 0, v: 0 }, { t: 0.5, v: 300 }] }, sourceAudioChannels: 2 }, 1, 1)],
    ['volume, tone and fades of a clip', clipAudioChain({ volume: 50, audioSettings: { mid: 4 }, keyframes: { volume: [{ t: 0, v: 0 }, { t: 0.4, v: 200 }] } }, 0, 1, [{ type: 'in', st: 0, d: 0.1 }, { type: 'out', st: 0.3, d: 0.2, soundEase: 'easeInOut' }])],
  ])('%s runs', async (_name, filter) => {
    await runsOnSound(filter);
  }, REAL_RUN_LIMIT_MS);

  it('a keyframed low cut at 0 leaves the sound unchanged', async () => {
    const filter = keyframedToneFilter({ keyframes: { lowCut: [{ t: 0, v: 0 }, { t: 1, v: 0 }] } }, 'lowCut', 't');
    const plain = await runsOnSound('anull');
    const cut = await runsOnSound(filter);
    expect(cut.equals(plain)).toBe(true);
  }, REAL_RUN_LIMIT_MS);

  it('a keyframed bass matches the still biquad where its keys hold the same gain', async () => {
    const still = new Float32Array((await runsOnSound(toneFilterChain({ audioSettings: { bass: 9 } }, 0, 1))).buffer.slice(0));
    const moving = new Float32Array((await runsOnSound(toneFilterChain({ keyframes: { bass: [{ t: 0, v: 9 }, { t: 1, v: 9 }] } }, 0, 1))).buffer.slice(0));
    expect(moving.length).toBe(still.length);
    let worst = 0;
    for (let i = 0; i < still.length; i += 1) worst = Math.max(worst, Math.abs(still[i] - moving[i]));
    expect(worst).toBeLessThan(1e-4);
  }, REAL_RUN_LIMIT_MS);
});

// The preview applies the same fades live: its factor at a moment is what ffmpeg's filters make.
describe('fadeGainAt follows the encoder fades', () => {
  const soundAt = async (fades: Fade[], times: number[]) => {
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'aevalsrc=0.5:s=48000:d=1', '-af', fadeFilters(fades, 'audio'), '-f', 'f32le', '-c:a', 'pcm_f32le', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    return times.map((time) => run.stdout.readFloatLE(Math.round(time * 48000) * 4) / 0.5);
  };
  it.each([
    ['in, default ease', [{ type: 'in', st: 0.2, d: 0.4 }]],
    ['out, default ease', [{ type: 'out', st: 0.3, d: 0.5 }]],
    ['in linear, out eased in and out', [{ type: 'in', st: 0, d: 0.3, soundEase: 'linear' }, { type: 'out', st: 0.5, d: 0.4, soundEase: 'easeInOut' }]],
    ['in eased out, out eased in', [{ type: 'in', st: 0.1, d: 0.4, soundEase: 'easeOut' }, { type: 'out', st: 0.6, d: 0.3, soundEase: 'easeIn' }]],
  ] as Array<[string, Fade[]]>)('%s', async (_, fades) => {
    const times = [0.05, 0.15, 0.3, 0.45, 0.55, 0.7, 0.8, 0.95];
    const heard = await soundAt(fades, times);
    times.forEach((time, i) => expect(fadeGainAt(fades, 'audio', time), `at ${time}`).toBeCloseTo(heard[i]!, 2));
  }, REAL_RUN_LIMIT_MS);

  it('a linear picture fade in and an eased one out give the encoder brightness', async () => {
    const fades: Fade[] = [{ type: 'in', st: 0, d: 0.4 }, { type: 'out', st: 0.6, d: 0.4, ease: 'easeIn' }];
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=16x16:r=10:d=1', '-vf', `${fadeFilters(fades, 'video')},format=gray`,
      '-f', 'rawvideo', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    for (const frameIndex of [1, 2, 5, 7, 8]) {
      const luma = run.stdout[frameIndex * 256 + 8 * 16 + 8]!;
      expect(fadeGainAt(fades, 'video', frameIndex / 10), `frame ${frameIndex}`).toBeCloseTo(luma / 255, 1);
    }
  }, REAL_RUN_LIMIT_MS);
});
