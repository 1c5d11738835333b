// The one colour model of a look (brightness, contrast, saturation, temperature, tint) for both
// renderers: a 4 x 5 RGB matrix that the preview hands to an SVG colour-matrix filter and the
// export turns into ffmpeg filters computing the same sums, clipped once at the end, on the same
// BT.709 RGB. A look that works on YUV instead clips each of Y, Cb and Cr on its own, which near
// white or a saturated colour gives another colour than the matrix does.

import { normalizeColorCorrection, type ColorCorrection } from '../../project/model/clipLook';
import type { ColorGrade } from '../../project/model/clips';
import { roundTo } from '../../project/model/values';

/** The gains and shifts of a correction: luma gain and offset, chroma gain, Cb and Cr shifts. */
export function colorCorrectionGains(color: ColorCorrection = {}) {
  const B = (color.brightness ?? 0) / 100;
  const C = 1 + (color.contrast ?? 0) / 100;
  const S = 1 + (color.saturation ?? 0) / 100;
  const T = (color.temperature ?? 0) / 100;
  const N = (color.tint ?? 0) / 100;
  return {
    gain: 2 ** B * C,
    offset: 0.5 * (1 - C),
    chromaGain: 2 ** B * C * S,
    cbShift: S * (-0.08 * T + 0.06 * N),
    crShift: S * (0.08 * T + 0.06 * N),
  };
}

const five = (v: number) => roundTo(v, 5);
const LUMA = [0.2126, 0.7152, 0.0722] as const;

/**
 * The 4 x 5 RGB colour matrix (row-major, 20 values, offsets in 0..1) of a correction: luma scaled
 * by the gain and moved by the offset, the colour difference scaled by the chroma gain, and the Cb
 * and Cr shifts turned into RGB through the BT.709 matrix.
 */
export function colorCorrectionMatrix(color: ColorCorrection | undefined): number[] {
  const g = colorCorrectionGains(color);
  const cr = g.crShift;
  const cb = g.cbShift;
  const shifts = [1.5748 * cr, -(1.8556 * 0.0722 * cb + 1.5748 * 0.2126 * cr) / 0.7152, 1.8556 * cb];
  const matrix: number[] = [];
  for (let e = 0; e < 3; e += 1) {
    for (let n = 0; n < 3; n += 1) {
      matrix.push(five((g.gain - g.chromaGain) * LUMA[n] + (e === n ? g.chromaGain : 0)));
    }
    matrix.push(0, five(g.offset + shifts[e]));
  }
  matrix.push(0, 0, 0, 1, 0);
  return matrix.map((v) => (Object.is(v, -0) ? 0 : v));
}

/** A colour-grade clip's correction: the clip colour model's fields, saturation as a change from 100. */
export const gradeCorrection = (grade: ColorGrade): ColorCorrection => ({
  brightness: grade.brightness,
  contrast: grade.contrast,
  saturation: grade.saturation - 100,
  temperature: grade.temperature,
  tint: grade.tint,
});

const number = (v: number) => String(Object.is(roundTo(v, 9), -0) ? 0 : roundTo(v, 9));
const CHANNELS = ['r', 'g', 'b'] as const;

// swscale's packed-RGB and YUV-to-YUV conversions are a level or two off; to and from planar RGB with
// exact rounding they are exact. Chroma is repeated and picked, not filtered, so that a colour's
// edge stays where it was and a YUV picture's own chroma comes back unchanged. The range of what
// is read is the frame's own.
const EXACT = 'flags=accurate_rnd+neighbor';
const rgbOf = (matrix: 'bt601' | 'bt709') => `scale=in_color_matrix=${matrix}:${EXACT}`;
const BT709_OF_RGB = `scale=out_color_matrix=bt709:out_range=tv:${EXACT}`;

/** BT.601 YUV as the BT.709 YUV an export is tagged with, through 16-bit RGB. */
export const bt601ToBt709 = (alpha: boolean): string =>
  [rgbOf('bt601'), alpha ? 'format=gbrap16le' : 'format=gbrp16le', BT709_OF_RGB, alpha ? 'format=yuva420p' : 'format=yuv420p'].join(',');

export interface MatrixFilterOptions {
  /** The picture carries alpha to keep (a keyed or transparent layer). */
  alpha: boolean;
  /** Alpha only marks what is not picture (bars), which turns black; the result has no alpha. */
  flatten?: boolean;
  /** A timeline condition outside which the colours pass unchanged. */
  enable?: string;
}

const outputFormat = (options: MatrixFilterOptions) => (options.alpha && !options.flatten ? 'format=yuva444p' : 'format=yuv444p');

