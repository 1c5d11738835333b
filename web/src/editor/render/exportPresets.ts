// The quality presets an export offers, matched to the footage it uses: how much bitrate the used
// pictures need at the export's size, the sound bitrate and shape they call for, the four cards
// built from that, the fit to a maximum file size, and the estimated size of each choice. The
// dialog shows them and the pipeline applies the chosen one with the same functions, so that what
// the card promised is what the file is encoded with.

import type { ProjectDocument } from '../../project/model/document';
import type { ExportEncoding, ExportFormat, ExportSettings } from '../../project/model/output';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { QUALITY_TIERS, renderSettings, type RenderSettings, type SoundCodec, type VideoCodec } from './encoderArgs';
import { documentExportTarget, documentFootage } from './exportCommand';
import { resolveStoryline, type RenderStoryline } from './resolveStoryline';
import {
  AAC_LADDER_KBPS,
  AUDIO_HEADROOM,
  estimateExportSize,
  INTRA_BITS_PER_PIXEL,
  isIntraCodec,
  MIN_TARGET_BPP,
  OPUS_LADDER_KBPS,
  PAYLOAD_SHARE,
  PEAK_BPP_FLOOR,
  PEAK_HEADROOM,
  RESOLUTION_EDGES,
  sourceAudioKbps,
  TYPICAL_HEADROOM,
  typicalTargetBitrate,
  VARIANT_FACTORS,
  type CensusKey,
  type ExportTarget,
  type SizeEstimate,
} from './exportEstimates';

export type CardPreset = 'recommended' | 'high' | 'smaller' | 'small';
export const CARD_PRESETS: readonly CardPreset[] = ['recommended', 'high', 'smaller', 'small'];

/** The "High" and "Small" cards' quality numbers per codec. */
const PRESET_QUALITY: Record<Exclude<VideoCodec, 'prores'>, { high: number; small: number }> = {
  h264: { high: 20, small: 28 },
  hevc: { high: 24, small: 32 },
  av1: { high: 34, small: 42 },
  vp9: { high: 35, small: 44 },
};
const TARGET_FACTOR: Record<string, number> = { h264: 1, hevc: 1, av1: 1, vp9: 1.5 };
const SOUND_TIERS: Record<'aac' | 'mp3' | 'opus', { balanced: number; small: number }> = {
  aac: { balanced: 192, small: 128 },
  mp3: { balanced: 192, small: 128 },
  opus: { balanced: 128, small: 96 },
};
const SAMPLE_RATES: Record<SoundCodec, readonly number[]> = {
  aac: [44100, 48000, 96000],
  mp3: [32000, 44100, 48000],
  opus: [48000],
  flac: [44100, 48000, 88200, 96000],
  pcm: [44100, 48000, 88200, 96000],
};
const SOUND_FLOOR_SHARE = 0.15;
const SIZE_FIT_BPP = 0.03;
const MIN_VIDEO_BPS = 100_000;
const LADDER_REACH = 1.03;
const LEAST_SIZE_SEARCH_MB = 100_000;

const isLossy = (codec: SoundCodec | undefined): codec is 'aac' | 'mp3' | 'opus' => codec === 'aac' || codec === 'mp3' || codec === 'opus';
const ladderOf = (codec: SoundCodec): readonly number[] => (codec === 'opus' ? OPUS_LADDER_KBPS : AAC_LADDER_KBPS);
/** The first rung whose 3 % larger value reaches `kbps`, else the top rung. */
const rungFor = (ladder: readonly number[], kbps: number) => ladder.find((rung) => rung * LADDER_REACH >= kbps) ?? ladder[ladder.length - 1]!;
const lowerRung = (ladder: readonly number[], kbps: number) => [...ladder].reverse().find((rung) => rung < kbps) ?? ladder[0]!;
const roundCap = (bps: number) => Math.max(0.1, Math.round(bps / 100_000) / 10);

