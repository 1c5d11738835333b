// The filters that make one clip look and sound in an export as the editor shows it: the fit into
// the frame, crop and flips, the colour grade, the still and keyframed transform, the blurred
// background, fades, volume, tone and tempo, and the black and silent fillers of gaps. Each builder
// returns filter text ("" when nothing is needed); the render graph joins them.

import { atempoChain, COLOR_KEYS, easeCubic, normalizeColorCorrection, type ChromaKey, type ColorCorrection, type Crop, type Ease, type Transform } from '../../project/model/clipLook';
import { dynamicsFilter } from '../../project/model/dynamics';
import { easeExpression, keyframeExpression, type KeyframeTracks } from '../../project/model/keyframes';
import { bt601ToBt709, colorCorrectionFilter, colorCorrectionMatrix, colorMatrixFilter, keyframedColorFilter, type ColorValues } from './colorLook';
import { keyframedTransformFilter, keyframedVolumeFilter } from './expressions';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { keyNumber, rateText, seconds } from './filterNumbers';
import { stereoAsHeard } from './heardStereo';
import { keyMatteGraph } from './keyMatte';
import { toneFilterChain } from './toneFilters';

export interface Frame {
  width?: number;
  height?: number;
  fps?: number;
}

export const even = (v: number, minimum = 2) => Math.max(minimum, Math.round(v / 2) * 2);
export const evenCeil = (v: number) => Math.max(0, Math.ceil(v / 2) * 2);

const sideOf = (v: number | undefined) => (v !== undefined && Number.isFinite(v) && Math.round(v) >= 2 ? Math.round(v) : undefined);
const validRate = (v: number | undefined) => (v !== undefined && Number.isFinite(v) && v > 0 ? v : undefined);

export function frameSize(frame: Frame | undefined): { W: number; H: number } | undefined {
  const W = sideOf(frame?.width);
  const H = sideOf(frame?.height);
  return W !== undefined && H !== undefined ? { W, H } : undefined;
}

const padColor = (transparent: boolean | undefined) => (transparent ? '0x00000000' : 'black');

/** "scale=trunc(iw*sar/2)*2:ih,setsar=1" when the pixels are not square. */
export function squarePixelFix(sampleAspectRatio: number | undefined): string {
  const sar = sampleAspectRatio;
  return sar !== undefined && sar > 0 && Math.abs(sar - 1) > 1e-6 ? 'scale=trunc(iw*sar/2)*2:ih,setsar=1' : '';
}

/**
 * A source the user turned is decoded as stored ("-noautorotate") and turned by `turnFilter`: the
 * ffmpeg we ship cannot replace a stream's display rotation on input, and decoding with its own
 * rotation would leave the user's quarter turns out. Untouched sources keep ffmpeg's own turning.
 */
export const turnInputArgs = (info: SourceInfo): string[] => (info.turn ? ['-noautorotate'] : []);

/** The turn that shows a turned source upright: its resulting rotation, counter-clockwise degrees. */
const BT601_MATRICES = new Set(['bt470bg', 'smpte170m']);

/**
 * Whether a video's picture is coded with the BT.601 matrix: as its tag says, else as players read
 * an untagged video (BT.601 below 720 coded lines, BT.709 from there), the page engine included.
 */
export function codedInBt601(info: SourceInfo): boolean {
  if (info.isImage || !info.hasVideo) return false;
  if (info.colorSpace) return BT601_MATRICES.has(info.colorSpace);
  const quarter = info.rotation === 90 || info.rotation === 270;
  const codedHeight = quarter ? info.width : info.height;
  return typeof codedHeight === 'number' && codedHeight > 0 && codedHeight < 720;
}

/**
 * An export is tagged BT.709, so a picture comes to that matrix at its read, exactly, so that the
 * export shows the colours the preview shows: a BT.601 video's values are converted, and a still
 * (RGB, or a JPEG's full-range BT.601) is coded with it, alpha kept. Left to ffmpeg a still would be
 * coded with BT.601 and read back duller (pure green as 213).
 */
export const toBt709Filter = (info: SourceInfo): string => {
  if (info.isImage) return bt601ToBt709(true);
  return codedInBt601(info) ? bt601ToBt709(info.hasAlpha === true) : '';
};

