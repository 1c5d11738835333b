// The built-in element graphics: categories, entries (hand gestures come in four skin tones), the
// default looks of the vector drawings, the soft shadow they share with texts, and the names of the
// pictures rendered from them. A graphic's file name carries its version, so changed artwork never
// passes for a picture rendered from the old one.

import { normalizeGraphicLook, type ElementGraphicLook, type GraphicShape } from './graphicLook';
import { RESHAPED_ON_THICKNESS, SHAPE_CONTROLS, storedShape, type Box, type ShapeFamily } from './graphicShapes';
import type { ProjectSource } from './sources';
import { roundTo } from './values';

export interface GraphicCategory {
  id: string;
  name: string;
  description: string;
}

export const GRAPHIC_CATEGORIES: readonly GraphicCategory[] = [
  { id: 'callouts', name: 'Callouts', description: 'Point out a detail or label it' },
  { id: 'shapes', name: 'Shapes', description: 'Solid shapes for blocks and backdrops' },
  { id: 'hands-gestures', name: 'Hands & gestures', description: 'Point, approve, clap, and more' },
  { id: 'reactions', name: 'Reactions & symbols', description: 'Express an idea or reaction' },
  { id: 'creator-social', name: 'Creator & social', description: 'Video, audio, and conversation' },
  { id: 'work-learning', name: 'Work & learning', description: 'Everyday tools and ideas' },
  { id: 'money-shopping', name: 'Money & shopping', description: 'Purchases, prices, and savings' },
  { id: 'celebration', name: 'Celebration', description: 'Milestones and good news' },
];

export const SKIN_TONES = ['light', 'medium-light', 'medium-dark', 'dark'] as const;
export type SkinTone = (typeof SKIN_TONES)[number];

export interface VectorRules {
  color: string;
  thickness: number;
  maxStroke: number;
  maxOutline: number;
  shadowSize: number;
  family: ShapeFamily;
  box: Box;
}

export interface ElementGraphicPreset {
  id: string;
  name: string;
  categoryId: string;
  width: number;
  height: number;
  version: number;
  fileName: string;
  keywords: readonly string[];
  variantGroup?: string;
  skinTone?: SkinTone;
  backplate?: true;
  defaultScale?: number;
  look?: VectorRules;
}

type Seed = Omit<ElementGraphicPreset, 'version' | 'fileName' | 'width' | 'height'> & Partial<Pick<ElementGraphicPreset, 'version' | 'fileName' | 'width' | 'height'>>;

const vector = (id: string, name: string, categoryId: string, file: string, width: number, height: number, defaultScale: number, color: string, thickness: number, family: ShapeFamily, box: Box, keywords: string[]): Seed => {
  const filled = family === 'filledRectangle' || family === 'filledEllipse';
  return {
    id,
    name,
    categoryId,
    fileName: file,
    version: Number(/-v(\d+)\.svg$/.exec(file)![1]),
    width,
    height,
    defaultScale,
    keywords,
    look: { color, thickness, maxStroke: filled ? 0 : 106, maxOutline: 60, shadowSize: 240, family, box },
  };
};

const picture = (id: string, name: string, categoryId: string, keywords: string[], extra: Partial<Seed> = {}): Seed => ({ id, name, categoryId, keywords, ...extra });
const hand = (id: string, name: string, keywords: string[], size: Partial<Seed> = {}): Seed => picture(id, name, 'hands-gestures', keywords, { variantGroup: id, ...size });
const callout = (id: string, name: string, width: number, height: number, keywords: string[]): Seed => picture(id, name, 'callouts', keywords, { width, height, backplate: true });

const RING_BOX: Box = [-607, -430, 1287, 806];
const RECTANGLE_BOX: Box = [-600, -360, 1200, 720];
const CIRCLE_BOX: Box = [-600, -600, 1200, 1200];

