// Text clips and caption cues as transparent pictures, drawn on the page's own canvas with the
// page's font loading, for the exported video to overlay. Every length of a style is measured
// against a 1080-pixel reference: pixels = value x min(W, H) / 1080.

import type { CaptionStyle } from '../../project/model/captionSettings';
import { fontEntry, DEFAULT_FONT_FAMILY } from '../../project/model/fontCatalogue';
import { TEXT_LIMITS, type TextStyle } from '../../project/model/textStyle';
import { resolvedWeight } from '../../project/model/textRanges';
import type { CustomFont } from '../../project/model/customFontRef';
import { customFontFamily, loadCustomFont } from '../../media/customFonts';
import { neutralTextState, type TextAnimationState } from './textAnimation';

export const NO_CANVAS_TEXT = 'Could not draw the text: no 2D canvas.';
export const NO_IMAGE_TEXT = 'Could not draw the text: the canvas made no image.';
export const NO_CANVAS_CAPTIONS = 'Could not draw the captions: no 2D canvas.';
export const NO_IMAGE_CAPTIONS = 'Could not draw the captions: the canvas made no image.';
const NO_CANVAS_SHADOW = 'Could not draw the text shadow: no 2D canvas.';
const NO_CANVAS_BACKGROUND = 'Could not draw the text background: no 2D canvas.';

const even = (v: number) => 2 * Math.round(v / 2);
const unit = (m: number) => m / 1080;

// ---- shadows ----------------------------------------------------------------------------------

const SHADOW_BLUR = [0.012, 0.024, 0.045, 0.08, 0.135, 0.22];
const SHADOW_OPACITY = [0.24, 0.18, 0.13, 0.1, 0.085, 0.055];

/** The six soft layers of a drop shadow at a font size in pixels. */
export function shadowLayers(fontPx: number, intensity = 100): { blur: number; opacity: number }[] {
  return SHADOW_BLUR.map((blur, i) => ({ blur: blur * fontPx, opacity: (SHADOW_OPACITY[i]! * intensity) / 25 }));
}

/** How far a drop shadow reaches past the glyphs, for a font size and an outline width. */
export const shadowExtent = (fontSize: number, outline: number) =>
  outline / 2 + Math.max(...shadowLayers(fontSize).map((layer) => 4 * layer.blur));

type Surface = { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D };

function surface(width: number, height: number, failure: string): Surface {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(failure);
  return { canvas, ctx };
}

/** Draws onto `target` only the shadow the mask's alpha casts, not the mask itself. */
export function drawShadow(target: CanvasRenderingContext2D, mask: HTMLCanvasElement, fontPx: number, color: string, intensity = 100): void {
  const { ctx } = surface(mask.width, mask.height, NO_CANVAS_SHADOW);
  for (const layer of shadowLayers(fontPx, intensity)) {
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, mask.width, mask.height);
    ctx.filter = `blur(${layer.blur}px)`;
    ctx.drawImage(mask, 0, 0);
    ctx.filter = 'none';
    ctx.globalCompositeOperation = 'source-in';
    ctx.fillStyle = color;
    ctx.fillRect(0, 0, mask.width, mask.height);
    target.save();
    target.globalAlpha = Math.min(1, layer.opacity);
    target.drawImage(ctx.canvas, 0, 0);
    target.restore();
  }
}

async function pngBytes(canvas: HTMLCanvasElement, failure: string): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error(failure);
  return new Uint8Array(await blob.arrayBuffer());
}

// ---- faces ------------------------------------------------------------------------------------

interface Face {
  weight: number;
  family: string;
  fallback: string;
  customFont?: CustomFont;
}

const faceFont = (face: Face, px: number) => `${face.weight} ${px}px '${face.family}', ${face.fallback}`;

