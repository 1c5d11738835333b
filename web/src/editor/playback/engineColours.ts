// Whether this page engine draws limited-range BT.709 video in its true colours. Its software video
// conversion (no graphics card) weighs that matrix's Cb by 2.0 where the matrix has 2.112, so blue
// comes out up to 12 levels off (yellow's 0 as 12), whatever the codec, bit depth or chroma
// subsampling, while it draws BT.601 and full-range BT.709 within 2 levels. Such a source then plays
// from a full-range copy. The engine is asked once per page: a flat yellow frame coded as such
// footage is, drawn onto a canvas (the same conversion the stage uses) and read back.

import { isHdr } from '../../media/mediaSources';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { mediaAddress } from '../../project/store/files';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { codedInBt601 } from '../render/clipFilters';

const SIDE = 64;
const LOAD_TIMEOUT_MS = 10_000;
const DRAW_ATTEMPTS = 40;
const DRAW_RETRY_MS = 50;
/** A probe that gives no reading is made again this many times before the engine is taken as right. */
const PROBE_ATTEMPTS = 3;
/** Blue of a yellow frame above this level is the faulty weighing (about 12), not coding noise. */
const BLUE_LIMIT = 6;

/** Video whose values the engine reads as limited-range BT.709 (tagged so, or untagged HD). */
export const limitedBt709 = (info: SourceInfo): boolean =>
  info.hasVideo && info.isImage !== true && !isHdr(info) && info.colorRange !== 'pc' && !codedInBt601(info);

/** The ffmpeg arguments of the probe's frame. */
export const probeFrameArgs = (output: string): string[] => [
  '-hide_banner', '-y', '-f', 'lavfi',
  '-i', `color=c=0xffff00:s=${SIDE}x${SIDE}:r=1:d=1,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd,format=yuv420p`,
  '-frames:v', '1', '-c:v', 'libx264', '-qp', '0',
  '-color_primaries', 'bt709', '-color_trc', 'bt709', '-colorspace', 'bt709', '-color_range', 'tv',
  output,
];

/** The red, green and blue the engine draws at the middle of the video's first frame. */
function drawnMiddle(url: string): Promise<[number, number, number]> {
  return new Promise((resolve, reject) => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    const done = () => {
      clearTimeout(timer);
      video.removeAttribute('src');
      video.load();
    };
    const timer = setTimeout(() => {
      done();
      reject(new Error('the colour probe did not load'));
    }, LOAD_TIMEOUT_MS);
    video.onerror = () => {
      done();
      reject(new Error(`the colour probe does not play: ${video.error?.message ?? 'unknown error'}`));
    };
    video.onloadeddata = () => {
      const canvas = document.createElement('canvas');
      canvas.width = SIDE;
      canvas.height = SIDE;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      // On a busy machine the frame can reach the canvas a little after the element says it has
      // it: until then the canvas stays clear, which is no reading at all.
      const read = (attempt: number) => {
        try {
          if (!context) throw new Error('no canvas to read the colour probe on');
          context.drawImage(video, 0, 0, SIDE, SIDE);
          const [r, g, b, a] = context.getImageData(SIDE / 2, SIDE / 2, 1, 1).data;
          if (a === 0 && attempt < DRAW_ATTEMPTS) {
            setTimeout(() => read(attempt + 1), DRAW_RETRY_MS);
            return;
          }
          resolve([r!, g!, b!]);
        } catch (error) {
          reject(error);
        }
        done();
      };
      read(1);
    };
    video.src = url;
  });
}

/** Reads a drawn yellow: off when blue is high while red and green are right; null when unreadable. */
export function yellowDrawnOff([r, g, b]: readonly [number, number, number]): boolean | null {
  if (r < 240 || g < 240) return null;
  return b > BLUE_LIMIT;
}

let verdict: Promise<boolean> | undefined;

/**
 * Whether the engine draws limited-range BT.709 off. A probe that cannot be made or read says no:
 * nothing is copied for a fault that was not seen.
 */
export function drawsLimitedBt709Off(): Promise<boolean> {
  verdict ??= (async () => {
    const runner = await ffmpegRunner().catch(() => undefined);
    if (!runner) {
      console.warn('[preview] could not probe how the engine draws BT.709 footage (no ffmpeg); playing it as it is');
      return false;
    }
    for (let attempt = 1; attempt <= PROBE_ATTEMPTS; attempt += 1) {
      const off = await probeOnce(runner, attempt === PROBE_ATTEMPTS);
      if (off !== null) return off;
    }
    return false;
  })();
  return verdict;
}

/** One probe: whether the engine draws the yellow off, or null when it gave no reading. */
async function probeOnce(runner: Awaited<ReturnType<typeof ffmpegRunner>>, last: boolean): Promise<boolean | null> {
  let file: string | undefined;
  try {
    // Named for this page alone: another window may probe at the same time.
    file = await runner.tempPath(`colour-probe-${Math.random().toString(36).slice(2)}.mp4`);
    await runner.run(probeFrameArgs(file));
    const drawn = await drawnMiddle(mediaAddress(file));
    const off = yellowDrawnOff(drawn);
    if (off === null && last) console.warn('[preview] the colour probe reads', drawn.join(','), 'for yellow; playing BT.709 footage as it is');
    else if (off) console.info('[preview] this engine draws limited-range BT.709 off (yellow as', drawn.join(','), '); such footage plays from a full-range copy');
    return off;
  } catch (error) {
    if (last) console.warn('[preview] could not probe how the engine draws BT.709 footage; playing it as it is', error);
    return null;
  } finally {
    if (file) await runner.removeFile(file).catch(() => undefined);
  }
}
