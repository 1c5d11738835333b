// The media sources of a project (`ProjectSource`), including the picture sources the editor makes
// itself (solid colours, gradients, element graphics, still looks). A source list with one unsafe
// path is refused as a whole, so a damaged or hostile file never opens with part of its media.

import { normalizeGraphicLook, type ElementGraphicLook } from './graphicLook';
import { normalizeStillLook, type StillLook } from './stillLook';
import { normalizeSourceInfo, type SourceInfo } from './sourceInfo';
import {
  clampNumber,
  integerIn,
  isFiniteNumber,
  isPlainObject,
  isSafePath,
  pathProblem,
  type PathProblem,
  normalizeColor,
  put,
  roundTo,
  safeText,
  uniqueId,
  type JsonRecord,
} from './values';

export interface Silence {
  start: number;
  end: number;
}

export interface GradientStop {
  color: string;
  position: number;
}

export interface SourceGradient {
  type: 'linear' | 'radial';
  angle: number;
  centerX: number;
  centerY: number;
  stops: GradientStop[];
}

export interface ElementGraphicRef {
  id: string;
  version: number;
  look?: ElementGraphicLook;
  box?: [number, number, number, number];
  paddingScale?: number;
}

export interface ProjectSource {
  id: string;
  sourcePath: string;
  proxyPath: string;
  info: SourceInfo;
  audioStreamOf?: string;
  audioPath?: string;
  silences?: Silence[];
  addedAt?: number;
  fileCreatedAt?: number;
  captureOrderKey?: string;
  captureTimeSource?: 'embedded' | 'filename';
  solidColor?: string;
  gradient?: SourceGradient;
  elementGraphic?: ElementGraphicRef;
  stillLook?: StillLook;
}

/** The single media record of older documents, and the mirror of the first source in current ones. */
export interface MediaRecord {
  sourcePath: string;
  proxyPath: string;
  info: SourceInfo;
  audioPath?: string;
  silences?: Silence[];
}

// ---- generated pictures ---------------------------------------------------------------------

export function normalizeGradient(value: unknown): SourceGradient | undefined {
  if (!isPlainObject(value) || !Array.isArray(value.stops)) return undefined;
  const stops: GradientStop[] = [];
  for (const raw of value.stops) {
    if (stops.length >= 8) break;
    const color = isPlainObject(raw) ? normalizeColor(raw.color) : undefined;
    if (color === undefined) continue;
    stops.push({ color, position: clampNumber((raw as JsonRecord).position, 0, 100, 0) });
  }
  if (stops.length < 2) return undefined;
  // Array sort is stable, so stops at one position keep their stored order.
  stops.sort((a, b) => a.position - b.position);
  const angle = isFiniteNumber(value.angle) ? ((value.angle % 360) + 360) % 360 : 180;
  return {
    type: value.type === 'radial' ? 'radial' : 'linear',
    angle,
    centerX: clampNumber(value.centerX, 0, 100, 50),
    centerY: clampNumber(value.centerY, 0, 100, 50),
    stops,
  };
}

/** Two gradients that draw the same picture have the same key. */
export function gradientKey(gradient: SourceGradient): string {
  const r = (v: number) => String(roundTo(v, 2));
  const head =
    gradient.type === 'radial'
      ? `radial:${r(gradient.centerX)},${r(gradient.centerY)}`
      : `linear:${r(gradient.angle)}`;
  return `${head}|${gradient.stops.map((s) => `${s.color}@${r(s.position)}`).join(',')}`;
}

function normalizeElementGraphic(value: unknown): ElementGraphicRef | undefined {
  if (!isPlainObject(value) || typeof value.id !== 'string' || !/^[a-z0-9:-]{1,80}$/.test(value.id)) {
    return undefined;
  }
  const version = integerIn(value.version, 1, 100000);
  if (version === undefined) return undefined;
  const graphic: ElementGraphicRef = { id: value.id, version };
  const look = normalizeGraphicLook(value.look);
  if (look) graphic.look = look;
  const box = value.box;
  const boxOk =
    Array.isArray(box) && box.length === 4 && box.every(isFiniteNumber) && box[2] > 0 && box[3] > 0;
  const padding =
    isFiniteNumber(value.paddingScale) && value.paddingScale >= 1 && value.paddingScale <= 100;
  if (boxOk && padding) {
    graphic.box = [box[0], box[1], box[2], box[3]];
    graphic.paddingScale = value.paddingScale as number;
  }
  return graphic;
}

// ---- sources --------------------------------------------------------------------------------

export function normalizeSilences(value: unknown): Silence[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value
    .filter(
      (s) => isPlainObject(s) && isFiniteNumber(s.start) && isFiniteNumber(s.end) && s.end > s.start,
    )
    .map((s) => ({ start: (s as Silence).start, end: (s as Silence).end }));
}

const epochMs = (v: unknown) => (isFiniteNumber(v) && v >= 0 ? Math.floor(v) : undefined);

/**
 * Whether a source names a file the application will not open (too long for this system, a line
 * break or other control character, a ".." part, a network or device path), and why. A project file
 * keeps such a source, shown as missing with this reason, so it opens and nothing in it is lost.
 */
export function sourcePathProblem(source: Pick<ProjectSource, 'sourcePath'>): PathProblem | undefined {
  return pathProblem(source.sourcePath);
}

/**
 * A stored media record. With `keepUnusable` (records of a project's own files) a source path the
 * application will not open is kept as stored, without a proxy or extracted sound of its own (they
 * are made again once the file is located), and an unusable proxy or sound of a usable source is
 * dropped likewise; otherwise (records from elsewhere, such as the clipboard) any unusable path
 * gives "refused".
 */