export function turnFilter(info: SourceInfo): string {
  if (!info.turn) return '';
  switch (info.rotation ?? 0) {
    case 90:
      return 'transpose=cclock';
    case 180:
      return 'hflip,vflip';
    case 270:
      return 'transpose=clock';
    default:
      return '';
  }
}

/**
 * The size of a picture fitted inside a frame. A side that falls short of the frame's by less than a
 * pixel is the frame's: that shortfall is rounding, not shape (1920 x 1080 at 854 x 480 is 853.33
 * wide), and keeping it would show as a dark line along the frame's edge.
 */
export function containedSize(sw: number, sh: number, W: number, H: number): { width: number; height: number } {
  const side = (exact: number, frame: number) => (frame - exact < 1 ? frame : Math.round(exact));
  return { width: side((H * sw) / sh, W), height: side((W * sh) / sw, H) };
}

/** The scale step that gives the input the size `containedSize` gives it, worked out by ffmpeg from the input's own size. */
const containedScale = (W: number, H: number) =>
  `scale=w='if(lt(${W}-${H}*iw/ih,1),${W},round(${H}*iw/ih))':h='if(lt(${H}-${W}*ih/iw,1),${H},round(${W}*ih/iw))'`;

export function fitToFrameFilter(
  frame: Frame | undefined,
  withRate = true,
  options: { transparent?: boolean; sampleAspectRatio?: number } = {},
): string {
  const parts = [squarePixelFix(options.sampleAspectRatio)];
  const size = frameSize(frame);
  if (size) {
    const { W, H } = size;
    parts.push(
      `${containedScale(W, H)},pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=${padColor(options.transparent)}`,
      'setsar=1',
    );
  }
  const rate = validRate(frame?.fps);
  if (withRate && rate !== undefined) parts.push(`fps=${rateText(rate)}`);
  return parts.filter(Boolean).join(',');
}

// ---- geometry -------------------------------------------------------------------------------

export interface FrameGeometry {
  sw: number;
  sh: number;
  width: number;
  height: number;
  contained: { width: number; height: number };
}

export function frameGeometry(sw: number | undefined, sh: number | undefined, frame: Frame | undefined): FrameGeometry | undefined {
  const size = frameSize(frame);
  if (!size || !(sw !== undefined && sw > 0 && Number.isFinite(sw)) || !(sh !== undefined && sh > 0 && Number.isFinite(sh))) return undefined;
  const { W, H } = size;
  return {
    sw,
    sh,
    width: W,
    height: H,
    contained: containedSize(sw, sh, W, H),
  };
}

/** The even offset of the contained picture inside its bars. */
export function pictureOffset(g: FrameGeometry): { x: number; y: number } {
  return {
    x: Math.floor(Math.floor((g.width - g.contained.width) / 2) / 2) * 2,
    y: Math.floor(Math.floor((g.height - g.contained.height) / 2) / 2) * 2,
  };
}

const hasBars = (g: FrameGeometry) => g.contained.width < g.width || g.contained.height < g.height;
const barCut = (g: FrameGeometry) => {
  const { x, y } = pictureOffset(g);
  return `crop=${g.contained.width}:${g.contained.height}:${x}:${y}`;
};

// ---- look -----------------------------------------------------------------------------------

export interface ClipLookInput {
  transform?: Transform;
  keyframes?: KeyframeTracks;
  fit?: 'fit' | 'fill';
  blurBackground?: boolean;
  color?: ColorCorrection;
  crop?: Crop;
  flipH?: boolean;
  flipV?: boolean;
  sourceWidth?: number;
  sourceHeight?: number;
  opacity?: number;
}

const cropSides = (crop: Crop | undefined) => {
  const left = crop?.left ?? 0;
  const top = crop?.top ?? 0;
  return { left, top, right: Math.min(crop?.right ?? 0, 95 - left), bottom: Math.min(crop?.bottom ?? 0, 95 - top) };
};
const hasCrop = (crop: Crop | undefined) => {
  const c = cropSides(crop);
  return c.left > 0 || c.top > 0 || c.right > 0 || c.bottom > 0;
};

