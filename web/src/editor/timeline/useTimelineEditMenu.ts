// The window's Edit and Clip menus act on the timeline while it is shown: cut, copy and paste of
// clips, the selection items, split at the playhead, delete, a gap at the playhead, closing all
// empty space and a freeze frame of the storyline clip under the playhead. Items whose operation
// the timeline does not offer stay disabled.

import { useEffect, useRef } from 'react';
import { publishTimelineEditMenu, type TimelineEditMenu } from '../../shell/editorMenus';
import type { Workspace } from '../workspace/useWorkspace';
import { useCopiedClipCount } from './clipboard';
import { allClipsSelection, playheadSideSelection } from './keySelection';
import { FREEZE_HOLD_SEC } from '../clip_ops/speed';
import { requestInspectorSection } from '../workspace/inspectorReveal';
import { storylineClipAt } from './timelineCommands';
import type { ClipLaneRef, TimelineClipRange } from './timelineModel';
import type { TimelineCommands } from './useTimelineCommands';

const GAP_SECONDS = 1;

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
  useEffect(() => {
    if (!active) return;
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
      canBackgroundRemoval: false,
      canGreenScreen: false,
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
      changeSpeed: () => {
        live.current.ws.setInspectorCollapsed(false);
        requestInspectorSection('speed');
      },
      freezeFrame: () => {
        const now = live.current.ws;
        const at = time();
        const clip = storylineClipAt({ clips: now.clips, lifted: now.liftedClips, headGapSec: now.headGapSec }, at);
        live.current.commands.handleInsertFreezeFrame(clip?.id ?? '', at, FREEZE_HOLD_SEC);
      },
      backgroundRemoval: () => undefined,
      greenScreen: () => undefined,
    };
    publishTimelineEditMenu(menu);
    return () => publishTimelineEditMenu(null);
  }, [active, chosen, idle, some, magnet, copied, closable]);
}
