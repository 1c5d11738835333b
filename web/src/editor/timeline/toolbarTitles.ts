// The titles the editor gives the timeline toolbar's Split, Delete, close-gaps and Text buttons: each
// says what a press does now, or what to do first, or that a running job holds the edit.

import { bindingText } from '../../shell/shortcuts/binding';
import { shortcutKeys } from '../../shell/shortcuts/shortcutMap';
import type { Notice } from '../clip_ops/timelineCommands';
import type { ClipLaneRef, TimelineClipRange } from '../clip_ops/timelineModel';

const EDGE = 1e-6;

/** Where the playhead stands for a split: inside a clip with room on both sides, at a join of two clips, or elsewhere. */
export type SplitSpot = 'inside' | 'join' | 'outside';

export function splitSpot(ranges: readonly TimelineClipRange[], time: number): SplitSpot {
  if (ranges.some((r) => time > r.start + EDGE && time < r.end - EDGE)) return 'inside';
  const at = (t: number) => Math.abs(t - time) <= EDGE;
  return ranges.some((r) => at(r.end)) && ranges.some((r) => at(r.start)) ? 'join' : 'outside';
}

export interface ToolbarTitleInputs {
  busy: boolean;
  spot: SplitSpot;
  selection: readonly ClipLaneRef[];
  /** What closing every gap and empty track would delete (the command's notice), null when nothing. */
  closable: Notice | null;
}

export interface ToolbarTitles {
  split: string;
  delete: string;
  closeGaps: string;
  addText: string;
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

export function toolbarTitles(inputs: ToolbarTitleInputs, t: Translate, say: (notice: Notice) => string): ToolbarTitles {
  const { busy, spot, selection, closable } = inputs;
  const keys = shortcutKeys('split').map(bindingText);
  const splitTitle = () => {
    if (spot === 'inside') {
      if (busy) return t('timeline.splitBusy');
      return keys.length > 0 ? t('timeline.splitTitleKeys', { keys: keys.join(t('timeline.shortcutOr')) }) : t('timeline.splitTitle');
    }
    if (selection.length > 0) return t('timeline.splitInsideSelected');
    return t(spot === 'join' ? 'timeline.splitAlready' : 'timeline.splitInside');
  };
  const deleteTitle = () => {
    if (selection.length === 0) return t('timeline.deleteNone');
    if (busy) return t('timeline.deleteBusy');
    if (selection.length > 1 && selection.some((entry) => entry.lane !== null)) return t('timeline.deleteSelection');
    return t('timeline.deleteSelected', { count: selection.length });
  };
  const closeGapsTitle = () => {
    if (busy) return t('timeline.closeGapsBusy');
    if (closable === null || 'reason' in closable) return t('timeline.closeGapsDisabled');
    const parts = closable.values ?? {};
    if (closable.key === 'closeAll.deletedBoth') return t('timeline.closeGapsBoth', { gaps: say(parts.gaps as Notice), tracks: say(parts.tracks as Notice) });
    return t('timeline.closeGapsWhat', { what: say(parts.summary as Notice) });
  };
  return {
    split: splitTitle(),
    delete: deleteTitle(),
    closeGaps: closeGapsTitle(),
    addText: t(busy ? 'timeline.addTextBusy' : 'timeline.addTextTitle'),
  };
}