/** Crop and flips of a picture already fitted into the frame; a crop also reports the new source size. */
export function staticCropFlipFilter(
  look: ClipLookInput,
  geometry: FrameGeometry | undefined,
  transparent = false,
): { filter: string; size?: { width: number; height: number } } {
  const flips = [look.flipH ? 'hflip' : '', look.flipV ? 'vflip' : ''].filter(Boolean);
  const cropped = hasCrop(look.crop);
  if (!cropped && flips.length === 0) return { filter: '' };
  if (!geometry) return { filter: flips.join(',') };
  const parts: string[] = [];
  const bars = hasBars(geometry);
  if (bars) parts.push(barCut(geometry));
  const { W, H } = { W: geometry.width, H: geometry.height };
  const alpha = transparent ? ['format=yuva420p'] : [];
  if (!cropped) {
    parts.push(...flips);
    if (bars) {
      const { x, y } = pictureOffset(geometry);
      parts.push(...alpha, `pad=${W}:${H}:${x}:${y}:color=${padColor(transparent)}`);
    }
    return { filter: parts.join(',') };
  }
  const c = cropSides(look.crop);
  const cw = geometry.contained.width;
  const ch = geometry.contained.height;
  const g = Math.max(2, Math.round((cw * (100 - c.left - c.right)) / 100));
  const h = Math.max(2, Math.round((ch * (100 - c.top - c.bottom)) / 100));
  parts.push(
    ...flips,
    `crop=${g}:${h}:${Math.round((cw * c.left) / 100)}:${Math.round((ch * c.top) / 100)}`,
    containedScale(W, H),
    ...alpha,
    `pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=${padColor(transparent)}`,
    'setsar=1',
  );
  return { filter: parts.join(','), size: { width: g, height: h } };
}

/** The colour grade, kept off the bars (which stay black) when the picture does not fill the frame. */
export function bandedGradeFilter(look: ClipLookInput, geometry: FrameGeometry | undefined, skip: boolean, alpha = false): string {
  const grade = colorCorrectionFilter(look.color, { alpha }) ?? '';
  if (grade === '' || !geometry || skip || !hasBars(geometry)) return grade;
  const { x, y } = pictureOffset(geometry);
  return `${barCut(geometry)},${grade},pad=${geometry.width}:${geometry.height}:${x}:${y}:color=black`;
}

export const rowTermsError = (n: number) => `geq plane needs ${n} row terms`;
const MAX_ROW_TERMS = 10;
const CROP_GRADE_KEYS = ['cropLeft', 'cropTop', 'cropRight', 'cropBottom', 'brightness', 'contrast', 'saturation', 'temperature', 'tint'];

/** One plane: the row terms computed once per row (registers 0..n-1), then the pixel expression. */
function cachedPlane(terms: readonly string[], pixel: string): string {
  if (terms.length > MAX_ROW_TERMS) throw new Error(rowTermsError(terms.length));
  return `if(eq(X,0),${terms.map((term, i) => `st(${i},${term})`).join(';')});${pixel}`;
}

/**
 * Keyframed crop and grade as one per-pixel resampling of the fitted picture at source time
 * `start + T × rate`; "" when no crop or colour value is keyframed.
 */
