// The assistant's fills and graphics, through the Elements panel's own commands: list what can be
// added, add a fill or a bundled graphic at a time, give a fill clip another fill or a graphic
// another look. The commands make their pictures in the background, so each answer waits until the
// page shows the result (a new clip, or the clip's source showing the change), a new error, or the
// time limit.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import type { ProjectClip } from '../../project/model/clips';
import { COLOR_PALETTE, fillOfSource, GRADIENT_PRESETS, normalizeFill, sameFill, type FillSpec } from '../../project/model/fills';
import { normalizeGraphicLook, sameGraphicLook, type ElementGraphicLook } from '../../project/model/graphicLook';
import { GRAPHIC_CATEGORIES, graphicOfSource, graphicPresetById, shapeControlsOf } from '../../project/model/graphicsCatalogue';
import { GRAPHIC_ITEMS, graphicItemById } from '../workspace/elements/graphicItems';
import type { ProjectSource } from '../../project/model/sources';
import type { ElementCommands } from '../workspace/elements/useElementCommands';

export const ELEMENT_OPERATIONS = new Set(['fill.list', 'fill.create', 'fill.set', 'graphics.list', 'graphics.insert', 'graphics.look']);

const WAIT_MS = 20_000;
const POLL_MS = 25;

export interface ElementInputs {
  sources: readonly ProjectSource[];
  /** Storyline and upper-track clips. */
  clips: readonly ProjectClip[];
  /** The error the page shows, if any. */
  error: string | null;
  elements: Pick<ElementCommands, 'handleAddFill' | 'handleSetFill' | 'handleAddGraphic' | 'handleSetGraphicLook'>;
}

type Now = () => ElementInputs;
type Sleep = (ms: number) => Promise<unknown>;

/**
 * Polls until `found` gives an answer or the page shows an error other than the one before; the
 * answer, the new error, or null after the time limit.
 */
async function waitFor<T>(now: Now, sleep: Sleep, found: (inputs: ElementInputs) => T | undefined): Promise<{ value: T } | { error: string } | null> {
  const errorBefore = now().error;
  for (let waited = 0; waited <= WAIT_MS; waited += POLL_MS) {
    const inputs = now();
    const value = found(inputs);
    if (value !== undefined) return { value };
    if (inputs.error !== null && inputs.error !== errorBefore) return { error: inputs.error };
    await sleep(POLL_MS);
  }
  return null;
}

const sourceOf = (inputs: ElementInputs, clip: ProjectClip | undefined) => (clip ? inputs.sources.find((s) => s.id === clip.sourceId) : undefined);

/** The first clip that was not there before whose source passes the test. */
async function newClip(now: Now, sleep: Sleep, add: () => void, test: (source: ProjectSource | undefined) => boolean, timeout: string, success: string): Promise<BridgeReply> {
  const before = new Set(now().clips.map((c) => c.id));
  add();
  const result = await waitFor(now, sleep, (inputs) => inputs.clips.find((c) => !before.has(c.id) && test(sourceOf(inputs, c)))?.id);
  if (result === null) return { ok: false, message: timeout };
  return 'error' in result ? { ok: false, message: result.error } : { ok: true, message: success, data: { clipId: result.value } };
}

/** Waits until the clip's source passes the test. */
async function changedClip(now: Now, sleep: Sleep, clipId: string, change: () => void, test: (source: ProjectSource | undefined) => boolean, timeout: string, success: string): Promise<BridgeReply> {
  change();
  const result = await waitFor(now, sleep, (inputs) => (test(sourceOf(inputs, inputs.clips.find((c) => c.id === clipId))) ? true : undefined));
  if (result === null) return { ok: false, message: timeout };
  return 'error' in result ? { ok: false, message: result.error } : { ok: true, message: success, data: { clipId } };
}

