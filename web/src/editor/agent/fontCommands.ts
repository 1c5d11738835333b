// The assistant's custom fonts: listing the imported ones, and importing a font file it sends as
// base64, through the same checks, test load and store as a font the user picks.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { base64ToBytes } from '../../core/base64';
import { importCustomFont, listCustomFonts, validateCustomFontFace } from '../../media/customFonts';

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export async function listFontsCommand(): Promise<BridgeReply> {
  try {
    return { ok: true, data: { fonts: await listCustomFonts() } };
  } catch (error) {
    return { ok: false, message: messageOf(error, 'Could not list the custom fonts.') };
  }
}

export async function importFontCommand(args: Record<string, unknown>): Promise<BridgeReply> {
  const name = args.name as string;
  try {
    const bytes = base64ToBytes(args.dataBase64 as string) as Uint8Array<ArrayBuffer>;
    const font = await importCustomFont({ name, size: bytes.length, bytes: async () => bytes }, validateCustomFontFace);
    return { ok: true, message: `Imported ${font.label}. Use its returned customFont value with set_text or set_captions.`, data: { customFont: font } };
  } catch (error) {
    return { ok: false, message: messageOf(error, 'Could not import the font.') };
  }
}
