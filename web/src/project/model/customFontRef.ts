// A reference to one of the user's own fonts as a project stores it: the font store's content id
// and the label shown for it. The font bytes themselves live with the desktop application.

import { isPlainObject } from './values';

export interface CustomFont {
  id: string;
  label: string;
}

/** The face name that text drawn with this font names first. */
export const customFontFamily = (font: CustomFont): string => `LumenquillFont-${font.id}`;

const LABEL_LIMIT = 160;
const FALLBACK_LABEL = 'Custom font';
const CONTROL = /[\u0000-\u001f\u007f]/g;

/** A custom font reference as a project stores it, cleaned; undefined when it is not one. */
export function normalizeCustomFontRef(value: unknown): CustomFont | undefined {
  if (!isPlainObject(value) || typeof value.id !== 'string' || !/^[0-9a-f]{64}$/.test(value.id)) return undefined;
  if (typeof value.label !== 'string' || value.label.trim() === '') return undefined;
  const label = Array.from(value.label.replace(CONTROL, '').trim()).slice(0, LABEL_LIMIT).join('');
  return { id: value.id, label: label || FALLBACK_LABEL };
}
