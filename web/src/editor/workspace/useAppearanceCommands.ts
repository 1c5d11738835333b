// The workspace's appearance commands: every inspector setting of a clip (look values, colour, crop
// and flips, framing, keyframes, sound, speed, freeze length, zoom blocks, group looks) as one undoable
// step of the editor's history, and the live look preview that the preview pane draws while a field
// is still being dragged. A commit goes to the storyline when the clip is there, else to the tracks.

import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { DEFAULT_COLOR_GRADE, DEFAULT_SPOTLIGHT, isEffectClip, isTextClip, normalizeColorGrade, normalizeSpotlight } from '../../project/model/clips';
import { DEFAULT_BLUR, normalizeBlur } from '../../project/model/effectMoves';
import type { Ease } from '../../project/model/clipLook';
import { normalizeGroupLook } from '../../project/model/groupLook';
import type { ProjectSource } from '../../project/model/sources';
import {
  resetClipAudio,
  resetClipProperties,
  setClipBackgroundRemoval,
  setClipChromaKey,
  setClipCrop,
  setClipFraming,
  type CropChange,
  setClipProperties,
  setClipSound,
  setKeyframeEase,
  toggleKeyframe,
  toggleKeyframes,
} from '../clip_ops/appearance';
import { canShowSpeedBar, setClipSpeed, setFreezeLength } from '../clip_ops/speed';
import { groupLookOf, setGroupSpeed, type GroupMemberKind } from '../clip_ops/groupSpeed';
import { editGroupLookAsClip, groupCarrier, type GroupLookPatch } from '../clip_ops/groupLookEdits';
import { SHORTEST_ZOOM, setEffectZoom, trimZoomLength, withPreviewFraming, type ZoomPatch } from '../clip_ops/zoomEdits';
import type { AudioSettingsPatch } from '../clip_ops/appearance';
import { isFreezeFrame } from '../clip_ops/clipFields';
import type { ClipEdit } from './history';
import { clipPlaceAt, DEFAULT_KEYFRAME_SLACK, frameRateOf, groupPlaceAt, slackForClip } from './clipTime';

export type LookPatch = Readonly<Record<string, number>>;

export interface LookPreview {
  /** A clip's id, or a link group's id for a preview of the group's look. */
  clipId: string;
  patch: LookPatch;
  atSource: number | null;
}


/**
 * A zoom block's framing or length still being chosen, over the tracks it was made on: once those
 * change (a commit, an undo) it no longer shows.
 */
export interface EffectPreview {
  clipId: string;
  base: readonly LiftedClip[];
  framing?: { amount: number; x: number; y: number };
  seconds?: number;
}

/**
 * The look, keyframe and reset commands take a clip id or a link group's id: a group's look is edited
 * through its carrier clip, at the time from the group's start.
 */
export interface AppearanceCommands {
  lookPreview: LookPreview | null;
  effectPreview: EffectPreview | null;
  /** The framing a zoom block's control is being dragged to; null ends the preview. */
  handlePreviewEffectZoom(clipId: string, framing: { amount: number; x: number; y: number } | null): void;
  /** The length a zoom block's duration slider is being dragged to; null ends the preview. */
  handlePreviewEffectDuration(clipId: string, seconds: number | null): void;
  handlePreviewClipLook(clipId: string, patch: LookPatch | null, atLane: number): void;
  commitClipLook(clipId: string, patch: LookPatch, atLane: number): void;
  handleSetClipColor(ids: readonly string[], color: LookPatch | null, atLane: number): void;
  handleSetClipCrop(ids: readonly string[], change: CropChange | null, atLane: number): void;
  handleSetClipFraming(
    ids: readonly string[],
    framing: { fit?: 'fit' | 'fill'; blurBackground?: boolean },
    transform?: { clipId: string; patch: LookPatch; atLane: number },
  ): void;
  handleResetClipLook(clipId: string, settings: readonly string[]): void;
  /** Sound settings: numeric ones at the playhead (a keyframe there once animated), switches, channels and fades as they are. */
  handleSetClipAudio(ids: readonly string[], patch: AudioSettingsPatch, atLane: number): void;
  /** Every sound setting of the clips back to its default, keyframes included. */
  handleResetClipAudio(ids: readonly string[]): void;
  handleToggleKeyframe(clipId: string, setting: string, atLane: number, label: string): void;
  handleToggleKeyframes(clipId: string, settings: readonly string[], atLane: number, label: string): void;
  handleSetKeyframeEase(clipId: string, settings: readonly string[], atLane: number, ease: Ease): void;
  handleSetClipSpeed(id: string, percent: number, keepPitch?: boolean): void;
  handleSetSpeedBar(ids: readonly string[], shown: boolean): void;
  handleSetFreezeLength(clipId: string, seconds: number): void;
  freezePreview: FreezePreview | null;
  /** The length a freeze frame's duration field is being typed or scrubbed to; null ends the preview. */
  handlePreviewFreezeLength(clipId: string, seconds: number | null): void;
  handleSetEffectZoom(clipId: string, patch: ZoomPatch): void;
  handleSetZoomLength(clipId: string, seconds: number): void;
  /** The group's look at the playhead: an animated setting gets a keyframe there, the others a new value. */
  handleSetGroupLook(groupId: string, patch: GroupLookPatch, atLane?: number): void;
  handleSetEffectRecord(clipId: string, key: EffectRecordKey, patch: Readonly<Record<string, unknown>>): void;
  /** A cut-out picture of the clips (its file made by background removal); null removes it. */
  handleSetClipBackground(ids: readonly string[], record: unknown): void;
  /** The green screen key of the clips; null removes it. */
  handleSetClipChromaKey(ids: readonly string[], settings: unknown): void;
}