/**
 * The export's filters for a colour matrix. "colorchannelmixer" takes no constant and clips, and
 * its weights stay within ±2, so each row is done in two exact steps at 16 bits: the mixer maps the
 * row's whole reach over the RGB cube onto 0..1 (weights divided by the reach, the constant through
 * the alpha weight on opaque alpha), and "lutrgb" stretches it back and clips once. The picture is
 * read as 8-bit RGB first, as the page engine draws it. With alpha the mixer works on premultiplied
 * colour, so that a half-transparent pixel gets the whole constant as the preview gives it.
 */
export function colorMatrixFilter(matrix: readonly number[], options: MatrixFilterOptions): string {
  const enable = options.enable ? `:enable='${options.enable}'` : '';
  const rows = CHANNELS.map((_, r) => {
    const weights = matrix.slice(r * 5, r * 5 + 3);
    const offset = matrix[r * 5 + 4];
    const low = offset + weights.reduce((sum, w) => sum + Math.min(0, w), 0);
    const high = offset + weights.reduce((sum, w) => sum + Math.max(0, w), 0);
    // A row of no reach is a constant: any width keeps it.
    return { weights, offset, low, reach: Math.max(high - low, 1e-6) };
  });
  const mixer = CHANNELS.flatMap((out, r) => {
    const { weights, offset, low, reach } = rows[r];
    return [...CHANNELS.map((from, k) => `${out}${from}=${number(weights[k] / reach)}`), `${out}a=${number((offset - low) / reach)}`];
  }).join(':');
  const stretch = CHANNELS.map((c, r) => `${c}='clip(val*${number(rows[r].reach)}+maxval*${number(rows[r].low)},0,maxval)'`).join(':');
  const mix = `colorchannelmixer=${mixer}${enable}`;
  return [
    // Pictures inside the export's graph are BT.709 YUV: other footage is converted at its read.
    rgbOf('bt709'),
    'format=gbrap',
    'format=gbrap16le',
    ...(options.alpha ? ['premultiply=inplace=1', mix, 'unpremultiply=inplace=1'] : [mix]),
    `lutrgb=${stretch}${enable}`,
    ...(options.alpha && options.flatten ? ['premultiply=inplace=1'] : []),
    BT709_OF_RGB,
    outputFormat(options),
  ].join(',');
}

export type ColorValues = Record<'brightness' | 'contrast' | 'saturation' | 'temperature' | 'tint', string>;

/**
 * The same colour model with values that change over time (ffmpeg expressions of T), as one
 * per-pixel step on RGB: each row works out the chroma gain, the luma's extra gain and the row's
 * offset once, then every pixel is cg × c + (g - cg) × Y + offset, clipped once and rounded.
 */
export function keyframedColorFilter(values: ColorValues, options: MatrixFilterOptions): string {
  const { brightness: B, contrast: C, saturation: S, temperature: T, tint: N } = values;
  const gain = `pow(2,(${B})/100)*(1+(${C})/100)`;
  const cb = `(1+(${S})/100)*(-0.08*(${T})/100+0.06*(${N})/100)`;
  const cr = `(1+(${S})/100)*(0.08*(${T})/100+0.06*(${N})/100)`;
  // ffmpeg's expressions take no minus before a bracket, so green's shift is written term by term.
  const shifts = [`1.5748*${cr}`, `${number((-1.8556 * 0.0722) / 0.7152)}*${cb}+${number((-1.5748 * 0.2126) / 0.7152)}*${cr}`, `1.8556*${cb}`];
  const luma = `(${LUMA[0]}*r(X,Y)+${LUMA[1]}*g(X,Y)+${LUMA[2]}*b(X,Y))`;
  const flatten = options.alpha && options.flatten === true;
  const planes = CHANNELS.map((c, e) => {
    const terms = [`${gain}*(1+(${S})/100)`, `${gain}-ld(0)`, `255*(0.5*(0-(${C}))/100+(${shifts[e]}))+0.5`];
    // The value is rounded by the half added to the offset: geq stores it cut to a whole number.
    const pixel = `clip(ld(0)*${c}(X,Y)+ld(1)*${luma}+ld(2),0,255)${flatten ? '*alpha(X,Y)/255' : ''}`;
    return `${c}='if(eq(X,0),${terms.map((term, i) => `st(${i},${term})`).join(';')});${pixel}'`;
  });
  planes.push(options.alpha && !flatten ? `a='alpha(X,Y)'` : `a=255`);
  const enable = options.enable ? `:enable='${options.enable}'` : '';
  return [rgbOf('bt709'), 'format=gbrap', `geq=${planes.join(':')}${enable}`, BT709_OF_RGB, outputFormat(options)].join(',');
}

/** The export's filters for a correction, or undefined for a neutral one. */
export function colorCorrectionFilter(color: ColorCorrection | undefined, options: MatrixFilterOptions): string | undefined {
  return normalizeColorCorrection(color) ? colorMatrixFilter(colorCorrectionMatrix(color), options) : undefined;
}