/** What a recommendation reads of the export and its footage. */
export interface PresetInputs {
  settings: RenderSettings;
  output: ExportSettings;
  /** The export's picture at the recommended short edge. */
  target: ExportTarget;
  sources: Readonly<Record<string, SourceInfo>>;
  /** Seconds each source shows (video:<id>) and sounds (audio:<id>). */
  census: ReadonlyMap<CensusKey, number>;
  /** Seconds of the programme. */
  duration: number;
  /**
   * What packet scans measured, bits per second: each scanned source's mean over the ranges the
   * export reads, and the export's peak.
   */
  measured?: { means?: Readonly<Record<string, number>>; peak?: number };
}

export interface SoundShape {
  sampleRate: number | null;
  channels: 1 | 2 | null;
  bitDepth: 16 | 24;
}

export interface ExportPreset {
  id: CardPreset;
  encoding: ExportEncoding;
  format: ExportFormat;
  estimate?: SizeEstimate;
}

export interface Recommendation {
  presets: ExportPreset[];
  /** Bits per second the used pictures typically need at the target, when known. */
  typicalBps?: number;
  /** The recommended bitrate limit in bits per second (none for ProRes). */
  capBps?: number;
  sound: { recommended: number; smaller: number; small: number };
  shape: SoundShape;
}

const used = (census: ReadonlyMap<CensusKey, number>, kind: 'video' | 'audio') =>
  [...census].filter(([key, seconds]) => key.startsWith(`${kind}:`) && seconds > 0).map(([key, seconds]) => ({ id: key.slice(kind.length + 1), seconds }));

/** The sound bitrates of the three sound rungs, from the used sources' sound. */
export function soundBitrates(codec: SoundCodec, kind: 'video' | 'audio', needs: readonly { kbps: number; seconds: number }[], current: number) {
  if (!isLossy(codec)) return { recommended: current, smaller: current, small: current };
  if (needs.length === 0) {
    const tiers = SOUND_TIERS[codec];
    return { recommended: tiers.balanced, smaller: tiers.small, small: tiers.small };
  }
  let value: number;
  if (kind === 'video') value = Math.max(...needs.map((need) => need.kbps));
  else {
    const total = needs.reduce((sum, need) => sum + need.seconds, 0);
    let seen = 0;
    value = needs[0]!.kbps;
    for (const need of [...needs].sort((a, b) => b.kbps - a.kbps)) {
      seen += need.seconds;
      value = need.kbps;
      if (seen >= total / 2) break;
    }
  }
  const aac = rungFor(AAC_LADDER_KBPS, Math.min(320, Math.max(192, AUDIO_HEADROOM * value)));
  const ladder = ladderOf(codec);
  const recommended = codec === 'aac' ? aac : codec === 'opus' ? rungFor(ladder, (2 / 3) * aac) : rungFor(ladder, aac / 0.8);
  const floor = codec === 'opus' ? 64 : 96;
  const smaller = Math.max(floor, lowerRung(ladder, recommended));
  const small = Math.max(floor, lowerRung(ladder, smaller));
  return { recommended, smaller, small };
}

/** Sample rate, channels and bit depth that keep what the used sources carry. */
export function soundShape(codec: SoundCodec, sources: readonly SourceInfo[]): SoundShape {
  const withSound = sources.filter((info) => info.hasAudio);
  const bitDepth = withSound.some((info) => (info.audioBitDepth ?? 16) > 16) ? 24 : 16;
  const counts = new Set(withSound.map((info) => info.audioChannels).filter((n): n is number => n !== undefined));
  let channels: SoundShape['channels'] = null;
  if (counts.size > 1 || [...counts].some((n) => n > 2)) channels = [...counts].some((n) => n >= 2) ? 2 : 1;
  const rates = withSound.map((info) => info.audioSampleRate).filter((n): n is number => n !== undefined);
  if (codec === 'opus' || rates.length === 0) return { sampleRate: null, channels, bitDepth };
  const highest = isLossy(codec) ? Math.min(48_000, Math.max(...rates)) : Math.max(...rates);
  const allowed = SAMPLE_RATES[codec];
  if (rates.every((rate) => rate === highest) && allowed.includes(highest)) return { sampleRate: null, channels, bitDepth };
  return { sampleRate: allowed.find((rate) => rate >= highest) ?? allowed[allowed.length - 1]!, channels, bitDepth };
}

