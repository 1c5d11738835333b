// The fonts that ship with the editor, in catalogue order (the first is the default font), and the
// weights each family offers.

export interface FontCatalogueEntry {
  id: string;
  label: string;
  family: string;
  fallback: 'sans-serif' | 'serif';
  weights: readonly number[];
}

const span = (from: number, to: number) =>
  Array.from({ length: (to - from) / 100 + 1 }, (_, k) => from + k * 100);

const entry = (
  id: string,
  label: string,
  family: string,
  fallback: 'sans-serif' | 'serif',
  weights: readonly number[],
): FontCatalogueEntry => ({ id, label, family, fallback, weights });

export const FONT_CATALOGUE: readonly FontCatalogueEntry[] = [
  entry('inter', 'Inter', 'Inter Variable', 'sans-serif', span(100, 900)),
  entry('roboto', 'Roboto', 'Roboto Variable', 'sans-serif', span(100, 900)),
  entry('open-sans', 'Open Sans', 'Open Sans Variable', 'sans-serif', span(300, 800)),
  entry('google-sans', 'Google Sans', 'Google Sans Variable', 'sans-serif', span(400, 700)),
  entry('montserrat', 'Montserrat', 'Montserrat Variable', 'sans-serif', span(100, 900)),
  entry('poppins', 'Poppins', 'Poppins', 'sans-serif', span(100, 900)),
  entry('lato', 'Lato', 'Lato', 'sans-serif', [100, 300, 400, 700, 900]),
  entry(
    'roboto-condensed',
    'Roboto Condensed',
    'Roboto Condensed Variable',
    'sans-serif',
    span(100, 900),
  ),
  entry('noto-sans', 'Noto Sans', 'Noto Sans Variable', 'sans-serif', span(100, 900)),
  entry(
    'playfair-display',
    'Playfair Display',
    'Playfair Display Variable',
    'serif',
    span(400, 900),
  ),
  entry('roboto-slab', 'Roboto Slab', 'Roboto Slab Variable', 'serif', span(100, 900)),
  entry('merriweather', 'Merriweather', 'Merriweather Variable', 'serif', span(300, 900)),
  entry('lora', 'Lora', 'Lora Variable', 'serif', span(400, 700)),
  entry('noto-serif', 'Noto Serif', 'Noto Serif Variable', 'serif', span(100, 900)),
  entry(
    'cormorant-garamond',
    'Cormorant Garamond',
    'Cormorant Garamond Variable',
    'serif',
    span(300, 700),
  ),
  entry(
    'libre-baskerville',
    'Libre Baskerville',
    'Libre Baskerville Variable',
    'serif',
    span(400, 700),
  ),
  entry('pt-serif', 'PT Serif', 'PT Serif', 'serif', [400, 700]),
];

export const DEFAULT_FONT_FAMILY = 'inter';

const byId = new Map(FONT_CATALOGUE.map((font) => [font.id, font]));

export const fontEntry = (id: string): FontCatalogueEntry | undefined => byId.get(id);

/** A catalogue id as stored; any other value is the default font. */
export function normalizeFontFamily(value: unknown): string {
  return typeof value === 'string' && byId.has(value) ? value : DEFAULT_FONT_FAMILY;
}
