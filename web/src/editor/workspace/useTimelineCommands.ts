// The timeline commands bound to the open project: each reads the workspace's edit as it is when
// called, applies the result as one undoable step with its notice, and moves the selection.

import { useMemo, useRef } from 'react';
import type { ProjectClip } from '../../project/model/clips';
import { useTranslation } from 'react-i18next';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import type { SnapTarget } from '../clip_ops/blockMove';
import type { ClipEdge, EdgeLimits } from '../clip_ops/edgeTrim';
import { minPieceOf } from '../clip_ops/pieces';
import { inCardSources, soundOnlySources, type Lane } from '../clip_ops/timelineModel';
import { noticeText } from './noticeText';
import { useWorkspace, type Workspace } from './useWorkspace';
import { decodeSyncSamples } from './waveformLoader';
import { syncByWaveform } from './waveformSync';
import { timelineClipboard } from './clipboard';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { requestInspectorSection } from './inspectorReveal';
import { clipboardRecord } from '../clip_ops/timelineClipboard';
import { closeAllGaps, closeEmptySpaceAt, closeGap, copyClips, cutClips, deleteEmptyTrack, deleteSelection, detachAudio, duplicateClipsOf, filesOf, freezeFrameAt, insertGapAt, menuEntries, pasteClips, resizeGap, restoreLane, rippleTrimAtPlayhead, splitAtPlayhead, spokenWordsOf, toggleClipGroup, trimEdge, type CommandContext, type ClipboardTake, type CommandOutcome, type Notice } from '../clip_ops/timelineCommands';
import { dropLiftedClip, liftClip, moveClipAudio, moveClipToTime, moveLiftedClip, moveSelectionBy, moveSelectionSlot, moveVideoSelectionToTrack, nudgeSelection } from '../clip_ops/timelineMoves';
import { frameAspect } from '../clip_ops/groups';

/** The least piece a split leaves: one frame of its source, else the default. */

export const contextOf = (ws: Workspace): CommandContext => ({
  state: { clips: ws.clips, lifted: ws.liftedClips, headGapSec: ws.headGapSec },
  magnet: ws.magneticTimeline,
  selection: ws.clipSelection,
  openGroupId: ws.openGroupId,
  aspect: frameAspect(ws.output),
  soundOnly: soundOnlySources(ws.sources),
  fileOf: filesOf(ws.sources),
  ...(ws.speechDocument ? { spokenWords: spokenWordsOf(ws.speechDocument.words, ws.speechDocument.owners) } : {}),
});

