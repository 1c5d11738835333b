// The workspace's element commands: fills and catalogue graphics become picture sources of the
// project (drawn once, stored under a name that says what they show, probed like any picture) and
// then clips. A clip is placed only once its source is part of the saved document, so it never
// points at a source the project file lacks.

import { useCallback, useEffect, useMemo, useRef } from 'react';
import { ffmpegRunner } from '../../../media/ffmpegRunner';
import { readMediaInfo } from '../../../media/probe';
import { rasteriseSvg } from '../../../media/svgPicture';
import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import { newOverlayTrack } from '../../../project/model/clips';
import { fillFileName, fillPictureSize, findFillSource, normalizeFill, replaceClipSource, type FillSpec } from '../../../project/model/fills';
import { normalizeGraphicLook, sameGraphicLook, type ElementGraphicLook } from '../../../project/model/graphicLook';
import { graphicAssetUrl, graphicInitialTransform, graphicLookForStore, graphicOfSource, graphicPresetById, renderedGraphicFileName, type ElementGraphicPreset } from '../../../project/model/graphicsCatalogue';
import { measureGraphic, rewriteGraphicSvg, vectorArtworkText } from '../../../project/model/graphicSvg';
import { newSourceFromProbe, type ElementGraphicRef, type ProjectSource } from '../../../project/model/sources';
import { newClipIds } from '../../../project/model/tracks';
import { normalizeStillLook, sameStillLook, type StillLook } from '../../../project/model/stillLook';
import { compensatePadding, removePadding, stillFileName, stillLookPadding } from '../../../project/model/stillPictures';
import type { JsonRecord } from '../../../project/model/values';
import * as fs from '../../../core/fs';
import { fileBaseName } from '../../../project/model/paths';
import { errorText } from '../../../project/store/files';
import { saveGraphicFile } from '../../clip_ops/pictureFiles';
import type { ClipEdit } from '../history';
import type { ClipLaneRef } from '../../clip_ops/timelineModel';
import { fillPng } from './fillPicture';
import { canvasPng, drawStillLook } from './stillPicture';
import { graphicItemById } from './graphicItems';

const CLIP_SECONDS = 5;

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface ElementHost {
  isDesktop: boolean;
  /** The persisted sources: what the saved document lists. */
  sources: readonly ProjectSource[];
  removedSourceIds: ReadonlySet<string>;
  canvas: { width: number; height: number } | undefined;
  tip: { current: { clips: ProjectClip[]; liftedClips: LiftedClip[] } };
  applyClips(edit: ClipEdit): void;
  addSources(added: readonly ProjectSource[]): void;
  /** Puts sources on the storyline at a time and answers the new clips' ids. */
  insertOnStoryline(ids: readonly string[], at: number): readonly string[];
  setClipSelection(selection: readonly ClipLaneRef[]): void;
  showUndoable(text: string): void;
  showError(text: string): void;
  t: Translate;
  busy: boolean;
}

export type ElementCommands = {
  handleAddFill(fill: FillSpec, seconds: number): void;
  /** Makes the fill's source ahead of a drag; answers its id, or null after a shown failure. */
  handlePrepareFill(fill: FillSpec): Promise<string | null>;
  handleAddGraphic(presetId: string, seconds: number): void;
  handlePrepareGraphic(presetId: string): Promise<string | null>;
  /** Gives a fill clip another fill, as one undoable step once its picture is made. */
  handleSetFill(clipId: string, fill: FillSpec): void;
  /** Gives a vector graphic's clip another look; the newest request for a clip wins. */
  handleSetGraphicLook(clipId: string, look: ElementGraphicLook): void;
  /** Redraws a still picture's clip with an outline and a shadow; an empty look puts the plain picture back. */
  handleSetStillLook(clipId: string, look: Pick<StillLook, 'outline' | 'shadow'>): void;
  /** The decoded picture a still look redraws; one load per source is shared. */
  loadStillImage(sourceId: string): Promise<ImageBitmap>;
};

type Placement = { sourceId: string; run(): void };