export function readMediaRecord(value: unknown, keepUnusable: boolean): MediaRecord | 'refused' | undefined {
  if (!isPlainObject(value) || typeof value.sourcePath !== 'string') return undefined;
  const sourcePath = value.sourcePath;
  const proxyPath = value.proxyPath === undefined ? sourcePath : value.proxyPath;
  const sourceUsable = isSafePath(sourcePath);
  if (!keepUnusable && !(sourceUsable && isSafePath(proxyPath) && (value.audioPath === undefined || isSafePath(value.audioPath)))) return 'refused';
  const media: MediaRecord = {
    sourcePath,
    proxyPath: sourceUsable && isSafePath(proxyPath) ? proxyPath : sourcePath,
    info: normalizeSourceInfo(value.info, sourcePath),
  };
  if (sourceUsable && isSafePath(value.audioPath)) media.audioPath = value.audioPath;
  put(media as unknown as JsonRecord, 'silences', normalizeSilences(value.silences));
  return media;
}

/**
 * Whether a media record may be written: every path usable, or a source path the application will
 * not open kept as `readMediaRecord` keeps it (no proxy or sound of its own); otherwise the name of
 * the first path that may not be written.
 */
export function unwritablePath(media: MediaRecord): 'sourcePath' | 'proxyPath' | 'audioPath' | undefined {
  if (!isSafePath(media.sourcePath)) {
    return media.proxyPath === media.sourcePath && media.audioPath === undefined ? undefined : 'sourcePath';
  }
  if (!isSafePath(media.proxyPath)) return 'proxyPath';
  return media.audioPath !== undefined && !isSafePath(media.audioPath) ? 'audioPath' : undefined;
}

/** The mirror of a source kept under the document's `media`. */
export function mediaOf(source: ProjectSource): MediaRecord {
  const media: MediaRecord = {
    sourcePath: source.sourcePath,
    proxyPath: source.proxyPath,
    info: source.info,
  };
  if (source.audioPath !== undefined) media.audioPath = source.audioPath;
  if (source.silences !== undefined) media.silences = source.silences;
  return media;
}

export interface SourceList {
  reject: boolean;
  sources: ProjectSource[];
}

/**
 * A stored `sources` value; `reject` when any kept entry holds an unusable path and `keepUnusable`
 * is false (see `readMediaRecord`).
 */
export function parseProjectSources(value: unknown, keepUnusable: boolean): SourceList {
  if (!Array.isArray(value)) return { reject: false, sources: [] };
  const taken = new Set<string>();
  const sources: ProjectSource[] = [];
  for (let index = 0; index < value.length; index += 1) {
    const raw = value[index];
    if (!isPlainObject(raw) || typeof raw.sourcePath !== 'string') continue;
    const media = readMediaRecord(raw, keepUnusable);
    if (media === 'refused') return { reject: true, sources: [] };
    if (media === undefined) continue;
    const id = uniqueId(safeText(raw.id, 256) || `s${index + 1}`, taken);
    const source = {
      id,
      sourcePath: media.sourcePath,
      proxyPath: media.proxyPath,
      info: media.info,
    } as ProjectSource;
    const record = source as unknown as JsonRecord;
    if (source.info.audioStreamOnly)
      put(record, 'audioStreamOf', safeText(raw.audioStreamOf, 256) || undefined);
    put(record, 'audioPath', media.audioPath);
    put(record, 'silences', media.silences);
    put(record, 'addedAt', epochMs(raw.addedAt));
    put(record, 'fileCreatedAt', epochMs(raw.fileCreatedAt));
    const captureSource = raw.captureTimeSource;
    if (
      typeof raw.captureOrderKey === 'string' &&
      /^\d{14}$/.test(raw.captureOrderKey) &&
      (captureSource === 'embedded' || captureSource === 'filename')
    ) {
      source.captureOrderKey = raw.captureOrderKey;
      source.captureTimeSource = captureSource;
    }
    put(record, 'solidColor', normalizeColor(raw.solidColor));
    put(record, 'gradient', normalizeGradient(raw.gradient));
    put(record, 'elementGraphic', normalizeElementGraphic(raw.elementGraphic));
    put(record, 'stillLook', normalizeStillLook(raw.stillLook));
    sources.push(source);
  }
  return { reject: false, sources };
}

/** The same, giving undefined for a refused list. */
export function parseProjectSourceList(value: unknown, keepUnusable: boolean): ProjectSource[] | undefined {
  const list = parseProjectSources(value, keepUnusable);
  return list.reject ? undefined : list.sources;
}

export interface ProbedMedia {
  info: SourceInfo;
  fileCreatedAt?: number;
  capture?: { captureOrderKey: string; captureTimeSource: 'embedded' | 'filename' };
  audioPath?: string;
  silences?: Silence[];
}

/** A new source from what probing found; the time it was added is now. */
export function newSourceFromProbe(
  id: string,
  sourcePath: string,
  proxyPath: string,
  probe: ProbedMedia,
  now = Date.now(),
): ProjectSource {
  const source: ProjectSource = {
    id,
    sourcePath,
    proxyPath,
    info: probe.info,
    addedAt: Math.floor(now),
  };
  if (probe.fileCreatedAt !== undefined) source.fileCreatedAt = probe.fileCreatedAt;
  if (probe.capture) {
    source.captureOrderKey = probe.capture.captureOrderKey;
    source.captureTimeSource = probe.capture.captureTimeSource;
  }
  if (probe.audioPath !== undefined && probe.silences !== undefined) {
    source.audioPath = probe.audioPath;
    source.silences = probe.silences;
  }
  return source;
}