export function useTimelineCommands() {
  const ws = useWorkspace();
  const { t } = useTranslation('editor');
  const live = useRef(ws);
  live.current = ws;
  return useMemo(() => {
    const say = (notice: Notice): string => noticeText(t, notice);
    const frameRateOf = (sourceId: string) => live.current.sources.find((s) => s.id === sourceId)?.info.frameRate;
    const pieceOf = (clip: ProjectClip) => minPieceOf(frameRateOf(clip.sourceId));
    const run = (make: (ctx: CommandContext) => CommandOutcome, how?: 'insert'): boolean => {
      const now = live.current;
      if (now.busy) return false;
      return land(make(contextOf(now)), how);
    };
    /** A paste lands through the transcript's paste; an insert is told to the timeline first. */
    const land = (outcome: CommandOutcome, how: 'edit' | 'paste' | 'insert' = 'edit'): boolean => {
      const now = live.current;
      if (outcome === null) return false;
      if ('refused' in outcome) {
        now.showInfo(say(outcome.refused));
        return false;
      }
      if (outcome.addedSources && outcome.addedSources.length > 0) now.addPastedSources(outcome.addedSources);
      now.showUndoable(say(outcome.notice));
      const edit = { clips: outcome.edit.clips, headGapSec: outcome.edit.headGapSec, lifted: outcome.edit.lifted, copies: outcome.copies };
      const newIds = (outcome.selection ?? []).map((entry) => entry.clipId);
      if (how === 'paste') now.applyPastedClips(edit, newIds);
      else {
        if (how === 'insert') now.cutSignal.prepareInsert(newIds);
        now.applyClips(edit);
      }
      if (outcome.selection) now.setClipSelection(outcome.selection);
      if (outcome.lookLost) now.showInfo(say({ key: 'groupLook', values: { count: outcome.lookLost } }));
      return true;
    };
    const keep = (take: ClipboardTake) => {
      const now = live.current;
      timelineClipboard.write(clipboardRecord(now.projectId, now.sources, take.entries));
    };
    // Copy, cut and paste do nothing while media is being added: its sources are not in yet.
    const clipboardIdle = () => !live.current.busy && !live.current.addingMedia;
    let syncing = false;
    const handleSyncClips = async (clipId: string): Promise<void> => {
      const now = live.current;
      if (syncing) {
        now.showInfo(say({ key: 'sync.already' }));
        return;
      }
      syncing = true;
      now.showInfo(say({ key: 'sync.running' }));
      try {
        const runner = await ffmpegRunner();
        const abort = new AbortController();
        const ctx = contextOf(now);
        const outcome = await syncByWaveform({
          state: ctx.state,
          current: () => contextOf(live.current).state,
          selection: ctx.selection,
          invokedId: clipId,
          sources: now.sources,
          missingSourceIds: now.missingSourceIds,
          decode: (source, rate) => decodeSyncSamples(runner, source, rate, abort.signal),
        });
        land(outcome);
      } catch (error) {
        console.warn('[sync] waveform sync failed', error);
        live.current.showInfo(say({ key: 'sync.readFailed', values: { error: String(error) } }));
      } finally {
        syncing = false;
      }
    };
    return {
      say,
      handleSyncClips,
      handleMoveClipToTime: (clipId: string, blockStart: number, tolerance: number, dwell: number, magnets: readonly SnapTarget[], bySelection = false) =>
        run((ctx) => moveClipToTime(ctx, clipId, blockStart, tolerance, dwell, magnets, bySelection)),
      handleLiftClip: (clipId: string, start: number, track: number) => run((ctx) => liftClip(ctx, clipId, start, track)),
      handleMoveLiftedClip: (clipId: string, start: number, track: number) => run((ctx) => moveLiftedClip(ctx, clipId, start, track)),
      handleDropLiftedClip: (clipId: string, start: number, tolerance: number) => run((ctx) => dropLiftedClip(ctx, clipId, start, tolerance)),
      handleMoveClipAudio: (clipId: string, offset: number, track: number) => run((ctx) => moveClipAudio(ctx, clipId, offset, track)),
      handleMoveSelectionBy: (shift: number) => run((ctx) => moveSelectionBy(ctx, shift)),
      handleMoveVideoSelectionToTrack: (ids: readonly string[], shift: number, target: number, source: number, tolerance: number) =>
        run((ctx) => moveVideoSelectionToTrack(ctx, ids, shift, target, source, tolerance)),
      handleTrimClipEdge: (clipId: string, edge: ClipEdge, sourceTime: number, limits: EdgeLimits) => run((ctx) => trimEdge(ctx, clipId, edge, sourceTime, limits)),
      handleDeleteSelection: (closeGap: boolean) => run((ctx) => deleteSelection(ctx, closeGap)),
      handleInsertGap: (time: number, seconds: number) => run((ctx) => insertGapAt(ctx, time, seconds, (sourceId) => minPieceOf(frameRateOf(sourceId)), frameRateOf)),
      /** Deletes what a clip's menu acts on: the selection it is part of, else the clip on that lane. */
      handleRemoveClip: (clipId: string, lane: Lane, closeGap: boolean) =>
        run((ctx) => deleteSelection({ ...ctx, selection: menuEntries(ctx.state, ctx.selection, clipId, lane) }, closeGap)),
      handleSplitAtPlayhead: (time: number) => run((ctx) => splitAtPlayhead(ctx, time, pieceOf, frameRateOf)),
      /** Removes everything before or after the playhead in the clips under it; the playhead's new time, or null. */
      handleRippleTrimAtPlayhead: (time: number, side: 'left' | 'right'): number | null => {
        let playhead: number | null = null;
        const done = run((ctx) => {
          const trimmed = rippleTrimAtPlayhead(ctx, time, side, pieceOf, frameRateOf);
          playhead = trimmed.playhead;
          return trimmed.outcome;
        });
        return done ? playhead : null;
      },
      handleInsertFreezeFrame: (clipId: string, time: number, holdSec: number) =>
        run((ctx) => freezeFrameAt(ctx, clipId, time, holdSec, (id) => live.current.sources.find((s) => s.id === id)?.info.frameRate)),
      /** Moves the selected clip one place earlier (-1) or later (1) in the storyline. */
      handleMoveSelectionSlot: (direction: -1 | 1) => run((ctx) => moveSelectionSlot(ctx, direction)),
      handleNudgeSelection: (frames: number) => run((ctx) => nudgeSelection(ctx, frames, live.current.output.fps, pieceOf, frameRateOf)),
      handleRestoreClipLane: (clipId: string, lane: Lane) => run((ctx) => restoreLane(ctx, clipId, lane)),
      handleDetachAudio: (clipId: string) => run((ctx) => detachAudio(ctx, clipId, inCardSources(live.current.sources))),
      handleResizeGap: (afterClipId: string | null, seconds: number) => run((ctx) => resizeGap(ctx, afterClipId, seconds)),
      handleCloseGap: (afterClipId: string | null) => run((ctx) => closeGap(ctx, afterClipId)),
      handleCloseAllEmptySpace: () => run(closeAllGaps),
      handleCloseEmptySpace: (start: number, end: number) => run((ctx) => closeEmptySpaceAt(ctx, start, end)),
      handleDeleteEmptyTrack: (lane: Lane, track: number) => run((ctx) => deleteEmptyTrack(ctx, lane, track)),
      handleDuplicateClips: (clipId: string | null, lane?: Lane) => run((ctx) => duplicateClipsOf(ctx, clipId, lane), 'insert'),
      handleToggleClipGroup: (clipId: string) => run((ctx) => toggleClipGroup(ctx, clipId)),
      /** Shows the clip's speed strip (a grouped clip has none) and the inspector's speed section. */
      handleChangeSpeed: (clipId: string) => {
        const now = live.current;
        const clip = [...now.clips, ...now.liftedClips].find((c) => c.id === clipId);
        if (clip && !linkGroupOf(clip)) now.handleSetSpeedBar([clipId], true);
        now.setInspectorCollapsed(false);
        requestInspectorSection('speed');
      },
      /** Copies the clicked clip (null: the selection) to the timeline clipboard. */
      handleCopyClips: (clipId: string | null, lane?: Lane): boolean => {
        if (!clipboardIdle()) return false;
        const take = copyClips(contextOf(live.current), clipId, lane);
        if (!take) return false;
        keep(take);
        live.current.showInfo(say(take.notice));
        return true;
      },
      /** Cuts the clicked clip (null: the selection) to the timeline clipboard, as one undoable step. */
      handleCutClips: (clipId: string | null, lane?: Lane): boolean => {
        if (!clipboardIdle()) return false;
        const cut = cutClips(contextOf(live.current), clipId, lane);
        if (!cut) return false;
        keep(cut.take);
        if (cut.outcome === null) live.current.showInfo(say(cut.take.notice));
        return land(cut.outcome);
      },
      handlePasteClipsAtPlayhead: (time: number): boolean => {
        const record = timelineClipboard.read();
        if (!clipboardIdle() || !record) return false;
        return land(pasteClips(contextOf(live.current), record, live.current.sources, time), 'paste');
      },
    };
  }, [t]);
}

export type TimelineCommands = ReturnType<typeof useTimelineCommands>;
