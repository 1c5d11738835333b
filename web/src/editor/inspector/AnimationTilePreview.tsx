// The small looping sample inside an animation tile. It moves only while the tile is hovered or
// focused, the section is on screen and the user has not asked for reduced motion, so a column of
// tiles never animates by itself.

import type { AnimateBy, AnimationKind, Loop } from '../../project/model/textAnimationModel';

export const PREVIEW_TEXT = 'Make it move';
export const PREVIEW_WORD = 'Text';
const UNIT_SPREAD_SEC = 0.45;

/** The units a sample shows: the phrase split by the unit the tile animates in, else one word. */
export function sampleUnits(kind: AnimationKind | Loop, animateBy: AnimateBy | undefined): string[] {
  const unit = kind === 'typewriter' ? (animateBy ?? 'character') : kind === 'stagger' ? 'word' : animateBy;
  if (unit === 'character') return [...PREVIEW_TEXT];
  if (unit === 'word') return PREVIEW_TEXT.split(' ');
  if (unit === 'line') return ['Make', 'it move'];
  return [PREVIEW_WORD];
}

/** When each unit of a sample starts: spread evenly over the first 0.45 s. */
export const unitDelay = (index: number, count: number) => (count > 1 ? (index * UNIT_SPREAD_SEC) / (count - 1) : 0);

export function AnimationTilePreview({ kind, animateBy, picture, moving }: { kind: AnimationKind | Loop; animateBy?: AnimateBy; picture: boolean; moving: boolean }) {
  const units = picture ? ['\u{1F5BC}'] : sampleUnits(kind, animateBy);
  const lines = animateBy === 'line' && !picture;
  return (
    <span className={`textAnimationSample textAnimationSample--${kind}`} data-moving={moving ? 'true' : 'false'} aria-hidden="true">
      {units.map((unit, i) => (
        <span key={i} className={`textAnimationSample__unit${lines ? ' textAnimationSample__unit--line' : ''}`} style={{ animationDelay: `${unitDelay(i, units.length)}s` }}>
          {unit === ' ' ? '\u00a0' : unit}
        </span>
      ))}
    </span>
  );
}
