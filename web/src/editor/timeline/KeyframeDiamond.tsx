// One keyframe diamond on the timeline, a card's or a group slab's: a focusable handle that takes the
// keyframe drag's presses, keys and menu, and keeps its clicks from reaching the card or slab below.

import type { CSSProperties } from 'react';
import type { KeyPlace } from './useKeyframeDrag';

export interface DiamondHandlers {
  onKeyPointerDown(event: React.PointerEvent, key: KeyPlace): void;
  onKeyKeyDown(event: React.KeyboardEvent, key: KeyPlace): void;
  onKeyContextMenu(event: React.MouseEvent, key: KeyPlace): void;
}

interface Props {
  place: KeyPlace;
  label: string;
  selected: boolean;
  /** Where it stands across its row, in percent (held to 0..100). */
  leftPct: number;
  handlers: DiamondHandlers;
  /** Extra data attributes that tell whose key it is. */
  data?: Record<`data-${string}`, string>;
}

export function KeyframeDiamond({ place, label, selected, leftPct, handlers, data }: Props) {
  const style: CSSProperties = { left: `${Math.min(100, Math.max(0, leftPct))}%` };
  return (
    <span
      role="button"
      tabIndex={0}
      className="timelineKeyframe"
      {...data}
      data-key-time={place.t}
      data-selected={selected || undefined}
      aria-pressed={selected}
      aria-label={label}
      title={label}
      style={style}
      onPointerDown={(event) => handlers.onKeyPointerDown(event, place)}
      onKeyDown={(event) => handlers.onKeyKeyDown(event, place)}
      onContextMenu={(event) => handlers.onKeyContextMenu(event, place)}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    />
  );
}
