// The export of a project document as one ffmpeg command: its export settings turned into render
// settings and encoder arguments, its storyline resolved and built into a filter graph, and the
// pictures of its upper tracks drawn over it. The export pipeline runs the result.

import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import { encoderForCodec, renderSettings, type RenderSettings } from './encoderArgs';
import { layerCompositing } from './layerGraph';
import { resolveStoryline } from './resolveStoryline';
import { BATCHED_ROUTE_MAX_ITEMS, batchedCommands } from './batches';
import { soundSegmentCommands } from './segments';
import { storylineCommand, type RenderCommand, type RenderOptions } from './storylineGraph';

/** Seconds of the anti-click fade at both ends of every piece of sound. */
export const EDGE_FADE_SEC = 0.015;

const SIDE_MAX = 16384;
const even = (v: number) => Math.max(2, Math.round(v / 2) * 2);

/** The output picture: the canvas shape at the export short edge (long edge at most 16384). */
export function exportTarget(output: ExportSettings): { width: number; height: number; fps: number } {
  const short = Math.min(output.width, output.height);
  const wanted = output.exportShortEdge ?? short;
  const scale = Math.min(wanted / short, SIDE_MAX / Math.max(output.width, output.height));
  return { width: even(output.width * scale), height: even(output.height * scale), fps: output.fps };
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

const hasPictures = (document: ProjectDocument) => document.sources.some((source) => source.info.hasVideo);

function prepare(document: ProjectDocument, request: ExportRequest) {
  const settings = renderSettings(document.output, hasPictures(document));
  const storyline = resolveStoryline(document);
  const video = settings.kind === 'video';
  const options = settings.options;
  const needsCap = options.maxVideoBitrateMbps !== undefined;
  const encoder = video ? encoderForCodec(settings.videoCodec, request.availableEncoders, request.encoderChoice, needsCap) : undefined;
  const target = video ? exportTarget(document.output) : undefined;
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
  };
  const input = { clips: storyline.clips, gaps: storyline.gaps, sources: document.sources };
  return { settings, storyline, encoder, target, renderOptions, input };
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
    const layers = target ? layerCompositing(storyline.layers, document.sources, target) : undefined;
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
  });
  const plan: RenderPlan = { strategy: 'batches', commands: [...batched.batches, batched.join] };
  return { plan, settings, encoder, duration: storyline.totalDuration };
}