const pixelRate = (target: ExportTarget) => target.width * target.height * target.fps;

/** The seconds-weighted mean of what the used pictures need at the target, bits per second. */
function typicalNeed(inputs: PresetInputs): number | undefined {
  let weighted = 0;
  let seconds = 0;
  for (const { id, seconds: s } of used(inputs.census, 'video')) {
    const info = inputs.sources[id];
    if (!info || info.isImage) continue;
    const need = typicalTargetBitrate(info, inputs.target, inputs.settings.videoCodec, inputs.measured?.means?.[id]);
    if (need === undefined) continue;
    weighted += need * s;
    seconds += s;
  }
  return seconds > 0 ? weighted / seconds : undefined;
}

/** ProRes: the highest profile when most of the used picture comes from intra-frame sources. */
function intraFootage(inputs: PresetInputs): boolean {
  const pictures = used(inputs.census, 'video').filter(({ id }) => inputs.sources[id] && !inputs.sources[id]!.isImage);
  const total = pictures.reduce((sum, p) => sum + p.seconds, 0);
  const intra = pictures.filter(({ id }) => isIntraCodec(inputs.sources[id]!.videoCodec)).reduce((sum, p) => sum + p.seconds, 0);
  return total > 0 && intra >= total / 2;
}

function defaultFormat(output: ExportSettings): ExportFormat {
  return output.format ?? {
    kind: 'video', videoContainer: 'mp4', videoCodec: 'h264', videoAudioCodec: 'aac', audioContainer: 'm4a',
    sampleRate: null, channels: null, bitDepth: 16, proresProfile: 'standard',
  };
}

const sameChoice = (a: ExportPreset, b: ExportPreset) => JSON.stringify([a.encoding, a.format]) === JSON.stringify([b.encoding, b.format]);

/** The preset cards for an export, identical ones offered once, each with its estimated size. */
export function recommendPresets(inputs: PresetInputs): Recommendation {
  const { settings, output, target } = inputs;
  const codec = settings.videoCodec;
  const soundCodec = settings.options.audioCodec ?? 'aac';
  const soundSources = used(inputs.census, 'audio').map(({ id, seconds }) => ({ info: inputs.sources[id], seconds })).filter((s) => s.info !== undefined) as { info: SourceInfo; seconds: number }[];
  const needs = soundSources.flatMap(({ info, seconds }) => {
    const kbps = sourceAudioKbps(info);
    return kbps === undefined ? [] : [{ kbps, seconds }];
  });
  const current = Number.parseInt(settings.options.audioBitrate, 10) || 192;
  const sound = soundBitrates(soundCodec, settings.kind, needs, current);
  const shape = soundShape(soundCodec, soundSources.map((s) => s.info));
  const factor = TARGET_FACTOR[codec] ?? 1;
  const rate = pixelRate(target);
  const typical = settings.kind === 'video' && codec !== 'prores' ? typicalNeed(inputs) : undefined;
  let capBps: number | undefined;
  if (settings.kind === 'video' && codec !== 'prores') {
    capBps = (INTRA_BITS_PER_PIXEL * rate * PEAK_HEADROOM) / factor;
    // A measured peak lowers the limit to what the footage reaches, never below a floor of its own.
    if (inputs.measured?.peak !== undefined) capBps = Math.min(capBps, Math.max((PEAK_BPP_FLOOR * rate) / factor, PEAK_HEADROOM * inputs.measured.peak));
  }
  const base = defaultFormat(output);
  const intra = codec === 'prores' && intraFootage(inputs);
  const card = (id: CardPreset): ExportPreset => {
    const kbps = id === 'recommended' || id === 'high' ? sound.recommended : id === 'smaller' ? sound.smaller : sound.small;
    const encoding: ExportEncoding = { mode: 'quality', quality: 0, videoBitrateMbps: output.encoding?.videoBitrateMbps ?? 8, audioBitrateKbps: kbps };
    if (output.encoding?.speed) encoding.speed = output.encoding.speed;
    const format: ExportFormat = { ...base, ...shape };
    if (settings.kind === 'audio') encoding.quality = QUALITY_TIERS.h264.balanced;
    else if (codec === 'prores') {
      encoding.quality = QUALITY_TIERS.h264.balanced;
      format.proresProfile = id === 'recommended' ? (intra ? 'hq' : 'standard') : id === 'high' ? 'standard' : id === 'smaller' ? 'lt' : 'proxy';
    } else {
      const tiers = QUALITY_TIERS[codec];
      encoding.quality = id === 'recommended' ? tiers.balanced : id === 'high' ? PRESET_QUALITY[codec].high : id === 'smaller' ? tiers.small : PRESET_QUALITY[codec].small;
      if (capBps !== undefined) encoding.maxVideoBitrateMbps = roundCap(id === 'recommended' ? capBps : VARIANT_FACTORS[id] * capBps);
    }
    const preset: ExportPreset = { id, encoding, format };
    const estimate = presetEstimate(inputs, preset, typical);
    if (estimate) preset.estimate = estimate;
    return preset;
  };
  const presets: ExportPreset[] = [];
  for (const id of CARD_PRESETS) {
    const preset = card(id);
    if (!presets.some((offered) => sameChoice(offered, preset))) presets.push(preset);
  }
  const recommendation: Recommendation = { presets, sound, shape };
  if (typical !== undefined) recommendation.typicalBps = typical;
  if (capBps !== undefined) recommendation.capBps = capBps;
  return recommendation;
}

