// The Animation tab of a text or picture clip: an entrance ("Animate in"), an exit ("Animate out")
// that can mirror the entrance, and a loop while the clip is on screen. Every change goes through
// the workspace's animation commands as one undoable step.

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import { isTextClip, type LiftedClip } from '../../project/model/clips';
import { timelineLength } from '../../project/model/clipLook';
import {
  ANIMATION_KINDS,
  choiceFromFlags,
  defaultAnimationSeconds,
  defaultInDirection,
  defaultOutDirection,
  DIRECTIONS,
  PICTURE_KINDS,
  reverseChoice,
  type AnimationChoice,
  type AnimationKind,
  type AnimationPart,
  type Direction,
  type Loop,
} from '../../project/model/textAnimationModel';
import type { TextOps } from './TextInspector';
import { InspectorSection } from './fields/InspectorSection';
import { NumberField } from './fields/NumberField';
import { SwitchRow } from './fields/SwitchRow';

const LOOPS: readonly Loop[] = ['breathe', 'float'];

type AnimationOps = Pick<TextOps, 'handleSetTextAnimation' | 'handleSetTextLoop' | 'handleSetTextOutMatchesIn'>;

/** The longest a part may last: the clip's length within 0.05–60 s, or 0.5 s for a clip without one. */
export function maxPartSeconds(clip: LiftedClip): number {
  const length = timelineLength(clip);
  return length > 0 ? Math.min(60, Math.max(0.05, length)) : 0.5;
}

interface PartState {
  active: boolean;
  seconds: number;
  choice: AnimationChoice;
}

function partOf(clip: LiftedClip, part: AnimationPart): PartState {
  const text = isTextClip(clip);
  const flags = normalizeAnimationFlags(text ? clip.text : clip.animation);
  const fades = (text ? clip : (clip.fadeEffects ?? {})) as Record<string, unknown>;
  const seconds = Number(fades[part === 'in' ? 'fadeInSec' : 'fadeOutSec']) || 0;
  return { active: seconds > 0, seconds, choice: choiceFromFlags(flags, part) };
}

/** The choice a tile click makes: what fits of the part's direction and unit is carried over. */
export function choiceForKind(kind: AnimationKind, part: AnimationPart, current: AnimationChoice, entrance: AnimationChoice): AnimationChoice | undefined {
  const fallback = part === 'in' ? defaultInDirection(kind) : defaultOutDirection(kind, entrance);
  const choice: AnimationChoice = { kind };
  const sameDirection = (from: AnimationKind) => (current.kind === from ? current.direction : undefined);
  if (kind === 'slide') choice.direction = sameDirection('slide') ?? sameDirection('wipe') ?? fallback;
  if (kind === 'slideReveal') choice.direction = sameDirection('slideReveal') ?? fallback;
  if (kind === 'wipe') choice.direction = sameDirection('wipe') ?? sameDirection('slide') ?? fallback;
  const unit = current.animateBy;
  if (unit && (kind === 'fade' || kind === 'slide' || kind === 'slideReveal' || kind === 'pop')) choice.animateBy = unit;
  if ((kind === 'typewriter' || kind === 'blur') && (unit === 'word' || unit === 'line')) choice.animateBy = unit;
  if (kind === 'wipe' && unit === 'line') choice.animateBy = 'line';
  return kind === 'fade' && !choice.animateBy ? undefined : choice;
}

