// One export of a project document: checks, the render passes through the runner with progress,
// the finishing pass (loudness, subtitle track), and publishing. Every pass writes into scratch
// files or a part file beside the target; only a whole, non-empty part file is renamed over the
// target, so a cancel, a failure or a killed ffmpeg never leaves a partial file or touches an
// existing one. Scratch files and an unpublished part file are removed in every case.

import * as fs from '../../core/fs';
import { fittedCaptionOptions } from '../../project/model/captionCues';
import { normalizeCaptionSettings } from '../../project/model/captionSettings';
import { playingSoundPath } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import type { GroupExtent } from '../../project/model/groupLook';
import { cleanExportFileName } from '../../project/model/output';
import { lastComponent, samePath } from '../../project/model/paths';
import { errorText, isNotFoundError } from '../../project/store/files';
import { recordUsage } from '../../shell/usage';
import { FfmpegExitError, isAbortError, type FfmpegRunner, type ProgressSnapshot } from '../../media/ffmpegRunner';
import { adaptArguments, type FfmpegForms } from '../../media/ffmpegForms';
import { buildBatchedExport, buildExportCommand, drawsTrackLayers, EDGE_FADE_SEC, exportThreads, overlayPassCommand, pcmSoundOptions, pieceProcesses, type ExportCommand } from '../render/exportCommand';
import { browserProcessorCount, mediaJobs, type MediaJobScheduler } from '../../media/scheduler';
import { audioArguments, containerArguments, ENCODERS, isHardwareEncoder, renderSettings, type RenderSettings, type VideoCodec } from '../render/encoderArgs';
import { storedEncoderChoice } from './exportChoices';
import { BATCHED_ROUTE_MAX_ITEMS } from '../render/batches';
import { resolveStoryline, storylineCues, type RenderStoryline } from '../render/resolveStoryline';
import { needsSoundMix, soundMixCommand } from '../render/soundMix';
import { loudnormApplyFilter, loudnormMeasureArgs, parseLoudnormMeasurement } from '../render/loudness';
import { progressArgs, type RenderCommand } from '../render/storylineGraph';
import { cutoutDecoderArgs, missingCutouts, withCutoutSources } from '../render/cutoutPictures';
import { formatClock, formatDurationShort } from '../../ui/format';
import { progressOf, type ExportProgress } from './exportSteps';
import { forgetPartFile, partPathFor, rememberPartFile } from './partFiles';
import { subtitleCodec, subtitleLanguage, subtitleTrackText } from './subtitleTrack';
import { canvasPictures, captionLayer, textLayers, type PictureDrawer } from './exportPictures';
import { documentExportTarget } from '../render/exportCommand';
import { renderGroups, type LayerPicture } from '../render/layerGraph';
import { DEFAULT_TARGET_MB, documentPresets } from '../render/exportPresets';
import { measuredRates } from './bitrateScans';
import { hasToneMapFilters, readColourTags } from '../../media/probe';
import { isHdr } from '../../media/mediaSources';
import type { ProjectSource } from '../../project/model/sources';
import { fileFacts, sourceProblem, type SourceProblem } from './sourceCheck';

// ---- errors the user sees -----------------------------------------------------------------

export type ExportUserErrorCode =
  | 'timelineEmpty'
  | 'folderRequired'
  | 'folderMissing'
  | 'folderIsFile'
  | 'folderNotWritable'
  | 'targetIsFolder'
  | 'fileNameRequired'
  | 'outputPathAliasesSource'
  | 'outputMissing'
  | 'outputCouldNotBeInspected'
  | 'outputEmpty'
  | 'outputCouldNotBeReplaced'
  | 'diskFull'
  | 'sizeTooSmall'
  | 'sizeLimitMissed'
  | 'hdrSupportUnavailable'
  | 'cutoutMissing'
  | 'enhancedAudioMissing'
  | 'videoSourceMissing'
  | 'audioSourceMissing'
  | 'fileSourceMissing'
  | 'sourceChanged'
  | 'sourceUnreadable';

