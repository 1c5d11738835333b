// The artwork files of the element catalogue, drawn when the pages are built: the vector drawings
// are the shape families' own SVG files, the pictures are simple flat glyphs painted here into
// transparent PNGs of the catalogue's sizes. Marks of real companies are never drawn; every icon is
// a neutral glyph.

import { deflateSync } from 'node:zlib';
import { GRAPHIC_PRESETS, type ElementGraphicPreset, type SkinTone } from '../../project/model/graphicsCatalogue';
import { vectorArtworkText } from '../../project/model/graphicSvg';

type Rgba = readonly [number, number, number, number];

/** A shape as a signed distance (negative inside) in pixels, with the box it can cover. */
interface Shape {
  distance(x: number, y: number): number;
  box: readonly [number, number, number, number];
}

const circle = (cx: number, cy: number, r: number): Shape => ({
  distance: (x, y) => Math.hypot(x - cx, y - cy) - r,
  box: [cx - r, cy - r, cx + r, cy + r],
});

const roundedBox = (cx: number, cy: number, hw: number, hh: number, r: number): Shape => ({
  distance: (x, y) => {
    const qx = Math.abs(x - cx) - hw + r;
    const qy = Math.abs(y - cy) - hh + r;
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
  },
  box: [cx - hw, cy - hh, cx + hw, cy + hh],
});

const capsule = (ax: number, ay: number, bx: number, by: number, r: number): Shape => ({
  distance: (x, y) => {
    const dx = bx - ax;
    const dy = by - ay;
    const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy || 1)));
    return Math.hypot(x - ax - dx * t, y - ay - dy * t) - r;
  },
  box: [Math.min(ax, bx) - r, Math.min(ay, by) - r, Math.max(ax, bx) + r, Math.max(ay, by) + r],
});

function polygon(points: readonly (readonly [number, number])[]): Shape {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return {
    distance: (x, y) => {
      let d = Infinity;
      let inside = false;
      for (let i = 0, j = points.length - 1; i < points.length; j = i, i += 1) {
        const [xi, yi] = points[i]!;
        const [xj, yj] = points[j]!;
        const ex = xj - xi;
        const ey = yj - yi;
        const t = Math.max(0, Math.min(1, ((x - xi) * ex + (y - yi) * ey) / (ex * ex + ey * ey || 1)));
        d = Math.min(d, Math.hypot(x - xi - ex * t, y - yi - ey * t));
        if (yi > y !== yj > y && x < (ex * (y - yi)) / (yj - yi) + xi) inside = !inside;
      }
      return inside ? -d : d;
    },
    box: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)],
  };
}

const star = (cx: number, cy: number, outer: number, inner: number, points: number, turn = -Math.PI / 2) =>
  polygon(Array.from({ length: points * 2 }, (_, i) => {
    const r = i % 2 === 0 ? outer : inner;
    const a = turn + (i * Math.PI) / points;
    return [cx + r * Math.cos(a), cy + r * Math.sin(a)] as const;
  }));

/** An ellipse; its distance is the circle's, stretched, which is close enough for edge smoothing. */
const ellipse = (cx: number, cy: number, rx: number, ry: number): Shape => ({
  distance: (x, y) => (Math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * Math.min(rx, ry),
  box: [cx - rx, cy - ry, cx + rx, cy + ry],
});

/** Paints shapes in order onto a transparent picture and encodes it as PNG. */
class Picture {
  readonly pixels: Uint8ClampedArray;

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.pixels = new Uint8ClampedArray(width * height * 4);
  }

  paint(shape: Shape, colour: Rgba): void {
    const x0 = Math.max(0, Math.floor(shape.box[0] - 1));
    const y0 = Math.max(0, Math.floor(shape.box[1] - 1));
    const x1 = Math.min(this.width, Math.ceil(shape.box[2] + 1));
    const y1 = Math.min(this.height, Math.ceil(shape.box[3] + 1));
    // Distances change by at most one per pixel, so one look at a tile's centre tells whether the
    // whole tile lies inside or outside; only tiles on an edge are drawn pixel by pixel.
    for (let ty = y0; ty < y1; ty += TILE) {
      for (let tx = x0; tx < x1; tx += TILE) {
        const ex = Math.min(x1, tx + TILE);
        const ey = Math.min(y1, ty + TILE);
        const d = shape.distance((tx + ex) / 2, (ty + ey) / 2);
        if (d > TILE) continue;
        const solid = d < -TILE;
        for (let y = ty; y < ey; y += 1) {
          for (let x = tx; x < ex; x += 1) {
            const cover = solid ? 1 : Math.max(0, Math.min(1, 0.5 - shape.distance(x + 0.5, y + 0.5)));
            if (cover > 0) this.#blend((y * this.width + x) * 4, cover, colour);
          }
        }
      }
    }
  }

  #blend(i: number, cover: number, [r, g, b, a]: Rgba): void {
    const c = cover * a;
    const p = this.pixels;
    if (c >= 1) {
      p[i] = r;
      p[i + 1] = g;
      p[i + 2] = b;
      p[i + 3] = 255;
      return;
    }
    const under = (p[i + 3]! / 255) * (1 - c);
    const alpha = c + under;
    p[i] = (r * c + p[i]! * under) / alpha;
    p[i + 1] = (g * c + p[i + 1]! * under) / alpha;
    p[i + 2] = (b * c + p[i + 2]! * under) / alpha;
    p[i + 3] = alpha * 255;
  }

  png(): Uint8Array {
    const { width, height } = this;
    // Each scanline is its filter byte (0, none) and the row's pixels.
    const raw = Buffer.alloc(height * (width * 4 + 1));
    for (let y = 0; y < height; y += 1) raw.set(this.pixels.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 6, 0, 0, 0], 8);
    return Buffer.concat([PNG_SIGNATURE, chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
  }
}

