// What a transition held over a join would add: a block across the two clips' meeting point, half
// on each clip, named as the transition it becomes.

import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useTransitionName } from './TransitionBlocks';
import type { TransitionDropPlan } from './transitionDrop';

export function TransitionDropGhost({ plan, pxPerSec }: { plan: TransitionDropPlan; pxPerSec: number }) {
  const { t } = useTranslation('editor');
  const name = useTransitionName();
  const label = plan.kind === 'fade' ? name('dip') : t('timelineTransitionBlocks.between', { name: name(plan.kind) });
  const style: CSSProperties = { left: (plan.at - plan.seconds / 2) * pxPerSec, width: Math.max(3, plan.seconds * pxPerSec) };
  return (
    <div className="timelineTransitionDropGhost" data-kind={plan.kind} data-out-clip={plan.outClipId} data-in-clip={plan.inClipId} aria-hidden="true" style={style}>
      {plan.seconds * pxPerSec >= label.length * 6 + 12 && <span className="timelineTransitionDropGhost__label">{label}</span>}
    </div>
  );
}