export function keyframedCropGradeFilter(look: ClipLookInput, geometry: FrameGeometry | undefined, start: number, rate: number, alpha: boolean): string {
  const keys = look.keyframes ?? {};
  if (!geometry || !CROP_GRADE_KEYS.some((name) => (keys[name]?.length ?? 0) > 0)) return '';
  const time = `(${keyNumber(start)}+T*${keyNumber(rate)})`;
  const crop = look.crop ?? {};
  const color = look.color ?? {};
  const statics: Record<string, number> = {
    cropLeft: crop.left ?? 0,
    cropTop: crop.top ?? 0,
    cropRight: crop.right ?? 0,
    cropBottom: crop.bottom ?? 0,
    ...Object.fromEntries(['brightness', 'contrast', 'saturation', 'temperature', 'tint'].map((name) => [name, color[name as keyof ColorCorrection] ?? 0])),
  };
  const P = (name: string) => `(${keyframeExpression(name, keys[name], time, statics[name])})`;
  const { width: W, height: H } = geometry;
  const m = keyNumber(geometry.contained.width / W);
  const h = keyNumber(geometry.contained.height / H);
  const offset = pictureOffset(geometry);
  const g = keyNumber(offset.x / W);
  const y0 = keyNumber(offset.y / H);
  const top = `${P('cropTop')}/100`;
  const zoom = look.fit === 'fill' ? 'max' : 'min';
  let row = `(${y0}+${h}*${top}+(Y/H-ld(5))/ld(3))*H`;
  if (look.flipV) row = `((2*${y0}+${h})-(${row})/H)*H-1`;
  let column = `(${g}+${m}*ld(0)+(X/W-ld(4))/ld(3))*W`;
  if (look.flipH) column = `((2*${g}+${m})-(${column})/W)*W-1`;
  const shared = [
    `${P('cropLeft')}/100`,
    `${m}*(1-ld(0)-min(${P('cropRight')}/100,0.95-ld(0)))`,
    `${h}*(1-${top}-min(${P('cropBottom')}/100,0.95-${top}))`,
    `${zoom}(1/ld(1),1/ld(2))`,
    '(1-ld(1)*ld(3))/2',
    '(1-ld(2)*ld(3))/2',
    row,
    'between(Y/H,ld(5),1-ld(5))',
  ];
  const inside = 'ld(7)*between(X/W,ld(4),1-ld(4))';
  const luma = cachedPlane(shared, `if(${inside},lum(${column},ld(6)),16)`);
  const chroma = (plane: 'cb' | 'cr') => cachedPlane(shared, `if(${inside},${plane}(${column},ld(6)),128)`);
  const colourKeyed = COLOR_KEYS.some((name) => (keys[name]?.length ?? 0) > 0);
  const coloured = colourKeyed || normalizeColorCorrection(look.color) !== undefined;
  // The colours follow on RGB, as the preview's colour matrix works; the bars are marked by alpha
  // so that they stay black under a colour that lifts black.
  const marked = alpha || coloured;
  const planes = [`lum='${luma}'`, `cb='${chroma('cb')}'`, `cr='${chroma('cr')}'`];
  if (marked) planes.push(`a='${cachedPlane(shared, `if(${inside},alpha(${column},ld(6)),0)`)}'`);
  const resampled = `format=${marked ? 'yuva444p' : 'yuv444p'},geq=${planes.join(':')}`;
  if (!coloured) return resampled;
  const options = { alpha: true, flatten: !alpha };
  const colour = colourKeyed
    ? keyframedColorFilter(Object.fromEntries(COLOR_KEYS.map((name) => [name, P(name)])) as ColorValues, options)
    : colorMatrixFilter(colorCorrectionMatrix(look.color), options);
  return `${resampled},${colour}`;
}

const IDENTITY = 1e-9;

/** A still position, scale and rotation inside the frame; "" for the identity. */
export function staticTransformFilter(transform: Transform | undefined, frame: Frame | undefined, options: { transparent?: boolean } = {}): string {
  const size = frameSize(frame);
  if (!transform || !size) return '';
  const { W, H } = size;
  const s = transform.scale / 100;
  const theta = (transform.rotation * Math.PI) / 180;
  const px = (W * transform.x) / 100;
  const py = (H * transform.y) / 100;
  if (transform.x === 0 && transform.y === 0 && Math.abs(s - 1) <= IDENTITY && transform.rotation === 0) return '';
  const pad = padColor(options.transparent);
  const fill = options.transparent ? 'none' : 'black';
  const rotated = transform.rotation !== 0;
  const shifted = transform.x !== 0 || transform.y !== 0;
  const enlarged = s > 1 + IDENTITY;
  const c = Math.abs(Math.cos(theta));
  const sn = Math.abs(Math.sin(theta));
  const boxW = s * (W * c + H * sn);
  const boxH = s * (W * sn + H * c);
  const exceeds = Math.abs(px) + boxW / 2 > W / 2 + 0.5 || Math.abs(py) + boxH / 2 > H / 2 + 0.5;
  if ((enlarged && (rotated || shifted)) || (shifted && exceeds)) return generalTransform(W, H, s, theta, px, py, pad, fill);
  const parts: string[] = [];
  const scaled = Math.abs(s - 1) > IDENTITY;
  if (s < 1 - IDENTITY) parts.push(`scale=${even(Math.round(W * s))}:${even(Math.round(H * s))}`);
  else if (enlarged) parts.push(`crop=${even(Math.round(W / s))}:${even(Math.round(H / s))}:(iw-ow)/2:(ih-oh)/2`, `scale=${W}:${H}`);
  if (rotated) parts.push(`rotate=${keyNumber(theta)}:ow=${W}:oh=${H}:c=${fill}`);
  else if (s < 1 - IDENTITY) parts.push(`pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=${pad}`);
  if (shifted) {
    const bx = Math.round(px);
    const by = Math.round(py);
    parts.push(`pad=${W + 2 * Math.abs(bx)}:${H + 2 * Math.abs(by)}:${Math.abs(bx)}:${Math.abs(by)}:color=${pad}`, `crop=${W}:${H}:${Math.abs(bx) - bx}:${Math.abs(by) - by}`);
  }
  if (scaled) parts.push('setsar=1');
  return parts.join(',');
}