const SEEDS: readonly Seed[] = [
  vector('arrow-sketch', 'Arrow', 'callouts', 'arrow-sketch-v7.svg', 1874, 594, 25, '#ff4245', 50, 'arrow', [37, 133, 1874, 594], ['arrow', 'point', 'direction', 'sketch']),
  vector('emphasis-circle', 'Hand-drawn circle', 'callouts', 'emphasis-circle-v3.svg', 1287, 806, 30, '#0066ff', 50, 'ring', RING_BOX, ['circle', 'ring', 'highlight', 'emphasis']),
  vector('emphasis-underline', 'Underline', 'callouts', 'emphasis-underline-v3.svg', 1170, 235, 25, '#0066ff', 50, 'underline', [-585, -142, 1170, 235], ['underline', 'line', 'highlight', 'emphasis']),
  vector('callout-rectangle', 'Rectangle', 'callouts', 'callout-rectangle-v3.svg', 1200, 720, 25, '#ff4245', 50, 'rectangleFrame', RECTANGLE_BOX, ['rectangle', 'box', 'frame', 'highlight']),
  vector('callout-circle', 'Circle', 'callouts', 'callout-circle-v2.svg', 1200, 1200, 35, '#ff4245', 50, 'ellipseFrame', CIRCLE_BOX, ['circle', 'ellipse', 'frame', 'highlight']),
  callout('callout-speech', 'Speech bubble', 1619, 971, ['speech', 'bubble', 'talk', 'say']),
  callout('callout-thought', 'Thought bubble', 1619, 971, ['thought', 'bubble', 'think', 'idea']),
  callout('label-ribbon', 'Ribbon banner', 1620, 971, ['ribbon', 'banner', 'label', 'title']),
  callout('label-starburst', 'Starburst badge', 1620, 971, ['starburst', 'badge', 'sale', 'new']),
  callout('label-torn-paper', 'Torn paper', 1620, 971, ['paper', 'torn', 'note', 'label']),
  callout('label-sticky-note', 'Sticky note', 1295, 1215, ['sticky', 'note', 'memo', 'reminder']),
  vector('solid-rectangle', 'Rectangle', 'shapes', 'solid-rectangle-v1.svg', 1200, 720, 30, '#0066ff', 0, 'filledRectangle', RECTANGLE_BOX, ['rectangle', 'block', 'box', 'backdrop']),
  vector('solid-circle', 'Circle', 'shapes', 'solid-circle-v1.svg', 1200, 1200, 35, '#0066ff', 0, 'filledEllipse', CIRCLE_BOX, ['circle', 'dot', 'disc', 'backdrop']),
  hand('hand-point-up', 'Point up', ['hand', 'finger', 'direction', 'attention', 'up'], { width: 1199, height: 1312 }),
  hand('hand-point-right', 'Point right', ['hand', 'finger', 'direction', 'attention', 'right']),
  hand('hand-thumbs-up', 'Thumbs up', ['hand', 'thumb', 'approve', 'like', 'yes']),
  hand('hand-thumbs-down', 'Thumbs down', ['hand', 'thumb', 'disapprove', 'dislike', 'no']),
  hand('hand-stop', 'Open palm', ['hand', 'palm', 'stop', 'wave', 'hello']),
  hand('hands-clap', 'Clapping hands', ['hands', 'clap', 'applause', 'bravo']),
  picture('reaction-sparkles', 'Sparkles', 'reactions', ['sparkles', 'magic', 'shine', 'new']),
  picture('reaction-heart', 'Heart', 'reactions', ['love', 'like', 'positive']),
  picture('reaction-flame', 'Flame', 'reactions', ['fire', 'hot', 'trending', 'lit']),
  picture('reaction-check', 'Check mark', 'reactions', ['check', 'yes', 'done', 'correct']),
  picture('reaction-cross', 'Cross mark', 'reactions', ['cross', 'no', 'wrong', 'cancel']),
  picture('reaction-question', 'Question mark', 'reactions', ['question', 'ask', 'unsure', 'help']),
  picture('reaction-exclamation', 'Exclamation mark', 'reactions', ['exclamation', 'alert', 'important', 'warning']),
  picture('reaction-lightbulb', 'Lightbulb', 'reactions', ['idea', 'lightbulb', 'tip', 'insight']),
  picture('reaction-happy', 'Happy face', 'reactions', ['happy', 'smile', 'face', 'joy']),
  picture('reaction-surprised', 'Surprised face', 'reactions', ['surprised', 'wow', 'face', 'shock']),
  picture('creator-bell', 'Notification bell', 'creator-social', ['bell', 'notification', 'subscribe', 'alert']),
  picture('creator-click', 'Click cursor', 'creator-social', ['click', 'cursor', 'pointer', 'tap']),
  picture('creator-play', 'Play button', 'creator-social', ['play', 'video', 'button', 'watch']),
  picture('creator-share', 'Share', 'creator-social', ['share', 'send', 'forward', 'social']),
  picture('creator-comments', 'Comments', 'creator-social', ['comments', 'chat', 'talk', 'reply']),
  picture('creator-megaphone', 'Megaphone', 'creator-social', ['megaphone', 'announce', 'shout', 'news']),
  picture('creator-microphone', 'Microphone', 'creator-social', ['microphone', 'audio', 'podcast', 'voice']),
  picture('creator-camera', 'Camera', 'creator-social', ['camera', 'photo', 'video', 'record']),
  picture('work-laptop', 'Laptop', 'work-learning', ['laptop', 'computer', 'work', 'screen']),
  picture('work-phone', 'Smartphone', 'work-learning', ['phone', 'mobile', 'smartphone', 'call']),
  picture('work-calendar', 'Calendar', 'work-learning', ['calendar', 'date', 'schedule', 'plan']),
  picture('work-clock', 'Clock', 'work-learning', ['clock', 'time', 'deadline', 'hour']),
  picture('work-target', 'Target', 'work-learning', ['target', 'goal', 'aim', 'focus']),
  picture('work-growth', 'Growth chart', 'work-learning', ['growth', 'chart', 'graph', 'progress']),
  picture('shopping-banknotes', 'Banknotes', 'money-shopping', ['money', 'cash', 'banknotes', 'pay']),
  picture('shopping-coins', 'Coins', 'money-shopping', ['coins', 'money', 'change', 'savings']),
  picture('shopping-wallet', 'Wallet', 'money-shopping', ['wallet', 'money', 'purse', 'pay']),
  picture('shopping-bag', 'Shopping bag', 'money-shopping', ['shopping', 'bag', 'buy', 'store']),
  picture('shopping-tag', 'Price tag', 'money-shopping', ['price', 'tag', 'sale', 'discount']),
  picture('shopping-receipt', 'Receipt', 'money-shopping', ['receipt', 'bill', 'invoice', 'purchase']),
  picture('celebration-confetti', 'Confetti burst', 'celebration', ['confetti', 'party', 'celebrate', 'hooray']),
  picture('celebration-trophy', 'Trophy', 'celebration', ['trophy', 'win', 'award', 'prize']),
  picture('celebration-gift', 'Gift box', 'celebration', ['gift', 'present', 'box', 'surprise']),
];

