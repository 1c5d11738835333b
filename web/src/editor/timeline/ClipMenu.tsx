// The right-click menu of a clip card: duplicate, copy, cut and paste, a gap at the playhead, the
// inspector and its speed section, grouping and opening or closing a group, the sound detached or a
// deleted lane restored, and the deletes with the label of what they take. A clip whose file is
// missing offers to locate it instead.

import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
import { isAttached } from '../../project/model/tracks';
import { WordMenu, type WordMenuItem } from '../kit/WordMenu';
import type { Workspace } from '../workspace/useWorkspace';
import { deleteLabels, groupIsBlock, menuEntries, restoreLaneOf } from '../clip_ops/timelineCommands';
import { inCardSources, type ClipLaneRef, type Lane, type TimelineClipRange } from '../clip_ops/timelineModel';
import type { TimelineCommands } from '../workspace/useTimelineCommands';
import { useCopiedClipCount } from '../workspace/clipboard';

export interface ClipMenuAt {
  clipId: string;
  lane: Lane;
  x: number;
  y: number;
}

interface Props {
  at: ClipMenuAt;
  ws: Workspace;
  commands: TimelineCommands;
  ranges: readonly TimelineClipRange[];
  onClose(): void;
  /** A delete entry pointed at or focused (what it would delete), or left. */
  onThreat(ask: DeleteAsk | null): void;
}

/** A delete being considered: of these entries, closing their gaps or not. */
export interface DeleteAsk {
  entries: readonly ClipLaneRef[];
  closeGap: boolean;
}

export function ClipMenu({ at, ws, commands, ranges, onClose, onThreat }: Props) {
  const { t } = useTranslation('editor');
  const range = ranges.find((r) => r.clipId === at.clipId);
  const copied = useCopiedClipCount();
  // The menu goes with its clip.
  useEffect(() => {
    if (!range) onClose();
  }, [range, onClose]);
  // A closing menu leaves no threat behind, whichever way it closes.
  useEffect(() => () => onThreat(null), [onThreat]);
  if (!range) return null;
  const state = { clips: ws.clips, lifted: ws.liftedClips, headGapSec: ws.headGapSec };
  const clip = [...ws.clips, ...ws.liftedClips].find((c) => c.id === at.clipId);
  const source = ws.sources.find((s) => s.id === range.sourceId);
  const entries = menuEntries(state, ws.clipSelection, at.clipId, at.lane);
  const multi = entries.length > 1;
  const restore = range.lifted || multi ? null : restoreLaneOf(clip, source?.info.hasAudio !== false);
  const labels = deleteLabels(state, entries, restore, ws.magneticTimeline);
  const item = (label: string, run: () => void, danger = false): WordMenuItem => ({ label, run, danger });
  const items: WordMenuItem[] = [];
  const missing = ws.missingSourceIds.includes(range.sourceId) && range.text === undefined && range.effect === undefined;
  if (!missing) {
    items.push(item(t('timelineEdits.menu.duplicate'), () => commands.handleDuplicateClips(at.clipId, at.lane)));
    if (range.text === undefined && range.effect === undefined) {
      items.push(item(t('timelineEdits.menu.copy'), () => commands.handleCopyClips(at.clipId, at.lane)));
      items.push(item(t('timelineEdits.menu.cut'), () => commands.handleCutClips(at.clipId, at.lane)));
    }
    if (copied > 0) items.push(item(t('timelineEdits.menu.paste'), () => commands.handlePasteClipsAtPlayhead(ws.playhead.get())));
  }
  items.push(item(t('timelineEdits.menu.insertGap'), () => commands.handleInsertGap(ws.playhead.get(), 1)));
  if (missing) items.push(item(t('timelineEdits.menu.locateFile'), () => void ws.handleRelinkSource(range.sourceId)));
  else {
    items.push(item(t('timelineEdits.menu.openInInspector'), () => ws.setInspectorCollapsed(false)));
    if (range.text === undefined && range.effect === undefined && !range.freeze) {
      items.push(item(t('timelineEdits.menu.changeSpeed'), () => commands.handleChangeSpeed(at.clipId)));
    }
    const distinct = [...new Set(entries.map((e) => e.clipId))];
    if (range.groupId) items.push(item(t('timelineEdits.menu.ungroup'), () => commands.handleToggleClipGroup(at.clipId)));
    else if (multi && distinct.length >= 2) {
      const together = groupIsBlock(state, distinct);
      items.push({ ...item(t('timelineEdits.menu.group'), () => commands.handleToggleClipGroup(at.clipId)), disabledHint: together ? undefined : t('timelineEdits.menu.groupHint') });
    }
    if (range.groupId) {
      const groupId = range.groupId;
      const open = ws.openGroupId === groupId;
      items.push(item(t(open ? 'timelineEdits.menu.closeGroup' : 'timelineEdits.menu.editGroup'), () => ws.handleOpenGroup(open ? null : groupId)));
    }
    if (multi && distinct.length === 2) items.push(item(t('timelineEdits.menu.syncByWaveform'), () => void commands.handleSyncClips(at.clipId)));
    const inCard = inCardSources(ws.sources);
    const detachable = distinct.some(
      (id) =>
        ws.clips.some((c) => c.id === id && c.linked !== false && inCard.has(c.sourceId)) ||
        ws.liftedClips.some((c) => c.id === id && isAttached(c) && inCard.has(c.sourceId)),
    );
    if (detachable) items.push(item(t('timelineEdits.menu.detachAudio'), () => commands.handleDetachAudio(at.clipId)));
    if (restore) items.push(item(t(restore === 'audio' ? 'timelineEdits.menu.restoreAudio' : 'timelineEdits.menu.restoreVideo'), () => commands.handleRestoreClipLane(at.clipId, restore)));
  }
  const deleting = (label: string, closeGap: boolean): WordMenuItem => ({
    ...item(label, () => commands.handleRemoveClip(at.clipId, at.lane, closeGap), true),
    onHoverChange: (on) => onThreat(on ? { entries, closeGap } : null),
  });
  items.push(deleting(commands.say(labels.remove), false));
  if (labels.closeGap) items.push(deleting(commands.say(labels.closeGap), true));
  const label = t('timeline.card.label', { number: ranges.indexOf(range) + 1, start: formatClock(range.start), end: formatClock(range.end) });
  return <WordMenu at={{ x: at.x, y: at.y }} items={items} onClose={onClose} label={t('timelineEdits.menu.actionsFor', { label })} />;
}
