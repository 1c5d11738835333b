// Pictures the editor draws for built-in graphics: the PNG files they are stored as, an SVG drawn
// at its raster size, and the short content hash that names drawn pictures.

import * as fs from '../../core/fs';
import { rasteriseSvg, svgRasterSize } from '../../media/svgPicture';
import { joinCachePath } from '../../media/paths';
import {
  discardPart,
  ensureFolder,
  fileExists,
  projectsFolder,
  renameWithRetry,
} from '../../project/store/files';
import { fnv1a32 } from '../../project/model/values';

export const INVALID_GRAPHIC_NAME = 'Invalid bundled graphic filename.';

const GRAPHIC_NAME = /^[A-Za-z0-9-]{1,120}\.png$/i;

/**
 * Stores a built-in graphic's PNG under "projects/elements" and returns its path. A file already
 * there is used as it is, since the name stands for its content.
 */
export async function saveGraphicFile(name: string, bytes: Uint8Array): Promise<string> {
  if (!GRAPHIC_NAME.test(name)) throw new Error(INVALID_GRAPHIC_NAME);
  const folder = await ensureFolder(joinCachePath(await projectsFolder(), 'elements'));
  const target = joinCachePath(folder, name);
  if (await fileExists(target)) return target;
  const part = `${target}.part`;
  try {
    await fs.writeFile(part, bytes);
    await renameWithRetry(part, target);
  } catch (error) {
    await discardPart(part);
    throw error;
  }
  return target;
}

/** The SVG drawn at its raster size, its root's width and height set to that size first. */
export function svgToPng(svg: string): Promise<Uint8Array> {
  const { width, height } = svgRasterSize(svg);
  const document = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const root = document.documentElement;
  root.setAttribute('width', String(width));
  root.setAttribute('height', String(height));
  return rasteriseSvg(new XMLSerializer().serializeToString(document), width, height);
}

/** The 32-bit FNV-1a hash of a text as 8 hexadecimal digits. */
export const textHash = (text: string) => fnv1a32(text);
