// The storyline of a project document as the render graph reads it: the pieces that play (with
// their source range, timeline place, look, fades in the piece's own time and outgoing transition),
// the gaps between them, the pictures on the other tracks and the programme's length. The editor's
// timeline builder decides which words and pauses are kept; this only reshapes its result.

import { timelineLength, type Ease } from '../../project/model/clipLook';
import { EFFECT_SOURCE_ID, isTextClip, TEXT_SOURCE_ID, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import { projectCues, type CaptionCue, type CueLayoutOptions, type PlayedStretch } from '../../project/model/captionCues';
import type { CaptionSettings } from '../../project/model/captionSettings';
import type { ProjectSource } from '../../project/model/sources';
import { buildTimeline, segmentRate, timelineGaps, type SegmentFade, type StorylinePiece, type TimelineSegment } from '../../project/model/timeline';
import type { FittedEdge, FittedTransition } from '../../project/model/transitions';
import type { JsonRecord } from '../../project/model/values';
import type { EditorWordView } from '../../project/model/wordView';
import { buildEditorWordView, type StorylineWords } from '../transcript/speechDocument';
import type { Fade } from './clipFilters';
import { cutoutLayer } from './cutoutPictures';
import { picturePiece, soundApart } from './soundApart';
import { edgeSoundFades, liftedSoundFades } from './transitionSound';
import type { RenderClip, RenderLayer, RenderStoryline } from './storylineRecords';
import { fadesBesideAnimation, pictureMotion, type PictureMotion } from './pictureAnimation';

export type { RenderClip, RenderGap, RenderLayer, RenderStoryline } from './storylineRecords';

const EDGE = 1e-6;

function pieceFades(segment: TimelineSegment, fade: SegmentFade | undefined, sound: boolean): Fade[] {
  if (!fade) return [];
  const fades: Fade[] = [];
  const inEase = (sound ? fade.fadeInSoundEase : fade.fadeInEase) as Ease | undefined;
  const outEase = (sound ? fade.fadeOutSoundEase : fade.fadeOutEase) as Ease | undefined;
  const easeKey = sound ? 'soundEase' : 'ease';
  if (fade.fadeIn > 0 && segment.timelineIn <= fade.start + EDGE) {
    fades.push({ type: 'in', st: fade.start - segment.timelineIn, d: fade.fadeIn, ...(inEase ? { [easeKey]: inEase } : {}) });
  }
  if (fade.fadeOut > 0 && segment.timelineOut >= fade.end - EDGE) {
    fades.push({ type: 'out', st: fade.end - fade.fadeOut - segment.timelineIn, d: fade.fadeOut, ...(outEase ? { [easeKey]: outEase } : {}) });
  }
  return fades;
}

function soundFadesOf(segment: TimelineSegment): Fade[] {
  const fades = pieceFades(segment, segment.audioFade, true);
  const length = segment.timelineOut - segment.timelineIn;
  const crossfade = segment.transitionAudioFade;
  if (crossfade?.fadeIn) fades.push({ type: 'in', st: 0, d: crossfade.fadeIn, soundEase: 'linear' });
  if (crossfade?.fadeOut) fades.push({ type: 'out', st: length - crossfade.fadeOut, d: crossfade.fadeOut, soundEase: 'linear' });
  return [...fades, ...edgeSoundFades(segment.edgeTransitions ?? [], segment.timelineIn, segment.timelineOut)];
}

/** A piece's picture and sound fades, in its own seconds: what the export and the preview apply. */
export function segmentFades(segment: TimelineSegment): { fades: Fade[]; soundFades: Fade[] } {
  return { fades: fadesBesideAnimation(segment.look.animation, pieceFades(segment, segment.fade, false)), soundFades: soundFadesOf(segment) };
}

/** The entrance, exit and loop of a piece's clip, over the clip's run of pieces. */
export function segmentMotion(segment: TimelineSegment): PictureMotion | undefined {
  const fade = segment.fade;
  // A loop runs on over the cuts between the pieces, as the clip plays on: its window is the run's.
  const run = segment.run ?? { start: segment.timelineIn, end: segment.timelineOut };
  const window = fade
    ? { start: fade.start, end: fade.end, fadeIn: fade.fadeIn, fadeOut: fade.fadeOut, ...(fade.fadeInEase ? { inEase: fade.fadeInEase } : {}), ...(fade.fadeOutEase ? { outEase: fade.fadeOutEase } : {}) }
    : { start: run.start, end: run.end, fadeIn: 0, fadeOut: 0 };
  return pictureMotion(segment.look.animation, window);
}

/** What the storyline is made of: the clips, the sources' frame rates and the transcript's cuts. */
export interface StorylineParts extends StorylineWords {
  clips: readonly ProjectClip[];
  headGapSec?: number;
  sources: readonly ProjectSource[];
  /** The clips on the other tracks, which may run on after the storyline. */
  liftedClips?: readonly LiftedClip[];
}

/** The kept words and the storyline segments of a document, cut on its sources' frames. */
export function storylineSegments(document: StorylineParts): { view: EditorWordView; segments: TimelineSegment[] } {
  const sources = new Map<string, ProjectSource>(document.sources.map((source) => [source.id, source]));
  const frameRate = (id: string) => sources.get(id)?.info.frameRate;
  const view = buildEditorWordView({
    clips: document.clips,
    headGapSec: document.headGapSec ?? 0,
    projectTranscript: document.projectTranscript,
    cutIds: document.cutIds,
    trimmedGapIds: document.trimmedGapIds,
  });
  return { view, segments: buildTimeline({ view, frameRate }) };
}

/** The caption cues of the storyline as it plays: its kept words, or the subtitle files it shows. */
export function storylineCues(document: StorylineParts, settings: CaptionSettings, options?: CueLayoutOptions): CaptionCue[] {
  const { view, segments } = storylineSegments(document);
  const played: PlayedStretch[] = segments.map((segment) => ({
    clipId: segment.clipId,
    sourceId: segment.sourceId,
    sourceIn: segment.sourceIn,
    sourceOut: segment.sourceOut,
    timelineIn: segment.timelineIn,
    rate: segmentRate(segment),
  }));
  const sourcePaths = new Map(document.sources.map((source) => [source.id, source.sourcePath]));
  const lifted = document.liftedClips ?? [];
  const end = timelineGaps(segments, view.spans, document.headGapSec ?? 0, layersEnd([...placedLayers(lifted), ...separateSounds(lifted, document.sources)])).totalDuration;
  return projectCues({ settings, view, segments, played, sourcePaths, end, ...(options ? { options } : {}) });
}

/** Where the last of the layers ends. */
const layersEnd = (layers: readonly RenderLayer[]) => layers.reduce((end, layer) => Math.max(end, layer.timelineOut), 0);

/** The sound that plays apart from the storyline: lifted clips with their sound on, in time order. */
export function separateSounds(lifted: readonly LiftedClip[], sourceList: readonly ProjectSource[]): RenderLayer[] {
  const sources = new Map(sourceList.map((source) => [source.id, source]));
  const transitionFades = liftedSoundFades(placedLayers(lifted).filter(readsPicture));
  return lifted
    .filter((clip) => clip.audioEnabled !== false && sources.get(clip.sourceId)?.info.hasAudio === true && sources.get(clip.sourceId)?.info.isImage !== true)
    .filter((clip) => typeof clip.freezeSec !== 'number')
    .map((clip) => ({ clip, track: typeof clip.audioTrack === 'number' ? clip.audioTrack : 1, timelineIn: clip.connectStartSec, timelineOut: clip.connectStartSec + timelineLength(clip) }))
    .filter((sound) => sound.timelineOut > sound.timelineIn)
    .map((sound) => {
      const fades = transitionFades(sound);
      return fades ? { ...sound, soundFades: fades } : sound;
    })
    .sort((a, b) => a.timelineIn - b.timelineIn);
}

/** The lifted clips with their picture on a track, by track then start. */
export function placedLayers(lifted: readonly LiftedClip[]): RenderLayer[] {
  return lifted
    .filter((clip) => clip.videoEnabled !== false && clip.videoTrack !== 0)
    .map((clip) => ({
      clip,
      track: clip.videoTrack,
      timelineIn: clip.connectStartSec,
      timelineOut: clip.connectStartSec + timelineLength(clip),
    }))
    .filter((layer) => layer.timelineOut > layer.timelineIn)
    .sort((a, b) => a.track - b.track || a.timelineIn - b.timelineIn);
}

/** Whether a placed picture is read from a file: texts and effects are drawn by the layer compositing. */
export const readsPicture = (layer: RenderLayer) => layer.clip.sourceId !== TEXT_SOURCE_ID && layer.clip.sourceId !== EFFECT_SOURCE_ID;

/** The placed texts that are drawn: only over the storyline. */
export const drawnTexts = (placed: readonly RenderLayer[]) => placed.filter((layer) => layer.track > 0 && isTextClip(layer.clip));

/** The storyline of a document. */
export function resolveStoryline(document: ProjectDocument): RenderStoryline {
  const headGap = document.headGapSec ?? 0;
  const { view, segments } = storylineSegments(document);
  const placed = placedLayers(document.liftedClips ?? []);
  const sounds = separateSounds(document.liftedClips ?? [], document.sources);
  const sourceMap = new Map(document.sources.map((source) => [source.id, source]));
  const layers = placed.filter(readsPicture).map((layer) => cutoutLayer(layer, sourceMap));
  const layout = timelineGaps(segments, view.spans, headGap, layersEnd([...placed, ...sounds]));
  const detached: RenderLayer[] = [];
  const clips = segments.map((segment): RenderClip => {
    const clip: RenderClip = {
      clipId: segment.clipId,
      sourceId: segment.sourceId,
      sourceIn: segment.sourceIn,
      sourceOut: segment.sourceOut,
      timelineIn: segment.timelineIn,
      timelineOut: segment.timelineOut,
      look: segment.look,
      ...segmentFades(segment),
    };
    if (segment.transitionOut) clip.transitionOut = segment.transitionOut;
    if (segment.edgeTransitions) clip.edgeTransitions = segment.edgeTransitions;
    const motion = segmentMotion(segment);
    if (motion) clip.motion = motion;
    // Sound that plays apart from its picture keeps every fade the piece's own sound has: its
    // sound fades and, as for any storyline clip, its picture's fades.
    const sound = soundApart({ ...clip, soundFades: [...clip.soundFades, ...clip.fades], docIn: segment.docIn }, sourceMap);
    if (sound) detached.push(sound);
    return picturePiece(clip, sourceMap);
  });
  return {
    clips,
    gaps: layout.gaps.map((gap) => ({ timelineIn: gap.timelineIn, timelineOut: gap.timelineOut })),
    layers,
    effects: placed.filter((layer) => layer.clip.sourceId === EFFECT_SOURCE_ID),
    texts: drawnTexts(placed),
    sounds: detached.length > 0 ? [...sounds, ...detached].sort((a, b) => a.timelineIn - b.timelineIn) : sounds,
    totalDuration: layout.totalDuration,
  };
}