function faceOf(fontFamily: string | undefined, weight: number | undefined, customFont: CustomFont | undefined): Face {
  const entry = fontEntry(fontFamily ?? DEFAULT_FONT_FAMILY) ?? fontEntry(DEFAULT_FONT_FAMILY)!;
  return {
    weight: resolvedWeight({ fontFamily, fontWeight: weight, customFont }),
    family: customFont ? customFontFamily(customFont) : entry.family,
    fallback: entry.fallback,
    ...(customFont ? { customFont } : {}),
  };
}

async function loadFaces(faces: readonly { face: Face; px: number }[], sample: string, warning: string): Promise<void> {
  for (const { face } of faces) if (face.customFont) await loadCustomFont(face.customFont);
  const seen = new Set<string>();
  for (const { face, px } of faces) {
    const font = faceFont(face, px);
    if (seen.has(font)) continue;
    seen.add(font);
    try {
      await document.fonts.load(font, sample || 'A');
    } catch {
      console.warn(warning);
    }
  }
}

// ---- captions ---------------------------------------------------------------------------------

export interface CaptionBand {
  fontPx: number;
  lineHeightPx: number;
  centerX: number;
  centerY: number;
  padX: number;
  padY: number;
  radius: number;
  outlinePx: number;
  bandTop: number;
  bandHeight: number;
}

/** The strip of the frame that any cue of the style can touch, with the sizes cues are drawn in. */
export function captionBand(style: CaptionStyle, W: number, H: number, lines = 2): CaptionBand {
  const m = Math.min(W, H);
  const fontPx = (style.fontSize * m) / 1080;
  const lineHeightPx = 1.2 * fontPx;
  const position = typeof style.position === 'number' ? Math.min(100, Math.max(0, style.position)) : style.position === 'top' ? 12 : style.position === 'middle' ? 50 : 85;
  const centerY = (position / 100) * H;
  const perStyle = fontPx / style.fontSize;
  const padX = style.box ? (style.boxPaddingX ?? 40) * perStyle : 0.35 * fontPx;
  const padY = style.box ? (style.boxPaddingY ?? 10) * perStyle : 0.12 * fontPx;
  const radius = (style.boxRadius ?? 30) * perStyle;
  const outlineOn = style.outline ?? !style.box;
  const outlinePx = outlineOn ? ((style.outlineWidth ?? 14) * m) / 1080 : 0;
  const shadow = style.dropShadow ? shadowExtent(fontPx, outlinePx) : 0;
  const count = Math.max(2, lines);
  const bandHeight = Math.min(even(H), Math.max(2, even(2 * ((count / 2) * lineHeightPx + Math.max(padY, outlinePx, shadow) + 2))));
  const bandTop = Math.max(0, Math.min(even(H) - bandHeight, even(centerY - bandHeight / 2)));
  return { fontPx, lineHeightPx, centerX: W / 2, centerY, padX, padY, radius, outlinePx, bandTop, bandHeight };
}

export interface CaptionCueWords {
  words: readonly { text: string }[];
  text: string;
  lineBreaks?: readonly number[];
}

/** A cue's words cut into its lines at its line breaks. */
export function captionLines(cue: CaptionCueWords): string[][] {
  const breaks = new Set((cue.lineBreaks ?? []).filter((at) => at > 0 && at < cue.words.length));
  const lines: string[][] = [[]];
  cue.words.forEach((word, i) => {
    if (breaks.has(i)) lines.push([]);
    lines[lines.length - 1]!.push(word.text);
  });
  return lines;
}

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