/** One exact step for moves the simple steps cannot make: the source window that maps to the frame. */
function generalTransform(W: number, H: number, s: number, theta: number, px: number, py: number, pad: string, fill: string): string {
  const c = Math.cos(theta);
  const n = Math.sin(theta);
  const cx = W / 2 - (c * px + n * py) / s;
  const cy = H / 2 + (n * px - c * py) / s;
  const cw = even((W * Math.abs(c) + H * Math.abs(n)) / s);
  const ch = even((W * Math.abs(n) + H * Math.abs(c)) / s);
  const ax = Math.round(cx - cw / 2);
  const ay = Math.round(cy - ch / 2);
  const left = evenCeil(-ax);
  const top = evenCeil(-ay);
  const right = evenCeil(ax + cw - W);
  const bottom = evenCeil(ay + ch - H);
  const parts: string[] = [];
  if (left + top + right + bottom > 0) parts.push(`pad=${W + left + right}:${H + top + bottom}:${left}:${top}:color=${pad}`);
  parts.push(`crop=${cw}:${ch}:${ax + left}:${ay + top}`);
  if (theta === 0) parts.push(`scale=${W}:${H}`);
  else parts.push(`scale=${even(cw * s)}:${even(ch * s)}`, `rotate=${keyNumber(theta)}:ow=${W}:oh=${H}:c=${fill}`);
  parts.push('setsar=1');
  return parts.join(',');
}

/** How much a filling picture is enlarged so that no bar edge shows; 1 when it fills the frame as fitted. */
export function fillFactor(look: ClipLookInput, geometry: FrameGeometry | undefined): number {
  if (look.fit !== 'fill' || !geometry || !hasBars(geometry)) return 1;
  return Math.max(geometry.width / Math.max(1, geometry.contained.width - 4), geometry.height / Math.max(1, geometry.contained.height - 4));
}

const hasMotionKeys = (keys: KeyframeTracks | undefined) =>
  ['x', 'y', 'scale', 'rotation'].some((name) => (keys?.[name]?.length ?? 0) > 0);

export interface ClipChainOptions {
  target: Frame;
  out: string;
  key: string;
  head: string;
  look: ClipLookInput;
  transparent?: boolean;
  tail?: string;
  sourceStart: number;
  rate: number;
  timedTail?: boolean;
  chromaKey?: ChromaKey;
  /** The fit into the frame, after the key, for a read whose branch was left unfitted. */
  inputFit?: string;
  /** An entrance, exit or loop that moves the picture: expressions of the input frame number `in`
   * added to its position (percent of the frame) and multiplied into its scale, and the frames on
   * which the placing must run when outside them it leaves the picture as it is. */
  motion?: { offset: { x: string; y: string }; scale: string; enable?: string };
}

/** The key's chains and the head that continues from the keyed picture. */
function keyedHead(options: ClipChainOptions): { chains: string[]; head: string; keyed: boolean } {
  const key = options.chromaKey?.enabled ? options.chromaKey : undefined;
  const fit = options.inputFit ? `${options.inputFit},` : '';
  if (!key) return { chains: [], head: `${options.head}${fit}`, keyed: false };
  const input = `[kin${options.key}]`;
  const lead = options.head.endsWith(',') ? `${options.head.slice(0, -1)}${input}` : `${options.head}null${input}`;
  const graph = keyMatteGraph(input, key, options.key);
  return { chains: [lead, ...graph.chains], head: `${graph.head}${fit}`, keyed: true };
}