const TILE = 8;
const PNG_SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// ---- glyphs -----------------------------------------------------------------------------------

const rgb = (hex: string, a = 1): Rgba => [Number.parseInt(hex.slice(1, 3), 16), Number.parseInt(hex.slice(3, 5), 16), Number.parseInt(hex.slice(5, 7), 16), a];

const WHITE = rgb('#ffffff');
const INK = rgb('#1d1d2b');
const TONES: Record<SkinTone, string> = { light: '#f7d7bd', 'medium-light': '#e2b48c', 'medium-dark': '#a8704a', dark: '#5e3b24' };
const CATEGORY_COLORS: Record<string, string> = {
  reactions: '#ff9230',
  'creator-social': '#0091ff',
  'work-learning': '#30d158',
  'money-shopping': '#00a86b',
  celebration: '#db34f2',
};

type Draw = (p: Picture, u: number, cx: number, cy: number) => void;

/** A hand: a palm with fingers, its skin in the entry's tone and a darker edge. */
function handGlyph(kind: string, tone: SkinTone): Draw {
  const skin = rgb(TONES[tone]);
  return (p, u, cx, cy) => {
    const finger = (ax: number, ay: number, bx: number, by: number) => p.paint(capsule(cx + ax * u, cy + ay * u, cx + bx * u, cy + by * u, 7 * u), skin);
    const palm = (dy = 0) => p.paint(roundedBox(cx, cy + (12 + dy) * u, 24 * u, 22 * u, 10 * u), skin);
    switch (kind) {
      case 'hand-point-up':
        palm();
        finger(-4, 0, -4, -40);
        break;
      case 'hand-point-right':
        palm();
        finger(0, 0, 42, 0);
        break;
      case 'hand-thumbs-up':
        palm(6);
        finger(-20, 6, -14, -34);
        break;
      case 'hand-thumbs-down':
        palm(-10);
        finger(-20, 8, -14, 44);
        break;
      case 'hand-stop':
        palm();
        for (const x of [-16, -5, 6, 17]) finger(x, 0, x, -38);
        finger(-22, 20, -38, 0);
        break;
      default:
        p.paint(roundedBox(cx - 14 * u, cy, 14 * u, 30 * u, 12 * u), skin);
        p.paint(roundedBox(cx + 14 * u, cy, 14 * u, 30 * u, 12 * u), rgb(TONES[tone], 0.85));
        for (const x of [-28, 28]) finger(x, -20, x * 1.4, -40);
    }
  };
}