/** A hex colour at an opacity from 0 to 1, as a CSS colour. */
export const withAlpha = (hex: string, opacity: number) => {
  const value = hex.replace('#', '');
  const full = value.length === 3 ? [...value].map((c) => c + c).join('') : value.slice(0, 6);
  const n = Number.parseInt(full, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${Math.min(1, Math.max(0, opacity))})`;
};

/** The CSS font a caption style is drawn in at a size in pixels. */
export const captionFont = (style: CaptionStyle, px: number) => faceFont(faceOf(style.fontFamily, style.fontWeight, style.customFont), px);

/** A cue, with one word highlighted, as a PNG of W x the band's height; a null cue is transparent. */
export async function renderCaptionPicture(cue: CaptionCueWords | null, highlighted: number, style: CaptionStyle, W: number, H: number, lines?: number): Promise<Uint8Array> {
  const width = Math.max(2, Math.round(W));
  const band = captionBand(style, width, Math.max(2, Math.round(H)), lines ?? (cue ? captionLines(cue).length : 2));
  const { canvas, ctx } = surface(width, band.bandHeight, NO_CANVAS_CAPTIONS);
  if (!cue || cue.words.length === 0) return pngBytes(canvas, NO_IMAGE_CAPTIONS);
  const face = faceOf(style.fontFamily, style.fontWeight, style.customFont);
  await loadFaces([{ face, px: band.fontPx }], cue.text, '[captions] font load failed; drawing with the fallback face');
  ctx.font = faceFont(face, band.fontPx);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  const space = ctx.measureText(' ').width;
  const rows = captionLines(cue);
  const widths = rows.map((row) => row.reduce((sum, word) => sum + ctx.measureText(word).width, 0) + space * Math.max(0, row.length - 1));
  const f = Math.max(0, ...widths);
  const p = band.lineHeightPx * rows.length;
  const blockTop = band.centerY - band.bandTop - p / 2;
  if (style.box) {
    roundedRect(ctx, band.centerX - f / 2 - band.padX, blockTop - band.padY, f + 2 * band.padX, p + 2 * band.padY, band.radius);
    ctx.fillStyle = withAlpha(style.boxColor ?? '#000000', (style.boxOpacity ?? 80) / 100);
    ctx.fill();
  }
  const placed: { word: string; x: number; y: number; index: number }[] = [];
  let index = 0;
  rows.forEach((row, k) => {
    const metrics = ctx.measureText(row.join(' '));
    const ascent = metrics.fontBoundingBoxAscent || 0.8 * band.fontPx;
    const descent = metrics.fontBoundingBoxDescent || 0.2 * band.fontPx;
    const baseline = blockTop + k * band.lineHeightPx + (band.lineHeightPx - (ascent + descent)) / 2 + ascent;
    let x = band.centerX - widths[k]! / 2;
    for (const word of row) {
      placed.push({ word, x, y: baseline, index });
      x += ctx.measureText(word).width + space;
      index += 1;
    }
  });
  const outline = (style.outline ?? !style.box) && band.outlinePx > 0;
  const stroke = (target: CanvasRenderingContext2D, word: { word: string; x: number; y: number }) => {
    target.lineWidth = band.outlinePx;
    target.lineJoin = 'round';
    target.strokeText(word.word, word.x, word.y);
  };
  if (style.dropShadow) {
    const mask = surface(width, band.bandHeight, 'Could not draw the caption shadows: no 2D canvas.');
    mask.ctx.font = ctx.font;
    mask.ctx.fillStyle = '#000000';
    mask.ctx.strokeStyle = '#000000';
    for (const word of placed) {
      if (band.outlinePx > 0) stroke(mask.ctx, word);
      mask.ctx.fillText(word.word, word.x, word.y);
    }
    drawShadow(ctx, mask.canvas, band.fontPx, style.dropShadowColor ?? '#000000', style.dropShadowIntensity);
  }
  for (const word of placed) {
    if (outline) {
      ctx.strokeStyle = style.outlineColor ?? '#000000';
      stroke(ctx, word);
    }
    ctx.fillStyle = word.index === highlighted && style.highlight !== null ? style.highlight : style.color;
    ctx.fillText(word.word, word.x, word.y);
  }
  return pngBytes(canvas, NO_IMAGE_CAPTIONS);
}

// ---- texts ------------------------------------------------------------------------------------

interface Run {
  text: string;
  /** Character position of the run's first character in the content. */
  at: number;
  color: string;
  /** Size in style units. */
  size: number;
  face: Face;
}

interface Line {
  at: number;
  runs: Run[];
  fontPx: number;
  heightPx: number;
}

export interface TextLayout {
  fontPx: number;
  centerX: number;
  top: number;
  lines: Line[];
  totalHeight: number;
}

const rangeValue = <R extends { start: number; end: number }>(ranges: readonly R[] | undefined, p: number) =>
  ranges?.find((range) => range.start <= p && p < range.end);

/** The lines of a text style on W x H, each cut into runs of one colour, size and face. */
export function textLayout(style: TextStyle, W: number, H: number): TextLayout {
  const fontPx = (style.fontSize * Math.min(W, H)) / 1080;
  const lineHeight = style.lineHeight ?? TEXT_LIMITS.lineHeight.fallback;
  const lines: Line[] = [];
  let at = 0;
  for (const text of style.content.split('\n')) {
    const runs: Run[] = [];
    for (let i = 0; i < text.length; i += 1) {
      const p = at + i;
      const color = rangeValue(style.colorRanges, p)?.color ?? style.color;
      const size = rangeValue(style.fontSizeRanges, p)?.fontSize ?? style.fontSize;
      const family = rangeValue(style.fontFamilyRanges, p);
      const weight = rangeValue(style.fontWeightRanges, p)?.fontWeight ?? style.fontWeight;
      const face = family ? faceOf(family.fontFamily, weight, family.customFont) : faceOf(style.fontFamily, weight, style.customFont);
      const last = runs[runs.length - 1];
      if (last && last.color === color && last.size === size && faceFont(last.face, 1) === faceFont(face, 1)) last.text += text[i];
      else runs.push({ text: text[i]!, at: p, color, size, face });
    }
    const largest = Math.max(style.fontSize, ...runs.map((run) => run.size));
    const linePx = runs.length === 0 ? fontPx : (largest * fontPx) / style.fontSize;
    lines.push({ at, runs, fontPx: linePx, heightPx: linePx * lineHeight });
    at += text.length + 1;
  }
  const totalHeight = lines.reduce((sum, line) => sum + line.heightPx, 0);
  return { fontPx, centerX: (style.x / 100) * W, top: (style.y / 100) * H - totalHeight / 2, lines, totalHeight };
}

/** The room kept around a text's block for reveals and soft edges. */
function revealMargin(style: TextStyle, layout: TextLayout, m: number): number {
  const largest = Math.max(style.fontSize, ...layout.lines.flatMap((line) => line.runs.map((run) => run.size)));
  const base = style.dropShadow ? shadowExtent(largest, style.outlineWidth) + 2 : 0.15 * largest + style.outlineWidth / 2 + 2;
  return base * unit(m);
}

const textFaces = (style: TextStyle, layout: TextLayout) =>
  layout.lines.flatMap((line) => line.runs.map((run) => ({ face: run.face, px: (layout.fontPx * run.size) / style.fontSize })));

/** Loads every face a text is drawn in at a frame size, so that drawing it needs no wait. */
export async function loadTextFaces(style: TextStyle, W: number, H: number): Promise<void> {
  await loadFaces(textFaces(style, textLayout(style, W, H)), style.content, '[text] font load failed; drawing with the fallback face');
}

/** A text with its animation state as a transparent W x H canvas, in the faces already loaded. */
function rasterizeText(style: TextStyle, W: number, H: number, state: TextAnimationState): HTMLCanvasElement {
  const width = Math.max(2, Math.round(W));
  const height = Math.max(2, Math.round(H));
  const m = Math.min(width, height);
  const blur = (Math.max(0, state.blurRadius) * m) / 1080;
  const layout = textLayout(style, width, height);
  const outlinePx = style.outlineWidth * unit(m);
  const margin = blur === 0 ? 0 : Math.ceil(4 * blur) + (style.dropShadow ? Math.ceil(shadowExtent(layout.fontPx, outlinePx) + 2) : 0);
  const { canvas, ctx } = surface(width + 2 * margin, height + 2 * margin, NO_CANVAS_TEXT);
  ctx.translate(margin, margin);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.lineJoin = 'round';
  ctx.lineWidth = outlinePx;
  ctx.strokeStyle = style.outlineColor;
  ctx.letterSpacing = `${style.letterSpacing * unit(m)}px`;
  const fontOf = (run: Run) => faceFont(run.face, (layout.fontPx * run.size) / style.fontSize);
  const widthOf = (text: string, run: Run) => {
    ctx.font = fontOf(run);
    return ctx.measureText(text).width;
  };
  const lineWidths = layout.lines.map((line) => line.runs.reduce((sum, run) => sum + widthOf(run.text, run), 0));
  const widest = Math.max(0, ...lineWidths);
  const r = revealMargin(style, layout, m);

  // The whole text's motion: moved in percent of the frame, scaled about its block's centre.
  const cx = layout.centerX;
  const cy = layout.top + layout.totalHeight / 2;
  ctx.translate((state.translate.x / 100) * width, (state.translate.y / 100) * height);
  ctx.translate(cx, cy);
  ctx.scale(state.scale, state.scale);
  ctx.translate(-cx, -cy);
  ctx.translate(state.slideReveal.x * (widest + 2 * r), state.slideReveal.y * (layout.totalHeight + 2 * r));

  const words = state.wordAnimations.some((word) => word.opacity !== 1 || word.offsetY !== 0) ? state.wordAnimations : [];
  let top = layout.top;
  layout.lines.forEach((line, k) => {
    const lineWidth = lineWidths[k]!;
    let x = style.align === 'left' ? cx - widest / 2 : style.align === 'right' ? cx + widest / 2 - lineWidth : cx - lineWidth / 2;
    for (const run of line.runs) {
      ctx.font = fontOf(run);
      const metrics = ctx.measureText(run.text);
      const ascent = metrics.fontBoundingBoxAscent || 0.8 * line.fontPx;
      const descent = metrics.fontBoundingBoxDescent || 0.2 * line.fontPx;
      const baseline = top + (line.heightPx - (ascent + descent)) / 2 + ascent;
      const shown = state.visibleEnd === undefined ? run.text.length : Math.min(run.text.length, Math.max(0, state.visibleEnd - run.at));
      // Cut where a word's animation begins or ends, so each piece takes its own look.
      const cuts = new Set([0, shown]);
      for (const word of words) for (const edge of [word.start, word.end]) if (edge > run.at && edge < run.at + shown) cuts.add(edge - run.at);
      const points = [...cuts].sort((a, b) => a - b);
      for (let i = 0; i + 1 < points.length; i += 1) {
        const piece = run.text.slice(points[i], points[i + 1]);
        const word = words.find((w) => w.start <= run.at + points[i]! && run.at + points[i]! < w.end);
        const offsetX = ctx.measureText(run.text.slice(0, points[i])).width;
        ctx.save();
        ctx.globalAlpha = word ? Math.max(0, word.opacity) : 1;
        const y = baseline + (word ? (word.offsetY * m) / 1080 : 0);
        if (outlinePx > 0) ctx.strokeText(piece, x + offsetX, y);
        ctx.fillStyle = run.color;
        ctx.fillText(piece, x + offsetX, y);
        ctx.restore();
      }
      x += metrics.width;
    }
    top += line.heightPx;
  });
  ctx.setTransform(1, 0, 0, 1, 0, 0);

  if (style.dropShadow) {
    const copy = surface(canvas.width, canvas.height, NO_CANVAS_SHADOW);
    copy.ctx.drawImage(canvas, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    drawShadow(ctx, copy.canvas, layout.fontPx, style.dropShadowColor ?? '#000000', style.dropShadowIntensity);
    ctx.drawImage(copy.canvas, 0, 0);
  }
  if (blur > 0) {
    const copy = surface(canvas.width, canvas.height, 'Could not blur the text: no 2D canvas.');
    copy.ctx.drawImage(canvas, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.filter = `blur(${blur}px)`;
    ctx.drawImage(copy.canvas, 0, 0);
    ctx.filter = 'none';
  }

  // Wipes and reveals keep only part of the block's box.
  const box = { x: cx - widest / 2 - r, y: layout.top - r, w: widest + 2 * r, h: layout.totalHeight + 2 * r };
  const insets = state.wipeInsets;
  const keep = (x: number, y: number, w: number, h: number) => {
    const x0 = Math.max(0, x) + margin;
    const y0 = Math.max(0, y) + margin;
    const x1 = Math.min(width, x + w) + margin;
    const y1 = Math.min(height, y + h) + margin;
    const kept = surface(canvas.width, canvas.height, NO_CANVAS_TEXT);
    if (x1 > x0 && y1 > y0) kept.ctx.drawImage(canvas, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(kept.canvas, 0, 0);
  };
  if (insets.left + insets.right >= 1 || insets.top + insets.bottom >= 1) keep(0, 0, 0, 0);
  else if (insets.left || insets.right || insets.top || insets.bottom) {
    keep(box.x + insets.left * box.w, box.y + insets.top * box.h, box.w * (1 - insets.left - insets.right), box.h * (1 - insets.top - insets.bottom));
  }
  if (state.slideReveal.x !== 0 || state.slideReveal.y !== 0) {
    if (Math.abs(state.slideReveal.x) >= 1 || Math.abs(state.slideReveal.y) >= 1) keep(0, 0, 0, 0);
    else keep(box.x, box.y, box.w, box.h);
  }

  const out = surface(width, height, NO_CANVAS_TEXT);
  out.ctx.globalAlpha = Math.min(1, Math.max(0, state.opacity));
  out.ctx.drawImage(canvas, margin, margin, width, height, 0, 0, width, height);
  return out.canvas;
}

/**
 * A text with its background box behind it as a W x H canvas, drawn at once in the faces already
 * loaded (`loadTextFaces`). The preview shows this canvas and the export encodes it, so both give
 * the same pixels.
 */
export function drawTextPicture(style: TextStyle, W: number, H: number, state: TextAnimationState = neutralTextState()): HTMLCanvasElement {
  const text = rasterizeText(style, W, H, state);
  if (!style.background || style.content.trim() === '') return text;
  const { canvas, ctx } = surface(text.width, text.height, NO_CANVAS_BACKGROUND);
  const m = Math.min(text.width, text.height);
  const layout = textLayout(style, text.width, text.height);
  const widths = layout.lines.map((line) =>
    line.runs.reduce((sum, run) => {
      ctx.font = faceFont(run.face, (layout.fontPx * run.size) / style.fontSize);
      return sum + ctx.measureText(run.text).width;
    }, 0),
  );
  const boxWidth = Math.max(0.5 * layout.fontPx, ...widths);
  const padX = (style.backgroundPaddingX ?? TEXT_LIMITS.backgroundPaddingX.fallback) * unit(m);
  const padY = (style.backgroundPaddingY ?? TEXT_LIMITS.backgroundPaddingY.fallback) * unit(m);
  const w = boxWidth + 2 * padX;
  const h = layout.totalHeight + 2 * padY;
  const x = layout.centerX - boxWidth / 2 - padX + (state.translate.x / 100) * text.width;
  const y = layout.top - padY + (state.translate.y / 100) * text.height;
  const radius = ((style.backgroundRadius ?? TEXT_LIMITS.backgroundRadius.fallback) / 100) * (Math.min(w, h) / 2);
  roundedRect(ctx, x, y, w, h, radius);
  ctx.fillStyle = withAlpha(style.backgroundColor ?? '#000000', ((style.backgroundOpacity ?? TEXT_LIMITS.backgroundOpacity.fallback) / 100) * state.opacity);
  ctx.fill();
  ctx.drawImage(text, 0, 0);
  return canvas;
}

/** A text with its background box behind it, as PNG bytes of W x H. */
export async function renderTextPicture(style: TextStyle, W: number, H: number, state: TextAnimationState = neutralTextState()): Promise<Uint8Array> {
  await loadTextFaces(style, W, H);
  return pngBytes(drawTextPicture(style, W, H, state), NO_IMAGE_TEXT);
}