const complete = (seed: Seed): ElementGraphicPreset => ({
  width: 1254,
  height: 1254,
  version: 1,
  fileName: `${seed.id}-v1.png`,
  ...seed,
});

function expand(seed: Seed): ElementGraphicPreset[] {
  if (!seed.variantGroup) return [complete(seed)];
  return SKIN_TONES.map((tone) =>
    complete({ ...seed, id: `${seed.id}:${tone}`, name: `${seed.name} · ${tone}`, version: 1, fileName: `${seed.id}-${tone}-v1.png`, skinTone: tone }),
  );
}

/** Every entry, skin tones expanded, in display order. */
export const GRAPHIC_PRESETS: readonly ElementGraphicPreset[] = SEEDS.flatMap(expand);
/** The entries as listed before the skin tones are expanded. */
export const GRAPHIC_SEED_COUNT = SEEDS.length;

const byId = new Map(GRAPHIC_PRESETS.map((p) => [p.id, p]));

export const graphicPresetById = (id: string): ElementGraphicPreset | undefined => byId.get(id);

export const isVectorGraphic = (entry: ElementGraphicPreset) => /\.svg$/i.test(entry.fileName);

export function graphicAssetUrl(id: string, base = '/'): string | undefined {
  const entry = byId.get(id);
  return entry ? `${base.replace(/\/+$/, '')}/elements/${entry.fileName}` : undefined;
}

// ---- looks ------------------------------------------------------------------------------------

/** The line width a look draws with: thickness / 100 of the graphic's widest line. */
export const strokeWidth = (rules: VectorRules, thickness: number) => roundTo((thickness / 100) * rules.maxStroke, 2);

export const defaultLook = (entry: ElementGraphicPreset): ElementGraphicLook | undefined => (entry.look ? { color: entry.look.color, thickness: entry.look.thickness } : undefined);

/** The look as a source stores it: the shape cut to its non-usual values; nothing for the default look. */
export function graphicLookForStore(entry: ElementGraphicPreset, value: unknown): ElementGraphicLook | undefined {
  const look = normalizeGraphicLook(value);
  if (!look || !entry.look) return undefined;
  const shape = storedShape(entry.look.family, look.shape);
  const { shape: _drop, ...rest } = look;
  const stored: ElementGraphicLook = shape ? { ...rest, shape } : rest;
  const isDefault = stored.color === entry.look.color && stored.thickness === entry.look.thickness && !stored.outline && !stored.shadow && !stored.shape;
  return isDefault ? undefined : stored;
}

const SHAPE_ORDER: readonly (keyof GraphicShape)[] = ['curve', 'width', 'height', 'length', 'corners'];

