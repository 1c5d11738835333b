// The export of a project document as one ffmpeg command: its export settings turned into render
// settings and encoder arguments, its storyline resolved and built into a filter graph, and the
// pictures of its other tracks drawn with it. The export pipeline runs the result.

import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import { containerArguments, encoderForCodec, LOSSLESS_INTERMEDIATE, renderSettings, videoArguments, type EncoderOptions, type RenderSettings } from './encoderArgs';
import { drawLayers, effectLayers, effectMoveLayers, groupFadeLayers, layerCompositing, redrawWindows, renderGroups, storylineRedraws, type Layer, type LayerPicture } from './layerGraph';
import type { StorylinePiece } from '../../project/model/timeline';
import { footageCensus, footageFrameRate, footageShortEdge, type FootagePiece, type FootageSummary } from './exportEstimates';
import { resolveStoryline, type RenderLayer } from './resolveStoryline';
import { BATCHED_ROUTE_MAX_ITEMS, batchedCommands } from './batches';
import { soundSegmentCommands } from './segments';
import { progressArgs, storylineCommand, type RenderCommand, type RenderOptions } from './storylineGraph';

/** Seconds of the anti-click fade at both ends of every piece of sound. */
export const EDGE_FADE_SEC = 0.015;

const SIDE_MAX = 16384;
const even = (v: number) => Math.max(2, Math.round(v / 2) * 2);

/** The output picture: the canvas shape at the export short edge (long edge at most 16384). */
export function exportTarget(output: ExportSettings, footageEdge?: number, footageFps?: number): { width: number; height: number; fps: number } {
  const short = Math.min(output.width, output.height);
  const wanted = output.exportShortEdge ?? footageEdge ?? short;
  const scale = Math.min(wanted / short, SIDE_MAX / Math.max(output.width, output.height));
  const fps = output.matchFootageFps === true ? (footageFps ?? output.fps) : output.fps;
  return { width: even(output.width * scale), height: even(output.height * scale), fps };
}

/** The pieces of the resolved timeline as the footage census and the read ranges take them. */
export function documentFootageSummary(document: ProjectDocument, storyline = resolveStoryline(document)): FootageSummary {
  const sources = Object.fromEntries(
    document.sources.map((source) => {
      const { hasVideo, width, height, frameRate, isImage } = source.info;
      return [source.id, { hasVideo, width, height, frameRate, isImage: isImage === true }];
    }),
  );
  const piece = (p: StorylinePiece, look: Record<string, unknown>): FootagePiece => ({
    sourceId: p.sourceId, timelineIn: p.timelineIn, timelineOut: p.timelineOut, sourceIn: p.sourceIn, sourceOut: p.sourceOut, speed: 100,
    videoEnabled: look.videoEnabled !== false, audioEnabled: look.audioEnabled !== false,
  });
  const layer = (l: RenderLayer): FootagePiece => ({
    sourceId: l.clip.sourceId, timelineIn: l.timelineIn, timelineOut: l.timelineOut, sourceIn: l.clip.in, sourceOut: l.clip.out, speed: 100,
    track: l.track, text: l.clip.text !== undefined, fit: l.clip.fit as string | undefined, blurBackground: l.clip.blurBackground === true,
    opacity: typeof l.clip.opacity === 'number' ? l.clip.opacity : undefined, transform: l.clip.transform as FootagePiece['transform'],
    animated: l.clip.keyframes !== undefined,
  });
  const canvas = { width: document.output.width, height: document.output.height };
  return { clips: storyline.clips.map((c) => piece(c, c.look)), sound: storyline.sounds.map(layer), pictures: storyline.layers.map(layer), canvas, sources };
}

/** The seconds each source shows and sounds on the resolved timeline, with the sources' sizes. */
export function documentFootage(document: ProjectDocument, storyline: ReturnType<typeof resolveStoryline>) {
  const summary = documentFootageSummary(document, storyline);
  return { census: footageCensus(summary), sources: summary.sources, canvas: summary.canvas };
}

/**
 * The export's picture: the chosen short edge, else the one that matches the footage; the chosen
 * frame rate, else (when it follows the footage) the footage's.
 */
export function documentExportTarget(document: ProjectDocument, storyline = resolveStoryline(document)) {
  const { census, sources, canvas } = documentFootage(document, storyline);
  const footageEdge = document.output.exportShortEdge === undefined ? footageShortEdge(census, sources, canvas) : undefined;
  return exportTarget(document.output, footageEdge, footageFrameRate(census, sources));
}