export function TextAnimationSection({ clip, ops }: { clip: LiftedClip; ops: AnimationOps }) {
  const { t } = useTranslation('editor');
  const remembered = useRef<Partial<Record<AnimationPart, PartState>>>({});
  const lastLoop = useRef<Loop>('breathe');
  const text = isTextClip(clip);
  const content = text ? String((clip.text as { content?: string }).content ?? '') : '';
  const limit = maxPartSeconds(clip);
  const kindDefault = (kind: AnimationKind) => Math.min(limit, defaultAnimationSeconds(kind, content));
  const entrance = partOf(clip, 'in');
  const exit = partOf(clip, 'out');
  const flags = normalizeAnimationFlags(text ? clip.text : clip.animation);
  const mirrored = flags.outMatchesIn === true && entrance.active;
  const kinds = text ? ANIMATION_KINDS : PICTURE_KINDS;
  const set = (part: AnimationPart, seconds: number, choice?: AnimationChoice) => ops.handleSetTextAnimation(clip.id, part, seconds, choice);

  const clickTile = (part: AnimationPart, state: PartState, kind: AnimationKind) => {
    if (state.active && state.choice.kind === kind) return;
    const atDefault = !state.active || Math.abs(state.seconds - kindDefault(state.choice.kind)) <= 1e-6;
    set(part, atDefault ? kindDefault(kind) : state.seconds, choiceForKind(kind, part, state.choice, entrance.choice));
  };

  const toggle = (part: AnimationPart, state: PartState, other: PartState, on: boolean) => {
    if (!on) {
      remembered.current[part] = state;
      set(part, 0);
      return;
    }
    if (part === 'out' && entrance.active) {
      ops.handleSetTextOutMatchesIn(clip.id, true);
      return;
    }
    const kept = remembered.current[part];
    if (kept) set(part, Math.min(limit, kept.seconds), kept.choice);
    else if (!other.active) set(part, kindDefault('fade'));
    else set(part, Math.min(limit, other.seconds), reverseChoice(other.choice));
  };

  const partBody = (part: AnimationPart, state: PartState, other: PartState) => {
    const title = t(part === 'in' ? 'textAnimation.in' : 'textAnimation.out');
    const hidden = part === 'out' && mirrored;
    return (
      <InspectorSection label={title} usageId={`animate_${part}`} toggle={{ checked: state.active, onChange: (on) => toggle(part, state, other, on), label: title }}>
        {part === 'out' && entrance.active && <SwitchRow label={t('textAnimation.mirror')} checked={mirrored} onChange={(on) => ops.handleSetTextOutMatchesIn(clip.id, on)} />}
        {hidden ? (
          <p className="inspectorNote">{t('textAnimation.mirrorSummary', { name: t(`textAnimation.kinds.${exit.choice.kind}`) + (exit.choice.direction ? `, ${t(`textAnimation.directionsLower.${exit.choice.direction}`)}` : '') })}</p>
        ) : (
          state.active && (
            <>
              <div className="textAnimation__tiles" role="group" aria-label={title}>
                {kinds.map((kind) => (
                  <button key={kind} type="button" className="lq-ghost-button textAnimation__tile" aria-pressed={state.choice.kind === kind} onClick={() => clickTile(part, state, kind)}>
                    {t(`textAnimation.kinds.${kind}`)}
                  </button>
                ))}
              </div>
              {state.choice.direction && (
                <label className="inspectorField">
                  <span>{t('textAnimation.direction')}</span>
                  <select
                    aria-label={t('textAnimation.partDirection', { part: title })}
                    value={state.choice.direction}
                    onChange={(event) => set(part, state.seconds, { ...state.choice, direction: event.currentTarget.value as Direction, ...(state.choice.kind === 'wipe' && state.choice.animateBy !== 'line' ? { animateBy: undefined } : {}) })}
                  >
                    {DIRECTIONS.map((direction) => (
                      <option key={direction} value={direction}>
                        {t(`textAnimation.directions.${direction}`)}
                      </option>
                    ))}
                  </select>
                </label>
              )}
              <NumberField
                id={`text-animation-${part}-${clip.id}`}
                label={t('textAnimation.duration')}
                value={Math.min(state.seconds, limit)}
                min={0.05}
                max={limit}
                step={0.05}
                suffix="s"
                onCommit={(value) => set(part, Math.round(Math.min(limit, Math.max(0.05, value)) * 100) / 100, state.choice.kind === 'fade' && !state.choice.animateBy ? undefined : state.choice)}
              />
            </>
          )
        )}
      </InspectorSection>
    );
  };

  const loop = flags.loop as Loop | undefined;
  return (
    <div className="textAnimation">
      {partBody('in', entrance, exit)}
      {partBody('out', exit, entrance)}
      <InspectorSection
        label={t('textAnimation.loop')}
        usageId="while_on_screen"
        defaultOpen={loop !== undefined}
        toggle={{
          checked: loop !== undefined,
          label: t('textAnimation.loop'),
          onChange: (on) => {
            if (!on && loop) lastLoop.current = loop;
            ops.handleSetTextLoop(clip.id, on ? lastLoop.current : undefined);
          },
        }}
      >
        <div className="textAnimation__tiles" role="group" aria-label={t('textAnimation.whileVisible')}>
          {LOOPS.map((name) => (
            <button key={name} type="button" className="lq-ghost-button textAnimation__tile" aria-pressed={loop === name} onClick={() => loop !== name && ops.handleSetTextLoop(clip.id, name)}>
              {t(`textAnimation.loops.${name}`)}
            </button>
          ))}
        </div>
        <p className="inspectorNote">{t(text ? 'textAnimation.loopNoteText' : 'textAnimation.loopNotePicture')}</p>
      </InspectorSection>
    </div>
  );
}