function firstSoundSource(inputs: PresetInputs): SourceInfo | undefined {
  return used(inputs.census, 'audio').map(({ id }) => inputs.sources[id]).find((info) => info?.hasAudio);
}

/** The size a choice of encoding gives over the programme, when it can be told. */
export function presetEstimate(inputs: PresetInputs, choice: { encoding: ExportEncoding; format: ExportFormat }, typicalBps?: number): SizeEstimate | undefined {
  const { settings } = inputs;
  const codec = settings.videoCodec;
  const bitrate = choice.encoding.mode !== 'quality' ? choice.encoding.videoBitrateMbps : undefined;
  return estimateExportSize(
    {
      kind: settings.kind,
      videoCodec: codec,
      audioCodec: settings.options.audioCodec ?? 'aac',
      quality: choice.encoding.quality,
      balancedQuality: codec === 'prores' ? 0 : QUALITY_TIERS[codec].balanced,
      ...(bitrate !== undefined ? { videoBitrateMbps: bitrate } : {}),
      ...(bitrate === undefined && choice.encoding.maxVideoBitrateMbps !== undefined ? { maxVideoBitrateMbps: choice.encoding.maxVideoBitrateMbps } : {}),
      audioBitrateKbps: choice.encoding.audioBitrateKbps,
      ...(choice.format.sampleRate !== null ? { sampleRate: choice.format.sampleRate } : {}),
      ...(choice.format.channels !== null ? { channels: choice.format.channels } : {}),
      bitDepth: choice.format.bitDepth,
    },
    inputs.duration,
    firstSoundSource(inputs),
    typicalBps !== undefined ? typicalBps / 1e6 : undefined,
  );
}

// ---- fit to a maximum file size -------------------------------------------------------------

export type SizeVerdict = 'full' | 'best' | 'softer' | 'tooSmall';

export interface SizeFit {
  verdict: SizeVerdict;
  /** The smallest whole size in MB that still holds a watchable picture with its sound. */
  leastMb: number;
  audioBitrateKbps: number;
  /** Bitrate mode's rate; absent for "full", which keeps the recommended settings. */
  videoBitrateMbps?: number;
  /** The lowered short edge of a "softer" fit. */
  shortEdge?: number;
}

export interface SizeFitInputs {
  targetMb: number;
  duration: number;
  /** 1, made smaller by each retry after an export came out over its target. */
  sizeScale: number;
  soundCodec: SoundCodec;
  recommendedKbps: number;
  videoCodec: VideoCodec;
  typicalBps?: number;
  /** The export's picture at the footage's resolution. */
  target: ExportTarget;
  /** A short edge the user fixed: the fit does not lower it. */
  fixedShortEdge?: number;
}

