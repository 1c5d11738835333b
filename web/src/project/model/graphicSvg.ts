// A vector graphic's SVG text in a look: the drawing reshaped for its controls, recoloured, its
// line width set, an outline drawn underneath and the soft shadow added, with a view box measured to
// hold all of it, and the picture size that view box is rendered at.

import type { ElementGraphicLook } from './graphicLook';
import { arrowFile, bundledFile, familyPath, type Box } from './graphicShapes';
import { reshapesOnThickness, SHADOW_LAYERS, shadowReach, strokeWidth, type ElementGraphicPreset } from './graphicsCatalogue';
import { normalizeColor, roundTo } from './values';

export const MAX_PICTURE_SIDE = 4096;

const PATH_D = /<path\b[^>]*?\sd="([^"]*)"/g;
const NUMBER = /-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/gi;

export interface GraphicMeasure {
  box: Box;
  paddingScale: number;
  width: number;
  height: number;
}

/** Keeps a box's centre and multiplies its size. */
export function growBox(box: Box, scale: number): Box {
  const w = box[2] * scale;
  const h = box[3] * scale;
  const r = (v: number) => roundTo(v, 2);
  return [r(box[0] + box[2] / 2 - w / 2), r(box[1] + box[3] / 2 - h / 2), r(w), r(h)];
}

/** The size a box is rendered at, its longer side at most 4,096 pixels. */
export function pictureSize(width: number, height: number): { width: number; height: number } {
  const cut = Math.min(1, MAX_PICTURE_SIDE / Math.max(width, height));
  return { width: Math.round(width * cut), height: Math.round(height * cut) };
}