export interface ExportRequest {
  outputPath: string;
  /** The scratch folder of the run (script files of long graphs go there). */
  tempDir: string;
  tempPrefix?: string;
  /** The video encoders that passed this machine's probe. */
  availableEncoders: readonly string[];
  /** The user's encoder for the export's codec, when one is chosen. */
  encoderChoice?: string;
  toneMapHdr?: boolean;
  faststart?: boolean;
  /**
   * The output is an intermediate whose sound a later pass re-encodes: the sound is kept as 24-bit
   * PCM (in WAV for sound only, else in Matroska, which carries PCM beside any picture codec).
   */
  pcmSound?: boolean;
  /** Pictures drawn by the page (texts, captions), placed among the tracks' pictures. */
  pictureLayers?: readonly LayerPicture[];
  /** The picture is an intermediate that a later pass draws over: written lossless. */
  losslessPicture?: boolean;
  /** The processor threads the export may use. */
  threads?: number;
}

/** The threads an export may use of a machine's logical processors (4 when unknown): a quarter is left to the rest above 4. */
export function exportThreads(processors: number | undefined): number {
  const count = Math.min(64, Math.max(1, Math.floor(processors ?? 4)));
  return count > 4 ? count - Math.floor(count / 4) : count;
}

/**
 * How many pieces of a sliced export run at once on a machine's logical processors: one with a
 * hardware encoder, which has a single engine; else a quarter of the usable threads, at most 3
 * picture processes or 4 sound-only ones.
 */
export function pieceProcesses(processors: number | undefined, kind: 'video' | 'audio', hardwareEncoder: boolean): number {
  if (kind === 'video' && hardwareEncoder) return 1;
  return Math.min(kind === 'video' ? 3 : 4, Math.max(1, Math.floor(exportThreads(processors) / 4)));
}

/** The commands of an export, run in order; with segments or batches the last one joins the pieces. */
export interface RenderPlan {
  strategy: 'filter' | 'segments' | 'batches';
  commands: RenderCommand[];
}

export interface ExportCommand {
  plan: RenderPlan;
  settings: RenderSettings;
  encoder?: string;
  /** Seconds of the programme. */
  duration: number;
}

/** The options of an intermediate whose sound a later pass re-encodes: 24-bit PCM in WAV or Matroska. */
export const pcmSoundOptions = (options: EncoderOptions, video: boolean): EncoderOptions => ({
  ...options,
  audioCodec: 'pcm',
  audioBitDepth: 24,
  container: video ? 'mkv' : 'wav',
});

const hasPictures = (document: ProjectDocument) => document.sources.some((source) => source.info.hasVideo);

function prepare(document: ProjectDocument, request: ExportRequest) {
  const settings = renderSettings(document.output, hasPictures(document));
  const storyline = resolveStoryline(document);
  const video = settings.kind === 'video';
  const options = request.pcmSound ? pcmSoundOptions(settings.options, video) : settings.options;
  const needsCap = options.maxVideoBitrateMbps !== undefined;
  const encoder = video ? encoderForCodec(settings.videoCodec, request.availableEncoders, request.encoderChoice, needsCap) : undefined;
  const target = video ? documentExportTarget(document, storyline) : undefined;
  const groups = video ? renderGroups(storyline) : [];
  const renderOptions: RenderOptions = {
    kind: settings.kind,
    encoder: encoder ?? 'libx264',
    encoderOptions: options,
    audioFade: EDGE_FADE_SEC,
    video: target,
    faststart: request.faststart ?? true,
    outputPath: request.outputPath,
    tempDir: request.tempDir,
    tempPrefix: request.tempPrefix,
    toneMapHdr: request.toneMapHdr,
    ...(request.threads !== undefined ? { threads: request.threads, filterThreads: request.threads } : {}),
    // ProRes is already an editing codec; every other picture is kept lossless for the next pass.
    ...(request.losslessPicture && !settings.videoCodec.startsWith('prores') ? { videoArgs: LOSSLESS_INTERMEDIATE } : {}),
    ...(groups.length > 0 ? { groups } : {}),
  };
  const input = { clips: storyline.clips, gaps: storyline.gaps, sources: document.sources };
  return { settings, storyline, encoder, target, renderOptions, input };
}

