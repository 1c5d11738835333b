// The draw overlay's canvases. Strokes are drawn twice, into a halo layer and a core layer that are
// never shown; the visible canvas composites the two with their shadow and glow. Drawing is
// incremental: the segments of the active stroke that can no longer change are baked into the layers
// once, and each frame redraws only the rest, on scratch copies of the region it touches.

import {
  DRAW_BLUR_MARGIN,
  DRAW_CORE_WIDTH,
  DRAW_GLOW,
  DRAW_HALO_STYLE,
  pushDrawPoint,
  resolveDrawColor,
  traceSmoothStroke,
  type DrawPoint,
} from './drawingAgent';

export const MAX_STROKES = 200;
const STROKE_MARGIN = DRAW_HALO_STYLE.width + 1 + DRAW_BLUR_MARGIN;

export interface DrawStroke {
  points: DrawPoint[];
  color: string;
  /** How many leading segments are baked into the layers. */
  drawn: number;
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function boxOf(points: readonly DrawPoint[], from: number, to: number): Box | null {
  let box: Box | null = null;
  for (let i = Math.max(0, from); i <= Math.min(to, points.length - 1); i += 1) {
    const { x, y } = points[i]!;
    box = box
      ? { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) }
      : { left: x, top: y, right: x, bottom: y };
  }
  if (!box) return null;
  return { left: box.left - STROKE_MARGIN, top: box.top - STROKE_MARGIN, right: box.right + STROKE_MARGIN, bottom: box.bottom + STROKE_MARGIN };
}