function reshaped(svg: string, entry: ElementGraphicPreset, look: ElementGraphicLook): string {
  const rules = entry.look!;
  if (!look.shape && !reshapesOnThickness(rules)) return svg;
  const d = familyPath(rules.family, look.shape, strokeWidth(rules, look.thickness));
  if (d === undefined) return svg;
  return svg.replace(/(<path\b[^>]*?\sd=")[^"]*(")/, `$1${d}$2`);
}

/** How far the outline and the shadow reach beyond the drawing. */
function extraReach(entry: ElementGraphicPreset, look: ElementGraphicLook): number {
  const rules = entry.look!;
  const outline = look.outline ? (look.outline.thickness / 100) * rules.maxOutline : 0;
  return outline + (look.shadow ? shadowReach(rules.shadowSize) : 0);
}

/** The drawing's box with the line's half width around it, and the padding its outline and shadow need. */
export function measureGraphic(svg: string, entry: ElementGraphicPreset, look: ElementGraphicLook): GraphicMeasure | undefined {
  if (!entry.look) return undefined;
  const drawing = reshaped(svg, entry, look);
  const numbers: number[] = [];
  for (const match of drawing.matchAll(PATH_D)) for (const n of match[1]!.match(NUMBER) ?? []) numbers.push(Number(n));
  if (numbers.length === 0 || numbers.length % 2 !== 0) return undefined;
  const h = strokeWidth(entry.look, look.thickness) / 2;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < numbers.length; i += 2) {
    minX = Math.min(minX, numbers[i]!);
    maxX = Math.max(maxX, numbers[i]!);
    minY = Math.min(minY, numbers[i + 1]!);
    maxY = Math.max(maxY, numbers[i + 1]!);
  }
  const x = Math.floor(minX - h);
  const y = Math.floor(minY - h);
  const width = Math.ceil(maxX + h) - x;
  const height = Math.ceil(maxY + h) - y;
  const paddingScale = roundTo(1 + (2 * extraReach(entry, look)) / Math.min(width, height), 4);
  return { box: [x, y, width, height], paddingScale, ...pictureSize(width * paddingScale, height * paddingScale) };
}

function setAttribute(tag: string, name: string, value: string): string {
  const pattern = new RegExp(`\\s${name}="[^"]*"`);
  return pattern.test(tag) ? tag.replace(pattern, ` ${name}="${value}"`) : tag.replace(/<svg\b/, `<svg ${name}="${value}"`);
}

function shadowFilter(box: Box, color: string, intensity: number, size: number): string {
  const flood = normalizeColor(color) ?? '#000000';
  const layers = SHADOW_LAYERS.map(
    (layer, i) =>
      `<feGaussianBlur in="SourceAlpha" stdDeviation="${roundTo(layer.blur * size, 3)}" result="b${i}"/>` +
      `<feFlood flood-color="${flood}"/><feComposite in2="b${i}" operator="in"/>` +
      `<feComponentTransfer result="s${i}"><feFuncA type="linear" slope="${roundTo((layer.opacity * intensity) / 25, 4)}" intercept="0"/></feComponentTransfer>`,
  ).join('');
  const merge = SHADOW_LAYERS.map((_, i) => `<feMergeNode in="s${i}"/>`).join('');
  return (
    `<defs><filter id="drop-shadow" filterUnits="userSpaceOnUse" x="${box[0]}" y="${box[1]}" width="${box[2]}" height="${box[3]}" color-interpolation-filters="sRGB">` +
    `${layers}<feMerge>${merge}<feMergeNode in="SourceGraphic"/></feMerge></filter></defs>`
  );
}

/** The SVG text for a look; a graphic without a look is returned as it is. */
export function rewriteGraphicSvg(svg: string, entry: ElementGraphicPreset, look: ElementGraphicLook | undefined, viewBox?: Box): string {
  if (!look || !entry.look) return svg;
  const stroke = strokeWidth(entry.look, look.thickness);
  const text = reshaped(svg, entry, look);
  const measure = viewBox ? undefined : measureGraphic(svg, entry, look);
  const box = viewBox ?? (measure ? growBox(measure.box, measure.paddingScale) : undefined);
  const open = /<svg\b[^>]*>/.exec(text);
  if (!open) return text;
  let tag = setAttribute(open[0], 'color', look.color);
  tag = setAttribute(tag, 'stroke-width', String(stroke));
  if (box) tag = setAttribute(tag, 'viewBox', box.join(' '));
  if (measure) {
    tag = setAttribute(tag, 'width', String(measure.width));
    tag = setAttribute(tag, 'height', String(measure.height));
  }
  const head = text.slice(0, open.index) + tag;
  const rest = text.slice(open.index + open[0].length);
  if (!look.outline && !look.shadow) return head + rest;
  const first = rest.indexOf('<path');
  const close = rest.lastIndexOf('</svg>');
  if (first < 0 || close < 0) return head + rest;
  const drawing = rest.slice(first, close);
  let body = drawing;
  if (look.outline) {
    const width = roundTo(stroke + 2 * (look.outline.thickness / 100) * entry.look.maxOutline, 2);
    body = `<g fill="${look.outline.color}" stroke="${look.outline.color}" stroke-width="${width}">${drawing}</g>${drawing}`;
  }
  if (look.shadow && box) {
    body = `${shadowFilter(box, look.shadow.color, look.shadow.intensity, entry.look.shadowSize)}<g filter="url(#drop-shadow)">${body}</g>`;
  }
  return head + rest.slice(0, first) + body + rest.slice(close);
}

/**
 * The SVG for a new look that keeps an old picture's frame: the view box is the frame grown just
 * enough to hold the new drawing with its padding, and `growth` says by how much, so the caller can
 * scale the clip to keep the drawing its size on screen.
 */
export function fitGraphicToFrame(svg: string, entry: ElementGraphicPreset, look: ElementGraphicLook, frame: Box): { svg: string; growth: number } {
  const measure = measureGraphic(svg, entry, look);
  if (!measure) return { svg: rewriteGraphicSvg(svg, entry, look), growth: 1 };
  const [x, y, w, h] = measure.box;
  const reach = (centre: number, frameCentre: number, size: number, frameSize: number) =>
    (Math.abs(centre - frameCentre) + (size * measure.paddingScale) / 2) / (frameSize / 2);
  const growth = Math.max(reach(x + w / 2, frame[0] + frame[2] / 2, w, frame[2]), reach(y + h / 2, frame[1] + frame[3] / 2, h, frame[3]));
  return { svg: rewriteGraphicSvg(svg, entry, look, growBox(frame, growth)), growth };
}

/** The SVG with its picture size set, for drawing it at a size its view box does not name. */
export function sizedSvg(svg: string, width: number, height: number): string {
  const open = /<svg\b[^>]*>/.exec(svg);
  if (!open) return svg;
  const tag = setAttribute(setAttribute(open[0], 'width', String(width)), 'height', String(height));
  return svg.slice(0, open.index) + tag + svg.slice(open.index + open[0].length);
}

/** The text of a vector graphic's artwork file: its family's drawing at the default look. */
export function vectorArtworkText(entry: ElementGraphicPreset): string | undefined {
  const rules = entry.look;
  if (!rules) return undefined;
  const stroke = strokeWidth(rules, 50);
  return rules.family === 'arrow' ? arrowFile(rules.color, stroke) : bundledFile(rules.family, { color: rules.color, stroke: rules.maxStroke === 0 ? 0 : stroke }, rules.box);
}