/** The whole picture chain of one clip: crop and flips, grade, frame rate, transform, tail. */
export function clipVideoChain(options: ClipChainOptions): string {
  const { look, target } = options;
  const transparent = options.transparent ?? false;
  const keying = keyedHead(options);
  // Keyed-out areas turn black on an opaque picture.
  const unkey = keying.keyed && !transparent ? 'format=gbrap,premultiply=inplace=1,format=rgb24' : '';
  let geometry = frameGeometry(look.sourceWidth, look.sourceHeight, target);
  const blurredLook = look.blurBackground === true && geometry !== undefined;
  // With a blurred background the foreground keeps its alpha so that the background shows.
  const keyedLook = keyframedCropGradeFilter(look, geometry, options.sourceStart, options.rate, transparent || keying.keyed || blurredLook);
  const crop = keyedLook ? { filter: keyedLook } : staticCropFlipFilter(look, geometry, transparent);
  if ('size' in crop && crop.size) geometry = frameGeometry(crop.size.width, crop.size.height, target);
  const blurred = blurredLook && geometry !== undefined;
  const picture = [crop.filter, keyedLook ? '' : bandedGradeFilter(look, geometry, transparent || blurred, transparent || keying.keyed)].filter(Boolean);
  const size = frameSize(target);
  // The per-pixel form fills the frame itself, with no bar edge to hide.
  const factor = keyedLook ? 1 : fillFactor(look, geometry);
  const keyedMotion = hasMotionKeys(look.keyframes);
  const rate = validRate(target.fps);
  const motion = options.motion;
  const transform = (asTransparent: boolean) => {
    if ((keyedMotion || motion) && size) {
      return keyframedTransformFilter(look, String(options.sourceStart), { width: size.W, height: size.H }, {
        rate: options.rate,
        transparent: asTransparent,
        scaleFactor: factor,
        fps: false,
        ...(motion ? { always: true, offset: motion.offset, ...(motion.scale !== '1' ? { scaleExpression: motion.scale } : {}), ...(motion.enable ? { enable: motion.enable } : {}) } : {}),
      });
    }
    const base = look.transform ?? { x: 0, y: 0, scale: 100, rotation: 0 };
    const scaled = factor !== 1 ? { ...base, scale: base.scale * factor } : look.transform;
    return staticTransformFilter(scaled, target, { transparent: asTransparent });
  };
  const needsRate = keyedMotion || motion !== undefined || keyedLook !== '' || options.timedTail === true;
  const fps = needsRate ? `fps=${rateText(rate ?? 30)}` : '';
  const tail = [unkey, options.tail ?? ''].filter(Boolean).join(',');
  const head = keying.head;
  let main: string;
  if (blurred && keyedLook && geometry && size) {
    const k = options.key;
    const background = keyframedCropGradeFilter({ ...look, fit: 'fill' }, geometry, options.sourceStart, options.rate, false);
    const sigma = Math.min(size.W, size.H) * 0.04;
    main = [
      `${head}${fps},split=2[apf${k}][apb${k}]`,
      `[apb${k}]${background},scale=${even(size.W / 4)}:${even(size.H / 4)},gblur=sigma=${Math.round((sigma / 4) * 1000) / 1000},scale=${size.W}:${size.H}[apbg${k}]`,
      `[apf${k}]${[keyedLook, transform(true)].filter(Boolean).join(',')}[apfg${k}]`,
      `[apbg${k}][apfg${k}]overlay=0:0${keying.keyed ? ':format=auto' : ''}${tail ? `,${tail}` : ''}${options.out}`,
    ].join(';');
  } else if (blurred && geometry && size) {
    main = blurredBackgroundChain({ ...options, head }, geometry, size, [...picture, fps].filter(Boolean), transform(true), tail);
  } else {
    const chain = [fps, ...picture, transform(transparent), tail].filter(Boolean).join(',');
    // A head with filters of its own needs no "null" to carry the label on.
    if (chain !== '') main = `${head}${chain}${options.out}`;
    else main = head.endsWith(',') ? `${head.slice(0, -1)}${options.out}` : `${head}null${options.out}`;
  }
  return [...keying.chains, main].join(';');
}