const USER_TEXTS: Record<ExportUserErrorCode, string> = {
  timelineEmpty: 'Timeline is empty.',
  folderRequired: 'Choose a folder to save the export to.',
  folderMissing: 'The folder {{folder}} does not exist. Choose another folder, then export again.',
  folderIsFile: '{{folder}} is a file, not a folder. Choose a folder to save the export to, then export again.',
  folderNotWritable: 'The export cannot be saved in {{folder}} ({{reason}}). Choose a folder you can save to, then export again.',
  targetIsFolder: '{{path}} is a folder. Give the export another file name, then export again.',
  fileNameRequired: 'Give the export a file name.',
  outputPathAliasesSource: 'Choose an export path different from the source media.',
  outputMissing: 'The export finished without producing an output file: {{path}}.',
  outputCouldNotBeInspected: 'The export output could not be inspected: {{path}}.',
  outputEmpty: 'The export produced an empty output file: {{path}}.',
  outputCouldNotBeReplaced:
    'The export finished, but {{outputPath}} could not be replaced (is it open in another app?). The new file was saved as {{partPath}}. {{reason}}',
  sizeTooSmall: '{{size}} MB is too small for this much video. Try at least {{least}} MB.',
  sizeLimitMissed: 'The export could not fit under {{size}} MB. Try a larger maximum file size.',
  hdrSupportUnavailable: 'HDR export requires FFmpeg with zscale and tonemap support.',
  cutoutMissing:
    'The background-removed copy of the clip from {{name}} at {{time}} on the timeline is missing. Select the clip and choose Original in its AI background removal, or remove its background again, then export again.',
  enhancedAudioMissing:
    'The enhanced speech of the clip from {{name}} at {{time}} on the timeline is missing. Select the clip and choose Original in its AI Audio Enhancer, or enhance it again, then export again.',
  diskFull: 'There is not enough free space to finish the export. Free up some space or choose another folder, then export again.',
  videoSourceMissing:
    'The video this project was built from is no longer at {{path}}. Your transcript and cuts are safe — locate the file in the Media panel to preview or render.',
  audioSourceMissing:
    'The audio this project was built from is no longer at {{path}}. Your transcript and cuts are safe — locate the file in the Media panel to preview or render.',
  fileSourceMissing:
    '{{name}}, which clips on the timeline use, is no longer at {{path}}. Your transcript and cuts are safe — locate the file in the Media panel, then export again.',
  sourceChanged:
    '{{path}} has changed since the project read it: it now lasts {{now}}, not {{was}}, so the clips cut from it would come out wrong or missing. Put the original file back there, then export again.',
  sourceUnreadable:
    '{{path}} has changed since the project read it and can no longer be read as media. Put the original file back there, then export again.',
};

const DISK_FULL = /No space left on device|Disk quota exceeded|File too large/i;

/** A failure the user can act on, with its code and the values its text names. */
export class ExportUserError extends Error {
  constructor(
    readonly code: ExportUserErrorCode,
    readonly values: Record<string, string> = {},
  ) {
    super(USER_TEXTS[code].replace(/\{\{(\w+)\}\}/g, (_, name: string) => values[name] ?? '').trim());
    this.name = 'ExportUserError';
  }
}

/** A finished export larger than its size target; it is made again with less room. */
export class ExportOverSize extends Error {
  constructor(readonly bytes: number) {
    super('export over its size target');
    this.name = 'ExportOverSize';
  }
}

/** Tries at a size target before the export gives up. */
const SIZE_ATTEMPTS = 3;

// ---- request and result -------------------------------------------------------------------

export interface ExportJob {
  document: ProjectDocument;
  folder: string;
  fileName: string;
  signal: AbortSignal;
  onProgress?: (progress: ExportProgress) => void;
}

export interface ExportEnvironment {
  runner: FfmpegRunner;
  /** The option forms of the ffmpeg in use. */
  forms: FfmpegForms;
  /** The video encoders of a codec that pass on this machine. */
  encoders(codec: VideoCodec): Promise<readonly string[]>;
  /** Time between the checks that a removed part file is gone. */
  removalRetryMs?: number;
  /** Draws text and caption pictures; the page's canvas unless given. */
  pictures?: PictureDrawer;
  /** The page's media jobs, which an export has to itself while it runs. */
  jobs?: Pick<MediaJobScheduler, 'acquireExclusive'>;
}

export type ExportResult =
  | { status: 'done'; outputPath: string; bytes: number; totalDuration: number; replacedExisting: boolean; settings: RenderSettings }
  | { status: 'cancelled' }
  | { status: 'failed'; message: string };

const REPORT_EVERY_MS = 250;
const NOT_A_FOLDER = /not a directory|os error 20\b/i;
const IN_USE = /os error 32|os error 33|sharing violation|lock violation|being used by another process/i;

