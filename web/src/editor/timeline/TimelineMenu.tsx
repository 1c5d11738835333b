// The right-click menu of the timeline's empty space and of a gap: a gap inserted at the playhead,
// the gap closed (on a gap), and a paste at the playhead when clips are copied.

import { useTranslation } from 'react-i18next';
import { WordMenu, type WordMenuItem } from '../kit/WordMenu';
import type { Workspace } from '../workspace/useWorkspace';
import { useCopiedClipCount } from '../workspace/clipboard';
import type { StorylineGap } from './GapRegion';
import type { TimelineCommands } from '../workspace/useTimelineCommands';

export interface TimelineMenuAt {
  x: number;
  y: number;
  gap: StorylineGap | null;
}

interface Props {
  at: TimelineMenuAt;
  ws: Workspace;
  commands: TimelineCommands;
  onClose(): void;
}

export function TimelineMenu({ at, ws, commands, onClose }: Props) {
  const { t } = useTranslation('editor');
  const copied = useCopiedClipCount();
  const { gap } = at;
  const items: WordMenuItem[] = [{ label: t('timelineEdits.menu.insertGap'), run: () => commands.handleInsertGap(ws.playhead.get(), 1) }];
  if (gap) items.push({ label: t('timelineEdits.menu.closeGap'), run: () => commands.handleCloseGap(gap.afterClipId) });
  if (copied > 0) items.push({ label: t('timelineEdits.menu.paste'), run: () => commands.handlePasteClipsAtPlayhead(ws.playhead.get()) });
  return <WordMenu at={{ x: at.x, y: at.y }} items={items} onClose={onClose} label={t('timelineEdits.menu.timeline')} />;
}
