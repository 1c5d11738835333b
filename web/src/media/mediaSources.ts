// Media sources over time: whether a saved source still is the file it was (version stamps and a
// fresh probe when not), playable copies and when one is needed, relinking a missing file (and its
// siblings) with the checks that keep an edit's timing intact, quarter turns, sources for the extra
// sound streams of a file, and the facts older projects lack. Texts are in the "editor" namespace
// ("mediaSources.*").

import { isDesktop } from '../core';
import {
  errorText,
  fileVersionStamp,
  pickFile,
  regularFileExists,
  walkFolder,
} from '../project/store/files';
import { extension, folderOf, lastComponent } from '../project/model/paths';
import { sourcePathProblem, type ProjectSource } from '../project/model/sources';
import type { AudioStreamInfo, SourceInfo } from '../project/model/sourceInfo';
import { isAbortError, type FfmpegRunner } from './ffmpegRunner';
import { cacheKey, proxyFileName, RECIPES, type ProxyKind } from './previewCache';
import { parseProbe, probeArgs, readMediaInfo } from './probe';
import type { Translate } from './importChecks';

const AT_ONCE = 4;

/** Runs `work` over the items, at most four at a time. */
async function eachLimited<T>(items: readonly T[], work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]!);
  };
  await Promise.all(Array.from({ length: Math.min(AT_ONCE, items.length) }, worker));
}

// ---- version stamps -------------------------------------------------------------------------

const session = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

/** The version of a file whose facts could not be read: unique to this page load and path. */
export const unverifiedVersion = (path: string) => `unverified:${session}:${path}`;

// ---- quarter turns --------------------------------------------------------------------------

/** A source's facts with its user turn changed by `change` degrees (a multiple of 90). */
export function turnSourceInfo(info: SourceInfo, change: number): SourceInfo {
  if (!info.hasVideo || info.isImage || info.audioStreamOnly) return info;
  const oldTurn = info.turn ?? 0;
  const newTurn = (((Math.round((oldTurn + change) / 90) * 90) % 360) + 360) % 360;
  const fileRotation = ((info.rotation ?? 0) + oldTurn) % 360;
  const turned: SourceInfo = { ...info, rotation: (((fileRotation - newTurn) % 360) + 360) % 360 as SourceInfo['rotation'] };
  if (newTurn === 0) delete turned.turn;
  else turned.turn = newTurn as 90 | 180 | 270;
  if (turned.rotation === 0 && info.rotation === undefined) delete turned.rotation;
  if (Math.abs(newTurn - oldTurn) % 180 === 90 && info.width !== undefined && info.height !== undefined) {
    turned.width = info.height;
    turned.height = info.width;
  }
  return turned;
}

/** Freshly read facts with a kept user turn applied again. */
export const applyTurn = (fresh: SourceInfo, turn: number | undefined): SourceInfo =>
  turn ? turnSourceInfo({ ...fresh, turn: undefined }, turn) : fresh;

// ---- sources for extra sound streams --------------------------------------------------------

/** The facts of one sound stream of a file, as a source of its own. */
export function streamSourceInfo(parent: SourceInfo, streamIndex: number): SourceInfo {
  const stream = parent.audioStreams?.find((s) => s.index === streamIndex);
  if (!stream) throw new Error(`Audio stream ${streamIndex} is missing from the media file.`);
  const info: SourceInfo = {
    duration: parent.duration,
    hasVideo: false,
    hasAudio: true,
    audioStreamOnly: true,
    audioStreamIndex: streamIndex,
    audioStreams: [stream],
  };
  if (parent.sizeBytes !== undefined) info.sizeBytes = parent.sizeBytes;
  if (parent.sourceVersion !== undefined) info.sourceVersion = parent.sourceVersion;
  const facts: (keyof AudioStreamInfo)[] = ['audioCodec', 'audioSampleRate', 'audioChannels', 'audioBitrate', 'audioBitDepth'];
  for (const key of facts) if (stream[key] !== undefined) (info as unknown as Record<string, unknown>)[key] = stream[key];
  return info;
}

