// The delete buttons of empty timeline: the button of a stretch where nothing plays, which closes
// that space on every track (its hatch covers every row), and the button on a row that holds
// nothing, which closes the row.

import type { CSSProperties } from 'react';
import type { TFunction } from 'i18next';
import { formatDurationShort } from '../../ui/format';
import { TrashIcon } from '../../ui/icons';
import type { EmptySpace } from './emptyLanes';

const spaceStyle = (space: EmptySpace) => ({ '--card-start': space.start, '--card-length': space.end - space.start }) as CSSProperties;

/** The hatch over every row below the ruler; rows that are empty tracks mask it out. */
export function EmptySpaceHatch({ space }: { space: EmptySpace }) {
  return <div className="timelineEmptyGap" data-start={space.start} data-end={space.end} aria-hidden="true" style={spaceStyle(space)} />;
}

/** The trash button both kinds share; a press on it arms no marquee or drag of the lane below. */
function EmptyDelete(props: { label: string; title: string; disabled: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      className="timelineEmptyDelete"
      aria-label={props.label}
      title={props.title}
      disabled={props.disabled}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={props.onClick}
    >
      <TrashIcon />
    </button>
  );
}

/** Drawn on the storyline's row, which is never an empty track, in the middle of the space. */
export function EmptySpaceButton(props: { t: TFunction<'editor'>; space: EmptySpace; disabled: boolean; onClose(space: EmptySpace): void }) {
  const { t, space, disabled, onClose } = props;
  const label = t('timeline.emptyGap.name', { duration: formatDurationShort(space.end - space.start) });
  return (
    <div className="timelineEmptyGapSlot" style={spaceStyle(space)}>
      <EmptyDelete label={label} title={t('timeline.emptyGap.title', { label })} disabled={disabled} onClick={() => onClose(space)} />
    </div>
  );
}

/** Over a row that holds nothing; where empty space lies the hatch's button serves instead. */
export function EmptyTrackButton(props: { t: TFunction<'editor'>; trackText: string; mask: string; disabled: boolean; onDelete(): void }) {
  const { t, trackText, mask, disabled, onDelete } = props;
  const label = t('timeline.emptyTrack.name', { track: trackText });
  return (
    <div className="timelineEmptyTrack" style={{ '--empty-track-mask': mask } as CSSProperties}>
      <EmptyDelete label={label} title={t('timeline.emptyTrack.title', { label })} disabled={disabled} onClick={onDelete} />
    </div>
  );
}