function graphicsList(inputs: ElementInputs): BridgeReply {
  // The Elements panel's items: a catalogue picture, turned where the item shows it turned.
  const presets = GRAPHIC_ITEMS.map((item) => {
    const look = graphicPresetById(item.assetId)?.look;
    return {
      id: item.id,
      name: item.name,
      categoryId: item.categoryId,
      keywords: item.keywords,
      width: item.width,
      height: item.height,
      rotation: item.rotation,
      variantGroup: item.variantGroup ?? null,
      ...(look
        ? {
            look: {
              color: look.color,
              thickness: look.thickness,
              controls: shapeControlsOf(look) ?? [],
              ...(look.family === 'filledRectangle' || look.family === 'filledEllipse' ? { filled: true } : {}),
            },
          }
        : {}),
    };
  });
  const graphics = inputs.sources.flatMap((source) => {
    const shown = graphicOfSource(source);
    return shown ? [{ sourceId: source.id, graphicId: shown.graphic.id, look: shown.look }] : [];
  });
  return { ok: true, data: { categories: GRAPHIC_CATEGORIES, presets, graphics } };
}

export async function elementOperation(operation: string, args: Record<string, unknown>, now: Now, sleep: Sleep): Promise<BridgeReply> {
  const inputs = now();
  const clip = typeof args.clipId === 'string' ? inputs.clips.find((c) => c.id === args.clipId) : undefined;
  switch (operation) {
    case 'fill.list':
      return {
        ok: true,
        data: {
          presets: { colors: COLOR_PALETTE, gradients: GRADIENT_PRESETS },
          fills: inputs.sources.flatMap((source) => {
            const fill = fillOfSource(source);
            return fill ? [{ sourceId: source.id, solidColor: fill.kind === 'color' ? fill.color : null, gradient: fill.kind === 'gradient' ? fill.gradient : null }] : [];
          }),
        },
      };
    case 'fill.create': {
      const fill = normalizeFill(args.fill);
      if (!fill) return { ok: false, message: 'Fill color or gradient is invalid.' };
      return newClip(now, sleep, () => inputs.elements.handleAddFill(fill, args.at as number), (source) => sameFill(fillOfSource(source), fill),
        'Fill creation did not finish within 20 seconds.', 'Fill clip created.');
    }
    case 'fill.set': {
      if (!clip) return { ok: false, message: 'Clip was not found.' };
      const fill: FillSpec | undefined = normalizeFill(args.fill);
      if (!fill) return { ok: false, message: 'Fill color or gradient is invalid.' };
      const current = fillOfSource(sourceOf(inputs, clip));
      if (!current) return { ok: false, message: 'This clip is not a fill clip.' };
      if (sameFill(current, fill)) return { ok: true, message: 'Clip already uses that fill.', data: { clipId: clip.id } };
      return changedClip(now, sleep, clip.id, () => inputs.elements.handleSetFill(clip.id, fill), (source) => sameFill(fillOfSource(source), fill),
        'The fill change did not finish within 20 seconds.', 'Fill updated.');
    }
    case 'graphics.list':
      return graphicsList(inputs);
    case 'graphics.insert': {
      const item = graphicItemById(args.presetId as string);
      if (!item) return { ok: false, message: 'Unknown bundled graphic preset.' };
      return newClip(now, sleep, () => inputs.elements.handleAddGraphic(item.id, args.at as number), (source) => source?.elementGraphic?.id === item.assetId,
        'Graphic insertion did not finish within 20 seconds.', 'Graphic inserted.');
    }
    default: {
      // The colour and thickness stay as they are unless given; an outline, shadow or shape left out is removed.
      if (!clip) return { ok: false, message: 'Clip was not found.' };
      const shown = graphicOfSource(sourceOf(inputs, clip));
      if (!shown) return { ok: false, message: 'This clip is not a graphic whose color and thickness can change.' };
      const look: ElementGraphicLook | undefined = normalizeGraphicLook({ color: shown.look.color, thickness: shown.look.thickness, ...(args.look as Record<string, unknown>) });
      if (!look) return { ok: false, message: 'Invalid workspace control request.' };
      if (sameGraphicLook(look, shown.look)) return { ok: true, message: 'Graphic already has that look.', data: { clipId: clip.id } };
      return changedClip(now, sleep, clip.id, () => inputs.elements.handleSetGraphicLook(clip.id, look), (source) => sameGraphicLook(graphicOfSource(source)?.look, look),
        'The graphic change did not finish within 20 seconds.', 'Graphic updated.');
    }
  }
}
