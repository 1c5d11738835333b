// What get_timeline tells an assistant about the edit: the storyline clips in order, then the clips
// on the video tracks by start and track, each with its place on the timeline and in its file and
// its look; the groups with their shared look, the fades with their eases, the captions, and
// whether undo and redo are possible. Times are seconds rounded to 3 decimals.

import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { isDefaultCaptionSettings, type CaptionSettings } from '../../project/model/captionSettings';
import { DEFAULT_FADE_EASES, normalizeFades, timelineLength, type AudioEnhancement, type BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, storylineSoundTrack, storylineStarts, videoTrackOf } from '../../project/model/tracks';
import { lastComponent } from '../../project/model/paths';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { fadeMarks } from '../clip_ops/fadeMarks';
import { groupLookOf } from '../clip_ops/groupSpeed';
import { listEdgeTransitions, listPictureTransitions } from '../clip_ops/transitions';
import type { HistoryStatus } from '../workspace/historySteps';
import { groupIsBlock } from '../clip_ops/timelineCommands';
import { captionSummary } from './captionCommands';
import { clipLookReport, groupLookReport } from './lookReport';

export interface TimelineTip {
  clips: readonly ProjectClip[];
  liftedClips: readonly LiftedClip[];
  headGapSec: number;
}

const seconds = (value: number) => Math.round(value * 1000) / 1000;

function sourceMetadata(source: ProjectSource | undefined): Record<string, unknown> | undefined {
  if (!source) return undefined;
  const { info } = source;
  const facts: Record<string, unknown> = { durationSec: seconds(info.duration), hasVideo: info.hasVideo };
  if (info.width !== undefined) facts.width = info.width;
  if (info.height !== undefined) facts.height = info.height;
  if (info.hasAudio !== undefined) facts.hasAudio = info.hasAudio;
  if (info.audioPresence !== undefined) facts.audioPresence = info.audioPresence;
  if (info.isImage === true) facts.isImage = true;
  if (info.audioStreams && info.audioStreams.length > 0) facts.audioStreams = info.audioStreams;
  return facts;
}

function clipEntry(clip: ProjectClip, start: number, sources: ReadonlyMap<string, ProjectSource>): Record<string, unknown> {
  const source = sources.get(clip.sourceId);
  const entry: Record<string, unknown> = { id: clip.id, sourceId: clip.sourceId };
  if (source?.sourcePath) entry.file = lastComponent(source.sourcePath);
  Object.assign(entry, {
    start: seconds(start),
    end: seconds(start + timelineLength(clip)),
    sourceIn: seconds(clip.in),
    sourceOut: seconds(clip.out),
  });
  const metadata = sourceMetadata(source);
  if (metadata) entry.sourceMetadata = metadata;
  if (clip.linked === false) entry.linked = false;
  if (clip.videoEnabled === false) entry.hasVideo = false;
  if (clip.audioEnabled === false) entry.hasAudio = false;
  const group = linkGroupOf(clip);
  if (group !== undefined) entry.group = group;
  if (isTextClip(clip)) entry.text = (clip.text as { content?: string }).content ?? '';
  if (isEffectClip(clip)) entry.effect = clip.effect;
  const processing = processingOf(clip);
  if (processing) entry.processing = processing;
  return { ...entry, ...clipLookReport(clip, start) };
}

/** The clip's background-removal and speech-enhancement results, when it has any. */
function processingOf(clip: ProjectClip): Record<string, unknown> | undefined {
  const enhancement = clip.audioEnhancement as AudioEnhancement | undefined;
  const cutout = clip.backgroundRemoval as BackgroundRemoval | undefined;
  const processing: Record<string, unknown> = {};
  if (enhancement?.path)
    processing.audioEnhancement = { available: true, bypassed: enhancement.bypassed === true, strength: enhancement.strength ?? 100, denoisedAvailable: enhancement.denoisedPath !== undefined };
  if (cutout?.path) processing.backgroundRemoval = { available: true, bypassed: cutout.bypassed === true, width: cutout.width, height: cutout.height };
  return Object.keys(processing).length > 0 ? processing : undefined;
}

/** The storyline clip's separated sound: its offset from the picture and its track, when set. */
function soundPlace(clip: ProjectClip): Record<string, number> {
  const offset = clip.linked === false && typeof clip.audioOffsetSec === 'number' ? clip.audioOffsetSec : 0;
  const track = storylineSoundTrack(clip);
  return { ...(Math.abs(offset) > 1e-9 ? { audioOffsetSec: seconds(offset) } : {}), ...(track !== 0 ? { audioTrack: track } : {}) };
}

/**
 * The link groups of two or more clips, whether each still stands together as one block, and its
 * shared look; `entries` are the clips' report entries, which give where each group starts.
 */
function groupsOf(tip: TimelineTip, entries: readonly Record<string, unknown>[]): Record<string, unknown>[] {
  const all = [...tip.clips, ...tip.liftedClips];
  const members = new Map<string, string[]>();
  for (const clip of all) {
    const group = linkGroupOf(clip);
    if (group !== undefined) members.set(group, [...(members.get(group) ?? []), clip.id]);
  }
  const state = { clips: [...tip.clips], lifted: [...tip.liftedClips], headGapSec: tip.headGapSec };
  return [...members]
    .filter(([, ids]) => ids.length >= 2)
    .map(([id, clipIds]) => {
      const start = Math.min(...entries.filter((e) => clipIds.includes(e.id as string)).map((e) => e.start as number));
      const look = groupLookReport(groupLookOf(all, id), start);
      return { id, clipIds, ...(look ? { look } : {}), clean: groupIsBlock(state, clipIds) };
    });
}