/** A blurred, enlarged copy of the picture behind the fitted one, filling the bars. */
function blurredBackgroundChain(
  options: ClipChainOptions,
  geometry: FrameGeometry,
  size: { W: number; H: number },
  picture: string[],
  transform: string,
  tail: string,
): string {
  const { W, H } = size;
  const key = options.key;
  const sigma = Math.min(W, H) * 0.04;
  const margin = 3 * sigma;
  const k = Math.max(2, geometry.contained.width - 4);
  const a = Math.max(2, geometry.contained.height - 4);
  const j = Math.max((W + 2 * margin) / 4 / k, (H + 2 * margin) / 4 / a);
  const quarterW = even(W / 4);
  const quarterH = even(H / 4);
  const background = [
    `crop=${k}:${a}`,
    `scale=${Math.max(quarterW, evenCeil(k * j))}:${Math.max(quarterH, evenCeil(a * j))}`,
    `gblur=sigma=${Math.round((sigma / 4) * 1000) / 1000}`,
    `crop=${quarterW}:${quarterH}`,
    `scale=${W}:${H}`,
    'setsar=1',
  ].join(',');
  const fw = geometry.contained.width < W ? geometry.contained.width - 4 : geometry.contained.width;
  const fh = geometry.contained.height < H ? geometry.contained.height - 4 : geometry.contained.height;
  const foreground = [`crop=${fw}:${fh}`, 'format=yuva420p', `pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=0x00000000`, transform]
    .filter(Boolean)
    .join(',');
  const lead = [...picture, 'split=2'].join(',');
  return [
    `${options.head}${lead}[pf${key}][pb${key}]`,
    `[pb${key}]${background}[bb${key}]`,
    `[pf${key}]${foreground}[ff${key}]`,
    `[bb${key}][ff${key}]overlay=0:0${tail ? `,${tail}` : ''}${options.out}`,
  ].join(';');
}

/**
 * The picture of a clip whose picture is off: black in the YUV the export is coded in. An RGB piece
 * would make the storyline's join settle on RGB, and ffmpeg's own way back to YUV is BT.601, which
 * the BT.709 tag then misreads (a pure green still came out at 216).
 */
export const BLACK_PICTURE = 'format=yuv420p,lutyuv=y=16:u=128:v=128';

// ---- fades ----------------------------------------------------------------------------------

export interface Fade {
  type: 'in' | 'out';
  st: number;
  d: number;
  ease?: Ease;
  soundEase?: Ease;
}

/** The afade curve that follows an ease. */
export function audioFadeCurve(ease: Ease | undefined, type: 'in' | 'out'): string {
  switch (ease) {
    case 'easeIn':
      return type === 'in' ? 'qua' : 'ipar';
    case 'easeOut':
      return type === 'in' ? 'ipar' : 'qua';
    case 'easeInOut':
      return 'hsin';
    default:
      return 'tri';
  }
}

export function fadeFilters(fades: readonly Fade[], kind: 'audio' | 'video', alpha = false): string {
  return fades
    .map((fade) => {
      const timing = `t=${fade.type}:st=${seconds(fade.st)}:d=${seconds(fade.d)}`;
      if (kind === 'audio') {
        const ease = fade.soundEase ?? (fade.type === 'in' ? 'easeIn' : 'easeOut');
        return `afade=${timing}:curve=${audioFadeCurve(ease, fade.type)}`;
      }
      const ease = fade.ease ?? 'linear';
      if (ease === 'linear') return `fade=${timing}${alpha ? ':alpha=1' : ''}`;
      const eased = easeExpression(ease, `(T-${seconds(fade.st)})/${seconds(fade.d)}`);
      const F = fade.type === 'in' ? eased : `(1-${eased})`;
      const planes = alpha
        ? `lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)*${F}'`
        : `lum='16+(lum(X,Y)-16)*${F}':cb='128+(cb(X,Y)-128)*${F}':cr='128+(cr(X,Y)-128)*${F}'`;
      const enable = fade.type === 'in' ? `lte(t,${seconds(fade.st + fade.d)})` : `gte(t,${seconds(fade.st)})`;
      return `geq=${planes}:enable='${enable}'`;
    })
    .join(',');
}

/** The gain of an afade curve at x (0..1), as the encoder computes it. */
function curveGain(curve: string, x: number): number {
  switch (curve) {
    case 'qua':
      return x * x;
    case 'ipar':
      return 1 - (1 - x) * (1 - x);
    case 'hsin':
      return (1 - Math.cos(x * Math.PI)) / 2;
    default:
      return x;
  }
}

/** The factor the fades of `fadeFilters` give at t (the piece's own seconds): what a player applies live. */
export function fadeGainAt(fades: readonly Fade[], kind: 'audio' | 'video', t: number): number {
  let gain = 1;
  for (const fade of fades) {
    const p = fade.d > 0 ? Math.min(1, Math.max(0, (t - fade.st) / fade.d)) : t < fade.st ? 0 : 1;
    if (kind === 'audio') {
      const ease = fade.soundEase ?? (fade.type === 'in' ? 'easeIn' : 'easeOut');
      gain *= curveGain(audioFadeCurve(ease, fade.type), fade.type === 'in' ? p : 1 - p);
    } else {
      const eased = easeCubic(fade.ease ?? 'linear', p);
      gain *= fade.type === 'in' ? eased : 1 - eased;
    }
  }
  return gain;
}

