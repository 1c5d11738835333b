// The blurred background of a clip that does not fill the frame: behind the picture a canvas
// holds the same picture, cover-fitted, mirrored with it and blurred, reaching three blur widths
// past each edge so that the blur does not fade at the frame's border. It is drawn at a quarter of
// its size and scaled up, which a blur this wide hides. One painter serves every backdrop of the
// page: it looks at them on each animation frame and paints only those whose picture changed.

export interface BackdropGeometry {
  /** The blur's standard deviation in frame pixels. */
  sigma: number;
  /** How far the canvas reaches past each edge of the frame. */
  extend: number;
  /** The canvas's shown size. */
  width: number;
  height: number;
  /** The canvas's own size: a quarter of the shown one. */
  drawWidth: number;
  drawHeight: number;
}

/** The backdrop of a w x h frame. */
export function backdropGeometry(w: number, h: number): BackdropGeometry {
  const sigma = 0.04 * Math.min(w, h);
  const extend = 3 * sigma;
  const width = w + 2 * extend;
  const height = h + 2 * extend;
  return { sigma, extend, width, height, drawWidth: Math.max(1, Math.round(width / 4)), drawHeight: Math.max(1, Math.round(height / 4)) };
}

/** Crop of the picture in percent of its sides. */
export interface BackdropCrop {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The part of a picture of `own` size inside its crop, cover-fitted into a canvas: where it is taken from and drawn to. */
export function coverRegion(own: { width: number; height: number }, crop: BackdropCrop, canvas: { width: number; height: number }) {
  const sx = (own.width * crop.left) / 100;
  const sy = (own.height * crop.top) / 100;
  const sw = Math.max(1, own.width * (1 - (crop.left + crop.right) / 100));
  const sh = Math.max(1, own.height * (1 - (crop.top + crop.bottom) / 100));
  const scale = Math.max(canvas.width / sw, canvas.height / sh);
  const dw = sw * scale;
  const dh = sh * scale;
  return { sx, sy, sw, sh, dx: (canvas.width - dw) / 2, dy: (canvas.height - dh) / 2, dw, dh };
}

export interface BackdropPicture {
  source: HTMLVideoElement | HTMLImageElement | HTMLCanvasElement;
  crop: BackdropCrop;
  flipH: boolean;
  flipV: boolean;
}

type Picture = () => BackdropPicture | null;

function ownSize(source: BackdropPicture['source']) {
  if (source instanceof HTMLVideoElement) return source.readyState >= 2 && source.videoWidth > 0 ? { width: source.videoWidth, height: source.videoHeight } : null;
  if (source instanceof HTMLImageElement) return source.complete && source.naturalWidth > 0 ? { width: source.naturalWidth, height: source.naturalHeight } : null;
  return source.width > 0 && source.height > 0 ? { width: source.width, height: source.height } : null;
}

const px = (v: number) => `${Math.round(v * 100) / 100}px`;

export class BlurBackdropPainter {
  private readonly backdrops = new Map<HTMLCanvasElement, { picture: Picture; stamp: string }>();
  private frame = 0;

  /** Starts painting a backdrop canvas from its picture; the result stops it. */
  register(canvas: HTMLCanvasElement, picture: Picture): () => void {
    this.backdrops.set(canvas, { picture, stamp: '' });
    this.kick();
    return () => {
      this.backdrops.delete(canvas);
      if (this.backdrops.size === 0) {
        cancelAnimationFrame(this.frame);
        this.frame = 0;
      }
    };
  }

  /** Makes sure the painter looks at its backdrops on the next animation frame. */
  kick() {
    if (this.frame === 0 && this.backdrops.size > 0) this.frame = requestAnimationFrame(this.loop);
  }

  private readonly loop = () => {
    this.frame = 0;
    for (const [canvas, entry] of this.backdrops) {
      try {
        entry.stamp = this.paint(canvas, entry.picture(), entry.stamp);
      } catch (error) {
        console.debug('[blurBackdrop] paint failed', error);
      }
    }
    this.kick();
  };

  private paint(canvas: HTMLCanvasElement, picture: BackdropPicture | null, was: string): string {
    const frame = canvas.parentElement;
    const own = picture && ownSize(picture.source);
    if (!frame || !picture || !own) return was;
    const geometry = backdropGeometry(frame.clientWidth, frame.clientHeight);
    const { source, crop, flipH, flipV } = picture;
    const url = source instanceof HTMLCanvasElement ? '' : source.currentSrc || source.getAttribute('src');
    const time = source instanceof HTMLVideoElement ? source.currentTime : 0;
    // A keyed canvas changes without a new time: its paints are not stamped.
    const stamp = source instanceof HTMLCanvasElement ? '' : JSON.stringify([url, time, own, frame.clientWidth, frame.clientHeight, crop, flipH, flipV]);
    if (stamp !== '' && stamp === was) return was;
    const style = canvas.style;
    const set = (name: string, value: string) => style.getPropertyValue(name) !== value && style.setProperty(name, value);
    set('left', px(-geometry.extend));
    set('top', px(-geometry.extend));
    set('width', px(geometry.width));
    set('height', px(geometry.height));
    set('filter', `var(--clip-color-backdrop,) blur(${px(geometry.sigma)})`);
    if (canvas.width !== geometry.drawWidth) canvas.width = geometry.drawWidth;
    if (canvas.height !== geometry.drawHeight) canvas.height = geometry.drawHeight;
    const context = canvas.getContext('2d');
    if (!context) return was;
    const region = coverRegion(own, crop, { width: canvas.width, height: canvas.height });
    context.save();
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.translate(flipH ? canvas.width : 0, flipV ? canvas.height : 0);
    context.scale(flipH ? -1 : 1, flipV ? -1 : 1);
    context.drawImage(source, region.sx, region.sy, region.sw, region.sh, region.dx, region.dy, region.dw, region.dh);
    context.restore();
    return stamp;
  }
}

/** The page's one backdrop painter. */
export const blurBackdrops = new BlurBackdropPainter();