type FadeEaseKey = keyof typeof DEFAULT_FADE_EASES;

/** The ease of one side of a clip's fade, the default one when it names none. */
function fadeEase(clips: readonly ProjectClip[], id: string, key: FadeEaseKey): string {
  const clip = clips.find((c) => c.id === id);
  return (clip && normalizeFades(clip)[key]) ?? DEFAULT_FADE_EASES[key];
}

/** The fades and dips of one list with the eases of their picture and sound. */
function fadesIn(clips: readonly ProjectClip[], follow: true | 'tracks'): Record<string, unknown>[] {
  return fadeMarks(clips, follow).map((mark) => {
    if (mark.kind === 'dip') {
      const sides = (out: FadeEaseKey, into: FadeEaseKey) => ({ out: fadeEase(clips, mark.outClipId, out), in: fadeEase(clips, mark.inClipId, into) });
      return {
        kind: 'dip',
        clipId: mark.outClipId,
        nextClipId: mark.inClipId,
        durationSec: seconds(mark.duration),
        pictureEases: sides('fadeOutEase', 'fadeInEase'),
        soundEases: sides('fadeOutSoundEase', 'fadeInSoundEase'),
      };
    }
    const [picture, sound]: FadeEaseKey[] = mark.kind === 'in' ? ['fadeInEase', 'fadeInSoundEase'] : ['fadeOutEase', 'fadeOutSoundEase'];
    return {
      kind: mark.kind,
      clipId: mark.clipId,
      durationSec: seconds(mark.duration),
      pictureEase: fadeEase(clips, mark.clipId, picture),
      soundEase: fadeEase(clips, mark.clipId, sound),
    };
  });
}

/** The caption settings as an assistant reads them: the switch, the style and where the captions come from. */
function captionsOf(captions: CaptionSettings | undefined): Record<string, unknown> {
  if (!captions || isDefaultCaptionSettings(captions)) return {};
  return { captions: { ...captionSummary(captions), style: captions.style } };
}

const listed = (name: string, list: readonly unknown[]) => (list.length > 0 ? { [name]: list } : {});

export interface TimelineFacts {
  /** The storyline clips whose stretch has words, when the project has a transcript. */
  transcribed?: ReadonlySet<string>;
  /** The caption settings of a word-anchored project; other projects have no captions to report. */
  captions?: CaptionSettings;
}

export function timelineReport(tip: TimelineTip, sources: readonly ProjectSource[], history: HistoryStatus, facts: TimelineFacts = {}): Record<string, unknown> {
  const { transcribed } = facts;
  const bySource = new Map(sources.map((s) => [s.id, s]));
  const starts = storylineStarts([...tip.clips], tip.headGapSec);
  const storyline = tip.clips.map((clip, index) => {
    const entry = clipEntry(clip, starts[index] ?? 0, bySource);
    const gap = typeof clip.gapAfterSec === 'number' ? clip.gapAfterSec : 0;
    return { ...entry, index, ...(gap > 0 ? { gapAfterSec: seconds(gap) } : {}), ...(transcribed ? { transcribed: transcribed.has(clip.id) } : {}), ...soundPlace(clip) };
  });
  const lifted = [...tip.liftedClips]
    .sort((a, b) => liftedStart(a) - liftedStart(b) || videoTrackOf(a) - videoTrackOf(b))
    .map((clip) => ({ ...clipEntry(clip, liftedStart(clip), bySource), videoTrack: videoTrackOf(clip) }));
  const entries: Record<string, unknown>[] = [...storyline, ...lifted];
  const ends = entries.map((c) => c.end as number);
  return {
    durationSec: seconds(Math.max(tip.headGapSec, ...ends, 0)),
    headGapSec: seconds(tip.headGapSec),
    clips: entries,
    ...listed('groups', groupsOf(tip, entries)),
    ...listed('transitions', [...fadesIn(tip.clips, true), ...fadesIn(tip.liftedClips, 'tracks')]),
    ...listed('pictureTransitions', [...listPictureTransitions(tip.clips, sources), ...listPictureTransitions(tip.liftedClips, sources)]),
    ...listed('edgeTransitions', [...listEdgeTransitions(tip.clips, sources), ...listEdgeTransitions(tip.liftedClips, sources)]),
    ...captionsOf(facts.captions),
    canUndo: history.pos > 0,
    canRedo: history.pos < history.stackLength - 1,
  };
}

/** What get_media tells of the media pool: each source with its kind and facts, and its use. */
export function mediaReport(tip: TimelineTip, sources: readonly ProjectSource[]): Record<string, unknown> {
  const uses = new Map<string, number>();
  for (const clip of [...tip.clips, ...tip.liftedClips]) uses.set(clip.sourceId, (uses.get(clip.sourceId) ?? 0) + 1);
  return {
    media: sources.map((source) => {
      const { info } = source;
      const kind = info.isImage === true ? 'image' : info.hasVideo ? 'video' : 'audio';
      const entry: Record<string, unknown> = {
        id: source.id,
        file: lastComponent(source.sourcePath),
        path: source.sourcePath,
        kind,
        durationSec: seconds(info.duration),
      };
      if (info.width !== undefined) entry.width = info.width;
      if (info.height !== undefined) entry.height = info.height;
      if (info.frameRate !== undefined) entry.fps = seconds(info.frameRate);
      if (kind === 'video') entry.hasAudio = info.hasAudio === true;
      entry.onTimeline = uses.get(source.id) ?? 0;
      return entry;
    }),
  };
}
