// The graphics the Elements panel lists: every catalogue entry outside the hand gestures, then the
// hands in each skin tone, where pointing right, down and left reuse the pointing-up picture turned.

import { GRAPHIC_PRESETS, graphicPresetById, SKIN_TONES, type ElementGraphicPreset, type SkinTone } from '../../../project/model/graphicsCatalogue';

export interface ElementsGraphicItem {
  id: string;
  name: string;
  categoryId: string;
  keywords: readonly string[];
  variantGroup?: string;
  skinTone?: SkinTone;
  /** The catalogue entry whose picture the item adds. */
  assetId: string;
  rotation: number;
  fileName: string;
  version: number;
  width: number;
  height: number;
}

const HANDS: readonly { id: string; name: string; picture: string; rotation: number; direction?: string }[] = [
  { id: 'hand-point-up', name: 'Point up', picture: 'hand-point-up', rotation: 0 },
  { id: 'hand-point-right', name: 'Point right', picture: 'hand-point-up', rotation: 90 },
  { id: 'hand-point-down', name: 'Point down', picture: 'hand-point-up', rotation: 180, direction: 'down' },
  { id: 'hand-point-left', name: 'Point left', picture: 'hand-point-up', rotation: 270, direction: 'left' },
  { id: 'hand-thumbs-up', name: 'Thumbs up', picture: 'hand-thumbs-up', rotation: 0 },
  { id: 'hand-thumbs-down', name: 'Thumbs down', picture: 'hand-thumbs-up', rotation: 180 },
  { id: 'hand-stop', name: 'Open palm', picture: 'hand-stop', rotation: 0 },
  { id: 'hands-clap', name: 'Clapping hands', picture: 'hands-clap', rotation: 0 },
];

const fromPicture = (entry: ElementGraphicPreset, picture: ElementGraphicPreset, rotation: number): ElementsGraphicItem => ({
  id: entry.id,
  name: entry.name,
  categoryId: entry.categoryId,
  keywords: entry.keywords,
  variantGroup: entry.variantGroup,
  skinTone: entry.skinTone,
  assetId: picture.id,
  rotation,
  fileName: picture.fileName,
  version: picture.version,
  width: picture.width,
  height: picture.height,
});

export function buildGraphicItems(): ElementsGraphicItem[] {
  const items = GRAPHIC_PRESETS.filter((p) => p.categoryId !== 'hands-gestures').map((p) => fromPicture(p, p, 0));
  for (const tone of SKIN_TONES) {
    for (const hand of HANDS) {
      const picture = graphicPresetById(`${hand.picture}:${tone}`);
      if (!picture) throw new Error(`Missing canonical Elements asset: ${hand.picture}:${tone}`);
      if (hand.direction) {
        const up = graphicPresetById(`hand-point-up:${tone}`)!;
        const entry = { ...up, id: `${hand.id}:${tone}`, name: `${hand.name} · ${tone}`, variantGroup: hand.id, keywords: ['hand', 'finger', 'direction', 'attention', hand.direction] };
        items.push(fromPicture(entry, picture, hand.rotation));
        continue;
      }
      const entry = graphicPresetById(`${hand.id}:${tone}`);
      if (!entry) throw new Error(`Missing legacy Elements graphic: ${hand.id}:${tone}`);
      items.push(fromPicture(entry, picture, hand.rotation));
    }
  }
  return items;
}

export const GRAPHIC_ITEMS: readonly ElementsGraphicItem[] = buildGraphicItems();
const byId = new Map(GRAPHIC_ITEMS.map((item) => [item.id, item]));
export const graphicItemById = (id: string) => byId.get(id);

/** The items a category shows: its own, hands only in the chosen tone. */
export const categoryItems = (categoryId: string, tone: SkinTone) =>
  GRAPHIC_ITEMS.filter((item) => item.categoryId === categoryId && (!item.variantGroup || item.skinTone === tone));

/** The items that match a search: name, id, category name and keywords contain it, or the category name does. */
export function searchItems(query: string, tone: SkinTone, categoryName: (id: string) => string, locale?: string): ElementsGraphicItem[] {
  const q = query.trim().toLocaleLowerCase(locale);
  if (q === '') return [];
  return GRAPHIC_ITEMS.filter((item) => {
    if (item.variantGroup && item.skinTone !== tone) return false;
    const category = categoryName(item.categoryId).toLocaleLowerCase(locale);
    const text = [item.name, item.id, category, ...item.keywords].join(' ').toLocaleLowerCase(locale);
    return text.includes(q) || category.includes(q);
  });
}

/** Background tiles per row of a section this wide. */
export const tilesPerRow = (width: number) => Math.min(6, Math.max(2, Math.floor((width + 6) / 62)));