/** An icon: a round badge in the category's colour carrying a white symbol. */
function iconGlyph(id: string, color: string): Draw {
  return (p, u, cx, cy) => {
    const at = (x: number, y: number) => [cx + x * u, cy + y * u] as const;
    const fill = WHITE;
    p.paint(circle(cx, cy, 46 * u), rgb(color));
    const line = (ax: number, ay: number, bx: number, by: number, r = 5) => p.paint(capsule(...at(ax, ay), ...at(bx, by), r * u), fill);
    const dot = (x: number, y: number, r: number, c: Rgba = fill) => p.paint(circle(...at(x, y), r * u), c);
    const box = (x: number, y: number, hw: number, hh: number, r = 3, c: Rgba = fill) => p.paint(roundedBox(...at(x, y), hw * u, hh * u, r * u), c);
    const poly = (points: [number, number][], c: Rgba = fill) => p.paint(polygon(points.map(([x, y]) => at(x, y))), c);
    switch (id) {
      case 'reaction-sparkles':
        p.paint(star(...at(-6, 4), 26 * u, 7 * u, 4), fill);
        p.paint(star(...at(18, -18), 12 * u, 3 * u, 4), fill);
        break;
      case 'reaction-heart':
      case 'shopping-tag':
        if (id === 'shopping-tag') {
          poly([[-24, -10], [0, -28], [26, -2], [2, 22]]);
          dot(-8, -12, 4, rgb(color));
        } else {
          dot(-11, -6, 14);
          dot(11, -6, 14);
          poly([[-24, 0], [24, 0], [0, 26]]);
        }
        break;
      case 'reaction-flame':
        dot(0, 10, 18);
        poly([[-18, 8], [18, 8], [4, -32]]);
        break;
      case 'reaction-check':
        line(-20, 2, -6, 16, 6);
        line(-6, 16, 22, -16, 6);
        break;
      case 'reaction-cross':
        line(-18, -18, 18, 18, 6);
        line(18, -18, -18, 18, 6);
        break;
      case 'reaction-question':
        line(-10, -16, 0, -24);
        line(0, -24, 12, -14);
        line(12, -14, 0, 2);
        line(0, 2, 0, 8);
        dot(0, 22, 5);
        break;
      case 'reaction-exclamation':
        line(0, -26, 0, 8, 6);
        dot(0, 24, 6);
        break;
      case 'reaction-lightbulb':
        dot(0, -6, 20);
        box(0, 20, 9, 8);
        break;
      case 'reaction-happy':
      case 'reaction-surprised':
        dot(-12, -10, 5, INK);
        dot(12, -10, 5, INK);
        if (id === 'reaction-happy') line(-14, 12, 14, 12, 4);
        else dot(0, 16, 8, INK);
        break;
      case 'creator-play':
        poly([[-12, -20], [-12, 20], [22, 0]]);
        break;
      case 'creator-bell':
        poly([[-20, 14], [20, 14], [14, -14], [0, -24], [-14, -14]]);
        dot(0, 20, 6);
        break;
      case 'creator-click':
        poly([[-14, -24], [-14, 18], [-4, 8], [6, 26], [12, 22], [2, 4], [16, 4]]);
        break;
      case 'creator-share':
        dot(-16, 0, 8);
        dot(16, -16, 8);
        dot(16, 16, 8);
        line(-16, 0, 16, -16, 3);
        line(-16, 0, 16, 16, 3);
        break;
      case 'creator-comments':
        box(0, -4, 24, 16, 8);
        poly([[-10, 10], [2, 10], [-14, 24]]);
        break;
      case 'creator-megaphone':
        poly([[-22, -6], [-22, 8], [18, 22], [18, -20]]);
        line(-14, 8, -10, 22, 4);
        break;
      case 'creator-microphone':
        box(0, -8, 10, 18, 10);
        line(0, 14, 0, 24, 3);
        line(-12, 24, 12, 24, 3);
        break;
      case 'creator-camera':
      case 'work-phone':
      case 'work-laptop':
        if (id === 'creator-camera') {
          box(0, 4, 26, 18, 5);
          dot(0, 4, 10, rgb(color));
          box(-8, -16, 8, 4, 2);
        } else if (id === 'work-phone') {
          box(0, 0, 14, 26, 5);
          box(0, -2, 10, 19, 2, rgb(color));
        } else {
          box(0, -4, 22, 15, 3);
          box(0, 16, 30, 4, 2);
        }
        break;
      case 'work-calendar':
        box(0, 4, 24, 22, 4);
        box(0, -12, 24, 6, 2, INK);
        break;
      case 'work-clock':
      case 'work-target':
        dot(0, 0, 28);
        dot(0, 0, 22, rgb(color));
        if (id === 'work-clock') {
          line(0, 0, 0, -14, 3);
          line(0, 0, 10, 6, 3);
        } else {
          dot(0, 0, 14);
          dot(0, 0, 7, rgb(color));
        }
        break;
      case 'work-growth':
        for (const [x, h] of [[-16, 10], [-2, 20], [12, 30]] as const) box(x, 20 - h / 2, 5, h / 2, 1);
        line(-22, -2, 20, -26, 3);
        break;
      case 'shopping-banknotes':
        box(0, 0, 28, 16, 3);
        dot(0, 0, 8, rgb(color));
        break;
      case 'shopping-coins':
        dot(-8, 6, 16);
        dot(10, -6, 16);
        dot(10, -6, 10, rgb(color));
        break;
      case 'shopping-wallet':
        box(0, 2, 26, 18, 5);
        box(16, 2, 10, 7, 3, rgb(color));
        break;
      case 'shopping-bag':
        box(0, 8, 22, 18, 3);
        line(-8, -10, -8, -18, 3);
        line(8, -10, 8, -18, 3);
        line(-8, -18, 8, -18, 3);
        break;
      case 'shopping-receipt':
        poly([[-18, -26], [18, -26], [18, 26], [9, 20], [0, 26], [-9, 20], [-18, 26]]);
        for (const y of [-14, -4, 6]) line(-10, y, 10, y, 2);
        break;
      case 'celebration-confetti':
        for (const [x, y, r] of [[-16, -14, 5], [14, -18, 4], [-2, 2, 6], [18, 10, 5], [-18, 16, 4]] as const) dot(x, y, r);
        break;
      case 'celebration-trophy':
        box(0, -8, 16, 16, 8);
        line(0, 8, 0, 18, 4);
        box(0, 22, 14, 4, 2);
        break;
      case 'celebration-gift':
        box(0, 8, 22, 16, 2);
        box(0, -12, 26, 6, 2);
        box(0, 4, 4, 24, 0, rgb(color));
        break;
      default:
        box(0, 0, 18, 18, 6);
    }
  };
}