function union(a: Box | null, b: Box | null): Box | null {
  if (!a) return b;
  if (!b) return a;
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

type Ctx = CanvasRenderingContext2D;

export class DrawSurface {
  private ratio = 1;
  private width = 1;
  private height = 1;
  private committed: { points: DrawPoint[]; color: string }[] = [];
  private active: DrawStroke | null = null;
  private pending: Box | null = null;
  private scratch: [HTMLCanvasElement, HTMLCanvasElement] | null = null;

  constructor(
    private readonly visible: Ctx,
    private readonly halo: Ctx,
    private readonly core: Ctx,
  ) {}

  get strokeCount(): number {
    return this.committed.length;
  }

  get drawing(): boolean {
    return this.active !== null;
  }

  /** Sizes the canvases for a window of CSS size width x height at the device pixel ratio. */
  resize(cssWidth: number, cssHeight: number, devicePixelRatio: number): void {
    this.ratio = Math.max(1, devicePixelRatio || 1);
    this.width = Math.max(1, Math.round(Math.floor(cssWidth) * this.ratio));
    this.height = Math.max(1, Math.round(Math.floor(cssHeight) * this.ratio));
    for (const ctx of [this.visible, this.halo, this.core]) {
      ctx.canvas.width = this.width;
      ctx.canvas.height = this.height;
    }
    this.redrawAll();
  }

  begin(points: readonly DrawPoint[], color: string): void {
    const stroke: DrawStroke = { points: [], color, drawn: 0 };
    for (const point of points) pushDrawPoint(stroke.points, point);
    this.active = stroke;
    this.flush();
  }

  extend(points: readonly DrawPoint[]): boolean {
    if (!this.active) return false;
    for (const point of points) pushDrawPoint(this.active.points, point);
    return true;
  }

  /** The active stroke, taken out. */
  take(): DrawStroke | null {
    const stroke = this.active;
    this.active = null;
    return stroke;
  }

  /** Draws what changed since the last frame. */
  flush(): void {
    let region = this.pending;
    this.pending = null;
    const stroke = this.active;
    if (stroke && stroke.points.length > 0) {
      const n = stroke.points.length;
      const stable = Math.max(0, n - 3);
      if (stable > stroke.drawn) {
        region = union(region, boxOf(stroke.points, stroke.drawn, stable + 2));
        this.bake(stroke, stroke.drawn + 1, stable, false);
        stroke.drawn = stable;
      }
      const live = boxOf(stroke.points, stroke.drawn, n - 1);
      this.pending = live;
      region = union(region, live);
    }
    if (region) this.composite(region);
  }

  /** Keeps a finished stroke; false when it has no points. */
  commit(stroke: DrawStroke): boolean {
    const n = stroke.points.length;
    if (n === 0) return false;
    this.pending = union(this.pending, boxOf(stroke.points, stroke.drawn, n - 1));
    this.bake(stroke, stroke.drawn + 1, Math.max(0, n - 2), true);
    this.committed.push({ points: stroke.points, color: stroke.color });
    if (this.committed.length > MAX_STROKES) {
      this.committed.shift();
      this.redrawAll();
    } else {
      this.flush();
    }
    return true;
  }

  /** Drops the active stroke from the screen. */
  abort(): void {
    const stroke = this.take();
    if (stroke && stroke.drawn > 0) this.redrawAll();
    else this.flush();
  }

  clear(): void {
    this.committed = [];
    this.abort();
    this.redrawAll();
  }

  redrawAll(): void {
    for (const ctx of [this.halo, this.core]) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, this.width, this.height);
    }
    for (const stroke of this.committed) {
      this.drawLayers([this.halo, this.core], stroke.points, stroke.color, 1, Math.max(0, stroke.points.length - 2), true, 0, 0);
    }
    if (this.active && this.active.drawn > 0) this.bake(this.active, 1, this.active.drawn, false);
    this.pending = null;
    this.composite({ left: 0, top: 0, right: this.width / this.ratio, bottom: this.height / this.ratio });
  }

  private bake(stroke: DrawStroke, from: number, to: number, tail: boolean): void {
    this.drawLayers([this.halo, this.core], stroke.points, stroke.color, from, to, tail, 0, 0);
  }

  private drawLayers(
    layers: [Ctx, Ctx],
    points: readonly DrawPoint[],
    color: string,
    from: number,
    to: number,
    tail: boolean,
    offsetX: number,
    offsetY: number,
  ): void {
    if (points.length === 0 || (points.length > 1 && from > to && !tail)) return;
    const styles = [
      { ctx: layers[0], color: '#000', width: DRAW_HALO_STYLE.width },
      { ctx: layers[1], color: resolveDrawColor(color).core, width: DRAW_CORE_WIDTH },
    ];
    for (const { ctx, color: strokeColor, width } of styles) {
      ctx.setTransform(this.ratio, 0, 0, this.ratio, -offsetX, -offsetY);
      ctx.strokeStyle = strokeColor;
      ctx.lineWidth = width;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      ctx.beginPath();
      if (points.length === 1) {
        ctx.arc(points[0]!.x, points[0]!.y, width / 2, 0, Math.PI * 2);
      } else {
        traceSmoothStroke(ctx, points, from, to, tail);
      }
      ctx.stroke();
    }
  }

  private scratchOf(width: number, height: number): [Ctx, Ctx] | null {
    if (!this.scratch) this.scratch = [document.createElement('canvas'), document.createElement('canvas')];
    const contexts: Ctx[] = [];
    for (const canvas of this.scratch) {
      if (canvas.width < width) canvas.width = width;
      if (canvas.height < height) canvas.height = height;
      const ctx = canvas.getContext('2d');
      if (!ctx) return null;
      contexts.push(ctx);
    }
    return [contexts[0]!, contexts[1]!];
  }

  private composite(region: Box): void {
    const r = this.ratio;
    const clip = (box: Box) => ({
      left: Math.max(0, box.left),
      top: Math.max(0, box.top),
      right: Math.min(this.width, box.right),
      bottom: Math.min(this.height, box.bottom),
    });
    const device = clip({
      left: Math.floor(region.left * r),
      top: Math.floor(region.top * r),
      right: Math.ceil(region.right * r),
      bottom: Math.ceil(region.bottom * r),
    });
    if (device.right <= device.left || device.bottom <= device.top) return;
    const grow = DRAW_BLUR_MARGIN * r;
    const source = clip({ left: device.left - grow, top: device.top - grow, right: device.right + grow, bottom: device.bottom + grow });
    const sw = source.right - source.left;
    const sh = source.bottom - source.top;

    let sources: [CanvasImageSource, CanvasImageSource] = [this.halo.canvas, this.core.canvas];
    let sx = source.left;
    let sy = source.top;
    const stroke = this.active;
    if (stroke && stroke.points.length > 0) {
      const scratch = this.scratchOf(sw, sh);
      if (scratch) {
        scratch.forEach((ctx, i) => {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
          ctx.drawImage(i === 0 ? this.halo.canvas : this.core.canvas, source.left, source.top, sw, sh, 0, 0, sw, sh);
        });
        this.drawLayers(scratch, stroke.points, stroke.color, stroke.drawn + 1, Math.max(0, stroke.points.length - 2), true, source.left, source.top);
        sources = [scratch[0].canvas, scratch[1].canvas];
        sx = 0;
        sy = 0;
      }
    }

    const ctx = this.visible;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    ctx.rect(device.left, device.top, device.right - device.left, device.bottom - device.top);
    ctx.clip();
    ctx.clearRect(device.left, device.top, device.right - device.left, device.bottom - device.top);
    const passes: [CanvasImageSource, number, number][] = [
      [sources[0], DRAW_GLOW.haloShadowAlpha, DRAW_GLOW.haloShadowSigma],
      [sources[0], DRAW_GLOW.haloAlpha, 0],
      [sources[1], DRAW_GLOW.glowAlpha, DRAW_GLOW.glowSigma],
      [sources[1], 1, 0],
    ];
    for (const [image, alpha, sigma] of passes) {
      ctx.globalAlpha = alpha;
      ctx.filter = sigma > 0 ? `blur(${sigma * r}px)` : 'none';
      ctx.drawImage(image, sx, sy, sw, sh, source.left, source.top, sw, sh);
    }
    ctx.restore();
  }
}