export type EffectRecordKey = 'blur' | 'spotlight' | 'colorGrade';

const EFFECT_RECORDS: Record<EffectRecordKey, { effect: string; fallback: object; normalize(value: unknown): object | undefined }> = {
  blur: { effect: 'blur', fallback: DEFAULT_BLUR, normalize: normalizeBlur },
  spotlight: { effect: 'spotlight', fallback: DEFAULT_SPOTLIGHT, normalize: normalizeSpotlight },
  colorGrade: { effect: 'colorGrade', fallback: DEFAULT_COLOR_GRADE, normalize: normalizeColorGrade },
};

interface Tip {
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  headGapSec: number;
}

export interface AppearanceHost {
  tip: { current: Tip };
  sources: readonly ProjectSource[];
  outputFps: number | undefined;
  applyClips(edit: ClipEdit): void;
  showUndoable(text: string): void;
}

const COLOR_SETTINGS = ['brightness', 'contrast', 'saturation', 'temperature', 'tint'];

export { canShowSpeedBar };

export function memberKindOf(sources: readonly ProjectSource[]) {
  return (clip: ProjectClip): GroupMemberKind => {
    if (isTextClip(clip) || isEffectClip(clip)) return 'held';
    const source = sources.find((s) => s.id === clip.sourceId);
    if (source?.info.isImage) return 'held';
    if (isFreezeFrame(clip) || !source || (!source.info.hasVideo && !source.info.hasAudio)) return 'fixed';
    return 'media';
  };
}

/** Whether the id names a link group rather than a clip. */
function isGroupId(tip: Tip, id: string): boolean {
  const all = [...tip.clips, ...tip.liftedClips];
  return !all.some((c) => c.id === id) && all.some((c) => c.linkGroupId === id);
}

/** How near a group keyframe an edit lands on it: one frame of the output. */
const groupSlack = (outputFps: number | undefined) => (typeof outputFps === 'number' && outputFps > 0 ? 1 / outputFps : DEFAULT_KEYFRAME_SLACK);

/** The lists with the look preview laid over its clip or group, as the preview pane shows them. */
export function withLookPreview(tip: Tip, preview: LookPreview | null, sources: readonly ProjectSource[], outputFps?: number): Tip {
  if (!preview) return tip;
  const { clipId, patch, atSource } = preview;
  if (isGroupId(tip, clipId)) {
    const edit = (list: ProjectClip[]) => setClipProperties(list, clipId, patch, atSource, groupSlack(outputFps));
    const clips = editGroupLookAsClip(tip.clips, clipId, edit) as ProjectClip[];
    const liftedClips = editGroupLookAsClip(tip.liftedClips, clipId, edit) as LiftedClip[];
    return clips === tip.clips && liftedClips === tip.liftedClips ? tip : { ...tip, clips, liftedClips };
  }
  const slack = slackForClip([...tip.clips, ...tip.liftedClips].find((c) => c.id === clipId), sources);
  const clips = setClipProperties(tip.clips, clipId, patch, atSource, slack);
  if (clips !== tip.clips) return { ...tip, clips };
  const liftedClips = setClipProperties(tip.liftedClips, clipId, patch, atSource, slack) as LiftedClip[];
  return liftedClips === tip.liftedClips ? tip : { ...tip, liftedClips };
}