/** The first free id with the prefix, counting from `from`. */
export function freeSourceId(prefix: string, taken: ReadonlySet<string>, from = 1): string {
  let n = Math.max(1, from);
  while (taken.has(`${prefix}${n}`)) n += 1;
  return `${prefix}${n}`;
}

export const GRAPHIC_MISSING = 'The bundled image is missing from the catalog.';
export const STILL_GONE = 'The image is no longer in this project.';
export const GRAPHIC_SIZE_CHANGED = 'The bundled image dimensions do not match the Elements catalog.';
export const savedGraphicMismatch = (name: string) => `The saved ${name} source does not match the bundled image dimensions.`;

/** The PNG bytes of a bundled picture, read through an image as the page's own assets allow. */
async function bundledPicture(url: string): Promise<Uint8Array> {
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
  } catch {
    throw new Error(GRAPHIC_MISSING);
  }
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  canvas.getContext('2d')?.drawImage(image, 0, 0);
  return canvasPng(canvas);
}

/** A new clip of a graphic: on an empty storyline its first clip, else on a free track above at the time. */
export function placeGraphicClip(
  state: { clips: ProjectClip[]; liftedClips: LiftedClip[] },
  sourceId: string,
  transform: { x: number; y: number; scale: number; rotation: number },
  seconds: number,
): { edit: ClipEdit; newId: string; onStoryline: boolean } {
  const [newId] = newClipIds([...state.clips.map((c) => c.id), ...state.liftedClips.map((c) => c.id)], 1);
  const base = { id: newId!, sourceId, in: 0, out: CLIP_SECONDS, transcript: null, mask: null, trimmedGaps: [], linked: false, audioEnabled: false, transform } as ProjectClip;
  if (state.clips.length === 0) return { edit: { clips: [base], lifted: state.liftedClips }, newId: newId!, onStoryline: true };
  const start = Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
  const clip = { ...base, connectStartSec: start, videoTrack: newOverlayTrack(state.liftedClips, start, start + CLIP_SECONDS) } as LiftedClip;
  return { edit: { clips: state.clips, lifted: [...state.liftedClips, clip] }, newId: newId!, onStoryline: false };
}

/** The clip's scale for a picture of another drawn box, so the drawing keeps its size on screen. */
export function rescaledForBox(scale: number, from: { box: readonly number[]; paddingScale: number }, to: { box: readonly number[]; paddingScale: number }): number {
  const ratio = (to.box[2]! * to.paddingScale) / (from.box[2]! * from.paddingScale);
  return Number.isFinite(ratio) && ratio > 0 ? Math.round(Math.min(1000, Math.max(1, scale * ratio)) * 1000) / 1000 : scale;
}

