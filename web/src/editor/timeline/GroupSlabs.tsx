// The slabs of closed groups on one row: each covers the group's span there and takes presses,
// keys and the menu for the group's lead clip, so the group selects and moves as one block; a
// double-click opens it. The open group keeps only a thin frame, so its members take presses alone.

import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../../ui/format';
import type { KeyframeMark } from '../workspace/keyframeMarks';
import type { CardHandlers } from './ClipCard';
import type { GroupKeyDiamond, GroupSlab } from './groupSlabs';
import type { KeyPlace } from './useKeyframeDrag';
import { KeyframeDiamond } from './KeyframeDiamond';

interface Props {
  slabs: readonly GroupSlab[];
  selectedGroups: ReadonlySet<string>;
  uncleanGroups: ReadonlySet<string>;
  handlers: CardHandlers;
  onOpen(groupId: string): void;
  /** The keys of each slab's group look, by slab key. */
  keys: ReadonlyMap<string, readonly GroupKeyDiamond[]>;
  selectedKeys: readonly KeyframeMark[];
}

/** The group's own keys over its slab; each takes the same presses, keys and menu as a card's diamond. */
function GroupKeys({ slab, diamonds, selectedKeys, handlers }: { slab: GroupSlab; diamonds: readonly GroupKeyDiamond[]; selectedKeys: readonly KeyframeMark[]; handlers: CardHandlers }) {
  const { t } = useTranslation('editor');
  return (
    <span className="timelineKeyframes timelineGroupKeyframes" style={placed(slab)}>
      {diamonds.map((d) => {
        const key: KeyPlace = { clipId: d.groupId, lane: d.lane, t: d.t, times: d.times, laneStart: d.spanStart, laneLength: d.spanLength, sourceIn: 0, sourceOut: d.spanLength };
        const label = t('timeline.groupSlab.keyframe', { time: formatClock(d.spanStart + d.t) });
        const selected = selectedKeys.some((m) => m.clipId === d.groupId && m.lane === d.lane && Math.abs(m.t - d.t) <= 1e-6);
        return (
          <KeyframeDiamond
            key={`${d.lane}:${d.t}`}
            place={key}
            label={label}
            selected={selected}
            leftPct={d.slabPct}
            handlers={handlers}
            data={{ 'data-group-id': d.groupId, 'data-key-lane': d.lane }}
          />
        );
      })}
    </span>
  );
}

const placed = (slab: GroupSlab) =>
  ({ left: `calc(${slab.leftPct}% * var(--lane-k))`, width: `max(3px, calc(${slab.widthPct}% * var(--lane-k)))` }) as CSSProperties;

export function GroupSlabs({ slabs, selectedGroups, uncleanGroups, handlers, onOpen, keys, selectedKeys }: Props) {
  const { t } = useTranslation('editor');
  return (
    <>
      {slabs.map((slab) => {
        if (slab.open) {
          return <div key={slab.key} className="timelineGroupFrame" data-group-id={slab.groupId} data-group-edge={slab.edge} aria-hidden="true" style={placed(slab)} />;
        }
        const label = t('timeline.groupSlab.label', { count: slab.count });
        const selected = selectedGroups.has(slab.groupId);
        const common = {
          className: 'timelineGroupSlab',
          'data-group-id': slab.groupId,
          'data-group-edge': slab.edge,
          'data-selected': selected || undefined,
          title: t('timeline.groupSlab.title', { label }),
          style: placed(slab),
          onPointerDown: (event: React.PointerEvent) => handlers.onPointerDown(event, slab.leadId, slab.lane),
          onContextMenu: (event: React.MouseEvent) => handlers.onContextMenu(event, slab.leadId, slab.lane),
          onDoubleClick: (event: React.MouseEvent) => {
            if (event.button !== 0) return;
            event.stopPropagation();
            onOpen(slab.groupId);
          },
        };
        const diamonds = keys.get(slab.key);
        const groupKeys = diamonds && <GroupKeys key={`${slab.key}:keys`} slab={slab} diamonds={diamonds} selectedKeys={selectedKeys} handlers={handlers} />;
        if (!slab.main) return [<div key={slab.key} {...common} aria-hidden="true" />, groupKeys];
        return [
          <button
            key={slab.key}
            type="button"
            {...common}
            aria-pressed={selected}
            aria-haspopup="menu"
            aria-label={t('timeline.groupSlab.name', { label })}
            onClick={(event) => {
              if (event.detail === 0) handlers.onKeyboardClick(slab.leadId, slab.lane);
            }}
            onKeyDown={(event) => {
              if (event.key === 'Escape') handlers.onEscape();
            }}
          >
            <span className="timelineGroupSlabLabel">
              {uncleanGroups.has(slab.groupId) && (
                <span className="timelineGroupSlabWarning" aria-hidden="true">
                  ⚠
                </span>
              )}
              {t('timeline.groupSlab.badge', { count: slab.count })}
            </span>
          </button>,
          groupKeys,
        ];
      })}
    </>
  );
}