/** The short fades at both ends of every piece of sound, so that cuts do not click. */
export function edgeFades(duration: number, edge: number): string {
  const f = Math.min(edge, duration / 2);
  if (!(f > 0)) return '';
  return `afade=t=in:st=0:d=${seconds(f)},afade=t=out:st=${seconds(duration - f)}:d=${seconds(f)}`;
}

// ---- fillers --------------------------------------------------------------------------------

export interface AudioFormat {
  sampleRate: number;
  channelLayout?: 'mono' | 'stereo';
}

export interface GapVideo {
  width?: number;
  height?: number;
  rate?: number;
  sampleRate?: number;
  channelLayout?: 'mono' | 'stereo';
}

export function silenceSource(duration: number, edge: number, format: AudioFormat | undefined): string {
  const source = `aevalsrc=0:d=${seconds(duration)}:s=${format?.sampleRate ?? 48000}:c=${format?.channelLayout ?? 'stereo'},asetpts=PTS-STARTPTS`;
  const fades = edgeFades(duration, edge);
  return fades ? `${source},${fades}` : source;
}

export function blackVideoSource(duration: number, gap: GapVideo | undefined, video: Frame | undefined): string {
  const pick = (a: number | undefined, b: number | undefined, fallback: number) =>
    a !== undefined && Number.isFinite(a) && a > 0 ? a : b !== undefined && Number.isFinite(b) && b > 0 ? b : fallback;
  const w = Math.round(pick(gap?.width, video?.width, 1280));
  const h = Math.round(pick(gap?.height, video?.height, 720));
  const r = pick(gap?.rate, video?.fps, 30);
  return `color=c=black:s=${w}x${h}:r=${rateText(r)}:d=${seconds(duration)}`;
}

/** A mono source spread to both sides when `format` is stereo; the format step after it mixes a wider one down. */
export const spreadMono = (format: AudioFormat, sourceChannels: number | undefined) =>
  format.channelLayout === 'stereo' && sourceChannels === 1 ? stereoAsHeard(1) : '';

/** A source's sound brought to `format`, a mono source spread to both sides of stereo. */
export function audioFormatFilter(format: AudioFormat, sourceChannels?: number): string {
  const layout = format.channelLayout ? `:channel_layouts=${format.channelLayout}` : '';
  return [spreadMono(format, sourceChannels), `aformat=sample_fmts=fltp:sample_rates=${format.sampleRate}${layout}`].filter(Boolean).join(',');
}

// ---- sound ----------------------------------------------------------------------------------

export function staticVolumeFilter(volume: unknown): string {
  if (typeof volume !== 'number' || !Number.isFinite(volume) || volume === 100) return '';
  return `volume=${Number(Math.max(0, volume / 100).toPrecision(12))}`;
}

export interface ClipSound {
  volume?: number;
  keyframes?: KeyframeTracks;
  audioSettings?: Record<string, unknown>;
  sourceAudioChannels?: number;
}

/** The sound chain of one clip: tone and pan, volume, dynamics, then its fades. */
export function clipAudioChain(clip: ClipSound, start: number, rate: number, fades: readonly Fade[]): string {
  const dynamics = dynamicsFilter(clip, start, rate);
  return [
    toneFilterChain(clip, start, rate, dynamics !== ''),
    keyframedVolumeFilter(clip, String(start), rate) || staticVolumeFilter(clip.volume),
    dynamics,
    fadeFilters(fades, 'audio'),
  ]
    .filter(Boolean)
    .join(',');
}

/** A speed change of sound: tempo steps that keep the pitch, or a resampled rate that does not. */
export function soundSpeedFilter(rate: number, keepPitch: boolean, sampleRate: number | undefined): string {
  if (Math.abs(rate - 1) <= 1e-9) return '';
  if (keepPitch || sampleRate === undefined) return atempoChain(rate).join(',');
  return `aresample=${sampleRate},asetrate=${Math.round(sampleRate * rate)},aresample=${sampleRate}`;
}

