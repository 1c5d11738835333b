// Saving the preview picture at the playhead: the picture is drawn from the preview's own visible
// layers into a canvas (not rendered by the encoder), and its file gets a name from the project and
// the playhead time. A direct save into the remembered folder never replaces a file: it takes the
// next free name and creates the file only when it does not exist.

export type FrameFormat = 'png' | 'jpg';

export const FRAME_MIME: Record<FrameFormat, string> = { png: 'image/png', jpg: 'image/jpeg' };
const JPEG_QUALITY = 0.92;
export const MAX_NAME_SUFFIX = 99;

const two = (n: number) => String(n).padStart(2, '0');

/** A project name made safe as a file name; "frame" when nothing is left. */
export function safeFileStem(name: string): string {
  const cleaned = name
    .replace(/[\\/:*?"<>|\u0000-\u001f]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '');
  return cleaned === '' ? 'frame' : cleaned;
}

/** "<name>-frame-<MM>m<SS>-<CC>s.<ext>" for the playhead time in seconds. */
export function frameFileName(projectName: string, seconds: number, format: FrameFormat): string {
  const hundredths = Math.max(0, Math.floor(seconds * 100 + 1e-6));
  const minutes = Math.floor(hundredths / 6000);
  const rest = hundredths % 6000;
  return `${safeFileStem(projectName)}-frame-${two(minutes)}m${two(Math.floor(rest / 100))}-${two(rest % 100)}s.${format}`;
}

/** The names a direct save tries in order: the name itself, then "-2" … "-99" before the extension. */
export function candidateNames(fileName: string): string[] {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  const ext = dot > 0 ? fileName.slice(dot) : '';
  const names = [fileName];
  for (let n = 2; n <= MAX_NAME_SUFFIX; n += 1) names.push(`${stem}-${n}${ext}`);
  return names;
}

/** The format a chosen file name asks for, or null when its extension is neither. */
export function formatOfName(path: string): FrameFormat | null {
  const lower = path.toLowerCase();
  if (lower.endsWith('.png')) return 'png';
  if (lower.endsWith('.jpg') || lower.endsWith('.jpeg')) return 'jpg';
  return null;
}

function isShown(element: HTMLElement, viewport: HTMLElement): boolean {
  if (element.hidden) return false;
  const style = getComputedStyle(element);
  if (style.display === 'none' || style.visibility === 'hidden' || Number(style.opacity) <= 0) return false;
  const box = element.getBoundingClientRect();
  return box.width > 0 && box.height > 0 && viewport.contains(element);
}

/** The product of the opacities of the element and its ancestors up to the viewport. */
function opacityOf(element: HTMLElement, viewport: HTMLElement): number {
  let opacity = 1;
  for (let node: HTMLElement | null = element; node && node !== viewport; node = node.parentElement) {
    opacity *= Number(getComputedStyle(node).opacity);
  }
  return opacity;
}

export type Drawable = HTMLVideoElement | HTMLImageElement | HTMLCanvasElement;

function naturalSize(element: Drawable): { width: number; height: number } | null {
  if (element instanceof HTMLVideoElement) {
    return element.readyState >= 2 && element.videoWidth > 0 ? { width: element.videoWidth, height: element.videoHeight } : null;
  }
  if (element instanceof HTMLImageElement) {
    return element.complete && element.naturalWidth > 0 && element.src ? { width: element.naturalWidth, height: element.naturalHeight } : null;
  }
  return element.width > 0 && element.height > 0 ? { width: element.width, height: element.height } : null;
}

/** What a layer's computed style says about where and how it shows. */
export interface LayerStyle {
  /** The untransformed layout box, relative to the viewport, in CSS pixels. */
  left: number;
  top: number;
  width: number;
  height: number;
  /** Computed `transform`, `transform-origin`, `clip-path` and `object-fit` texts. */
  transform: string;
  origin: string;
  clipPath: string;
  fit: string;
}

export interface LayerPlan {
  /** Element coordinates to viewport coordinates, as a canvas transform [a, b, c, d, e, f]. */
  matrix: [number, number, number, number, number, number];
  /** The part of the element that shows, in its own coordinates. */
  clip: { x: number; y: number; width: number; height: number };
  /** Where the picture lies in the element, in its own coordinates. */
  image: { x: number; y: number; width: number; height: number };
}

const numbers = (text: string) => (text.match(/-?[\d.]+(?:e-?\d+)?/gi) ?? []).map(Number);

/** The 2-D part of a computed transform; the identity for "none" or a text it cannot read. */
function transformMatrix(text: string): [number, number, number, number, number, number] {
  const values = numbers(text.slice(text.indexOf('(') + 1));
  if (text.startsWith('matrix3d(') && values.length === 16) return [values[0], values[1], values[4], values[5], values[12], values[13]];
  if (text.startsWith('matrix(') && values.length === 6) return values as [number, number, number, number, number, number];
  return [1, 0, 0, 1, 0, 0];
}

/** A length of a computed inset or origin: pixels, or percent of `whole`. */
function length(token: string | undefined, whole: number): number {
  if (!token) return 0;
  const value = Number.parseFloat(token);
  if (!Number.isFinite(value)) return 0;
  return token.endsWith('%') ? (value / 100) * whole : value;
}

/** The box an "inset(top right bottom left)" clip leaves of the element; the whole box otherwise. */
function insetBox(text: string, width: number, height: number) {
  const match = /^inset\(([^)]*)\)/.exec(text.trim());
  if (!match) return { x: 0, y: 0, width, height };
  const tokens = match[1].split(/\s+round\s+/)[0].trim().split(/\s+/);
  const [t, r = t, b = t, l = r] = tokens;
  const top = length(t, height);
  const right = length(r, width);
  const bottom = length(b, height);
  const left = length(l, width);
  return { x: left, y: top, width: Math.max(0, width - left - right), height: Math.max(0, height - top - bottom) };
}

/**
 * Where a layer's picture goes in the saved frame: its layout box moved by its transform about its
 * origin (the pose, the crop's enlargement and the flips all live there), clipped by its clip path in
 * its own coordinates (the crop), with the picture placed by its object-fit.
 */
export function layerPlan(style: LayerStyle, natural: { width: number; height: number }): LayerPlan {
  const [a, b, c, d, e, f] = transformMatrix(style.transform);
  const originTokens = style.origin.trim().split(/\s+/);
  const ox = length(originTokens[0] ?? '50%', style.width);
  const oy = length(originTokens[1] ?? '50%', style.height);
  // translate(left + origin) * M * translate(-origin)
  const matrix: LayerPlan['matrix'] = [a, b, c, d, style.left + ox + e - a * ox - c * oy, style.top + oy + f - b * ox - d * oy];
  let width = style.width;
  let height = style.height;
  if (style.fit === 'contain' || style.fit === 'cover') {
    const scale = (style.fit === 'contain' ? Math.min : Math.max)(style.width / natural.width, style.height / natural.height);
    width = natural.width * scale;
    height = natural.height * scale;
  }
  const image = { x: (style.width - width) / 2, y: (style.height - height) / 2, width, height };
  return { matrix, clip: insetBox(style.clipPath, style.width, style.height), image };
}

/** An element's untransformed border-box offset from the page, through its positioning ancestors. */
function pageOffset(element: HTMLElement) {
  let left = 0;
  let top = 0;
  for (let node: HTMLElement | null = element; node; node = node.offsetParent as HTMLElement | null) {
    left += node.offsetLeft + (node === element ? 0 : node.clientLeft);
    top += node.offsetTop + (node === element ? 0 : node.clientTop);
  }
  return { left, top };
}

/** The untransformed layout box of an element relative to the viewport. */
function layoutBox(element: HTMLElement, viewport: HTMLElement) {
  const here = pageOffset(element);
  const there = pageOffset(viewport);
  return { left: here.left - there.left, top: here.top - there.top, width: element.offsetWidth, height: element.offsetHeight };
}

function styleOf(element: HTMLElement, viewport: HTMLElement, fit: string): LayerStyle {
  const style = getComputedStyle(element);
  return { ...layoutBox(element, viewport), transform: style.transform, origin: style.transformOrigin, clipPath: style.clipPath, fit };
}

/** Moves the context into a plan's element coordinates and clips it to what shows of that element. */
function enter(context: CanvasRenderingContext2D, plan: LayerPlan) {
  context.transform(...plan.matrix);
  context.beginPath();
  context.rect(plan.clip.x, plan.clip.y, plan.clip.width, plan.clip.height);
  context.clip();
}

/**
 * Draws one layer as the screen shows it: pose, crop, flips and colour look, inside the moves and
 * clips of the boxes around it (a transition's slide, scale or wipe edge).
 */
function drawLayer(context: CanvasRenderingContext2D, element: Drawable, viewport: HTMLElement, ratio: number) {
  const size = naturalSize(element);
  if (!size) return false;
  const style = getComputedStyle(element);
  // A keyed canvas is laid out as its picture is; other canvases fill their box.
  const fit = element instanceof HTMLCanvasElement && !element.classList.contains('videoChromaKeyLayer') ? 'fill' : style.objectFit || 'contain';
  const plan = layerPlan(styleOf(element, viewport, fit), size);
  const around: HTMLElement[] = [];
  for (let node = element.parentElement; node && node !== viewport; node = node.parentElement) around.unshift(node);
  context.save();
  context.scale(ratio, ratio);
  for (const box of around) {
    const outer = styleOf(box, viewport, 'fill');
    enter(context, layerPlan(outer, outer));
    // Back to viewport coordinates, which the inner boxes' layout is measured in.
    context.translate(-outer.left, -outer.top);
  }
  enter(context, plan);
  if (style.filter && style.filter !== 'none') context.filter = scaledFilter(style.filter, ratio);
  context.drawImage(element, plan.image.x, plan.image.y, plan.image.width, plan.image.height);
  context.restore();
  return true;
}

/**
 * Draws an element of the viewport into a canvas of the viewport's size × `ratio` as the screen
 * shows it, when it shows (at its opacity inside `within`, which is composed apart); whether it drew anything.
 */
export function drawShown(context: CanvasRenderingContext2D, element: Drawable, viewport: HTMLElement, ratio: number, within: HTMLElement = viewport): boolean {
  if (!isShown(element, viewport)) return false;
  context.save();
  context.globalAlpha = opacityOf(element, within);
  const drawn = drawLayer(context, element, viewport, ratio);
  context.restore();
  return drawn;
}

/** An element's box to viewport coordinates as a canvas transform, with its own transform about its origin. */
export function viewportMatrix(element: HTMLElement, viewport: HTMLElement): LayerPlan['matrix'] {
  const style = styleOf(element, viewport, 'fill');
  return layerPlan(style, style).matrix;
}

/**
 * A group's dip darkens all drawn below it. However a frame move turns it, what it leaves uncovered
 * is the black around a moved picture, so the whole frame is darkened.
 */
function dipBelow(context: CanvasRenderingContext2D, opacity: number) {
  context.save();
  context.globalAlpha = opacity;
  context.fillStyle = '#000';
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  context.restore();
}

/**
 * A CSS filter for a canvas drawn `ratio` times the size of the screen: a canvas's filter is not
 * scaled by its transform, so its lengths (a blur's radius, a shadow's offsets) are scaled here.
 */
export const scaledFilter = (filter: string, ratio: number) =>
  ratio === 1 ? filter : filter.replace(/(-?\d*\.?\d+(?:e-?\d+)?)px/gi, (_, value: string) => `${Number(value) * ratio}px`);

/** A colour-grade layer acts on what is drawn below it: the picture so far goes through its backdrop filter. */
function gradeBelow(context: CanvasRenderingContext2D, layer: HTMLElement, ratio: number) {
  const filter = getComputedStyle(layer).backdropFilter;
  if (!filter || filter === 'none') return;
  const below = document.createElement('canvas');
  below.width = context.canvas.width;
  below.height = context.canvas.height;
  below.getContext('2d')?.drawImage(context.canvas, 0, 0);
  context.save();
  context.globalCompositeOperation = 'copy';
  context.filter = scaledFilter(filter, ratio);
  context.drawImage(below, 0, 0);
  context.restore();
}

/**
 * The elements in the order the page paints them: by the stacking level of the layer of the viewport
 * that holds each (an unset level counts as 0), in document order within one level.
 */
function stackingOrder<T extends HTMLElement>(viewport: HTMLElement, elements: Iterable<T>): T[] {
  const levelOf = (element: HTMLElement) => {
    let layer = element;
    while (layer.parentElement && layer.parentElement !== viewport) layer = layer.parentElement;
    const level = Number.parseInt(getComputedStyle(layer).zIndex, 10);
    return Number.isFinite(level) ? level : 0;
  };
  return [...elements]
    .map((element, order) => ({ element, order, level: levelOf(element) }))
    .sort((a, b) => a.level - b.level || a.order - b.order)
    .map(({ element }) => element);
}

/** The layer of the viewport that holds `element` when that layer is isolated, else null. */
function isolatedLayer(element: HTMLElement, viewport: HTMLElement): HTMLElement | null {
  let layer = element;
  while (layer.parentElement && layer.parentElement !== viewport) layer = layer.parentElement;
  return layer !== element && getComputedStyle(layer).isolation === 'isolate' ? layer : null;
}

interface Composed {
  box: HTMLElement;
  context: CanvasRenderingContext2D;
}

/** A transparent canvas of the same size as `canvas`, to compose `box` in; null where none can be had (it is then drawn in place). */
function composed(box: HTMLElement, canvas: HTMLCanvasElement): Composed | null {
  const blank = document.createElement('canvas');
  blank.width = canvas.width;
  blank.height = canvas.height;
  const context = blank.getContext('2d');
  return context && { box, context };
}

/** Lays what was composed apart over `target`; nothing is composed apart after it. */
function laidOn(target: CanvasRenderingContext2D, { context }: Composed, blend: GlobalCompositeOperation = 'source-over', alpha = 1): null {
  target.save();
  target.globalCompositeOperation = blend;
  target.globalAlpha = alpha;
  target.drawImage(context.canvas, 0, 0);
  target.restore();
  return null;
}

/**
 * A layer drawn from the page's own layout rather than from a picture element (the captions, a light
 * leak's spots) gives a saved frame its picture this way: drawn for a frame of width × height
 * pixels, full width, from `top` down, laid over what is below it the way the layer blends on the
 * screen. Keyed by the layer's element while it is on the page.
 */
export type FramePicture = (width: number, height: number) => Promise<{ image: CanvasImageSource; top: number; blend?: GlobalCompositeOperation } | null>;
export const framePictures = new WeakMap<Element, FramePicture>();

/** Draws a layer's frame picture, when it has one; whether it drew anything. */
async function drawFramePicture(context: CanvasRenderingContext2D, layer: HTMLElement): Promise<boolean> {
  const picture = framePictures.get(layer);
  const drawn = picture && (await picture(context.canvas.width, context.canvas.height));
  if (!drawn) return false;
  context.save();
  if (drawn.blend) context.globalCompositeOperation = drawn.blend;
  context.drawImage(drawn.image, 0, drawn.top);
  context.restore();
  return true;
}

// How long a saved frame waits at most for a shown video to have the picture of its time.
const VIDEO_SETTLE_WAIT_MS = 5000;
const SETTLE_EVENTS = ['seeked', 'loadeddata', 'canplay', 'error', 'emptied'] as const;

const unsettled = (video: HTMLVideoElement) =>
  video.networkState !== HTMLMediaElement.NETWORK_EMPTY && !video.error && (video.seeking || video.readyState < 2);

/**
 * Resolves once every shown video has the picture of its time, or after `waitMs`. A video still
 * seeking (the playhead just moved, or the preview set its time again) keeps its previous picture
 * on the screen but hands none to a canvas: a frame saved meanwhile went without it, black where the
 * screen showed the clip, and with nothing else shown no frame was saved at all.
 */
export function videosSettled(viewport: HTMLElement, waitMs = VIDEO_SETTLE_WAIT_MS): Promise<void> {
  const waiting = [...viewport.querySelectorAll('video')].filter((video) => unsettled(video) && isShown(video, viewport));
  return Promise.all(
    waiting.map(
      (video) =>
        new Promise<void>((resolve) => {
          const finish = () => {
            clearTimeout(timer);
            for (const name of SETTLE_EVENTS) video.removeEventListener(name, check);
            resolve();
          };
          const check = () => {
            if (!unsettled(video)) finish();
          };
          const timer = setTimeout(finish, waitMs);
          for (const name of SETTLE_EVENTS) video.addEventListener(name, check);
        }),
    ),
  ).then(() => undefined);
}

export interface FrameSize {
  width: number;
  height: number;
}

const isFrameSize = (size: FrameSize | undefined): size is FrameSize =>
  size !== undefined && Number.isFinite(size.width) && Number.isFinite(size.height) && size.width >= 2 && size.height >= 2;

/**
 * The picture of the preview's viewport in the given format, or null when nothing shows. With a
 * size (the project's frame) the picture is drawn at that size, however small the preview shows it;
 * without one at the preview's own size in device pixels.
 */
export async function captureFrame(viewport: HTMLElement | null, format: FrameFormat, size?: FrameSize): Promise<Blob | null> {
  if (!viewport) return null;
  await videosSettled(viewport);
  const origin = viewport.getBoundingClientRect();
  if (!(origin.width > 0 && origin.height > 0)) return null;
  const canvas = document.createElement('canvas');
  let ratio: number;
  if (isFrameSize(size)) {
    // The viewport holds the whole frame, zoomed or not, so its width stands for the frame's.
    ratio = size.width / origin.width;
    canvas.width = Math.round(size.width);
    canvas.height = Math.round(size.height);
  } else {
    // A zoomed canvas still saves the picture at its fitted size: the zoom is a view, not the frame.
    const fitted = viewport.closest('.videoCanvasFrame')?.getBoundingClientRect().width ?? 0;
    ratio = Math.min(window.devicePixelRatio || 1, 2) * (fitted > 0 ? fitted / origin.width : 1);
    canvas.width = Math.max(2, Math.round(origin.width * ratio));
    canvas.height = Math.max(2, Math.round(origin.height * ratio));
  }
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  let drawn = false;
  // The pictures of an isolated layer (a track's) are composed apart and laid over the frame as one,
  // and inside it each box of a pair that adds up is composed apart and added at its opacity, as
  // the page composes them.
  let track: Composed | null = null;
  let pair: Composed | null = null;
  for (const element of stackingOrder(viewport, viewport.querySelectorAll<Drawable | HTMLElement>('video, img, canvas, .videoColorGradeLayer, .videoGroupDip, .videoTransitionLight'))) {
    const layer = isolatedLayer(element, viewport);
    const box = element.parentElement?.closest<HTMLElement>('.videoLiftedFrame') ?? null;
    const summed = box && viewport.contains(box) && getComputedStyle(box).mixBlendMode === 'plus-lighter' ? box : null;
    if (pair && pair.box !== summed) pair = laidOn(track?.context ?? context, pair, 'lighter', opacityOf(pair.box, viewport));
    if (track && track.box !== layer) track = laidOn(context, track);
    if (layer && !track) track = composed(layer, canvas);
    if (summed && !pair) pair = composed(summed, canvas);
    if (element instanceof HTMLVideoElement || element instanceof HTMLImageElement || element instanceof HTMLCanvasElement) {
      if (drawShown(pair?.context ?? track?.context ?? context, element, viewport, ratio, pair?.box)) drawn = true;
    } else if (!isShown(element, viewport)) continue;
    else if (element.classList.contains('videoGroupDip')) dipBelow(context, opacityOf(element, viewport));
    else if (element.classList.contains('videoTransitionLight')) await drawFramePicture(context, element);
    else gradeBelow(context, element, ratio);
  }
  if (pair) laidOn(track?.context ?? context, pair, 'lighter', opacityOf(pair.box, viewport));
  if (track) laidOn(context, track);
  // Above every track, as on the screen.
  for (const layer of viewport.querySelectorAll<HTMLElement>('.videoCaptionLayer')) {
    if (isShown(layer, viewport) && (await drawFramePicture(context, layer))) drawn = true;
  }
  if (!drawn) return null;
  return new Promise((resolve) => canvas.toBlob(resolve, FRAME_MIME[format], format === 'jpg' ? JPEG_QUALITY : undefined));
}