/** A backplate: a plain shape meant to carry a text on top. */
function backplateGlyph(id: string): (p: Picture) => void {
  const color = rgb('#ffffff');
  const edge = rgb('#1d1d2b');
  return (p) => {
    const { width: w, height: h } = p;
    const plate = (shape: (inset: number) => Shape) => {
      p.paint(shape(0), edge);
      p.paint(shape(14), id === 'label-sticky-note' ? rgb('#ffd600') : color);
    };
    switch (id) {
      case 'callout-speech':
        p.paint(polygon([[w * 0.22, h * 0.7], [w * 0.36, h * 0.7], [w * 0.16, h * 0.97]]), edge);
        plate((i) => roundedBox(w / 2, h * 0.4, w * 0.46 - i, h * 0.36 - i, 120 - i));
        p.paint(polygon([[w * 0.235, h * 0.68], [w * 0.345, h * 0.68], [w * 0.185, h * 0.92]]), color);
        break;
      case 'callout-thought':
        p.paint(circle(w * 0.2, h * 0.86, h * 0.05), edge);
        p.paint(circle(w * 0.12, h * 0.95, h * 0.03), edge);
        plate((i) => ellipse(w / 2, h * 0.42, w * 0.46 - i, h * 0.38 - i));
        break;
      case 'label-ribbon':
        p.paint(polygon([[0, h * 0.3], [w * 0.2, h * 0.3], [w * 0.2, h * 0.8], [0, h * 0.8], [w * 0.08, h * 0.55]]), edge);
        p.paint(polygon([[w, h * 0.3], [w * 0.8, h * 0.3], [w * 0.8, h * 0.8], [w, h * 0.8], [w * 0.92, h * 0.55]]), edge);
        plate((i) => roundedBox(w / 2, h * 0.45, w * 0.36 - i, h * 0.25 - i, 8));
        break;
      case 'label-starburst':
        plate((i) => star(w / 2, h / 2, h * 0.49 - i, h * 0.38 - i, 18));
        break;
      case 'label-torn-paper':
        plate((i) =>
          polygon([
            ...Array.from({ length: 17 }, (_, k) => [w * 0.04 + i + (k * (w * 0.92 - 2 * i)) / 16, h * 0.12 + i + (k % 2) * 24] as [number, number]),
            ...Array.from({ length: 17 }, (_, k) => [w * 0.96 - i - (k * (w * 0.92 - 2 * i)) / 16, h * 0.88 - i - (k % 2) * 24] as [number, number]),
          ]),
        );
        break;
      default:
        plate((i) => polygon([[w * 0.05 + i, h * 0.05 + i], [w * 0.95 - i, h * 0.05 + i], [w * 0.95 - i, h * 0.75], [w * 0.75, h * 0.95 - i], [w * 0.05 + i, h * 0.95 - i]]));
    }
  };
}

function drawPicture(entry: ElementGraphicPreset): Uint8Array {
  const picture = new Picture(entry.width, entry.height);
  const u = Math.min(entry.width, entry.height) / 100;
  const cx = entry.width / 2;
  const cy = entry.height / 2;
  if (entry.skinTone) handGlyph(entry.id.split(':')[0]!, entry.skinTone)(picture, u, cx, cy);
  else if (entry.backplate) backplateGlyph(entry.id)(picture);
  else iconGlyph(entry.id, CATEGORY_COLORS[entry.categoryId] ?? '#6d7cff')(picture, u, cx, cy);
  return picture.png();
}

/** Every artwork file of the catalogue by file name, each drawn once. */
export function elementArtwork(): Map<string, Uint8Array> {
  const files = new Map<string, Uint8Array>();
  for (const entry of GRAPHIC_PRESETS) {
    if (!files.has(entry.fileName)) files.set(entry.fileName, entry.look ? new TextEncoder().encode(vectorArtworkText(entry)) : drawPicture(entry));
  }
  return files;
}
