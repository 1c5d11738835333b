// SVG pictures enter a project as PNG files: ffmpeg cannot be relied on to draw SVG, the page can.
// The PNG is named by the SVG's content, so importing the same drawing twice reuses one file.

import * as fs from '../core/fs';
import {
  errorText,
  fileExists,
  projectsFolder,
  renameWithRetry,
  discardPart,
  ensureFolder,
} from '../project/store/files';
import { fileBaseName } from '../project/model/paths';
import { fnv1a32 } from '../project/model/values';
import { joinCachePath } from './paths';

/** Draws SVG text at a size and returns the PNG file's bytes. */
export type SvgDrawer = (svg: string, width: number, height: number) => Promise<Uint8Array>;

const MIN_LONG_SIDE = 2048;

const length = (value: string | null): number | undefined => {
  const n = value === null ? NaN : Number.parseFloat(value);
  return Number.isFinite(n) && n > 0 ? n : undefined;
};

/** The drawing size: the root's aspect (viewBox, else width / height, else square), long side at least 2048. */
export function svgRasterSize(svg: string): { width: number; height: number } {
  const root = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
  const width = length(root.getAttribute('width'));
  const height = length(root.getAttribute('height'));
  const box = (root.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  let ratio = 1;
  if (box.length === 4 && box[2]! > 0 && box[3]! > 0) ratio = box[2]! / box[3]!;
  else if (width !== undefined && height !== undefined) ratio = width / height;
  const long = Math.max(width ?? 0, height ?? 0, MIN_LONG_SIDE);
  return ratio >= 1
    ? { width: Math.round(long), height: Math.max(1, Math.round(long / ratio)) }
    : { width: Math.max(1, Math.round(long * ratio)), height: Math.round(long) };
}

export function svgSlug(path: string): string {
  const slug = fileBaseName(path)
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 80)
    .replace(/-+$/, '');
  return slug === '' ? 'image' : slug;
}

export const SVG_UNREADABLE = 'The bundled SVG could not be read.';
export const SVG_NOT_DRAWN = 'Could not draw the bundled SVG.';

/** The page's own drawing: the browser renders the SVG onto a canvas and encodes PNG. */
export const rasteriseSvg: SvgDrawer = async (svg, width, height) => {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  try {
    const image = new Image(width, height);
    image.decoding = 'async';
    image.src = url;
    try {
      await image.decode();
    } catch {
      throw new Error(SVG_UNREADABLE);
    }
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(SVG_NOT_DRAWN);
    context.drawImage(image, 0, 0, width, height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error(SVG_NOT_DRAWN);
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
};

/**
 * The PNG that stands for an SVG file, in "projects/elements"; the SVG's own path when it cannot be
 * drawn (the probe then decides whether it can be used at all).
 */
export async function svgAsPicture(path: string, draw: SvgDrawer = rasteriseSvg): Promise<string> {
  try {
    const svg = await fs.readTextFile(path);
    const folder = await ensureFolder(joinCachePath(await projectsFolder(), 'elements'));
    const target = joinCachePath(folder, `${svgSlug(path)}-${fnv1a32(svg)}.png`);
    if (await fileExists(target)) return target;
    const { width, height } = svgRasterSize(svg);
    const png = await draw(svg, width, height);
    const part = `${target}.part`;
    try {
      await fs.writeFile(part, png);
      await renameWithRetry(part, target);
    } catch (error) {
      await discardPart(part);
      throw error;
    }
    return target;
  } catch (error) {
    console.warn('[import] could not draw the SVG', path, errorText(error));
    return path;
  }
}
