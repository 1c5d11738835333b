// The canvas overlay's side of the preview pane: the items at the playhead (pictures, groups and
// texts in their stacking order), where a drag's preview and commit go, the region of a selected
// blur or spotlight clip, and the entries of the canvas menu, each through the editor's commands.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { normalizeGroupLook } from '../../project/model/groupLook';
import type { ProjectSource } from '../../project/model/sources';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { videoTrackOf } from '../../project/model/tracks';
import { resetClipProperties } from '../clip_ops/appearance';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { textClipStateAt, textClipStyleAt } from '../render/textAnimation';
import { useTimelineCommands } from '../workspace/useTimelineCommands';
import type { WordMenuItem } from '../kit/WordMenu';
import { useWorkspace } from '../workspace/useWorkspace';
import { framingChoice, trackMoves, type TrackMove } from './canvasMenu';
import type { CanvasOverlayProps } from './CanvasOverlay';
import { effectRegionAt, type Region, type RegionEffect } from './effectRegion';
import { overlayItems, stackTexts, type CanvasLayer, type CanvasPreview, type Frame, type OverlayItem, type Pose } from '../stage/overlayModel';
import { cropAt } from '../playback/pieceLook';
import type { Stage } from '../stage/PreviewStage';
import { textBlockBox } from './textBox';
import { textClipsAt } from '../stage/TextLayer';

export interface RegionPreview {
  clipId: string;
  effect: RegionEffect;
  patch: Partial<Region>;
}

/** The lifted clips with a region drag's preview laid over its clip. */
export function useRegionPreview(lifted: LiftedClip[]) {
  const [preview, setRegionPreview] = useState<RegionPreview | null>(null);
  const liftedClips = useMemo(
    () => (preview ? lifted.map((c) => (c.id === preview.clipId ? { ...c, [preview.effect]: { ...(c[preview.effect] as object | undefined), ...preview.patch } } : c)) : lifted),
    [lifted, preview],
  );
  return { liftedClips, setRegionPreview };
}

const RESET_SETTINGS = ['x', 'y', 'scale'];

/** Renders again each time the page loads a font, so texts are measured again in it. */
function useFontLoads(): void {
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const bump = () => setLoads((n) => n + 1);
    window.addEventListener('lumenquill:custom-font-loaded', bump);
    document.fonts?.addEventListener?.('loadingdone', bump);
    return () => {
      window.removeEventListener('lumenquill:custom-font-loaded', bump);
      document.fonts?.removeEventListener?.('loadingdone', bump);
    };
  }, []);
  void loads;
}

interface CanvasInput {
  frame: Frame;
  stage: Stage;
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  sources: readonly ProjectSource[];
  output: { width: number; height: number };
  setCanvasPreview(preview: CanvasPreview | null): void;
  setRegionPreview(preview: RegionPreview | null): void;
  pause(): void;
}