/** The sources with a companion source for every sound stream of each file that has several. */
export function expandStreamSources(sources: readonly ProjectSource[]): ProjectSource[] {
  const out = [...sources];
  for (const parent of sources) {
    const streams = parent.info.audioStreams ?? [];
    if (parent.info.isImage || parent.audioStreamOf || streams.length < 2) continue;
    for (const stream of streams) {
      const info = streamSourceInfo(parent.info, stream.index);
      const at = out.findIndex((s) => s.audioStreamOf === parent.id && s.info.audioStreamIndex === stream.index);
      const companion: ProjectSource = {
        ...(at >= 0 ? out[at]! : { id: `${parent.id}-audio-${stream.index}` }),
        audioStreamOf: parent.id,
        sourcePath: parent.sourcePath,
        proxyPath: parent.sourcePath,
        info,
      } as ProjectSource;
      for (const key of ['addedAt', 'fileCreatedAt', 'captureOrderKey', 'captureTimeSource'] as const) {
        if (parent[key] !== undefined) (companion as unknown as Record<string, unknown>)[key] = parent[key];
      }
      if (at >= 0) out[at] = companion;
      else out.push(companion);
    }
  }
  return out;
}

/**
 * The companions that saved sources lack, with their facts as read again (`fresh`) where they were,
 * and the ids of those sources: a project another program wrote names one stream of each file, and
 * one an earlier build saved lists a file's streams but gave it no source per stream; a file with
 * several would play only its first. A source that has companions in `current` gets no more.
 */
export function unlistedStreams(
  saved: readonly ProjectSource[],
  fresh: readonly ProjectSource[],
  current: readonly ProjectSource[],
): { parents: string[]; companions: ProjectSource[] } {
  const readAgain = new Map(fresh.map((s) => [s.id, s]));
  const parents = saved.flatMap((was) => {
    const lacking =
      was.audioStreamOf === undefined &&
      was.info.hasAudio &&
      !was.info.audioStreamOnly &&
      !current.some((s) => s.audioStreamOf === was.id);
    return lacking ? [readAgain.get(was.id) ?? was] : [];
  });
  const companions = expandStreamSources(parents).filter((s) => s.audioStreamOf !== undefined);
  return { parents: [...new Set(companions.map((s) => s.audioStreamOf!))], companions };
}

// ---- playable copies ------------------------------------------------------------------------

const AUDIO_ONLY_EXTENSIONS = new Set('mp3 m4a aac flac ogg oga opus wav wma aif aiff aifc caf wv amr ac3 eac3 dts mp2 mka'.split(' '));
const COPY_EXTENSIONS = new Set('avi flv ts mts m2ts mpg mpeg vob wmv asf mxf aif aiff aifc caf wma wv amr ac3 eac3 dts mp2'.split(' '));
const COPY_VIDEO_CODECS = new Set('prores dnxhd mpeg1video mpeg2video mpeg4 msmpeg4v3 h263 mjpeg theora ffv1'.split(' '));
const PLAYABLE_AUDIO_CODECS = new Set(
  'aac mp3 flac opus vorbis pcm_u8 pcm_s16le pcm_s16be pcm_s24le pcm_s24be pcm_s32le pcm_f32le pcm_alaw pcm_mulaw'.split(' '),
);
/** High dynamic range: a PQ or HLG transfer. */
export const isHdr = (info: SourceInfo) => info.colorTransfer === 'smpte2084' || info.colorTransfer === 'arib-std-b67';

/** Video that must never play from its file: high dynamic range, or turned by the user. */
export const needsConversion = (info: SourceInfo) => info.hasVideo && (isHdr(info) || info.turn !== undefined);