/** The layers of a document that a graph draws over the storyline picture, lower tracks first. */
function allLayers(document: ProjectDocument, storyline: ReturnType<typeof resolveStoryline>, target: { width: number; height: number; fps: number }, drawn: readonly LayerPicture[] = []) {
  const groups = renderGroups(storyline);
  const tracks = layerCompositing(storyline.layers, document.sources, target, groups);
  const redraws = storylineRedraws(storyline.clips, redrawWindows(tracks, storyline.clips), document.sources, target, groups);
  const layers: Layer[] = [...tracks, ...redraws, ...groupFadeLayers(groups, [...storyline.layers, ...storyline.texts], target), ...effectLayers(storyline.effects, target), ...effectMoveLayers(storyline.effects, target, storyline.totalDuration), ...drawn];
  return layers.sort((a, b) => a.track - b.track || a.timelineIn - b.timelineIn);
}

/** Whether the tracks, groups or lower pictures draw anything with the storyline picture. */
export function drawsTrackLayers(document: ProjectDocument, storyline: ReturnType<typeof resolveStoryline>): boolean {
  return hasPictures(document) && allLayers(document, storyline, documentExportTarget(document, storyline)).length > 0;
}

/** The largest number of clips and gaps a sound-only export renders as one graph. */
export const MAX_FILTER_CLIPS = 60;

/**
 * The export of a document: one graph for every picture export (its frame rate is fixed) and for
 * sound of up to 60 pieces, else one segment per piece and a join.
 */
export function buildExportCommand(document: ProjectDocument, request: ExportRequest): ExportCommand {
  const { settings, storyline, encoder, target, renderOptions, input } = prepare(document, request);
  const pieces = storyline.clips.length + storyline.gaps.filter((gap) => gap.timelineOut > gap.timelineIn).length;
  let plan: RenderPlan;
  if (!target && pieces > MAX_FILTER_CLIPS) plan = { strategy: 'segments', commands: soundSegmentCommands(input, renderOptions) };
  else {
    const layers = target ? allLayers(document, storyline, target, request.pictureLayers) : undefined;
    plan = { strategy: 'filter', commands: [storylineCommand(input, { ...renderOptions, layers })] };
  }
  return { plan, settings, encoder, duration: storyline.totalDuration };
}

/**
 * The export as slices of at most `maxItems` clips and gaps, each its own command, and the join of
 * their files. Pictures on upper tracks are not drawn into slices here.
 */
export function buildBatchedExport(document: ProjectDocument, request: ExportRequest, maxItems = BATCHED_ROUTE_MAX_ITEMS): ExportCommand {
  const { settings, storyline, encoder, target, renderOptions, input } = prepare(document, request);
  const format = document.output.format;
  const batched = batchedCommands(input, renderOptions, {
    maxItems,
    fps: target?.fps,
    // Exact sample counts keep sound and picture together at the joins, so a rate is always set.
    sampleRate: format?.sampleRate ?? document.sources.find((source) => source.info.hasAudio)?.info.audioSampleRate ?? 48000,
    channels: format?.channels ?? undefined,
    bitDepth: format?.bitDepth,
    ...(request.threads !== undefined ? { threads: request.threads } : {}),
  });
  const plan: RenderPlan = { strategy: 'batches', commands: [...batched.batches, batched.join] };
  return { plan, settings, encoder, duration: storyline.totalDuration };
}

export const NOTHING_TO_OVERLAY = 'Nothing to overlay: no lifted pictures.';

/**
 * The second pass of a render whose slices carry no layers: the tracks' pictures, texts and
 * captions drawn over the joined programme `mainPath`, its sound copied.
 */
export function overlayPassCommand(document: ProjectDocument, mainPath: string, request: ExportRequest & { encoder: string }): RenderCommand {
  const { settings, storyline, target } = prepare(document, request);
  const layers = target ? allLayers(document, storyline, target, request.pictureLayers) : [];
  if (layers.length === 0) throw new Error(NOTHING_TO_OVERLAY);
  const inputs: string[][] = [['-i', mainPath]];
  const chains: string[] = [];
  const drawn = drawLayers(inputs, chains, '[0:v]', layers);
  chains.push(`${drawn}setparams=color_primaries=bt709:color_trc=bt709[vsdr]`);
  const options = request.pcmSound ? pcmSoundOptions(settings.options, true) : settings.options;
  const args = [
    '-hide_banner', '-y', ...inputs.flat(), '-filter_complex', chains.join(';'), '-map', '[vsdr]', '-map', '0:a?',
    ...videoArguments(request.encoder, options), '-c:a', 'copy', ...containerArguments(options.container, request.faststart ?? true),
    ...progressArgs, request.outputPath,
  ];
  return { args, files: [] };
}