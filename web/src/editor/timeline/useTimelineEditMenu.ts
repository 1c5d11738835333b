// The window's Edit and Clip menus act on the timeline while it is shown: cut, copy and paste of
// clips, the selection items, split at the playhead, delete, a gap at the playhead, closing all
// empty space and a freeze frame of the storyline clip under the playhead; speed, background
// removal and green screen open their inspector section for the selected clip, each only when the
// inspector offers that section for it. Items whose operation the timeline does not offer stay
// disabled.

import { useEffect, useRef, useState } from 'react';
import { publishTimelineEditMenu, type TimelineEditMenu } from '../../shell/editorMenus';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { Workspace } from '../workspace/useWorkspace';
import { useCopiedClipCount } from '../workspace/clipboard';
import { allClipsSelection, playheadSideSelection } from './keySelection';
import { FREEZE_HOLD_SEC } from '../clip_ops/speed';
import { backgroundRemovalAvailable, offersBackgroundRemoval } from '../background_removal/cutout';
import { offersGreenScreen } from '../green_screen/chromaEstimate';
import { requestInspectorSection } from '../workspace/inspectorReveal';
import { storylineClipAt } from '../clip_ops/timelineCommands';
import type { ClipLaneRef, TimelineClipRange } from '../clip_ops/timelineModel';
import type { TimelineCommands } from '../workspace/useTimelineCommands';

const GAP_SECONDS = 1;

/**
 * The one clip a selection holds, with the lane it was chosen on (null when whole or on both), as
 * the inspector shows it; nothing for an empty selection or several clips.
 */
export function soleSelectedClip(selection: readonly ClipLaneRef[]): ClipLaneRef | undefined {
  const first = selection[0];
  if (!first || selection.some((entry) => entry.clipId !== first.clipId)) return undefined;
  const lanes = new Set(selection.map((entry) => entry.lane));
  return { clipId: first.clipId, lane: lanes.size === 1 ? first.lane : null };
}

/** Which keying sections the inspector offers the selected clip: both need its picture shown. */
export function keyingOffers(
  selection: readonly ClipLaneRef[],
  clips: readonly ProjectClip[],
  sources: readonly ProjectSource[],
  removalAvailable: boolean,
): { backgroundRemoval: boolean; greenScreen: boolean } {
  const sole = soleSelectedClip(selection);
  const clip = sole && sole.lane !== 'audio' ? clips.find((c) => c.id === sole.clipId) : undefined;
  if (!clip) return { backgroundRemoval: false, greenScreen: false };
  const source = sources.find((s) => s.id === clip.sourceId);
  return { backgroundRemoval: removalAvailable && offersBackgroundRemoval(clip, source), greenScreen: offersGreenScreen(clip, source) };
}

export function useTimelineEditMenu(
  active: boolean,
  ws: Workspace,
  commands: TimelineCommands,
  ranges: readonly TimelineClipRange[],
  selection: readonly ClipLaneRef[],
  closable: boolean,
): void {
  const copied = useCopiedClipCount();
  const live = useRef({ ws, commands, ranges });
  live.current = { ws, commands, ranges };
  const idle = !ws.busy && !ws.addingMedia;
  const chosen = selection.length > 0;
  const some = ranges.length > 0;
  const magnet = ws.magneticTimeline;
  // Background removal runs only in the desktop application, on a machine that can run it.
  const desktop = ws.isDesktop;
  const [removalAvailable, setRemovalAvailable] = useState(false);
  useEffect(() => {
    let current = true;
    if (desktop) void backgroundRemovalAvailable().then((yes) => current && setRemovalAvailable(yes));
    return () => {
      current = false;
    };
  }, [desktop]);
  const offers = keyingOffers(selection, [...ws.clips, ...ws.liftedClips], ws.sources, desktop && removalAvailable);
  useEffect(() => {
    if (!active) return;
    const reveal = (section: string) => {
      live.current.ws.setInspectorCollapsed(false);
      requestInspectorSection(section);
    };
    const time = () => live.current.ws.playhead.get();
    const select = (entries: ClipLaneRef[]) => live.current.ws.setClipSelection(entries);
    const menu: TimelineEditMenu = {
      canCut: chosen && idle,
      canCopy: chosen && idle,
      canPaste: copied > 0 && idle,
      canSelectClips: some,
      canDeselectClips: chosen,
      canSplit: some && idle,
      canDelete: chosen && idle,
      canInsertGap: some && idle && !magnet,
      canCloseEmptySpace: closable && idle,
      canChangeSpeed: chosen && idle,
      canFreezeFrame: some && idle,
      canBackgroundRemoval: offers.backgroundRemoval,
      canGreenScreen: offers.greenScreen,
      canRecordVoiceover: false,
      cut: () => live.current.commands.handleCutClips(null),
      copy: () => live.current.commands.handleCopyClips(null),
      paste: () => live.current.commands.handlePasteClipsAtPlayhead(time()),
      selectAllClips: () => select(allClipsSelection(live.current.ranges)),
      deselectAllClips: () => select([]),
      selectAfterPlayhead: () => select(playheadSideSelection(live.current.ranges, time(), 'after')),
      selectBeforePlayhead: () => select(playheadSideSelection(live.current.ranges, time(), 'before')),
      split: () => live.current.commands.handleSplitAtPlayhead(time()),
      deleteSelection: () => live.current.commands.handleDeleteSelection(false),
      insertGap: () => live.current.commands.handleInsertGap(time(), GAP_SECONDS),
      closeEmptySpace: () => live.current.commands.handleCloseAllEmptySpace(),
      changeSpeed: () => reveal('speed'),
      freezeFrame: () => {
        const now = live.current.ws;
        const at = time();
        const clip = storylineClipAt({ clips: now.clips, lifted: now.liftedClips, headGapSec: now.headGapSec }, at);
        live.current.commands.handleInsertFreezeFrame(clip?.id ?? '', at, FREEZE_HOLD_SEC);
      },
      backgroundRemoval: () => reveal('ai_background_removal'),
      greenScreen: () => reveal('green_screen'),
    };
    publishTimelineEditMenu(menu);
    return () => publishTimelineEditMenu(null);
  }, [active, chosen, idle, some, magnet, copied, closable, offers.backgroundRemoval, offers.greenScreen]);
}