const targetAt = (target: ExportTarget, edge: number): ExportTarget => {
  const short = Math.min(target.width, target.height);
  const scale = edge / short;
  const even = (v: number) => Math.max(2, Math.round(v / 2) * 2);
  return { width: even(target.width * scale), height: even(target.height * scale), fps: target.fps };
};

/** The sound bitrate stepped down the ladder while it takes more than 15 % of the budget. */
function fittedSound(codec: SoundCodec, recommended: number, budget: number): number {
  const ladder = ladderOf(codec).filter((rung) => rung <= recommended);
  const floor = Math.min(recommended, codec === 'opus' ? 64 : 96);
  let kbps = recommended;
  while (kbps * 1000 > SOUND_FLOOR_SHARE * budget) {
    const lower = [...ladder].reverse().find((rung) => rung < kbps && rung >= floor);
    if (lower === undefined) break;
    kbps = lower;
  }
  return kbps;
}

/** How an export fits under a maximum file size: which settings it gets, or that it cannot. */
export function fitToSize(inputs: SizeFitInputs): SizeFit {
  const factor = TARGET_FACTOR[inputs.videoCodec] ?? 1;
  const perMb = (8_000_000 * PAYLOAD_SHARE * inputs.sizeScale) / inputs.duration;
  const split = (mb: number) => {
    const budget = mb * perMb;
    const kbps = fittedSound(inputs.soundCodec, inputs.recommendedKbps, budget);
    return { kbps, video: budget - kbps * 1000 };
  };
  const leastVideo = Math.max(MIN_VIDEO_BPS, (MIN_TARGET_BPP * pixelRate(targetAt(inputs.target, 480))) / factor);
  let leastMb = 1;
  while (leastMb < LEAST_SIZE_SEARCH_MB && split(leastMb).video < leastVideo) leastMb += 1;
  const { kbps, video } = split(inputs.targetMb);
  if (video < leastVideo) return { verdict: 'tooSmall', leastMb, audioBitrateKbps: kbps };
  if (inputs.sizeScale === 1 && inputs.typicalBps !== undefined && TYPICAL_HEADROOM * inputs.typicalBps <= video) {
    return { verdict: 'full', leastMb, audioBitrateKbps: inputs.recommendedKbps };
  }
  const fit: SizeFit = { verdict: 'best', leastMb, audioBitrateKbps: kbps, videoBitrateMbps: Math.max(0.1, Math.floor(video / 10_000) / 100) };
  if (inputs.fixedShortEdge !== undefined) return fit;
  const footageEdge = Math.min(inputs.target.width, inputs.target.height);
  const holds = (edge: number) => video >= (SIZE_FIT_BPP * pixelRate(targetAt(inputs.target, edge))) / factor;
  if (holds(footageEdge)) return fit;
  const lower = RESOLUTION_EDGES.filter((edge) => edge < footageEdge);
  const edge = lower.find(holds) ?? lower[lower.length - 1];
  return edge === undefined ? fit : { ...fit, verdict: 'softer', shortEdge: edge };
}

// ---- a document's export, with its chosen preset applied ------------------------------------

export interface DocumentPresets {
  /** The document's `output` with the chosen preset's encoding, sound shape and size in it. */
  output: ExportSettings;
  preset: CardPreset | 'size' | 'custom';
  recommendation: Recommendation;
  /** The fit to the maximum file size, for the "size" preset where it applies. */
  fit?: SizeFit;
  duration: number;
}

/** The preset an output asks for: a stored encoding without a preset is the user's own. */
export function chosenPreset(output: ExportSettings): DocumentPresets['preset'] {
  const preset = output.exportPreset;
  if (preset === 'size' || preset === 'custom' || CARD_PRESETS.includes(preset as CardPreset)) return preset as DocumentPresets['preset'];
  return output.encoding ? 'custom' : 'recommended';
}

export const DEFAULT_TARGET_MB = 25;