/** The tracks with a zoom block's framing or length preview laid over it. */
export function withEffectPreview(tip: Tip, preview: EffectPreview | null): Tip {
  if (!preview || preview.base !== tip.liftedClips) return tip;
  const liftedClips = tip.liftedClips.map((clip) => {
    if (clip.id !== preview.clipId) return clip;
    const framed = preview.framing ? withPreviewFraming(clip, preview.framing) : clip;
    return preview.seconds === undefined ? framed : { ...framed, out: framed.in + Math.max(SHORTEST_ZOOM, preview.seconds) };
  });
  return { ...tip, liftedClips };
}

/** A freeze frame's length still being chosen, over the lists it was made on. */
export interface FreezePreview {
  clipId: string;
  base: { clips: readonly ProjectClip[]; liftedClips: readonly LiftedClip[] };
  seconds: number;
}

/**
 * The storyline with a freeze frame's length being chosen laid over it, while that clip stays
 * selected and the lists are still the ones the length was chosen on; the same record otherwise.
 * The timeline, the player and the transcript's layout all read this one.
 */
export function withFreezePreview<T extends Tip>(tip: T, freeze: FreezePreview | null, selected: readonly { clipId: string }[]): T {
  if (!freeze || freeze.base.clips !== tip.clips || freeze.base.liftedClips !== tip.liftedClips) return tip;
  if (!selected.some((entry) => entry.clipId === freeze.clipId)) return tip;
  const clips = setFreezeLength(tip.clips, freeze.clipId, freeze.seconds) as ProjectClip[];
  const liftedClips = setFreezeLength(tip.liftedClips, freeze.clipId, freeze.seconds) as LiftedClip[];
  return clips === tip.clips && liftedClips === tip.liftedClips ? tip : { ...tip, clips, liftedClips };
}

/** The lists with only a zoom block's length being chosen laid over them, as the timeline draws it. */
export function withLengthPreview(tip: Tip, effect: EffectPreview | null): Tip {
  if (effect?.seconds === undefined || effect.base !== tip.liftedClips) return tip;
  const seconds = Math.max(SHORTEST_ZOOM, effect.seconds);
  return { ...tip, liftedClips: tip.liftedClips.map((c) => (c.id === effect.clipId ? { ...c, out: c.in + seconds } : c)) };
}

