// The strip above a clip card that shows the clip's speed; pressing it and dragging sideways moves
// the clip's end and so its speed. It is placed like its card, from the card's custom properties.

import { memo, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { CardHandlers } from './ClipCard';
import { placeOn, type Lane, type TimelineClipCard } from '../clip_ops/timelineModel';

interface Props {
  card: TimelineClipCard;
  lane: Lane;
  handlers: CardHandlers;
}

function SpeedBarView({ card, lane, handlers }: Props) {
  const { t } = useTranslation('editor');
  const place = placeOn(card, lane);
  if (!place) return null;
  const speed = card.speed ?? 100;
  const title = t('timeline.speedBar.title', { speed });
  return (
    <button
      type="button"
      className="timelineSpeedBar"
      data-clip-id={card.clipId}
      data-lane={lane}
      data-speed={speed > 100 ? 'fast' : speed < 100 ? 'slow' : 'normal'}
      title={title}
      aria-label={title}
      style={{ '--card-start': place.startSec, '--card-length': place.lengthSec } as CSSProperties}
      onPointerDown={(event) => {
        event.stopPropagation();
        handlers.onSpeedPointerDown(event, card.clipId, lane);
      }}
      onDoubleClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => handlers.onContextMenu(event, card.clipId, lane)}
    >
      {t('timeline.speedBar.label', { speed })}
    </button>
  );
}

export const SpeedBar = memo(SpeedBarView);