export function useElementCommands(host: ElementHost): ElementCommands {
  const live = useRef(host);
  live.current = host;
  const made = useRef(new Map<string, string>());
  const running = useRef(new Map<string, Promise<string | null>>());
  const reserved = useRef(new Set<string>());
  const pending = useRef<Placement[]>([]);

  // Placements wait for their source to be persisted, then run one after another.
  const runPending = useCallback(() => {
    const persisted = new Set(live.current.sources.map((s) => s.id));
    const ready = pending.current.filter((p) => persisted.has(p.sourceId));
    if (ready.length === 0) return;
    pending.current = pending.current.filter((p) => !ready.includes(p));
    for (const p of ready) p.run();
  }, []);
  useEffect(runPending, [host.sources, runPending]);
  const whenPersisted = useCallback(
    (sourceId: string, run: () => void) => {
      pending.current.push({ sourceId, run });
      runPending();
    },
    [runPending],
  );

  const takenIds = () => new Set([...live.current.sources.map((s) => s.id), ...live.current.removedSourceIds, ...reserved.current]);

  /** Makes (or reuses, or joins the making of) the source for a key; null after a shown failure. */
  const makeSource = useCallback(
    (key: string, reuse: () => ProjectSource | undefined, make: (id: string) => Promise<ProjectSource>, prefix: string, failure: (error: string) => string): Promise<string | null> => {
      let existing: ProjectSource | undefined;
      try {
        existing = reuse();
      } catch (error) {
        live.current.showError(failure(errorText(error)));
        return Promise.resolve(null);
      }
      if (existing) return Promise.resolve(existing.id);
      const earlier = made.current.get(key);
      if (earlier && !live.current.removedSourceIds.has(earlier)) return Promise.resolve(earlier);
      const joined = running.current.get(key);
      if (joined) return joined;
      const id = freeSourceId(prefix, takenIds(), prefix === 's' ? live.current.sources.length + 1 : 1);
      reserved.current.add(id);
      const job = (async () => {
        try {
          if (!live.current.isDesktop) throw new Error(live.current.t('elements.desktopOnly'));
          const source = await make(id);
          made.current.set(key, id);
          live.current.addSources([source]);
          return id;
        } catch (error) {
          live.current.showError(failure(errorText(error)));
          return null;
        } finally {
          reserved.current.delete(id);
          running.current.delete(key);
        }
      })();
      running.current.set(key, job);
      return job;
    },
    [],
  );

  /** Writes a made picture, probes it and turns it into a source with what it was made from. */
  const storePicture = async (id: string, fileName: string, bytes: Uint8Array, extra: Partial<ProjectSource>, size?: { width: number; height: number }) => {
    const path = await saveGraphicFile(fileName, bytes);
    const probe = await readMediaInfo(await ffmpegRunner(), path);
    if (size && (probe.info.width !== size.width || probe.info.height !== size.height)) throw new Error(GRAPHIC_SIZE_CHANGED);
    return { ...newSourceFromProbe(id, path, probe.proxyPath, { info: probe.info }), ...extra };
  };

  // ---- fills ----

  const fillSource = useCallback(
    (value: FillSpec): Promise<string | null> => {
      const fill = normalizeFill(value);
      if (!fill) return Promise.resolve(null);
      const canvas = live.current.canvas;
      const { width, height } = fillPictureSize(canvas?.width ?? 0, canvas?.height ?? 0);
      const fileName = fillFileName(fill, width, height);
      const noun = fill.kind === 'color' ? 'color' : 'gradient';
      return makeSource(
        fileName,
        () => findFillSource(live.current.sources, fill, width, height),
        async (id) => storePicture(id, fileName, await fillPng(fill, width, height), fill.kind === 'color' ? { solidColor: fill.color } : { gradient: fill.gradient }),
        's',
        (error) => live.current.t(`elements.fillFailed.${noun}`, { error }),
      );
    },
    [makeSource],
  );

  const handleAddFill = useCallback(
    (value: FillSpec, seconds: number) => {
      const fill = normalizeFill(value);
      if (!fill || live.current.busy) return;
      const noun = fill.kind === 'color' ? 'color' : 'gradient';
      void fillSource(fill).then((id) => {
        if (!id) return;
        whenPersisted(id, () => {
          const empty = live.current.tip.current.clips.length === 0 && live.current.tip.current.liftedClips.length === 0;
          const at = empty ? 0 : Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
          const [newId] = live.current.insertOnStoryline([id], at);
          if (!newId) return;
          live.current.setClipSelection([{ clipId: newId, lane: null }]);
          live.current.showUndoable(live.current.t(`elements.addedFill.${noun}.${empty ? 'empty' : 'playhead'}`));
        });
      });
    },
    [fillSource, whenPersisted],
  );

  // A prepared source is handed out once persisted, so a drop never places a clip on a source the document lacks.
  const persistedId = useCallback(
    (made: Promise<string | null>) => made.then((id) => (id ? new Promise<string>((resolve) => whenPersisted(id, () => resolve(id))) : null)),
    [whenPersisted],
  );
  const handlePrepareFill = useCallback((fill: FillSpec) => persistedId(fillSource(fill)), [fillSource, persistedId]);
  // ---- graphics ----

  const graphicSource = useCallback(
    (presetId: string, value?: ElementGraphicLook): Promise<string | null> => {
      const entry = graphicPresetById(presetId);
      if (!entry) return Promise.resolve(null);
      const look = value ? graphicLookForStore(entry, value) : undefined;
      const fileName = renderedGraphicFileName(entry, look);
      const key = `${fileName}@${entry.version}`;
      return makeSource(
        key,
        () => {
          const saved = live.current.sources.find((s) => {
            const ref = s.elementGraphic;
            return ref?.id === entry.id && ref.version === entry.version && (look ? sameGraphicLook(ref.look, look) : ref.look === undefined);
          });
          // A saved picture that is no longer what the catalogue draws is not reused in its place.
          if (saved && (saved.info.isImage !== true || (!look && (saved.info.width !== entry.width || saved.info.height !== entry.height)))) {
            throw new Error(savedGraphicMismatch(entry.name));
          }
          return saved;
        },
        (id) => makeGraphic(id, entry, look, fileName),
        'eg',
        (error) => live.current.t('elements.graphicFailed', { error }),
      );
    },
    [makeSource],
  );

  const makeGraphic = async (id: string, entry: ElementGraphicPreset, look: ElementGraphicLook | undefined, fileName: string) => {
    const ref: ElementGraphicRef = { id: entry.id, version: entry.version };
    let bytes: Uint8Array;
    let size = { width: entry.width, height: entry.height };
    const svg = vectorArtworkText(entry);
    if (svg !== undefined) {
      const measure = look ? measureGraphic(svg, entry, look) : undefined;
      if (look) ref.look = look;
      if (look && measure) {
        ref.box = [...measure.box];
        ref.paddingScale = measure.paddingScale;
        size = { width: measure.width, height: measure.height };
      }
      bytes = await rasteriseSvg(rewriteGraphicSvg(svg, entry, look), size.width, size.height);
    } else {
      bytes = await bundledPicture(graphicAssetUrl(entry.id)!);
    }
    return storePicture(id, fileName, bytes, { elementGraphic: ref }, size);
  };

  const handleAddGraphic = useCallback(
    (itemId: string, seconds: number) => {
      if (live.current.busy) return;
      const item = graphicItemById(itemId);
      if (!item) return;
      void graphicSource(item.assetId).then((id) => {
        if (!id) return;
        whenPersisted(id, () => {
          const entry = graphicPresetById(item.assetId)!;
          const transform = graphicInitialTransform(entry, live.current.canvas, item.rotation);
          const placed = placeGraphicClip(live.current.tip.current, id, transform, seconds);
          live.current.applyClips(placed.edit);
          live.current.setClipSelection([{ clipId: placed.newId, lane: null }]);
          live.current.showUndoable(live.current.t(placed.onStoryline ? 'elements.addedGraphic.empty' : 'elements.addedGraphic.playhead'));
        });
      });
    },
    [graphicSource, whenPersisted],
  );

  const handlePrepareGraphic = useCallback(
    (itemId: string) => {
      const item = graphicItemById(itemId);
      return item ? persistedId(graphicSource(item.assetId)) : Promise.resolve(null);
    },
    [graphicSource, persistedId],
  );
  // ---- changing a clip's fill or look ----

  const latest = useRef(new Map<string, number>());
  /** Swaps a clip onto a made source once it is persisted, when this is still the clip's newest request. */
  const swapWhenMade = useCallback(
    (clipId: string, made: Promise<string | null>, adjust?: (clip: ProjectClip, sourceId: string) => ProjectClip) => {
      const ticket = (latest.current.get(clipId) ?? 0) + 1;
      latest.current.set(clipId, ticket);
      void made.then((id) => {
        if (!id) return;
        whenPersisted(id, () => {
          if (latest.current.get(clipId) !== ticket) return;
          const { clips, liftedClips } = live.current.tip.current;
          const swapped = replaceClipSource(clips, liftedClips, clipId, id);
          if (!swapped.changed) return;
          const fix = <T extends ProjectClip>(list: T[]) => (adjust ? list.map((c) => (c.id === clipId ? (adjust(c, id) as T) : c)) : list);
          live.current.applyClips({ clips: fix(swapped.clips), lifted: fix(swapped.lifted) });
          live.current.showUndoable(live.current.t('elements.changed'));
        });
      });
    },
    [whenPersisted],
  );

  const handleSetFill = useCallback(
    (clipId: string, value: FillSpec) => {
      const fill = normalizeFill(value);
      if (!fill || live.current.busy) return;
      swapWhenMade(clipId, fillSource(fill));
    },
    [fillSource, swapWhenMade],
  );

  const handleSetGraphicLook = useCallback(
    (clipId: string, value: ElementGraphicLook) => {
      const look = normalizeGraphicLook(value);
      if (!look || live.current.busy) return;
      const { clips, liftedClips } = live.current.tip.current;
      const clip = [...clips, ...liftedClips].find((c) => c.id === clipId);
      const before = graphicOfSource(live.current.sources.find((s) => s.id === clip?.sourceId));
      if (!clip || !before) return;
      swapWhenMade(clipId, graphicSource(before.graphic.id, look), (current, sourceId) => {
        const after = graphicOfSource(live.current.sources.find((s) => s.id === sourceId));
        const transform = (current as { transform?: { scale?: number } }).transform;
        if (!after || !transform || typeof transform.scale !== 'number') return current;
        return { ...current, transform: { ...transform, scale: rescaledForBox(transform.scale, before, after) } } as ProjectClip;
      });
    },
    [graphicSource, swapWhenMade],
  );

  // ---- still looks ----

  const images = useRef(new Map<string, Promise<ImageBitmap>>());
  const loadStillImage = useCallback((sourceId: string) => {
    const loading = images.current.get(sourceId);
    if (loading) return loading;
    const load = (async () => {
      const source = live.current.sources.find((s) => s.id === sourceId);
      if (!source) throw new Error(STILL_GONE);
      return createImageBitmap(new Blob([new Uint8Array(await fs.readFile(source.sourcePath))]));
    })();
    images.current.set(sourceId, load);
    // A failed load is forgotten so that the next request tries again.
    load.catch(() => images.current.get(sourceId) === load && images.current.delete(sourceId));
    return load;
  }, []);

  const handleSetStillLook = useCallback(
    (clipId: string, value: Pick<StillLook, 'outline' | 'shadow'>) => {
      if (live.current.busy) return;
      const { clips, liftedClips } = live.current.tip.current;
      const clip = [...clips, ...liftedClips].find((c) => c.id === clipId);
      const source = live.current.sources.find((s) => s.id === clip?.sourceId);
      if (!clip || !source) return;
      const base = source.stillLook ? live.current.sources.find((s) => s.id === source.stillLook!.of) : source;
      if (!base) {
        live.current.showError(live.current.t('elements.stillMissing', { name: fileBaseName(source.sourcePath) }));
        return;
      }
      const from = source.stillLook?.paddingScale ?? 1;
      const width = base.info.width ?? 0;
      const height = base.info.height ?? 0;
      const padding = stillLookPadding(width, height);
      const look = normalizeStillLook({ ...value, of: base.id, paddingScale: padding.paddingScale });
      const repad = (to: number) => (c: ProjectClip) => compensatePadding(removePadding(c as unknown as JsonRecord, from), to) as unknown as ProjectClip;
      if (!look) {
        swapWhenMade(clipId, Promise.resolve(base.id), repad(1));
        return;
      }
      const fileName = stillFileName(`${base.id}:${base.sourcePath}:${base.info.sourceVersion ?? ''}`, look);
      const made = makeSource(
        fileName,
        () => live.current.sources.find((s) => s.stillLook?.of === base.id && sameStillLook(s.stillLook, look)),
        async (id) => {
          const image = await loadStillImage(base.id);
          const bytes = await canvasPng(drawStillLook(image, width, height, look));
          return storePicture(id, fileName, bytes, { stillLook: look });
        },
        'sl',
        (error) => live.current.t('elements.stillFailed', { error }),
      );
      swapWhenMade(clipId, made, repad(look.paddingScale));
    },
    [makeSource, swapWhenMade, loadStillImage],
  );

  return useMemo(
    () => ({ handleAddFill, handlePrepareFill, handleAddGraphic, handlePrepareGraphic, handleSetFill, handleSetGraphicLook, handleSetStillLook, loadStillImage }),
    [handleAddFill, handlePrepareFill, handleAddGraphic, handlePrepareGraphic, handleSetFill, handleSetGraphicLook, handleSetStillLook, loadStillImage],
  );
}
