// Where things carried out of a side panel can land: the timeline registers itself while it is
// mounted, and the panel's drag asks for the target under the pointer on every move. Media and
// transitions have registries of their own, so a panel only ever finds the targets of its kind.

import type { EffectKind } from '../../project/model/clips';
import type { TransitionKind } from '../../project/model/transitions';
import type { TextStyleWithSettings } from '../../project/model/textClips';

export interface DropTarget<Payload, Extra = undefined> {
  /** The element that receives drops. */
  element(): Element | null;
  /** Whether a drop at the point would be taken; the target shows its own preview. */
  over(x: number, y: number, payload: Payload, extra?: Extra): boolean;
  leave(): void;
  drop(payload: Payload, x: number, y: number, extra?: Extra): void;
}

function dropRegistry<Payload, Extra = undefined>() {
  const targets: DropTarget<Payload, Extra>[] = [];
  return {
    register(target: DropTarget<Payload, Extra>): () => void {
      targets.push(target);
      return () => {
        const index = targets.indexOf(target);
        if (index >= 0) targets.splice(index, 1);
      };
    },
    /** The first registered target whose element holds the element under the point. */
    at(x: number, y: number): DropTarget<Payload, Extra> | null {
      const hit = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;
      if (!hit) return null;
      return targets.find((target) => target.element()?.contains(hit) === true) ?? null;
    },
  };
}

/** What a panel's own pool drag adds: a graphic's turn from the Elements panel. */
export interface PoolDropExtra {
  elementGraphicRotation?: number;
}
export type PoolDropTarget = DropTarget<readonly string[], PoolDropExtra>;
const pool = dropRegistry<readonly string[], PoolDropExtra>();
export const registerPoolDropTarget = pool.register;
export const poolDropTargetAt = pool.at;

/** A fade to black, or one of the picture transitions between two clips. */
export type DroppedTransition = 'fade' | TransitionKind;
export type TransitionDropTarget = DropTarget<DroppedTransition>;
const transitions = dropRegistry<DroppedTransition>();
export const registerTransitionDropTarget = transitions.register;
export const transitionDropTargetAt = transitions.at;

export type EffectDropTarget = DropTarget<EffectKind>;
const effects = dropRegistry<EffectKind>();
export const registerEffectDropTarget = effects.register;
export const effectDropTargetAt = effects.at;

/** A text style of the text panel; none is the plain text. */
export type DroppedText = TextStyleWithSettings | undefined;
export type TextDropTarget = DropTarget<DroppedText>;
const texts = dropRegistry<DroppedText>();
export const registerTextDropTarget = texts.register;
export const textDropTargetAt = texts.at;