export function useCanvasEditing({ frame, stage, clips, liftedClips, sources, output, setCanvasPreview, setRegionPreview, pause }: CanvasInput): Omit<CanvasOverlayProps, 'frame'> {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const { time } = stage;
  // The canvas's items follow the stage's layers with the texts at the playhead among them by track,
  // grouped clips (texts too) as one item unless their group is open.
  useFontLoads();
  const items = (() => {
    const texts = textClipsAt(liftedClips, time).flatMap((clip): CanvasLayer[] => {
      // Where the text is drawn now: its keyed position and size at the playhead.
      const style = textClipStyleAt(clip, time);
      const content = textBlockBox(style, frame);
      if (!content) return [];
      const motion = textClipStateAt(clip, time);
      return [
        {
          id: clip.id,
          groupId: stage.groupOf(clip),
          track: videoTrackOf(clip),
          content,
          own: { x: 0, y: 0, scale: 100, rotation: 0 },
          moves: stage.movesAbove(videoTrackOf(clip)),
          sourceTime: null,
          text: { x: style.x, y: style.y, scale: style.fontSize },
          motion: { x: motion.translate.x, y: motion.translate.y, scale: motion.scale },
        },
      ];
    });
    return overlayItems(frame, stackTexts(stage.canvasLayers, texts), stage.groupTransform, workspace.openGroupId);
  })();
  const textDrag = useRef<{ id: string; keyed: boolean } | null>(null);
  // A text whose place or size is keyed is moved as the inspector moves it: by a key at the playhead.
  const keyedText = (id: string) => {
    const tracks = liftedClips.find((c) => c.id === id)?.keyframes as Record<string, unknown[] | undefined> | undefined;
    return ['x', 'y', 'textFontSize'].some((name) => (tracks?.[name]?.length ?? 0) > 0);
  };
  const keyedPose = (pose: Pose) => ({ x: pose.x, y: pose.y, textFontSize: pose.scale });
  const previewCanvas = (preview: CanvasPreview | null) => {
    setCanvasPreview(preview);
    if (preview?.kind === 'text') {
      textDrag.current = { id: preview.id, keyed: textDrag.current?.id === preview.id ? textDrag.current.keyed : keyedText(preview.id) };
      if (textDrag.current.keyed) workspace.handlePreviewClipLook(preview.id, keyedPose(preview.pose), time);
      else workspace.handlePreviewTextStyle(preview.id, { x: preview.pose.x, y: preview.pose.y, fontSize: preview.pose.scale });
    } else if (textDrag.current !== null) {
      if (textDrag.current.keyed) workspace.handlePreviewClipLook(textDrag.current.id, null, time);
      else workspace.handlePreviewTextStyle(textDrag.current.id, null);
      textDrag.current = null;
    }
  };
  const commitCanvas = (item: OverlayItem, pose: Pose) => {
    if (item.kind === 'text' && keyedText(item.id)) workspace.commitClipLook(item.id, keyedPose(pose), time);
    else if (item.kind === 'text') workspace.handleSetTextStyle(item.id, { x: pose.x, y: pose.y, fontSize: pose.scale });
    else if (item.kind === 'group') workspace.handleSetGroupLook(item.id, { transform: pose }, time);
    else workspace.handleSetClipTransform(item.id, pose, item.sourceTime);
  };
  const membersOf = (item: OverlayItem) => (item.kind === 'group' ? [...clips, ...liftedClips].filter((c) => linkGroupOf(c) === item.id).map((c) => c.id) : [item.id]);
  const canvasSelected = (item: OverlayItem) => {
    const chosen = new Set(workspace.clipSelection.filter((entry) => entry.lane !== 'audio').map((entry) => entry.clipId));
    return membersOf(item).every((id) => chosen.has(id));
  };
  const selectCanvasItem = (item: OverlayItem) => workspace.setClipSelection(membersOf(item).map((clipId) => ({ clipId, lane: null })));
  const storedText = (clipId: string) => {
    const clip = workspace.liftedClips.find((c) => c.id === clipId);
    return clip && isTextClip(clip) ? normalizeTextStyle(clip.text) : null;
  };
  const textEditing = {
    storedStyle: storedText,
    preview: workspace.handlePreviewTextStyle,
    commit: workspace.handleSetTextStyle,
    pause,
  };
  const timeline = useTimelineCommands();
  const selectedId = workspace.clipSelection.length === 1 ? workspace.clipSelection[0]!.clipId : null;
  const shownRegion = selectedId && workspace.clipSelection[0]!.lane !== 'audio' ? effectRegionAt(liftedClips, selectedId, time) : null;
  const canvasRegion =
    shownRegion && selectedId
      ? {
          clipId: selectedId,
          region: shownRegion.region,
          moves: stage.movesAbove(videoTrackOf(liftedClips.find((c) => c.id === selectedId)!)),
          preview: (patch: Partial<Region> | null) => setRegionPreview(patch ? { clipId: selectedId, effect: shownRegion.effect, patch } : null),
          commit: (patch: Partial<Region>) => workspace.handleSetEffectRecord(selectedId, shownRegion.effect, patch),
          menu: (): WordMenuItem[] => [
            ...(workspace.inspectorCollapsed ? [{ label: t('preview.canvasMenu.openInspector'), run: () => workspace.setInspectorCollapsed(false) }] : []),
            { label: t('preview.canvasMenu.deleteClip'), run: () => timeline.handleRemoveClip(selectedId, 'video', false), danger: true },
          ],
        }
      : null;
  const canvasMenu = (item: OverlayItem): WordMenuItem[] => {
    const entries: WordMenuItem[] = [];
    const entry = (key: string, run: () => void, extra: Partial<WordMenuItem> = {}) => entries.push({ label: t(`preview.canvasMenu.${key}`), run, ...extra });
    const first = membersOf(item)[0];
    const clip: ProjectClip | undefined = [...clips, ...liftedClips].find((c) => c.id === item.id);
    const lifted: LiftedClip | null = liftedClips.find((c) => c.id === item.id) ?? null;
    if (item.kind === 'group' && first) entry('ungroup', () => timeline.handleToggleClipGroup(first));
    if (item.kind === 'picture' && clip) {
      const source = sources.find((s) => s.id === clip.sourceId);
      const crop = cropAt(clip, item.sourceTime ?? 0);
      const picture = source?.info.width && source.info.height ? { width: (source.info.width * (100 - crop.left - crop.right)) / 100, height: (source.info.height * (100 - crop.top - crop.bottom)) / 100 } : null;
      const choice = framingChoice(clip.fit === 'fill' ? 'fill' : 'fit', item.own, picture, output);
      const atLane = item.sourceTime ?? 0;
      entry(choice.fit === 'fit' ? 'fitCanvas' : 'fillCanvas', () =>
        workspace.handleSetClipFraming([item.id], { fit: choice.fit }, { clipId: item.id, patch: { x: 0, y: 0, ...(choice.scale === null ? {} : { scale: choice.scale }) }, atLane }),
      );
    }
    if (item.kind === 'text' && item.text && (item.text.x !== 50 || item.text.y !== 50)) entry('resetPosition', () => workspace.handleSetTextStyle(item.id, { x: 50, y: 50 }));
    if (item.kind === 'picture' && clip && resetClipProperties([clip], clip.id, RESET_SETTINGS)[0] !== clip) entry('resetPositionSize', () => workspace.handleResetClipLook(item.id, RESET_SETTINGS));
    if (item.kind === 'group') {
      const member = liftedClips.find((c) => linkGroupOf(c) === item.id) ?? clips.find((c) => linkGroupOf(c) === item.id);
      const look = member ? normalizeGroupLook(member.groupLook) : null;
      const moved = item.own.x !== 0 || item.own.y !== 0 || item.own.scale !== 100 || RESET_SETTINGS.some((name) => (look?.keyframes?.[name]?.length ?? 0) > 0);
      if (moved) entry('resetPositionSize', () => workspace.handleResetClipLook(item.id, RESET_SETTINGS));
    }
    if (item.kind !== 'group' && clip) {
      const moves = trackMoves(lifted, item.kind === 'text', liftedClips);
      const hint = (move: TrackMove) => (move.blocked ? { disabledHint: t(`preview.canvasMenu.${move.blocked === 'overlap' ? 'trackTaken' : 'onMainTrack'}`) } : {});
      const start = lifted?.connectStartSec ?? 0;
      if (moves.forward) entry('bringForward', () => timeline.handleMoveLiftedClip(item.id, start, moves.forward!.track), hint(moves.forward));
      if (moves.backward) entry('sendBackward', () => timeline.handleMoveLiftedClip(item.id, start, moves.backward!.track), hint(moves.backward));
    }
    if (workspace.inspectorCollapsed) entry('openInspector', () => workspace.setInspectorCollapsed(false));
    if (first) entry(item.kind === 'group' ? 'deleteGroup' : 'deleteClip', () => timeline.handleRemoveClip(first, 'video', false), { danger: true });
    return entries;
  };


  return {
    items,
    onPreview: previewCanvas,
    onCommit: commitCanvas,
    onOpenGroup: workspace.handleOpenGroup,
    openGroupId: workspace.openGroupId,
    onSelect: selectCanvasItem,
    textEditing,
    menuFor: canvasMenu,
    region: canvasRegion,
    isSelected: canvasSelected,
  };
}
