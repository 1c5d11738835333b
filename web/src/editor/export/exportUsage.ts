// What a finished export tells the usage statistics: an "export_feature" event for each feature the
// exported clips use, with how many use it, and an "export_project" event for each fact of the
// project and its output. Counts of clips, words and minutes go out in bands, never exactly.

import type { ProjectClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import { decodeMask } from '../../project/model/transcript';
import { recordUsage } from '../../shell/usage';
import type { RenderSettings } from '../render/encoderArgs';
import { hasTranscribedWords } from './subtitleTrack';

const has = (value: unknown) => value !== undefined && value !== null && value !== false;

/** The features of a clip as the usage statistics name them; the normaliser keeps only looks that are set. */
const FEATURES: readonly [string, (clip: ProjectClip) => boolean][] = [
  ['text_style', (clip) => has(clip.text)],
  ['text_animation', (clip) => has(clip.text) && has(clip.animation)],
  ['effect', (clip) => has(clip.effect)],
  ['fill', (clip) => has(clip.fill)],
  ['graphic', (clip) => has(clip.elementGraphic)],
  ['transition', (clip) => has(clip.transition) || has(clip.edgeTransitions)],
  ['fade', (clip) => [clip.fadeInSec, clip.fadeOutSec, clip.audioFadeInSec, clip.audioFadeOutSec].some((sec) => typeof sec === 'number' && sec > 0)],
  ['speed', (clip) => typeof clip.speed === 'number' && clip.speed !== 1],
  ['keyframes', (clip) => has(clip.keyframes)],
  ['transform', (clip) => has(clip.transform)],
  ['color', (clip) => has(clip.color)],
  ['crop', (clip) => has(clip.crop)],
  ['flip', (clip) => clip.flipH === true || clip.flipV === true],
  ['opacity', (clip) => has(clip.opacity)],
  ['volume', (clip) => has(clip.volume)],
  ['group', (clip) => has(clip.linkGroupId)],
  ['chroma_key', (clip) => has(clip.chromaKey)],
  ['background_removal', (clip) => has(clip.backgroundRemoval)],
  ['audio_enhancement', (clip) => has(clip.audioEnhancement)],
  ['audio_settings', (clip) => has(clip.audioSettings)],
];

const CANVASES: readonly [string, number][] = [
  ['16:9', 16 / 9],
  ['9:16', 9 / 16],
  ['1:1', 1],
  ['4:5', 4 / 5],
  ['4:3', 4 / 3],
  ['21:9', 21 / 9],
];
const MINUTE_BANDS = [0, 1, 3, 10, 30, 60];
const COUNT_BANDS = [0, 1, 2, 5, 10, 20, 50, 100];

/** The largest band at or below `value`, as text. */
const band = (value: number, bands: readonly number[]) => String(bands.filter((edge) => edge <= value).at(-1) ?? bands[0]);

export function canvasShape(width: number, height: number): string {
  const ratio = height > 0 ? width / height : 0;
  return CANVASES.find(([, shape]) => Math.abs(ratio - shape) <= 0.02)?.[0] ?? 'other';
}

export function featureCounts(document: ProjectDocument): Record<string, number> {
  const clips = [...document.clips, ...(document.liftedClips ?? [])];
  const counts: Record<string, number> = {};
  for (const [feature, uses] of FEATURES) {
    const count = clips.filter(uses).length;
    if (count > 0) counts[feature] = count;
  }
  const captions = document.captions;
  if (captions?.enabled === true) {
    counts.captions = 1;
    if (has(captions.style)) counts.caption_style = 1;
  }
  return counts;
}

const cutWords = (clips: readonly ProjectClip[]) =>
  clips.reduce((total, clip) => {
    const count = clip.transcript?.words.length ?? 0;
    const kept = decodeMask(clip.mask, count);
    return total + (kept ? kept.filter((keep) => !keep).length : 0);
  }, 0);

export interface ExportFacts {
  document: ProjectDocument;
  settings: RenderSettings;
  /** The exported length in seconds. */
  durationSec: number;
}

export function projectFacts({ document, settings, durationSec }: ExportFacts): Record<string, string> {
  const output = document.output;
  const lifted = document.liftedClips ?? [];
  const clips = [...document.clips, ...lifted];
  const sourceOf = new Map(document.sources.map((source) => [source.id, source.info]));
  const sounding = clips.filter((clip) => clip.audioEnabled !== false && sourceOf.get(clip.sourceId)?.hasAudio === true);
  // The storyline is track 0 of both; a clip without a track of its own sits there.
  const tracks = (of: readonly ProjectClip[], key: 'videoTrack' | 'audioTrack') => new Set([0, ...of.map((clip) => (typeof clip[key] === 'number' ? clip[key] : 0))]).size;
  const sources = (kind: string) => document.sources.filter((source) => (source.info.isImage ? 'image' : source.info.hasVideo ? 'video' : 'audio') === kind).length;
  const video = settings.kind === 'video';
  return {
    kind: document.kind,
    canvas: canvasShape(output.width, output.height),
    fps: String(output.fps),
    length_minutes: band(durationSec / 60, MINUTE_BANDS),
    clips: band(clips.length, COUNT_BANDS),
    video_tracks: String(tracks(clips, 'videoTrack')),
    audio_tracks: String(tracks(sounding, 'audioTrack')),
    video_sources: String(sources('video')),
    audio_sources: String(sources('audio')),
    image_sources: String(sources('image')),
    transcribed: String(hasTranscribedWords(document)),
    words_cut: band(cutWords(clips), COUNT_BANDS),
    output_kind: settings.kind,
    container: settings.container,
    ...(video ? { video_codec: settings.videoCodec } : {}),
    audio_codec: settings.options.audioCodec ?? 'aac',
    preset: output.exportPreset ?? 'recommended',
    ...(video ? { resolution: output.exportShortEdge !== undefined ? `${output.exportShortEdge}p` : 'matched' } : {}),
    loudness: output.loudness ?? 'off',
    subtitles: String(video && settings.subtitleTrack === true),
    fps_follows_footage: String(output.matchFootageFps === true),
  };
}

/** Sends the usage facts of a finished export. */
export function recordExportUsage(facts: ExportFacts): void {
  for (const [feature, count] of Object.entries(featureCounts(facts.document))) recordUsage('export_feature', { item: feature, value: count });
  for (const [fact, value] of Object.entries(projectFacts(facts))) recordUsage('export_project', { item: fact, detail: value });
}
