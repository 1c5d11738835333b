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

type Drawable = HTMLVideoElement | HTMLImageElement | HTMLCanvasElement;

function naturalSize(element: Drawable): { width: number; height: number } | null {
  if (element instanceof HTMLVideoElement) {
    return element.readyState >= 2 && element.videoWidth > 0 ? { width: element.videoWidth, height: element.videoHeight } : null;
  }
  if (element instanceof HTMLImageElement) {
    return element.complete && element.naturalWidth > 0 && element.src ? { width: element.naturalWidth, height: element.naturalHeight } : null;
  }
  return element.width > 0 && element.height > 0 ? { width: element.width, height: element.height } : null;
}

/** Draws one layer at its on-screen box with its object-fit, centred. */
function drawLayer(context: CanvasRenderingContext2D, element: Drawable, origin: DOMRect, ratio: number) {
  const size = naturalSize(element);
  if (!size) return false;
  const box = element.getBoundingClientRect();
  const style = getComputedStyle(element);
  const fit = element instanceof HTMLCanvasElement ? 'fill' : style.objectFit || 'contain';
  let width = box.width;
  let height = box.height;
  if (fit === 'contain' || fit === 'cover') {
    const scale = (fit === 'contain' ? Math.min : Math.max)(box.width / size.width, box.height / size.height);
    width = size.width * scale;
    height = size.height * scale;
  }
  const x = box.left - origin.left + (box.width - width) / 2;
  const y = box.top - origin.top + (box.height - height) / 2;
  context.save();
  context.beginPath();
  context.rect((box.left - origin.left) * ratio, (box.top - origin.top) * ratio, box.width * ratio, box.height * ratio);
  context.clip();
  if (style.filter && style.filter !== 'none') context.filter = style.filter;
  context.drawImage(element, x * ratio, y * ratio, width * ratio, height * ratio);
  context.restore();
  return true;
}

/** The picture of the preview's viewport in the given format, or null when nothing shows. */
export async function captureFrame(viewport: HTMLElement | null, format: FrameFormat): Promise<Blob | null> {
  if (!viewport) return null;
  const origin = viewport.getBoundingClientRect();
  if (!(origin.width > 0 && origin.height > 0)) return null;
  const ratio = Math.min(window.devicePixelRatio || 1, 2);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(2, Math.round(origin.width * ratio));
  canvas.height = Math.max(2, Math.round(origin.height * ratio));
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  let drawn = false;
  for (const element of viewport.querySelectorAll<Drawable>('video, img, canvas')) {
    if (!isShown(element, viewport)) continue;
    context.globalAlpha = opacityOf(element, viewport);
    if (drawLayer(context, element, origin, ratio)) drawn = true;
  }
  if (!drawn) return null;
  return new Promise((resolve) => canvas.toBlob(resolve, FRAME_MIME[format], format === 'jpg' ? JPEG_QUALITY : undefined));
}