/** How the preview plays a source: its picture, its sound as audio, a 24-bit WAV, or not at all (pictures). */
export function previewKind(source: ProjectSource): ProxyKind | null {
  const { info } = source;
  if (info.isImage) return null;
  const ext = extension(source.sourcePath);
  if (info.hasVideo && (info.videoStreamIndex !== undefined || !AUDIO_ONLY_EXTENSIONS.has(ext))) return 'video';
  if (!info.hasAudio && info.audioPresence !== 'unknown') return null;
  return ext === 'wav' && info.audioCodec === 'pcm_s24le' && (info.audioChannels ?? 2) <= 2 ? 'wav' : 'audio';
}

/** Whether the browser engine needs a copy of the source to play it. */
export function needsPlayableCopy(source: ProjectSource): boolean {
  const kind = previewKind(source);
  if (kind === null) return false;
  const { info } = source;
  const ext = extension(source.sourcePath);
  return (
    source.audioStreamOf !== undefined ||
    info.audioStreamOnly === true ||
    (info.hasVideo && isHdr(info)) ||
    (info.hasVideo && info.turn !== undefined) ||
    (ext === 'wav' && info.audioCodec === 'pcm_s24le') ||
    COPY_EXTENSIONS.has(ext) ||
    (info.videoCodec !== undefined && COPY_VIDEO_CODECS.has(info.videoCodec)) ||
    (info.audioCodec !== undefined && !PLAYABLE_AUDIO_CODECS.has(info.audioCodec))
  );
}

/** The cache key of the source's playable copy of a kind, for its current identity. */
export function proxyKey(source: ProjectSource, kind: ProxyKind): string {
  const recipe = kind === 'video' ? (isHdr(source.info) ? RECIPES.videoProxyHdr : RECIPES.videoProxy) : kind === 'audio' ? RECIPES.audioProxy : RECIPES.wavProxy;
  return cacheKey({ ...source.info, sourcePath: source.sourcePath }, recipe);
}

/** The file name the source's playable copy has for its current identity. */
export function playableCopyName(source: ProjectSource): string | null {
  const kind = previewKind(source);
  return kind === null ? null : proxyFileName(proxyKey(source, kind), kind);
}

/** A saved proxy path is the source itself or the copy named for the source's current identity. */
export function proxyPathValid(source: ProjectSource): boolean {
  if (source.proxyPath === source.sourcePath) return true;
  const expected = playableCopyName(source);
  return expected !== null && lastComponent(source.proxyPath) === expected;
}

/** The source has a playable copy of its own stored for its current identity. */
export const hasStoredCopy = (source: ProjectSource) => !!source.proxyPath && source.proxyPath !== source.sourcePath && proxyPathValid(source);

// ---- checking saved sources -----------------------------------------------------------------

export interface Verification {
  /** The sources with what changed refreshed. */
  sources: ProjectSource[];
  /** Paths that could not be verified; the preview waits while any remain. */
  failed: string[];
}

function incomplete(source: ProjectSource): boolean {
  const { info } = source;
  if (info.hasVideo && info.videoStreamIndex === undefined) return true;
  if (info.hasAudio && (info.audioStreamIndex === undefined || !info.audioStreams)) return true;
  return info.isImage === true && extension(source.sourcePath) === 'webp' && (!info.width || !info.height);
}

/** Facts read again for a source: its stream's for an extra-stream source, the user turn kept. */
async function reprobe(runner: FfmpegRunner, source: ProjectSource, version: string): Promise<SourceInfo> {
  const fallbackDuration = source.info.isImage ? source.info.duration : undefined;
  const fresh = (await readMediaInfo(runner, source.sourcePath, { fallbackDuration })).info;
  fresh.sourceVersion = version;
  if (source.audioStreamOf !== undefined && source.info.audioStreamIndex !== undefined) {
    return streamSourceInfo(fresh, source.info.audioStreamIndex);
  }
  return applyTurn(fresh, source.info.turn);
}

function refreshed(source: ProjectSource, info: SourceInfo, path = source.sourcePath): ProjectSource {
  const next: ProjectSource = { ...source, sourcePath: path, proxyPath: path, info };
  delete next.audioPath;
  delete next.silences;
  return next;
}