/** The target of an export and the checks on it; throws the user's error. */
export function exportDestination(document: ProjectDocument, folder: string, fileName: string) {
  const hasPictures = document.sources.some((source) => source.info.hasVideo);
  const settings = renderSettings(document.output, hasPictures);
  const name = cleanExportFileName(fileName);
  if (name === '') throw new ExportUserError('fileNameRequired');
  if (folder.trim() === '') throw new ExportUserError('folderRequired');
  const base = folder.replace(/[\\/]+$/, '');
  const outputPath = `${base}/${name}.${settings.extension}`;
  return { settings, name, outputPath, partPath: partPathFor(base, name, settings.extension) };
}

/**
 * Checks before any rendering that the export can land where it is meant to: the folder exists, is a
 * folder and takes a new file (the part file is made here, empty, and ffmpeg then overwrites it), and
 * the target is not a folder. Otherwise ffmpeg would render in full and fail with only its log.
 */
async function checkDestination(folder: string, outputPath: string, partPath: string): Promise<void> {
  let info: fs.FileInfo;
  try {
    info = await fs.stat(folder);
  } catch (error) {
    if (isNotFoundError(error) || NOT_A_FOLDER.test(errorText(error))) throw new ExportUserError('folderMissing', { folder });
    throw new ExportUserError('folderNotWritable', { folder, reason: errorText(error) });
  }
  if (!info.isDirectory) throw new ExportUserError('folderIsFile', { folder });
  const target = await fs.stat(outputPath).catch(() => undefined);
  if (target?.isDirectory) throw new ExportUserError('targetIsFolder', { path: outputPath });
  try {
    await fs.writeFile(partPath, new Uint8Array());
  } catch (error) {
    throw new ExportUserError('folderNotWritable', { folder, reason: writeFailure(error) });
  }
}

/**
 * The user's error for a source file that is not what the project read. A missing file is named
 * as the one the project was built from only when it is: the editor says so of its first file.
 */
function sourceError(problem: SourceProblem, mainPath: string | undefined): ExportUserError {
  const { source } = problem;
  const path = source.sourcePath;
  if (problem.kind === 'missing') {
    if (mainPath !== undefined && samePath(path, mainPath)) return new ExportUserError(source.info.hasVideo ? 'videoSourceMissing' : 'audioSourceMissing', { path });
    return new ExportUserError('fileSourceMissing', { name: lastComponent(path), path });
  }
  if (problem.kind === 'unreadable') return new ExportUserError('sourceUnreadable', { path });
  return new ExportUserError('sourceChanged', { path, now: formatDurationShort(problem.length), was: formatDurationShort(source.info.duration) });
}

/**
 * The clip that plays first of those whose enhanced speech, playing in place of their sound, is
 * gone from disk: ffmpeg would stop on the missing file with nothing the user could act on.
 */
async function missingEnhancedSpeech(
  clips: readonly ProjectClip[],
  sources: readonly ProjectSource[],
  storyline: Pick<RenderStoryline, 'clips' | 'layers' | 'sounds'>,
  exists: (path: string) => Promise<boolean>,
): Promise<{ sourcePath: string; timelineIn: number } | undefined> {
  let first: { sourcePath: string; timelineIn: number } | undefined;
  for (const clip of clips) {
    const path = playingSoundPath(clip);
    if (path === undefined || clip.audioEnabled === false) continue;
    const starts = [
      ...storyline.clips.filter((piece) => piece.clipId === clip.id).map((piece) => piece.timelineIn),
      ...[...storyline.layers, ...storyline.sounds].filter((layer) => layer.clip.id === clip.id).map((layer) => layer.timelineIn),
    ];
    if (starts.length === 0 || (await exists(path))) continue;
    const timelineIn = Math.min(...starts);
    if (first === undefined || timelineIn < first.timelineIn) first = { sourcePath: sources.find((source) => source.id === clip.sourceId)?.sourcePath ?? path, timelineIn };
  }
  return first;
}

/** Why a folder took no file, in the user's words where the system's error is a known one. */
function writeFailure(error: unknown): string {
  const text = errorText(error);
  if (/os error 30\b|read-only file system|EROFS/i.test(text)) return 'it is on a read-only disk';
  if (/os error 13\b|permission denied|EACCES/i.test(text)) return 'you do not have permission to write there';
  return text.replace(/[.\s]+$/, '');
}

// ---- the caption cues of the subtitle track -----------------------------------------------

/**
 * The project's caption cues on the edit. A subtitle track carries them whether or not the
 * captions are also drawn on the picture: the track is what viewers turn on themselves.
 */
