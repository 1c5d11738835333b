// The slabs of closed groups on one row: each covers the group's span there and takes presses,
// keys and the menu for the group's lead clip, so the group selects and moves as one block; a
// double-click opens it. The open group keeps only a thin frame, so its members take presses alone.

import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { CardHandlers } from './ClipCard';
import type { GroupSlab } from './groupSlabs';

interface Props {
  slabs: readonly GroupSlab[];
  selectedGroups: ReadonlySet<string>;
  uncleanGroups: ReadonlySet<string>;
  handlers: CardHandlers;
  onOpen(groupId: string): void;
}

const placed = (slab: GroupSlab) =>
  ({ left: `calc(${slab.leftPct}% * var(--lane-k))`, width: `max(3px, calc(${slab.widthPct}% * var(--lane-k)))` }) as CSSProperties;

export function GroupSlabs({ slabs, selectedGroups, uncleanGroups, handlers, onOpen }: Props) {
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
        if (!slab.main) return <div key={slab.key} {...common} aria-hidden="true" />;
        return (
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
          </button>
        );
      })}
    </>
  );
}
