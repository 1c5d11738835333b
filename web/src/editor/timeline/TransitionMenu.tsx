// The right-click menu of a transition block: a gap at the playhead and deleting the transition.
// It is named after the transition it acts on and closes when that transition is gone.

import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { WordMenu, type WordMenuItem } from '../kit/WordMenu';
import { allMarks, type TransitionMark } from '../workspace/transitionsController';
import type { Workspace } from '../workspace/useWorkspace';
import { useTransitionName } from './TransitionBlocks';
import type { TimelineCommands } from '../workspace/useTimelineCommands';

export interface TransitionMenuAt {
  mark: TransitionMark;
  x: number;
  y: number;
}

interface Props {
  at: TransitionMenuAt;
  ws: Workspace;
  commands: TimelineCommands;
  onClose(): void;
}

/** The menu's name: a text's entrance or exit as its animation, fades and dissolves by their own names, other kinds as transitions or edges. */
export function transitionMenuLabel(mark: TransitionMark, name: (kind: string) => string, t: (key: string, values?: Record<string, string>) => string, textEdge?: 'in' | 'out'): string {
  if (textEdge) return t(textEdge === 'in' ? 'timelineTransitionBlocks.menu.textIn' : 'timelineTransitionBlocks.menu.textOut');
  if ('edge' in mark) return t(mark.edge === 'in' ? 'timelineTransitionBlocks.menu.edgeIn' : 'timelineTransitionBlocks.menu.edgeOut', { name: name(mark.kind) });
  if (mark.kind === 'dip' || mark.kind === 'in' || mark.kind === 'out' || mark.kind === 'dissolve') return name(mark.kind);
  return t('timelineTransitionBlocks.menu.named', { name: name(mark.kind) });
}

export function TransitionMenu({ at, ws, commands, onClose }: Props) {
  const { t } = useTranslation('editor');
  const name = useTransitionName();
  const { transitions } = ws;
  const present = allMarks(transitions).some((m) => m.key === at.mark.key);
  useEffect(() => {
    if (!present) onClose();
  }, [present, onClose]);
  if (!present) return null;
  const textEdge = transitions.textAnimationEdge(at.mark);
  const removeKey = textEdge ? (textEdge === 'in' ? 'removeTextIn' : 'removeTextOut') : 'delete';
  const items: WordMenuItem[] = [
    { label: t('timelineEdits.menu.insertGap'), run: () => commands.handleInsertGap(ws.playhead.get(), 1) },
    { label: t(`timelineTransitionBlocks.menu.${removeKey}`), danger: true, run: () => transitions.remove(at.mark) },
  ];
  // Selecting a text's edge makes the inspector scroll to that part; only the timeline's own scroll
  // moves the block away from the menu.
  const block = () => document.querySelector(`.timelineTransitionBlock[data-transition-key="${CSS.escape(at.mark.key)}"]`);
  return <WordMenu at={{ x: at.x, y: at.y }} items={items} onClose={onClose} label={transitionMenuLabel(at.mark, name, t, textEdge)} anchor={block} />;
}