/**
 * Checks the saved sources that this session has not verified yet ("<id>::<path>" in `verified`):
 * unchanged ones pass, a stale copy is dropped, changed or incomplete ones are probed again. Missing
 * files are left to the missing-media flow.
 */
export async function verifySavedSources(
  runner: FfmpegRunner | undefined,
  sources: readonly ProjectSource[],
  verified: Set<string>,
): Promise<Verification> {
  const out = [...sources];
  const pending = sources.filter(
    (s) => !verified.has(`${s.id}::${s.sourcePath}`) && readsFile(s) && sourcePathProblem(s) === undefined,
  );
  if (!runner) {
    console.warn('[media] saved source identity runner unavailable:', pending.map((s) => s.sourcePath));
    return { sources: out, failed: pending.map((s) => s.sourcePath) };
  }
  const failed: string[] = [];
  const replace = (next: ProjectSource) => {
    out[out.findIndex((s) => s.id === next.id)] = next;
  };
  await eachLimited(pending, async (source) => {
    const stamp = await fileVersionStamp(source.sourcePath);
    if (stamp === undefined && !(await regularFileExists(source.sourcePath))) return;
    const changed = stamp === undefined || stamp !== source.info.sourceVersion;
    const stale = source.proxyPath !== source.sourcePath && !proxyPathValid(source);
    try {
      if (!changed && !incomplete(source)) {
        if (source.info.isImage && source.info.hasAlpha === undefined) {
          try {
            const alpha = parseProbe(await runner.probe(probeArgs(source.sourcePath)), { fallbackDuration: source.info.duration }).hasAlpha;
            if (alpha !== undefined) replace({ ...source, info: { ...source.info, hasAlpha: alpha } });
          } catch (error) {
            console.warn('[media] could not read whether a saved still is see-through:', source.sourcePath, error);
          }
        }
        if (stale) replace({ ...source, proxyPath: source.sourcePath });
      } else {
        replace(refreshed(source, await reprobe(runner, source, stamp ?? unverifiedVersion(source.sourcePath))));
      }
      verified.add(`${source.id}::${source.sourcePath}`);
    } catch (error) {
      if (isAbortError(error)) throw error;
      console.warn('[media] could not refresh saved source metadata:', source.sourcePath, error);
      failed.push(source.sourcePath);
    }
  });
  return { sources: out, failed };
}

export function verificationMessage(t: Translate, failed: readonly string[]): string | null {
  if (failed.length === 0) return null;
  if (failed.length === 1) return t('mediaSources.verifyFailedOne', { name: lastComponent(failed[0]!) });
  return t('mediaSources.verifyFailed', { count: failed.length });
}

export interface OpenedSourcesCheck extends Verification {
  /** What the page says about the main (first) source: its file is gone, or cannot be read again. */
  mainNotice?: string;
}

/**
 * Every saved source as a project opens, checked as `verifySavedSources` does; the main (first)
 * source's file that is gone, or that changed and cannot be read again, is also told by name.
 */
export async function checkOpenedSources(
  t: Translate,
  runner: FfmpegRunner | undefined,
  sources: readonly ProjectSource[],
  verified: Set<string>,
): Promise<OpenedSourcesCheck> {
  const checked = await verifySavedSources(runner, sources, verified);
  const main = sources[0];
  if (!main || !readsFile(main)) return checked;
  const path = main.sourcePath;
  if (checked.failed.includes(path)) return { ...checked, mainNotice: t('mediaSources.streamsUnverified', { path }) };
  if (sourcePathProblem(main) === undefined && (await regularFileExists(path))) return checked;
  const key = main.info.hasVideo ? 'mediaSources.mainVideoMissing' : 'mediaSources.mainAudioMissing';
  return { ...checked, mainNotice: t(key, { path }) };
}

/** Whether a source's picture or sound comes from a file (colours, gradients and graphics are drawn). */
export const readsFile = (source: ProjectSource) => !source.solidColor && !source.gradient && !source.elementGraphic;