function exportCues(document: ProjectDocument) {
  const captions = normalizeCaptionSettings(document.captions);
  return storylineCues(document, captions, fittedCaptionOptions(captions.style, document.output.width, document.output.height));
}

// ---- progress -------------------------------------------------------------------------------

/** Progress that never goes back, with running passes reported at most every 250 ms. */
class ProgressReporter {
  #floor = 0;
  #last = 0;

  constructor(private readonly send: ((progress: ExportProgress) => void) | undefined) {}

  step(code: string, fraction: number, extra: Partial<ExportProgress> = {}): void {
    this.#floor = Math.max(this.#floor, Math.min(1, fraction));
    this.#last = Date.now();
    this.send?.(progressOf(code, this.#floor, extra));
  }

  /** A new attempt starts from nothing again. */
  reset(): void {
    this.#floor = 0;
  }

  running(code: string, fraction: number, extra: Partial<ExportProgress>, last: boolean): void {
    if (!last && Date.now() - this.#last < REPORT_EVERY_MS) return;
    this.step(code, fraction, extra);
  }
}

/** A pass's share of the whole: its progress mapped into [from, to]. */
interface Share {
  from: number;
  to: number;
}

const within = (share: Share, fraction: number) => share.from + (share.to - share.from) * Math.min(1, Math.max(0, fraction));

// ---- the run ------------------------------------------------------------------------------

interface Attempt {
  scratch: Set<string>;
  partPath: string;
  published: boolean;
}

async function runCommand(
  env: ExportEnvironment,
  attempt: Attempt,
  command: RenderCommand,
  job: ExportJob,
  total: number,
  onProgress?: (snapshot: ProgressSnapshot) => void,
): Promise<string> {
  for (const file of command.files) {
    attempt.scratch.add(file.path);
    await env.runner.writeTextFile(file.path, file.text);
  }
  try {
    return await env.runner.run(adaptArguments(cutoutDecoderArgs(command.args), env.forms), {
      signal: job.signal,
      totalDuration: total,
      background: true,
      ...(onProgress ? { onProgress } : {}),
    });
  } finally {
    for (const file of command.files) await env.runner.removeFile(file.path);
  }
}

async function removeUntilGone(path: string, retryMs: number): Promise<boolean> {
  for (let attempt = 0; attempt < 4; attempt += 1) {
    try {
      await fs.remove(path);
    } catch (error) {
      if (!isNotFoundError(error)) console.warn('[export] part file could not be removed', path, error);
    }
    if (!(await fs.exists(path).catch(() => true))) return true;
    await new Promise((resolve) => setTimeout(resolve, retryMs));
  }
  return false;
}

async function publish(partPath: string, outputPath: string, targetMb?: number): Promise<number> {
  let size: number;
  try {
    if (!(await fs.exists(partPath))) throw new ExportUserError('outputMissing', { path: outputPath });
    size = (await fs.stat(partPath)).size;
  } catch (error) {
    if (error instanceof ExportUserError) throw error;
    throw new ExportUserError('outputCouldNotBeInspected', { path: outputPath });
  }
  if (!(size > 0)) throw new ExportUserError('outputEmpty', { path: outputPath });
  if (targetMb !== undefined && size > targetMb * 1_000_000) throw new ExportOverSize(size);
  for (let attempt = 0; ; attempt += 1) {
    try {
      await fs.rename(partPath, outputPath);
      return size;
    } catch (error) {
      const reason = errorText(error);
      if (IN_USE.test(reason) && attempt < 3) {
        await new Promise((resolve) => setTimeout(resolve, 25));
        continue;
      }
      throw new ExportUserError('outputCouldNotBeReplaced', { outputPath, partPath, reason });
    }
  }
}

/** Runs one export to its end; never throws. */
export async function runExport(job: ExportJob, env: ExportEnvironment): Promise<ExportResult> {
  const progress = new ProgressReporter(job.onProgress);
  const startedAt = Date.now();
  let attempt: Attempt | undefined;
  let route: string | undefined;
  let release: (() => void) | undefined;
  try {
    // Background media work (proxies, waveforms) pauses until the export ends.
    progress.step('@export:waiting', 0);
    release = await (env.jobs ?? mediaJobs).acquireExclusive(job.signal);
    const once = async (sizeScale: number): Promise<ExportResult> => {
      progress.step('@export:preparingExport', 0);
      const measured = measuredRates(job.document);
      const presets = documentPresets(job.document, { sizeScale, ...(measured ? { measured } : {}) });
      if (presets.fit?.verdict === 'tooSmall') {
        throw new ExportUserError('sizeTooSmall', { size: String(job.document.output.exportTargetMb ?? DEFAULT_TARGET_MB), least: String(presets.fit.leastMb) });
      }
      // A clip whose background was removed renders from its cut-out.
      const sources = withCutoutSources(job.document.sources, [...job.document.clips, ...(job.document.liftedClips ?? [])]);
      const document: ProjectDocument = { ...job.document, sources, output: presets.output };
      const { settings, outputPath, partPath } = exportDestination(document, job.folder, job.fileName);
      const hasClips = document.clips.length > 0 || (document.liftedClips ?? []).length > 0;
      if (!hasClips) throw new ExportUserError('timelineEmpty');
      const [missing] = await missingCutouts([...document.clips, ...(document.liftedClips ?? [])], sources, resolveStoryline(document), (path) => fs.exists(path).catch(() => false));
      if (missing) throw new ExportUserError('cutoutMissing', { name: lastComponent(missing.sourcePath), time: formatClock(missing.timelineIn) });
      const clips = [...document.clips, ...(document.liftedClips ?? [])];
      const used = new Set(clips.map((clip) => clip.sourceId));
      // The files the export reads: the sources, and the enhanced speech that plays in their place.
      const readPaths = [
        ...document.sources.filter((source) => used.has(source.id)).map((source) => source.sourcePath),
        ...clips.flatMap((clip) => playingSoundPath(clip) ?? []),
      ];
      if (readPaths.some((path) => samePath(path, outputPath) || samePath(path, partPath))) {
        throw new ExportUserError('outputPathAliasesSource');
      }
      const lost = await missingEnhancedSpeech(clips, sources, resolveStoryline(document), (path) => fs.exists(path).catch(() => false));
      if (lost) throw new ExportUserError('enhancedAudioMissing', { name: lastComponent(lost.sourcePath), time: formatClock(lost.timelineIn) });
      const problem = await sourceProblem(document.sources, used, fileFacts(env.runner, job.signal));
      if (problem) throw sourceError(problem, document.sources[0]?.sourcePath);
      attempt = { scratch: new Set(), partPath, published: false };
      rememberPartFile(partPath);
      await checkDestination(job.folder.replace(/[\\/]+$/, '') || job.folder, outputPath, partPath);
      const replacedExisting = await fs.exists(outputPath).catch(() => false);

      const video = settings.kind === 'video';
      let encoders: readonly string[] = [];
      if (video) {
        progress.step('@export:checkingEncoders', 0);
        try {
          encoders = await env.encoders(settings.videoCodec);
        } catch (error) {
          if (isAbortError(error)) throw error;
          console.warn(`[render] encoder probe failed, falling back to ${ENCODERS[settings.videoCodec].fallback}`, error);
        }
      }
      job.signal.throwIfAborted();
      // The user's encoder for the codec, kept while it passes the probe.
      const encoderChoice = video ? storedEncoderChoice(settings.videoCodec) : undefined;

      // Footage whose colour was never read could be HDR, which has to be tone-mapped to BT.709.
      if (video) document.sources = await withColourFacts(document.sources, used, env.runner, job.signal);
      const toneMapHdr = video && document.sources.some((source) => used.has(source.id) && source.info.hasVideo && isHdr(source.info));
      if (toneMapHdr && !(await hasToneMapFilters(env.runner))) throw new ExportUserError('hdrSupportUnavailable');
      job.signal.throwIfAborted();

      const tempDir = await env.runner.ensureWorkDir();
      const tempPrefix = `render_${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
      const scratch = (suffix: string) => {
        const path = `${tempDir}/${tempPrefix}${suffix}`;
        attempt!.scratch.add(path);
        return path;
      };
      const vtt = video && settings.subtitleTrack && subtitleCodec(settings.container) ? subtitleTrackText(exportCues(document)) : undefined;
      const loudness = settings.loudness;
      const finishing = loudness !== undefined || vtt !== undefined;
      const pcmExt = video ? 'mkv' : 'wav';
      const mainPath = finishing ? scratch(`_before_finish.${loudness ? pcmExt : settings.extension}`) : partPath;
      const storyline = resolveStoryline(document);
      const sounds = storyline.sounds;
      const groups = renderGroups(storyline);
      const mixing = needsSoundMix(sounds, groups);
      const picturePath = mixing ? scratch(`_main_before_mix.${pcmExt}`) : mainPath;
      const pictureLayers = video ? await drawnPictures(document, storyline.totalDuration, groups, env.pictures ?? canvasPictures, job, scratch, env, progress) : [];

      // A long storyline renders in slices whose graphs stay small; what lies above the storyline is
      // then drawn over the joined slices in a pass of its own.
      const batched = video && document.clips.length > BATCHED_ROUTE_MAX_ITEMS;
      const layered = pictureLayers.length > 0 || drawsTrackLayers(document, storyline);
      const overlayAfter = batched && layered;
      const beforeOverlay = overlayAfter ? scratch(`_main_before_overlay.${picturePath.slice(picturePath.lastIndexOf('.') + 1)}`) : picturePath;
      const request = {
        outputPath: beforeOverlay,
        tempDir,
        tempPrefix,
        availableEncoders: encoders,
        ...(encoderChoice ? { encoderChoice } : {}),
        pcmSound: loudness !== undefined || mixing,
        pictureLayers,
        losslessPicture: overlayAfter,
        toneMapHdr,
        threads: exportThreads(browserProcessorCount()),
      };
      const build = (threads: number) => {
        const pieceRequest = { ...request, threads };
        return batched ? buildBatchedExport(document, pieceRequest) : buildExportCommand(document, pieceRequest);
      };
      let built: ExportCommand = build(request.threads);
      // Pieces that run side by side share the threads; a single pass has them all.
      const processes = built.plan.commands.length > 1 ? pieceProcesses(browserProcessorCount(), settings.kind, built.encoder !== undefined && isHardwareEncoder(built.encoder)) : 1;
      if (processes > 1) built = build(Math.max(1, Math.floor(request.threads / processes)));
      route = built.plan.strategy === 'batches' ? 'batched' : video && layered ? 'composed' : 'sequence';
      if (sizeScale === 1) recordUsage('export_start', { item: route, detail: built.encoder ?? 'audio' });
      const total = built.duration;
      const scale = finishing ? (loudness ? 0.9 : 0.97) : 1;
      const renderShare: Share = { from: 0, to: (overlayAfter ? 0.8 : mixing ? 0.9 : 0.99) * scale };
      const encoder = built.encoder ?? 'audio';
      const commands = built.plan.commands;
      if (commands.length === 1) {
        progress.step(`@export:singlePass:${encoder}`, 0, { totalSec: total });
        await runCommand(env, attempt, commands[0]!, job, total, (snapshot) =>
          progress.running('@export:rendering', within(renderShare, snapshot.fraction ?? 0), snapshotExtra(snapshot, total), snapshot.done),
        );
      } else {
        // Pieces, then the join: each piece's share is equal, the join takes the last one. The
        // first piece that fails stops the others, and its error is the export's.
        const pieces = commands.slice(0, -1);
        const n = pieces.length;
        const running = Math.min(n, processes);
        const tail = running > 1 ? `:${encoder}:${running}` : '';
        const pool = new AbortController();
        const stop = () => pool.abort();
        job.signal.addEventListener('abort', stop);
        const queue = [...pieces];
        let finished = 0;
        let failure: { error: unknown } | undefined;
        progress.step(`@export:parts:0:${n}${tail}`, renderShare.from);
        const worker = async () => {
          for (let command = queue.shift(); command && !pool.signal.aborted; command = queue.shift()) {
            // Each piece's file is scratch: the join reads it and it goes with the rest.
            attempt!.scratch.add(command.args.at(-1)!);
            try {
              await runCommand(env, attempt!, command, { ...job, signal: pool.signal }, 0, undefined);
            } catch (error) {
              failure ??= { error };
              pool.abort();
              return;
            }
            finished += 1;
            progress.step(`@export:parts:${finished}:${n}${tail}`, within(renderShare, finished / (n + 1)));
          }
        };
        try {
          await Promise.all(Array.from({ length: running }, worker));
        } finally {
          job.signal.removeEventListener('abort', stop);
        }
        job.signal.throwIfAborted();
        if (failure) throw failure.error;
        progress.step('@export:concatenating', within(renderShare, n / (n + 1)));
        await runCommand(env, attempt, commands[n]!, job, total, undefined);
        progress.step('@export:rendering', renderShare.to);
      }

      if (overlayAfter) {
        const overlayShare: Share = { from: 0.8 * scale, to: (mixing ? 0.9 : 0.99) * scale };
        progress.step('@export:drawingVideoTracks', overlayShare.from);
        const overlay = overlayPassCommand(document, beforeOverlay, { ...request, outputPath: picturePath, encoder });
        await runCommand(env, attempt, overlay, job, total, (snapshot) =>
          progress.running('@export:drawingVideoTracks', within(overlayShare, snapshot.fraction ?? 0), snapshotExtra(snapshot, total), snapshot.done),
        );
      }

      if (mixing) {
        const mixShare: Share = { from: 0.9 * scale, to: 0.99 * scale };
        progress.step('@export:mixingAudio', mixShare.from);
        const mix = soundMixCommand(picturePath, sounds, document.sources, {
          kind: settings.kind,
          groups,
          encoderOptions: loudness ? pcmSoundOptions(settings.options, video) : settings.options,
          audioFade: EDGE_FADE_SEC,
          faststart: true,
          outputPath: mainPath,
        });
        await runCommand(env, attempt, mix, job, total, (snapshot) =>
          progress.running('@export:mixingAudio', within(mixShare, snapshot.fraction ?? 0), snapshotExtra(snapshot, total), snapshot.done),
        );
      }

      if (finishing) {
        const finishArgs: string[] = ['-hide_banner', '-y', '-i', mainPath];
        let soundArgs = ['-c:a', 'copy'];
        if (loudness) {
          progress.step('@export:measuringLoudness', 0.9);
          const measure = await env.runner.run(loudnormMeasureArgs(mainPath, loudness), { signal: job.signal, background: true });
          const reading = parseLoudnormMeasurement(measure);
          const { options } = settings;
          if (reading) {
            soundArgs = [
              '-af',
              loudnormApplyFilter(loudness, reading),
              ...(reading.sampleRate ? ['-ar', String(reading.sampleRate)] : []),
              ...audioArguments(options),
            ];
          } else {
            console.warn('[render] loudness could not be measured (silent sound?); exporting it as mixed');
            soundArgs = audioArguments(options);
          }
        }
        let subtitleArgs: string[] = [];
        if (vtt !== undefined) {
          const vttPath = scratch('_subtitles.vtt');
          await env.runner.writeTextFile(vttPath, vtt);
          finishArgs.push('-i', vttPath);
          const language = subtitleLanguage(document.clips.find((clip) => clip.transcript?.languages?.length)?.transcript?.languages?.[0]);
          subtitleArgs = [
            '-map', '1:0', '-c:s', subtitleCodec(settings.container)!,
            '-metadata:s:s:0', `language=${language}`, '-metadata:s:s:0', 'title=Subtitles', '-disposition:s:0', '0',
          ];
        }
        const hevcTag = video && settings.videoCodec === 'hevc' && ['mp4', 'mov'].includes(settings.container) ? ['-tag:v', 'hvc1'] : [];
        const pictureArgs = video ? ['-map', '0:v:0', '-c:v', 'copy', ...hevcTag] : ['-vn'];
        const finishShare: Share = loudness ? { from: 0.94, to: 0.99 } : { from: 0.97, to: 0.99 };
        const code = loudness ? '@export:normalizingLoudness' : '@export:addingSubtitles';
        progress.step(code, finishShare.from);
        const args = [
          ...finishArgs, ...pictureArgs, '-map', '0:a:0', ...soundArgs, ...subtitleArgs,
          ...containerArguments(settings.container, true), ...progressArgs, partPath,
        ];
        await runCommand(env, attempt, { args, files: [] }, job, total, (snapshot) =>
          progress.running(code, within(finishShare, snapshot.fraction ?? 0), snapshotExtra(snapshot, total), snapshot.done),
        );
      }

      job.signal.throwIfAborted();
      const targetMb = presets.preset === 'size' && presets.fit ? (document.output.exportTargetMb ?? DEFAULT_TARGET_MB) : undefined;
      const bytes = await publish(partPath, outputPath, targetMb);
      attempt.published = true;
      progress.step('@export:done', 1, { processedSec: total, totalSec: total });
      recordUsage('export_done', { item: route, value: Math.round((Date.now() - startedAt) / 1000) });
      return { status: 'done', outputPath, bytes, totalDuration: total, replacedExisting, settings };
    };
    // An export over its size target is made again with less room, at most twice.
    let sizeScale = 1;
    for (let tries = 1; ; tries += 1) {
      try {
        return await once(sizeScale);
      } catch (error) {
        if (!(error instanceof ExportOverSize)) throw error;
        const targetMb = job.document.output.exportTargetMb ?? DEFAULT_TARGET_MB;
        console.warn(`[export] the export came out at ${error.bytes} bytes, over ${targetMb} MB; making it again smaller`);
        if (attempt) await cleanUp(attempt, env);
        attempt = undefined;
        if (tries >= SIZE_ATTEMPTS) throw new ExportUserError('sizeLimitMissed', { size: String(targetMb) });
        sizeScale *= ((targetMb * 1_000_000) / error.bytes) * 0.97;
        progress.reset();
      }
    }
  } catch (error) {
    if (job.signal.aborted || isAbortError(error)) {
      recordUsage('export_cancelled', route ? { item: route } : {});
      return { status: 'cancelled' };
    }
    recordUsage('export_failed', route ? { item: route } : {});
    recordUsage('operation_failure', { item: `export:${route ?? 'preparing'}` });
    // The part file of a failed rename stays for the user; its path is in the message.
    if (error instanceof ExportUserError && error.code === 'outputCouldNotBeReplaced' && attempt) attempt.published = true;
    // ffmpeg's last lines after a failed write are its encoders' statistics, not the reason.
    const full = error instanceof FfmpegExitError && error.stderr.some((line) => DISK_FULL.test(line));
    return { status: 'failed', message: full ? new ExportUserError('diskFull').message : errorText(error) };
  } finally {
    if (attempt) await cleanUp(attempt, env);
    release?.();
  }
}

const COLOUR_PROBES = 4;

/** The sources with the colour tags of used video whose tags were never read, up to 4 probes at a time. */
async function withColourFacts(sources: ProjectSource[], used: ReadonlySet<string>, runner: FfmpegRunner, signal: AbortSignal): Promise<ProjectSource[]> {
  const unread = (source: ProjectSource) =>
    used.has(source.id) && source.info.hasVideo && !source.info.isImage &&
    source.info.colorTransfer === undefined && source.info.colorPrimaries === undefined && source.info.colorSpace === undefined;
  const result = [...sources];
  const queue = result.map((source, index) => ({ source, index })).filter(({ source }) => unread(source));
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const { source, index } = next;
      try {
        const text = await runner.probe([
          '-v', 'error', '-select_streams', String(source.info.videoStreamIndex ?? 'V:0'),
          '-show_entries', 'stream=color_transfer,color_primaries,color_space,color_range', '-print_format', 'json', source.sourcePath,
        ], signal);
        result[index] = { ...source, info: { ...source.info, ...readColourTags(text) } };
      } catch (error) {
        if (isAbortError(error) || signal.aborted) throw error;
        console.warn("[render] could not read a source's colour; exporting it as recorded", error);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(COLOUR_PROBES, queue.length) }, worker));
  return result;
}

/** The texts and burnt-in captions drawn as pictures for the layer graph. */
async function drawnPictures(
  document: ProjectDocument,
  total: number,
  groups: readonly GroupExtent[],
  drawer: PictureDrawer,
  job: ExportJob,
  scratch: (suffix: string) => string,
  env: ExportEnvironment,
  progress: ProgressReporter,
): Promise<LayerPicture[]> {
  const { width, height, fps } = documentExportTarget(document);
  const pictureJob = {
    width,
    height,
    fps: fps > 0 ? fps : 30,
    scratch,
    write: (path: string, data: Uint8Array | string) => (typeof data === 'string' ? env.runner.writeTextFile(path, data) : env.runner.writeFile(path, data)),
    signal: job.signal,
    onCaptions: (done: number, count: number) => progress.step(`@export:preparingCaptions:${done}:${count}`, 0),
  };
  const layers = await textLayers(document.liftedClips ?? [], drawer, pictureJob, groups);
  const captions = normalizeCaptionSettings(document.captions);
  if (captions.enabled) {
    const layer = await captionLayer(exportCues(document), captions.style, total, drawer, pictureJob);
    if (layer) layers.push(layer);
  }
  return layers;
}

function snapshotExtra(snapshot: ProgressSnapshot, total: number): Partial<ExportProgress> {
  return {
    processedSec: Math.min(total, snapshot.time),
    totalSec: total,
    ...(snapshot.speed !== undefined ? { speed: snapshot.speed } : {}),
    ...(snapshot.fps !== undefined ? { fps: snapshot.fps } : {}),
  };
}

async function cleanUp(attempt: Attempt, env: ExportEnvironment): Promise<void> {
  for (const path of attempt.scratch) await env.runner.removeFile(path);
  if (attempt.published || (await removeUntilGone(attempt.partPath, env.removalRetryMs ?? 2000))) forgetPartFile(attempt.partPath);
}
