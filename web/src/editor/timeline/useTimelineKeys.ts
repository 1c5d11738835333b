// The editor's keys that act on the timeline wherever no field, menu or dialog has the key: copy,
// cut and paste of clips, a dip at the playhead, split, the selection keys, removing before or
// after the playhead, zoom, nudge (selected keyframes before clips), moving the selected clip a place
// earlier or later, Escape (closing an open group first, then
// the keyframe selection), delete (a selected transition, then selected keyframes, before any clip), and the
// playhead's jumps by clip edge, keyframe, frame, second and to either end.

import { useEffect, useRef } from 'react';
import { matchesAnyShortcut, matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import type { Workspace } from '../workspace/useWorkspace';
import { timelineClipboard } from '../workspace/clipboard';
import { marksAtTime } from '../workspace/keyframeMarks';
import { allClipsSelection, clipEdgeFrom, frameAt, keyframeFrom, neighbourClip, playheadSideSelection } from './keySelection';
import type { ClipLaneRef, TimelineClipRange } from '../clip_ops/timelineModel';
import type { TimelineCommands } from '../workspace/useTimelineCommands';

export interface TimelineKeyInput {
  active: boolean;
  ws: Workspace;
  commands: TimelineCommands;
  ranges: readonly TimelineClipRange[];
  selection: readonly ClipLaneRef[];
  duration: number;
  zoom(direction: 'in' | 'out' | 'fit'): void;
}

// Ctrl or Cmd with these keys would zoom or search the page itself.
const PAGE_KEYS = new Set(['=', '+', '-', '0', 'f', 'F']);

export function useTimelineKeys(input: TimelineKeyInput): void {
  const live = useRef(input);
  live.current = input;
  const { active } = input;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (event.defaultPrevented || isTextEntry(target) || isDialogOpen() || isMenuOrSelectOpen()) return;
      const { ws, commands, ranges, selection, duration, zoom } = live.current;
      const act = (run: () => unknown) => {
        event.preventDefault();
        run();
      };
      const playhead = ws.playhead.get();
      const idle = !ws.busy && !ws.addingMedia;
      // The media panel has a clipboard of its own.
      const inMediaPanel = target?.closest('[data-media-panel]') !== null && target !== null;
      const seek = (time: number) => ws.playhead.set(Math.min(duration, Math.max(0, time)));
      if (!inMediaPanel && matchesShortcut(event, 'copy-clips')) {
        if (selection.length > 0) act(() => commands.handleCopyClips(null));
      } else if (!inMediaPanel && matchesShortcut(event, 'cut-clips')) {
        if (selection.length > 0 && idle) act(() => commands.handleCutClips(null));
      } else if (!inMediaPanel && matchesShortcut(event, 'paste-clips')) {
        if (timelineClipboard.copiedClipCount() > 0) act(() => commands.handlePasteClipsAtPlayhead(playhead));
      } else if (matchesShortcut(event, 'add-transition')) {
        if (idle) act(() => ws.transitions.addAtTime(playhead));
      } else if (matchesShortcut(event, 'split')) {
        // Only Ctrl or Cmd shortcuts take the key from the page; a plain S stays a typed letter elsewhere.
        if (event.ctrlKey || event.metaKey) event.preventDefault();
        if (idle) commands.handleSplitAtPlayhead(playhead);
      } else if (!inMediaPanel && matchesShortcut(event, 'select-all')) {
        act(() => ws.setClipSelection(allClipsSelection(ranges)));
      } else if (matchesShortcut(event, 'deselect-all')) {
        act(() => ws.setClipSelection([]));
      } else if (matchesShortcut(event, 'select-forward') || matchesShortcut(event, 'select-backward')) {
        const side = matchesShortcut(event, 'select-forward') ? 'after' : 'before';
        act(() => ws.setClipSelection(playheadSideSelection(ranges, playhead, side)));
      } else if (matchesShortcut(event, 'ripple-trim-left') || matchesShortcut(event, 'ripple-trim-right')) {
        // The letter stays the page's: a trim never takes the key's default.
        if (!idle) return;
        const next = commands.handleRippleTrimAtPlayhead(playhead, matchesShortcut(event, 'ripple-trim-left') ? 'left' : 'right');
        if (next !== null) ws.playhead.set(next);
      } else if (matchesShortcut(event, 'zoom-in')) act(() => zoom('in'));
      else if (matchesShortcut(event, 'zoom-out')) act(() => zoom('out'));
      else if (matchesShortcut(event, 'zoom-fit')) act(() => zoom('fit'));
      else if (matchesShortcut(event, 'select-prev-clip') || matchesShortcut(event, 'select-next-clip')) {
        const next = neighbourClip(ranges, selection, matchesShortcut(event, 'select-next-clip') ? 1 : -1, playhead);
        act(() => next && ws.setClipSelection([next]));
      } else if (matchesShortcut(event, 'nudge-left') || matchesShortcut(event, 'nudge-right')) {
        const frames = matchesShortcut(event, 'nudge-left') ? -1 : 1;
        if (idle && ws.selectedKeyframes.length > 0) {
          // Selected keys move by frames of the output (30 fps when it has no rate).
          const fps = ws.output?.fps && ws.output.fps > 0 ? ws.output.fps : 30;
          act(() => ws.handleMoveKeyframes(ws.selectedKeyframes, ((event.shiftKey ? 10 : 1) * frames) / fps));
          return;
        }
        if (selection.length === 0 || !idle) return;
        act(() => commands.handleNudgeSelection(event.shiftKey ? frames * 10 : frames));
      } else if (event.key === 'Escape' && !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey) {
        if (document.fullscreenElement) return;
        // The open group closes first; the selection goes with the next Escape.
        if (ws.openGroupId) ws.handleOpenGroup(null);
        else if (ws.transitions.selected) ws.transitions.select(null);
        else if (ws.selectedKeyframes.length > 0) ws.handleSelectKeyframes([]);
        else if (selection.length > 0) ws.setClipSelection([]);
      } else if (matchesShortcut(event, 'delete-clip') || matchesShortcut(event, 'delete-close-gap')) {
        if (!idle) return;
        // A selected transition is what the key deletes, never the clips around it.
        const transition = ws.transitions.selected;
        if (transition) {
          act(() => ws.transitions.remove(transition));
          return;
        }
        if (ws.selectedKeyframes.length > 0) {
          act(() => ws.handleRemoveKeyframes(ws.selectedKeyframes));
          return;
        }
        if (selection.length === 0) return;
        const closeGap = matchesShortcut(event, 'delete-close-gap');
        act(() => commands.handleDeleteSelection(closeGap));
      } else if (matchesShortcut(event, 'move-clip-earlier') || matchesShortcut(event, 'move-clip-later')) {
        if (selection.length === 0 || !idle) return;
        act(() => commands.handleMoveSelectionSlot(matchesShortcut(event, 'move-clip-earlier') ? -1 : 1));
      } else if (matchesShortcut(event, 'second-back')) act(() => seek(playhead - 1));
      else if (matchesShortcut(event, 'second-forward')) act(() => seek(playhead + 1));
      else if (matchesShortcut(event, 'frame-back') || matchesShortcut(event, 'frame-forward')) {
        const step = frameAt(ranges, playhead, (id) => ws.sources.find((s) => s.id === id)?.info.frameRate);
        act(() => seek(playhead + (matchesShortcut(event, 'frame-back') ? -step : step)));
      } else if (matchesShortcut(event, 'clip-edge-prev') || matchesShortcut(event, 'clip-edge-next')) {
        const edge = clipEdgeFrom(ranges, playhead, matchesShortcut(event, 'clip-edge-next') ? 1 : -1);
        act(() => edge !== null && seek(edge));
      } else if (matchesShortcut(event, 'keyframe-prev') || matchesShortcut(event, 'keyframe-next')) {
        const key = keyframeFrom(ranges, selection, playhead, matchesShortcut(event, 'keyframe-next') ? 1 : -1);
        act(() => {
          if (key === null) return;
          seek(key);
          // Selected keys give way to the ones at the second the playhead jumped to.
          if (ws.selectedKeyframes.length > 0) ws.handleSelectKeyframes(marksAtTime(ranges, new Set(selection.map((e) => e.clipId)), key));
        });
      } else if (matchesShortcut(event, 'timeline-start')) act(() => seek(0));
      else if (matchesShortcut(event, 'timeline-end')) act(() => seek(duration));
      else if ((event.ctrlKey || event.metaKey) && !event.altKey && PAGE_KEYS.has(event.key) && !matchesAnyShortcut(event)) event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