/** Ids of sources whose file is not there. */
export async function missingSourceIds(sources: readonly ProjectSource[]): Promise<string[]> {
  const files = sources.filter(readsFile);
  // A path the application will not open is missing without asking the system about it.
  const missing = files.filter((s) => sourcePathProblem(s) !== undefined).map((s) => s.id);
  await eachLimited(files.filter((s) => sourcePathProblem(s) === undefined), async (source) => {
    if (!(await regularFileExists(source.sourcePath))) missing.push(source.id);
  });
  return sources.filter((s) => missing.includes(s.id)).map((s) => s.id);
}

// ---- relinking ------------------------------------------------------------------------------

/** How far two lengths may differ and still be taken as the length of one file. */
export const SAME_LENGTH_SEC = 0.2;

export const RELINK_REFUSALS = {
  streamMissing: 'The replacement is missing an audio track used on the timeline.',
  trackMissing: 'The replacement is missing an audio track used by this file.',
  makeUp: 'Choose the original media file with the same picture and audio tracks.',
  dimensions: 'The replacement has different picture dimensions.',
  size: 'The replacement has a different file size. Choose the original file or an exact copy.',
  duration: 'The replacement has a different duration. Choose the original file or an exact copy.',
  endsEarly: 'The replacement ends before clips on the timeline finish.',
} as const;

/**
 * Whether a probed file may stand in for a saved source; the refusal when not. `latestOut` is the
 * largest source time at which a clip on this source ends.
 */
export function checkReplacement(saved: ProjectSource, replacement: SourceInfo, latestOut = 0): string | null {
  const savedInfo = saved.info;
  const streams = new Set((replacement.audioStreams ?? []).map((s) => s.index));
  if (saved.audioStreamOf !== undefined || savedInfo.audioStreamOnly) {
    if (savedInfo.audioStreamIndex === undefined || !streams.has(savedInfo.audioStreamIndex)) return RELINK_REFUSALS.streamMissing;
  } else {
    if ((savedInfo.audioStreams ?? []).some((s) => !streams.has(s.index))) return RELINK_REFUSALS.trackMissing;
    const makeUp = (i: SourceInfo) => `${i.isImage === true}:${i.hasVideo}:${i.hasAudio === true}`;
    if (makeUp(savedInfo) !== makeUp(replacement)) return RELINK_REFUSALS.makeUp;
    const shown = applyTurn(replacement, savedInfo.turn);
    if ((savedInfo.width !== undefined && shown.width !== savedInfo.width) || (savedInfo.height !== undefined && shown.height !== savedInfo.height)) {
      return RELINK_REFUSALS.dimensions;
    }
  }
  if (savedInfo.sizeBytes !== undefined && replacement.sizeBytes !== undefined && savedInfo.sizeBytes !== replacement.sizeBytes) {
    return RELINK_REFUSALS.size;
  }
  if (!savedInfo.isImage && Math.abs(savedInfo.duration - replacement.duration) > SAME_LENGTH_SEC) return RELINK_REFUSALS.duration;
  if (replacement.duration < latestOut - 0.05) return RELINK_REFUSALS.endsEarly;
  return null;
}

export interface RelinkContext {
  runner: () => Promise<FfmpegRunner>;
  sources(): readonly ProjectSource[];
  /** The largest source time at which a clip on this source ends (0 without clips). */
  latestClipOut(sourceId: string): number;
  /** Puts the relinked source in place of the one with its id. */
  replaceSource(source: ProjectSource): void;
  t: Translate;
  showError(text: string): void;
  showSuccess(text: string): void;
}

export const RELINK_UNAVAILABLE = 'Source relinking is unavailable right now.';
export const SOURCE_NOT_FOUND = 'Source was not found.';
const SIBLING_DEPTH = 5;
const SIBLING_ENTRIES = 20_000;
const SIBLING_CANDIDATES = 5;

export class SourceRelinker {
  readonly #context: RelinkContext;
  #running = false;

  constructor(context: RelinkContext) {
    this.#context = context;
  }