/** The name of a picture rendered from a graphic, with its look spelled out. */
export function renderedGraphicFileName(entry: ElementGraphicPreset, look?: ElementGraphicLook): string {
  let name = `lumenquill-element-${entry.fileName.replace(/\.(svg|png)$/i, '')}`;
  if (look) {
    name += `-${look.color.slice(1)}-${look.thickness}`;
    if (look.outline) name += `-o${look.outline.color.slice(1)}-${look.outline.thickness}`;
    if (look.shadow) name += `-s${look.shadow.color.slice(1)}-${look.shadow.intensity}`;
    for (const key of SHAPE_ORDER) if (look.shape?.[key] !== undefined) name += `-${key}${look.shape[key]}`;
  }
  return `${name}.png`;
}

export const reshapesOnThickness = (rules: VectorRules) => RESHAPED_ON_THICKNESS.has(rules.family);
export const shapeControlsOf = (rules: VectorRules) => SHAPE_CONTROLS[rules.family];

// ---- soft shadow ------------------------------------------------------------------------------

export const SHADOW_LAYERS: readonly { blur: number; opacity: number }[] = [
  { blur: 0.012, opacity: 0.24 },
  { blur: 0.024, opacity: 0.18 },
  { blur: 0.045, opacity: 0.13 },
  { blur: 0.08, opacity: 0.1 },
  { blur: 0.135, opacity: 0.085 },
  { blur: 0.22, opacity: 0.055 },
];

/** How far the shadow stack of a size reaches beyond a shape drawn with a line width. */
export const shadowReach = (size: number, lineWidth = 0) => lineWidth / 2 + 4 * Math.max(...SHADOW_LAYERS.map((l) => l.blur)) * size;

// ---- sources ----------------------------------------------------------------------------------

export interface SourceGraphic {
  graphic: ElementGraphicPreset;
  look: ElementGraphicLook;
  box: Box;
  paddingScale: number;
}

/** The vector graphic a source shows, when its entry exists in the same version. */
export function graphicOfSource(source: ProjectSource | undefined): SourceGraphic | undefined {
  const ref = source?.elementGraphic;
  const graphic = ref ? byId.get(ref.id) : undefined;
  if (!ref || !graphic?.look || graphic.version !== ref.version) return undefined;
  return {
    graphic,
    look: ref.look ?? defaultLook(graphic)!,
    box: ref.box ?? graphic.look.box,
    paddingScale: ref.paddingScale ?? 1,
  };
}

export const isGraphicOrStillSource = (source: ProjectSource | undefined) => source?.elementGraphic !== undefined || source?.stillLook !== undefined;

/** The start transform of a graphic on a canvas (1920 x 1080 when unknown). */
export function graphicInitialTransform(entry: ElementGraphicPreset, canvas: { width?: number; height?: number } | undefined, rotation = 0) {
  const width = canvas?.width && canvas.width > 0 ? canvas.width : 1920;
  const height = canvas?.height && canvas.height > 0 ? canvas.height : 1080;
  let scale = entry.defaultScale;
  if (scale === undefined) {
    // The picture is first fitted into the canvas; the scale is relative to that fitted size.
    const fit = Math.min(width / entry.width, height / entry.height);
    const longer = Math.max(entry.width, entry.height) * fit;
    const aspect = Math.max(entry.width, entry.height) / Math.min(entry.width, entry.height);
    const wanted = entry.backplate ? Math.min(0.62 * width, 0.55 * height * aspect) : 0.28 * Math.min(width, height);
    const raw = (wanted / longer) * 100;
    scale = Number.isFinite(raw) && raw > 0 ? roundTo(Math.min(1000, Math.max(1, raw)), 3) : 28;
  }
  return { x: 0, y: 0, scale, rotation };
}

/**
 * Gives the new clips of catalogue graphics (those without a transform of their own) the graphic's
 * start transform, so a graphic dropped from a panel lands sized and turned as a click would add it.
 */
export function withGraphicStart<C extends { id: string; sourceId: string; transform?: unknown }>(
  clips: readonly C[],
  newIds: readonly string[],
  sources: readonly ProjectSource[],
  canvas: { width?: number; height?: number } | undefined,
  rotation = 0,
): C[] {
  const fresh = new Set(newIds);
  return clips.map((clip) => {
    if (!fresh.has(clip.id) || clip.transform !== undefined) return clip;
    const ref = sources.find((s) => s.id === clip.sourceId)?.elementGraphic;
    const entry = ref ? byId.get(ref.id) : undefined;
    return entry ? { ...clip, transform: graphicInitialTransform(entry, canvas, rotation) } : clip;
  });
}