export function useAppearanceCommands(host: AppearanceHost): AppearanceCommands {
  const live = useRef(host);
  live.current = host;
  const { t } = useTranslation('editor');
  const tRef = useRef(t);
  tRef.current = t;
  const [lookPreview, setLookPreview] = useState<LookPreview | null>(null);
  const [effectPreview, setEffectPreview] = useState<EffectPreview | null>(null);
  const [freezePreview, setFreezePreview] = useState<FreezePreview | null>(null);
  const handlePreviewFreezeLength = useCallback((clipId: string, seconds: number | null) => {
    const { clips, liftedClips } = live.current.tip.current;
    setFreezePreview(seconds === null || !Number.isFinite(seconds) ? null : { clipId, base: { clips, liftedClips }, seconds });
  }, []);

  const previewEffect = useCallback((clipId: string, change: Pick<EffectPreview, 'framing' | 'seconds'>) => {
    const base = live.current.tip.current.liftedClips;
    setEffectPreview((was) => {
      const next = { ...(was && was.clipId === clipId && was.base === base ? was : { clipId, base }), ...change };
      return next.framing === undefined && next.seconds === undefined ? null : next;
    });
  }, []);
  const handlePreviewEffectZoom = useCallback(
    (clipId: string, framing: { amount: number; x: number; y: number } | null) => previewEffect(clipId, { framing: framing ?? undefined }),
    [previewEffect],
  );
  const handlePreviewEffectDuration = useCallback(
    (clipId: string, seconds: number | null) => previewEffect(clipId, { seconds: seconds ?? undefined }),
    [previewEffect],
  );

  /** Runs an edit of several clips on both lists, as one step; whether anything changed. */
  const onBoth = useCallback((edit: (clips: ProjectClip[]) => ProjectClip[]): boolean => {
    const { clips, liftedClips } = live.current.tip.current;
    const story = edit(clips);
    const upper = edit(liftedClips) as LiftedClip[];
    if (story === clips && upper === liftedClips) return false;
    live.current.applyClips({ clips: story, lifted: upper });
    return true;
  }, []);

  /**
   * Runs an edit of clip lists on the list that holds the clip; one history step when it changed. For
   * a group's id the edit runs on the group's carrier clip and lands on every member.
   */
  const onList = useCallback((clipId: string, edit: (clips: ProjectClip[]) => ProjectClip[]): boolean => {
    const { clips, liftedClips } = live.current.tip.current;
    if (isGroupId(live.current.tip.current, clipId)) return onBoth((list) => editGroupLookAsClip(list, clipId, edit) as ProjectClip[]);
    if (clips.some((c) => c.id === clipId)) {
      const next = edit(clips);
      if (next !== clips) live.current.applyClips({ clips: next });
      return next !== clips;
    }
    if (!liftedClips.some((c) => c.id === clipId)) return false;
    const next = edit(liftedClips) as LiftedClip[];
    if (next !== liftedClips) live.current.applyClips({ clips, lifted: next });
    return next !== liftedClips;
  }, [onBoth]);

  const placeOf = useCallback((clipId: string, atLane: number) => {
    const { tip, sources, outputFps } = live.current;
    if (isGroupId(tip.current, clipId)) {
      const { clips, liftedClips, headGapSec } = tip.current;
      const place = groupPlaceAt(clips, liftedClips, headGapSec, clipId, atLane, frameRateOf(undefined, sources, outputFps));
      return { atSource: place?.atLocal ?? null, slack: groupSlack(outputFps) };
    }
    const clip = [...tip.current.clips, ...tip.current.liftedClips].find((c) => c.id === clipId);
    const place = clipPlaceAt(tip.current.clips, tip.current.liftedClips, tip.current.headGapSec, clipId, atLane, frameRateOf(clip, sources, outputFps));
    return { atSource: place?.atSource ?? null, slack: slackForClip(clip, sources) };
  }, []);

  const handlePreviewClipLook = useCallback(
    (clipId: string, patch: LookPatch | null, atLane: number) => {
      setLookPreview(patch === null ? null : { clipId, patch, atSource: placeOf(clipId, atLane).atSource });
    },
    [placeOf],
  );

  const commitClipLook = useCallback(
    (clipId: string, patch: LookPatch, atLane: number) => {
      setLookPreview(null);
      const { atSource, slack } = placeOf(clipId, atLane);
      onList(clipId, (clips) => setClipProperties(clips, clipId, patch, atSource, slack));
    },
    [onList, placeOf],
  );

  const handleSetClipColor = useCallback(
    (ids: readonly string[], color: LookPatch | null, atLane: number) => {
      setLookPreview(null);
      onBoth((clips) =>
        ids.reduce((list, id) => {
          if (color === null) return resetClipProperties(list, id, COLOR_SETTINGS);
          const { atSource, slack } = placeOf(id, atLane);
          return setClipProperties(list, id, color, atSource, slack);
        }, clips),
      );
    },
    [onBoth, placeOf],
  );

  const handleSetClipCrop = useCallback(
    (ids: readonly string[], change: CropChange | null, atLane: number) => {
      setLookPreview(null);
      onBoth((clips) => setClipCrop(clips, ids, change, (id) => placeOf(id, atLane)));
    },
    [onBoth, placeOf],
  );

  const handleSetClipFraming = useCallback(
    (ids: readonly string[], framing: { fit?: 'fit' | 'fill'; blurBackground?: boolean }, transform?: { clipId: string; patch: LookPatch; atLane: number }) => {
      setLookPreview(null);
      onBoth((clips) => {
        let list = setClipFraming(clips, ids, framing);
        if (transform) {
          const { atSource, slack } = placeOf(transform.clipId, transform.atLane);
          list = setClipProperties(list, transform.clipId, transform.patch, atSource, slack);
        }
        return list;
      });
    },
    [onBoth, placeOf],
  );

  const handleResetClipLook = useCallback(
    (clipId: string, settings: readonly string[]) => {
      setLookPreview(null);
      onList(clipId, (clips) => resetClipProperties(clips, clipId, settings));
    },
    [onList],
  );

  const handleSetClipAudio = useCallback(
    (ids: readonly string[], patch: AudioSettingsPatch, atLane: number) => {
      setLookPreview(null);
      onBoth((clips) => setClipSound(clips, ids, patch, (id) => placeOf(id, atLane)));
    },
    [onBoth, placeOf],
  );

  const handleResetClipAudio = useCallback(
    (ids: readonly string[]) => {
      setLookPreview(null);
      onBoth((clips) => resetClipAudio(clips, ids));
    },
    [onBoth],
  );

  const handleToggleKeyframes = useCallback(
    (clipId: string, settings: readonly string[], atLane: number, label: string) => {
      const { atSource, slack } = placeOf(clipId, atLane);
      if (atSource === null) return;
      const { clips, liftedClips } = live.current.tip.current;
      const all = [...clips, ...liftedClips];
      const before = isGroupId(live.current.tip.current, clipId) ? groupCarrier(groupLookOf(all, clipId), clipId) : all.find((c) => c.id === clipId);
      const hadKey = settings.some((name) => {
        const keys = (before?.keyframes as Record<string, { t: number }[]> | undefined)?.[name] ?? [];
        return keys.some((k) => Math.abs(k.t - atSource) <= slack);
      });
      const changed = onList(clipId, (list) =>
        settings.length === 1 ? toggleKeyframe(list, clipId, settings[0], atSource, slack) : toggleKeyframes(list, clipId, settings, atSource, slack),
      );
      if (changed) live.current.showUndoable(tRef.current(hadKey ? 'workspaceFeedback.keyframeRemoved' : 'workspaceFeedback.keyframeAdded', { label }));
    },
    [onList, placeOf],
  );

  const handleToggleKeyframe = useCallback(
    (clipId: string, setting: string, atLane: number, label: string) => handleToggleKeyframes(clipId, [setting], atLane, label),
    [handleToggleKeyframes],
  );

  const handleSetKeyframeEase = useCallback(
    (clipId: string, settings: readonly string[], atLane: number, ease: Ease) => {
      const { atSource, slack } = placeOf(clipId, atLane);
      if (atSource === null) return;
      onList(clipId, (clips) => setKeyframeEase(clips, clipId, [...settings], atSource, ease, slack));
    },
    [onList, placeOf],
  );

  const handleSetClipSpeed = useCallback(
    (id: string, percent: number, keepPitch?: boolean) => {
      const { tip, sources } = live.current;
      const { clips, liftedClips, headGapSec } = tip.current;
      const all = [...clips, ...liftedClips];
      if (!all.some((c) => c.id === id) && all.some((c) => c.linkGroupId === id)) {
        const keeps = keepPitch ?? normalizeGroupLook(all.find((c) => c.linkGroupId === id)?.groupLook)?.keepPitch !== false;
        const edit = setGroupSpeed(clips, headGapSec, liftedClips, id, percent, keeps, memberKindOf(sources));
        if (edit.storyline !== clips || edit.lifted !== liftedClips || edit.headGap !== headGapSec) {
          live.current.applyClips({ clips: [...edit.storyline], lifted: [...edit.lifted], headGapSec: edit.headGap });
        }
        return;
      }
      onList(id, (list) => {
        const sped = setClipSpeed(list, id, percent, keepPitch) as ProjectClip[];
        if (sped === list) return list;
        return sped.map((c) => (c.id === id && canShowSpeedBar(c) ? { ...c, speedBar: true } : c));
      });
    },
    [onList],
  );

  const handleSetSpeedBar = useCallback(
    (ids: readonly string[], shown: boolean) => {
      const wanted = new Set(ids);
      onBoth((clips) => {
        const next = clips.map((c) => (wanted.has(c.id) && canShowSpeedBar(c) && c.speedBar !== shown ? { ...c, speedBar: shown } : c));
        return next.some((c, i) => c !== clips[i]) ? next : clips;
      });
    },
    [onBoth],
  );

  const handleSetFreezeLength = useCallback(
    (clipId: string, seconds: number) => {
      setFreezePreview(null);
      onList(clipId, (clips) => setFreezeLength(clips, clipId, seconds) as ProjectClip[]);
    },
    [onList],
  );

  const handleSetEffectZoom = useCallback((clipId: string, patch: ZoomPatch) => {
    setEffectPreview(null);
    const { clips, liftedClips } = live.current.tip.current;
    const next = setEffectZoom(liftedClips, clipId, patch);
    if (next !== liftedClips) live.current.applyClips({ clips, lifted: [...next] });
  }, []);

  const handleSetZoomLength = useCallback((clipId: string, seconds: number) => {
    setEffectPreview(null);
    const { clips, liftedClips, headGapSec } = live.current.tip.current;
    const state = trimZoomLength({ clips, lifted: liftedClips, headGapSec }, clipId, seconds);
    if (state) live.current.applyClips({ clips: state.clips, lifted: state.lifted });
  }, []);

  const handleSetGroupLook = useCallback(
    (groupId: string, patch: GroupLookPatch, atLane = Number.NaN) => {
      const values: Record<string, number> = { ...patch.transform };
      if (patch.opacity !== undefined) values.opacity = patch.opacity;
      if (patch.volume !== undefined) values.volume = patch.volume;
      commitClipLook(groupId, values, atLane);
    },
    [commitClipLook],
  );

  const handleSetClipBackground = useCallback(
    (ids: readonly string[], record: unknown) => {
      setLookPreview(null);
      onBoth((clips) => setClipBackgroundRemoval(clips, ids, record));
    },
    [onBoth],
  );

  const handleSetClipChromaKey = useCallback(
    (ids: readonly string[], settings: unknown) => {
      setLookPreview(null);
      onBoth((clips) => setClipChromaKey(clips, ids, settings));
    },
    [onBoth],
  );

  const handleSetEffectRecord = useCallback(
    (clipId: string, key: EffectRecordKey, patch: Readonly<Record<string, unknown>>) => {
      const record = EFFECT_RECORDS[key];
      onList(clipId, (clips) => {
        const next = clips.map((clip) => {
          if (clip.id !== clipId || clip.effect !== record.effect) return clip;
          const current = record.normalize(clip[key]) ?? record.fallback;
          const written = record.normalize({ ...current, ...patch });
          if (JSON.stringify(written) === JSON.stringify(record.normalize(clip[key]))) return clip;
          const copy: ProjectClip = { ...clip };
          if (written) copy[key] = written;
          else delete copy[key];
          return copy;
        });
        return next.some((c, i) => c !== clips[i]) ? next : clips;
      });
    },
    [onList],
  );

  return useMemo(
    () => ({
      lookPreview,
      effectPreview,
      freezePreview,
      handlePreviewFreezeLength,
      handlePreviewEffectZoom,
      handlePreviewEffectDuration,
      handlePreviewClipLook,
      commitClipLook,
      handleSetClipColor,
      handleSetClipCrop,
      handleSetClipFraming,
      handleResetClipLook,
      handleSetClipAudio,
      handleResetClipAudio,
      handleToggleKeyframe,
      handleToggleKeyframes,
      handleSetKeyframeEase,
      handleSetClipSpeed,
      handleSetSpeedBar,
      handleSetFreezeLength,
      handleSetEffectZoom,
      handleSetZoomLength,
      handleSetGroupLook,
      handleSetEffectRecord,
      handleSetClipChromaKey,
      handleSetClipBackground,
    }),
    [
      lookPreview,
      effectPreview,
      freezePreview,
      handlePreviewFreezeLength,
      handlePreviewEffectZoom,
      handlePreviewEffectDuration,
      handlePreviewClipLook,
      commitClipLook,
      handleSetClipColor,
      handleSetClipCrop,
      handleSetClipFraming,
      handleResetClipLook,
      handleSetClipAudio,
      handleResetClipAudio,
      handleToggleKeyframe,
      handleToggleKeyframes,
      handleSetKeyframeEase,
      handleSetClipSpeed,
      handleSetSpeedBar,
      handleSetFreezeLength,
      handleSetEffectZoom,
      handleSetZoomLength,
      handleSetGroupLook,
      handleSetEffectRecord,
      handleSetClipChromaKey,
      handleSetClipBackground,
    ],
  );
}
