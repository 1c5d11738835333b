// The storyline of a project document as the render graph reads it: the pieces that play (with
// their source range, timeline place, look, fades in the piece's own time and outgoing transition),
// the gaps between them, the pictures on upper tracks and the programme's length. The editor's
// timeline builder decides which words and pauses are kept; this only reshapes its result.

import { timelineLength, type Ease } from '../../project/model/clipLook';
import { EFFECT_SOURCE_ID, TEXT_SOURCE_ID, type LiftedClip } from '../../project/model/clips';
import type { ProjectDocument } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import { buildTimeline, timelineGaps, type SegmentFade, type TimelineSegment } from '../../project/model/timeline';
import type { FittedTransition } from '../../project/model/transitions';
import type { JsonRecord } from '../../project/model/values';
import { buildEditorWordView } from '../transcript/speechDocument';
import type { Fade } from './clipFilters';

export interface RenderClip {
  clipId: string;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
  look: JsonRecord;
  /** Picture fades, in the piece's own seconds. */
  fades: Fade[];
  /** Sound fades (the clip's and a transition's), in the piece's own seconds. */
  soundFades: Fade[];
  transitionOut?: FittedTransition;
}

export interface RenderGap {
  timelineIn: number;
  timelineOut: number;
}

/** A picture on an upper track, at its place on the timeline. */
export interface RenderLayer {
  clip: LiftedClip;
  track: number;
  timelineIn: number;
  timelineOut: number;
}

export interface RenderStoryline {
  clips: RenderClip[];
  gaps: RenderGap[];
  layers: RenderLayer[];
  totalDuration: number;
}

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
  return fades;
}

/** The storyline of a document; `frameRate` gives a source's frame rate for cuts on frames. */
export function resolveStoryline(document: ProjectDocument): RenderStoryline {
  const sources = new Map<string, ProjectSource>(document.sources.map((source) => [source.id, source]));
  const frameRate = (id: string) => sources.get(id)?.info.frameRate;
  const headGap = document.headGapSec ?? 0;
  const view = buildEditorWordView({
    clips: document.clips,
    headGapSec: headGap,
    projectTranscript: document.projectTranscript,
    cutIds: document.cutIds,
    trimmedGapIds: document.trimmedGapIds,
  });
  const segments = buildTimeline({ view, frameRate });
  const placed: RenderLayer[] = (document.liftedClips ?? [])
    .filter((clip) => clip.videoEnabled !== false && clip.videoTrack > 0)
    .map((clip) => ({
      clip,
      track: clip.videoTrack,
      timelineIn: clip.connectStartSec,
      timelineOut: clip.connectStartSec + timelineLength(clip),
    }))
    .filter((layer) => layer.timelineOut > layer.timelineIn)
    .sort((a, b) => a.track - b.track || a.timelineIn - b.timelineIn);
  const liftedEnd = placed.reduce((end, layer) => Math.max(end, layer.timelineOut), 0);
  // Texts and effects are drawn by the layer compositing, not read from a file.
  const layers = placed.filter((layer) => layer.clip.sourceId !== TEXT_SOURCE_ID && layer.clip.sourceId !== EFFECT_SOURCE_ID);
  const layout = timelineGaps(segments, view.spans, headGap, liftedEnd);
  const clips = segments.map((segment): RenderClip => {
    const clip: RenderClip = {
      clipId: segment.clipId,
      sourceId: segment.sourceId,
      sourceIn: segment.sourceIn,
      sourceOut: segment.sourceOut,
      timelineIn: segment.timelineIn,
      timelineOut: segment.timelineOut,
      look: segment.look,
      fades: pieceFades(segment, segment.fade, false),
      soundFades: soundFadesOf(segment),
    };
    if (segment.transitionOut) clip.transitionOut = segment.transitionOut;
    return clip;
  });
  return {
    clips,
    gaps: layout.gaps.map((gap) => ({ timelineIn: gap.timelineIn, timelineOut: gap.timelineOut })),
    layers,
    totalDuration: layout.totalDuration,
  };
}