  /** Relinks a source to the file at `path`: null when done, else the reason it was refused. */
  async relinkSourceToPath(id: string, path: string): Promise<string | null> {
    if (this.#running || !isDesktop()) return RELINK_UNAVAILABLE;
    this.#running = true;
    try {
      return await this.#relink(id, path);
    } finally {
      this.#running = false;
    }
  }

  /** Asks the user for the file, relinks, then tries the other missing sources in that folder. */
  async relinkSource(id: string, missingIds: readonly string[]): Promise<void> {
    const { t } = this.#context;
    let path: string | undefined;
    try {
      path = await pickFile();
    } catch (error) {
      this.#context.showError(t('mediaSources.relinkFailed', { error: errorText(error) }));
      return;
    }
    if (path === undefined) return;
    const refusal = await this.relinkSourceToPath(id, path);
    if (refusal !== null) {
      this.#context.showError(t('mediaSources.relinkFailed', { error: refusal }));
      return;
    }
    // The sources of a file's sound streams move with the file (see #relink): not files of their own.
    const streamOf = (other: string) => this.#context.sources().find((s) => s.id === other)?.audioStreamOf;
    const others = missingIds.filter((other) => other !== id && streamOf(other) === undefined);
    const folder = folderOf(path);
    if (others.length === 0 || folder === undefined) {
      this.#context.showSuccess(t('mediaSources.relinkedOne', { name: lastComponent(path) }));
      return;
    }
    const siblings = await this.#relinkSiblings(folder, others);
    const relinked = 1 + siblings;
    const remaining = others.length - siblings;
    const folderName = lastComponent(folder.replace(/[\\/]+$/, '')) || folder;
    this.#context.showSuccess(
      remaining > 0
        ? t('mediaSources.relinkedSome', { count: relinked, folder: folderName, remaining })
        : t('mediaSources.relinkedAll', { count: relinked, folder: folderName }),
    );
  }

  async #relinkSiblings(folder: string, ids: readonly string[]): Promise<number> {
    const files = await walkFolder(folder, SIBLING_DEPTH, SIBLING_ENTRIES);
    let relinked = 0;
    for (const id of ids) {
      const source = this.#context.sources().find((s) => s.id === id);
      if (!source) continue;
      const wanted = lastComponent(source.sourcePath).toLowerCase();
      const candidates = files.filter((file) => lastComponent(file).toLowerCase() === wanted).slice(0, SIBLING_CANDIDATES);
      for (const candidate of candidates) {
        if ((await this.relinkSourceToPath(id, candidate)) === null) {
          relinked += 1;
          break;
        }
      }
    }
    return relinked;
  }

  async #relink(id: string, path: string): Promise<string | null> {
    const source = this.#context.sources().find((s) => s.id === id);
    if (!source) return SOURCE_NOT_FOUND;
    let info: SourceInfo;
    try {
      const runner = await this.#context.runner();
      const fallbackDuration = source.info.isImage ? source.info.duration : undefined;
      info = (await readMediaInfo(runner, path, { fallbackDuration })).info;
    } catch (error) {
      return errorText(error);
    }
    info.sourceVersion = (await fileVersionStamp(path)) ?? unverifiedVersion(path);
    const refusal = checkReplacement(source, info, this.#context.latestClipOut(id));
    if (refusal !== null) return refusal;
    const accepted =
      source.audioStreamOf !== undefined && source.info.audioStreamIndex !== undefined
        ? streamSourceInfo(info, source.info.audioStreamIndex)
        : applyTurn(info, source.info.turn);
    this.#context.replaceSource(refreshed(source, accepted, path));
    // The sources of the file's sound streams read the same file: they move with it, whatever its
    // new name, or their sound would stay missing.
    const streams = new Set((info.audioStreams ?? []).map((s) => s.index));
    for (const stream of this.#context.sources()) {
      const index = stream.info.audioStreamIndex;
      if (stream.audioStreamOf !== id || index === undefined || !streams.has(index)) continue;
      this.#context.replaceSource(refreshed(stream, streamSourceInfo(info, index), path));
    }
    return null;
  }
}

// ---- facts older projects lack --------------------------------------------------------------

