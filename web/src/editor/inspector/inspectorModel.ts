// What the inspector shows for a selection: how the selected clips are classified (one clip, a
// closed link group, several loose clips, nothing), which facts of a media clip decide its tabs, and
// the small value rules its sections share (the crop cap, the short duration form).

import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { isFreezeFrame } from '../clip_ops/clipFields';
import type { ClipLaneRef } from '../clip_ops/timelineModel';

export type InspectorLane = 'video' | 'audio' | null;
export type SourceKind = 'image' | 'video' | 'audio' | 'unknown';

export type InspectorSelection =
  | { type: 'none' }
  | { type: 'clip'; clipId: string; sourceId: string; kind: SourceKind; lane: InspectorLane; lifted: boolean }
  | { type: 'group'; groupId: string; clipIds: string[]; hasPicture: boolean; hasSound: boolean }
  | { type: 'multi'; clipIds: string[] };

export const INSPECTOR_TABS = ['video', 'audio', 'effects', 'text', 'animation'] as const;
export type InspectorTab = (typeof INSPECTOR_TABS)[number];

export function sourceKind(source: ProjectSource | undefined): SourceKind {
  if (!source) return 'unknown';
  if (source.info.isImage) return 'image';
  return source.info.hasVideo ? 'video' : 'audio';
}

const groupOf = (clip: ProjectClip | undefined) =>
  typeof clip?.linkGroupId === 'string' && clip.linkGroupId !== '' ? clip.linkGroupId : undefined;

export function classifyInspectorSelection(
  entries: readonly ClipLaneRef[],
  storylineClips: readonly ProjectClip[],
  sources: readonly ProjectSource[],
  liftedClips: readonly LiftedClip[],
  openGroupId: string | null,
): InspectorSelection {
  const byId = new Map<string, ProjectClip>();
  for (const clip of storylineClips) byId.set(clip.id, clip);
  const liftedIds = new Set(liftedClips.map((c) => c.id));
  for (const clip of liftedClips) byId.set(clip.id, clip);
  const lanes = new Map<string, Set<InspectorLane>>();
  for (const entry of entries) {
    if (!byId.has(entry.clipId)) continue;
    const set = lanes.get(entry.clipId) ?? new Set<InspectorLane>();
    set.add(entry.lane);
    lanes.set(entry.clipId, set);
  }
  const ids = [...lanes.keys()];
  if (ids.length === 0) return { type: 'none' };
  const kindOf = (clip: ProjectClip) =>
    isTextClip(clip) ? 'text' : sourceKind(sources.find((s) => s.id === clip.sourceId));
  if (ids.length > 1) {
    const groupId = groupOf(byId.get(ids[0]));
    if (groupId !== undefined && groupId !== openGroupId && ids.every((id) => groupOf(byId.get(id)) === groupId)) {
      const members = [...byId.values()].filter((c) => groupOf(c) === groupId);
      if (members.length === ids.length) {
        const kinds = members.map(kindOf);
        return {
          type: 'group',
          groupId,
          clipIds: ids,
          hasPicture: kinds.some((k) => k === 'video' || k === 'image' || k === 'text'),
          hasSound: kinds.some((k) => k === 'video' || k === 'audio'),
        };
      }
    }
    return { type: 'multi', clipIds: ids };
  }
  const clip = byId.get(ids[0])!;
  const selected = lanes.get(ids[0])!;
  const lane: InspectorLane =
    selected.has(null) || (selected.has('video') && selected.has('audio')) ? null : [...selected][0] ?? null;
  return {
    type: 'clip',
    clipId: clip.id,
    sourceId: clip.sourceId,
    kind: sourceKind(sources.find((s) => s.id === clip.sourceId)),
    lane,
    lifted: liftedIds.has(clip.id),
  };
}

/** What a media clip shows, which decides its tabs and sections. */
export interface MediaClipFacts {
  isImage: boolean;
  hasVideo: boolean;
  isFreeze: boolean;
  hasAudio: boolean;
  showsPicture: boolean;
  showsSound: boolean;
  stillOnTrack: boolean;
  lifted: boolean;
}

export function mediaClipFacts(
  clip: ProjectClip,
  source: ProjectSource | undefined,
  lane: InspectorLane,
  lifted: boolean,
): MediaClipFacts {
  const isImage = source?.info.isImage === true;
  const hasVideo = source !== undefined && source.info.hasVideo && !isImage;
  const isFreeze = isFreezeFrame(clip);
  const hasAudio = source?.info.hasAudio === true && !isFreeze;
  const showsPicture = (hasVideo || isImage) && lane !== 'audio';
  const showsSound = hasAudio && clip.audioEnabled !== false && (lane !== 'video' || clip.linked !== false);
  return {
    isImage,
    hasVideo,
    isFreeze,
    hasAudio,
    showsPicture,
    showsSound,
    stillOnTrack: isImage && lifted && showsPicture,
    lifted,
  };
}

/** The tab bar of a media clip; empty when it shows no picture (its sections then stand untabbed). */
export function mediaClipTabs(facts: MediaClipFacts): InspectorTab[] {
  if (!facts.showsPicture) return [];
  if (facts.showsSound) return ['video', 'audio', 'effects'];
  if (facts.stillOnTrack) return ['video', 'animation', 'effects'];
  return ['video', 'effects'];
}

/** The tab a body shows: the current one when the body has it, else its first. */
export const tabWithin = (current: InspectorTab, tabs: readonly InspectorTab[]): InspectorTab | undefined =>
  tabs.includes(current) ? current : tabs[0];

export const isMediaClip = (clip: ProjectClip) => !isTextClip(clip) && !isEffectClip(clip);

export const CROP_LIMIT = 95;

/** The most one crop side may take while its opposite side takes `opposite` percent. */
export const cropSideMax = (opposite: number) => Math.max(0, CROP_LIMIT - (Number.isFinite(opposite) ? opposite : 0));

/** Seconds in the short form: "4.5s", "42s", "2m 05s", "1h 04m"; "0s" for nothing. */
export function shortDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0s';
  if (seconds < 10) return `${seconds.toFixed(1)}s`;
  if (seconds < 60) return `${Math.round(seconds)}s`;
  const whole = Math.round(seconds);
  if (whole < 3600) return `${Math.floor(whole / 60)}m ${String(whole % 60).padStart(2, '0')}s`;
  return `${Math.floor(whole / 3600)}h ${String(Math.floor((whole % 3600) / 60)).padStart(2, '0')}m`;
}
