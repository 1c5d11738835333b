// The user's own fonts as the pages use them: the stored list, the checks a chosen file passes before
// its bytes cross to the core, reading a font back, and registering each font once as a face of the
// page so that text, captions and previews can draw with it. Fonts live in the desktop application
// only; outside it the list is empty and reading or importing fails with a sentence.

import { invoke, isDesktop } from '../core/index';
import { customFontFamily, type CustomFont } from '../project/model/customFontRef';

export const CUSTOM_FONT_KINDS = ['ttf', 'otf', 'woff', 'woff2'] as const;
/** The same limit as the core's font store. */
export const CUSTOM_FONT_MAX_BYTES = 10_485_760;
export const CUSTOM_FONT_LOADED_EVENT = 'lumenquill:custom-font-loaded';

const PROBE_FAMILY = 'LumenquillFontValidation';
const FACE_WEIGHT = '700';

export const DESKTOP_ONLY = 'Open the desktop app to use custom fonts.';
export const TOO_LARGE = 'Choose a font smaller than 10 MB.';
export const WRONG_KIND = 'Choose a TTF, OTF, WOFF or WOFF2 font file.';
export const NOT_A_FONT = 'This file is not a valid supported font. Choose a TTF, OTF, WOFF or WOFF2 file.';
export const FACE_REFUSED =
  'This font could not be loaded. It may be damaged or unsupported. Try another TTF, OTF, WOFF or WOFF2 file.';
const desktopOnlyFont = (label: string) => `Open the desktop app to use the custom font “${label}”.`;
const unavailable = (label: string) =>
  `The custom font “${label}” is unavailable. Upload it again in the Text Inspector or choose another font.`;

export { customFontFamily };

const SIGNATURES: Record<(typeof CUSTOM_FONT_KINDS)[number], readonly string[]> = {
  ttf: ['\u0000\u0001\u0000\u0000', 'OTTO', 'true'],
  otf: ['\u0000\u0001\u0000\u0000', 'OTTO', 'true'],
  woff: ['wOFF'],
  woff2: ['wOF2'],
};

const isKind = (kind: string): kind is (typeof CUSTOM_FONT_KINDS)[number] =>
  (CUSTOM_FONT_KINDS as readonly string[]).includes(kind);

/** Refuses a file whose name, size or signature cannot be a supported font. */
export function checkCustomFontFile(name: string, bytes: Uint8Array): void {
  const dot = name.lastIndexOf('.');
  const kind = (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
  if (!isKind(kind)) throw new Error(WRONG_KIND);
  if (bytes.length > CUSTOM_FONT_MAX_BYTES) throw new Error(TOO_LARGE);
  const signature = String.fromCharCode(...bytes.subarray(0, 4));
  if (bytes.length < 12 || !SIGNATURES[kind].includes(signature)) throw new Error(NOT_A_FONT);
}

export async function listCustomFonts(): Promise<CustomFont[]> {
  if (!isDesktop()) return [];
  return invoke<CustomFont[]>('custom_fonts_list');
}

export async function readCustomFont(font: CustomFont): Promise<Uint8Array<ArrayBuffer>> {
  if (!isDesktop()) throw new Error(desktopOnlyFont(font.label));
  return Uint8Array.from(await invoke<number[]>('custom_fonts_read', { id: font.id }));
}

/** Resolves when the browser engine can load the bytes as a font face. */
export async function validateCustomFontFace(bytes: Uint8Array<ArrayBuffer>): Promise<void> {
  try {
    await new FontFace(PROBE_FAMILY, bytes).load();
  } catch {
    throw new Error(FACE_REFUSED);
  }
}

export interface FontFile {
  name: string;
  size: number;
  bytes(): Promise<Uint8Array<ArrayBuffer>>;
}

/** Checks a chosen file, test-loads it, and stores it through the core. */
export async function importCustomFont(
  file: FontFile,
  validate: (bytes: Uint8Array<ArrayBuffer>) => Promise<void>,
): Promise<CustomFont> {
  if (!isDesktop()) throw new Error(DESKTOP_ONLY);
  if (file.size > CUSTOM_FONT_MAX_BYTES) throw new Error(TOO_LARGE);
  const bytes = await file.bytes();
  checkCustomFontFile(file.name, bytes);
  await validate(bytes);
  return invoke<CustomFont>('custom_fonts_import', { name: file.name, data: Array.from(bytes) });
}

// One load per font id for the page's life; a failed load leaves the cache so the next use retries.
const loads = new Map<string, Promise<void>>();

export function loadCustomFont(font: CustomFont): Promise<void> {
  const known = loads.get(font.id);
  if (known) return known;
  const load = (async () => {
    try {
      const face = new FontFace(customFontFamily(font), await readCustomFont(font), { weight: FACE_WEIGHT });
      await face.load();
      document.fonts.add(face);
      window.dispatchEvent(new Event(CUSTOM_FONT_LOADED_EVENT));
    } catch {
      loads.delete(font.id);
      throw new Error(unavailable(font.label));
    }
  })();
  loads.set(font.id, load);
  return load;
}