/** The recommendation for a document's export and its output with the chosen preset applied. */
export function documentPresets(
  document: ProjectDocument,
  options: { sizeScale?: number; measured?: PresetInputs['measured']; storyline?: RenderStoryline } = {},
): DocumentPresets {
  const storyline = options.storyline ?? resolveStoryline(document);
  const output = document.output;
  const hasPictures = document.sources.some((source) => source.info.hasVideo);
  const settings = renderSettings(output, hasPictures);
  const target = documentExportTarget(document, storyline);
  const { census } = documentFootage(document, storyline);
  const sources = Object.fromEntries(document.sources.map((source) => [source.id, source.info]));
  const duration = storyline.totalDuration;
  const inputs: PresetInputs = { settings, output, target, sources, census, duration, ...(options.measured ? { measured: options.measured } : {}) };
  const recommendation = recommendPresets(inputs);
  const preset = chosenPreset(output);
  const withCard = (id: CardPreset): ExportSettings => {
    const card = recommendation.presets.find((p) => p.id === id) ?? recommendation.presets[0]!;
    return { ...output, encoding: card.encoding, format: card.format };
  };
  const result = (applied: ExportSettings, fit?: SizeFit): DocumentPresets => ({ output: applied, preset, recommendation, duration, ...(fit ? { fit } : {}) });
  if (preset === 'custom') return result(output);
  if (preset !== 'size') return result(withCard(preset));
  const soundCodec = settings.options.audioCodec ?? 'aac';
  const lossySound = soundCodec === 'aac' || soundCodec === 'mp3' || soundCodec === 'opus';
  if (settings.kind !== 'video' || settings.videoCodec === 'prores' || !lossySound || !(duration > 0)) return result(withCard('recommended'));
  const fit = fitToSize({
    targetMb: output.exportTargetMb ?? DEFAULT_TARGET_MB,
    duration,
    sizeScale: options.sizeScale ?? 1,
    soundCodec,
    recommendedKbps: recommendation.sound.recommended,
    videoCodec: settings.videoCodec,
    ...(recommendation.typicalBps !== undefined ? { typicalBps: recommendation.typicalBps } : {}),
    target,
    ...(output.exportShortEdge !== undefined ? { fixedShortEdge: output.exportShortEdge } : {}),
  });
  if (fit.verdict === 'full') return result(withCard('recommended'), fit);
  const recommended = withCard('recommended');
  const encoding: ExportEncoding = {
    mode: 'bitrate',
    quality: recommended.encoding!.quality,
    videoBitrateMbps: fit.videoBitrateMbps ?? 0.1,
    audioBitrateKbps: fit.audioBitrateKbps,
    ...(output.encoding?.speed ? { speed: output.encoding.speed } : {}),
  };
  const applied: ExportSettings = { ...recommended, encoding };
  if (fit.shortEdge !== undefined) applied.exportShortEdge = fit.shortEdge;
  return result(applied, fit);
}

/** The size the export of a document with its chosen preset would have. */
export function documentEstimate(presets: DocumentPresets, document: ProjectDocument): SizeEstimate | undefined {
  const { output, preset, recommendation, fit } = presets;
  if (preset !== 'size' && preset !== 'custom') return recommendation.presets.find((p) => p.id === preset)?.estimate ?? recommendation.presets[0]?.estimate;
  if (fit?.verdict === 'tooSmall') return undefined;
  const hasPictures = document.sources.some((source) => source.info.hasVideo);
  const storyline = resolveStoryline(document);
  const settings = renderSettings(output, hasPictures);
  const sources = Object.fromEntries(document.sources.map((source) => [source.id, source.info]));
  const inputs: PresetInputs = {
    settings, output, target: documentExportTarget({ ...document, output }, storyline), sources,
    census: documentFootage(document, storyline).census, duration: presets.duration,
  };
  const encoding = output.encoding ?? { mode: 'quality' as const, quality: settings.options.quality, videoBitrateMbps: 8, audioBitrateKbps: Number.parseInt(settings.options.audioBitrate, 10) };
  return presetEstimate(inputs, { encoding, format: output.format ?? defaultFormat(output) }, recommendation.typicalBps);
}
