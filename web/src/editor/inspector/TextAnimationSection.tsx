// The Animation tab of a text or picture clip: an entrance ("Animate in"), an exit ("Animate out")
// that can mirror the entrance, and a loop while the clip is on screen. Every change goes through
// the workspace's animation commands as one undoable step.

import { useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import { isTextClip, type LiftedClip } from '../../project/model/clips';
import { timelineLength, type Ease } from '../../project/model/clipLook';
import {
  ANIMATION_KINDS,
  choiceFromFlags,
  defaultAnimationSeconds,
  defaultInDirection,
  defaultOutDirection,
  DIRECTIONS,
  PICTURE_KINDS,
  recommendedEase,
  reverseChoice,
  type AnimateBy,
  type AnimationChoice,
  type AnimationKind,
  type AnimationPart,
  type Direction,
  type Loop,
} from '../../project/model/textAnimationModel';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { AnimationTilePreview } from './AnimationTilePreview';
import type { TextOps } from './TextInspector';
import { useAnimationAudition } from './useAnimationAudition';
import { EaseField } from '../kit/fields/EaseField';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';
import { SwitchRow } from '../kit/fields/SwitchRow';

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
  ease: Ease;
  choice: AnimationChoice;
}

function partOf(clip: LiftedClip, part: AnimationPart): PartState {
  const text = isTextClip(clip);
  const flags = normalizeAnimationFlags(text ? clip.text : clip.animation);
  const fades = (text ? clip : (clip.fadeEffects ?? {})) as Record<string, unknown>;
  const s = part === 'in' ? 'In' : 'Out';
  const seconds = Number(fades[`fade${s}Sec`]) || 0;
  const ease = (fades[`fade${s}Ease`] as Ease | undefined) ?? 'linear';
  return { active: seconds > 0, seconds, ease, choice: choiceFromFlags(flags, part) };
}

/** The units each kind can animate in, in menu order; "all" is the whole text at once. */
const UNIT_OPTIONS: Partial<Record<AnimationKind, readonly (AnimateBy | 'all')[]>> = {
  typewriter: ['character', 'word', 'line'],
  slideReveal: ['all', 'line', 'word', 'character'],
  wipe: ['all', 'line'],
  blur: ['all', 'word', 'line'],
  fade: ['all', 'word', 'character', 'line'],
  slide: ['all', 'word', 'character', 'line'],
  pop: ['all', 'word', 'character', 'line'],
};

/** A fade in no unit is the plain part, which the project stores without a choice. */
const sendable = (choice: AnimationChoice): AnimationChoice | undefined => (choice.kind === 'fade' && !choice.animateBy && !choice.ease ? undefined : choice);

/** The choice of the same kind in another unit; the typewriter's "character" is its default and stores none. */
export function choiceWithUnit(choice: AnimationChoice, unit: AnimateBy | 'all'): AnimationChoice {
  const { animateBy: _dropped, ...rest } = choice;
  const stored = unit === 'all' || (choice.kind === 'typewriter' && unit === 'character') ? undefined : unit;
  return stored ? { ...rest, animateBy: stored } : rest;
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
  return sendable(choice);
}

/** Whether the tile samples may move: the section is on screen and no reduced motion is asked for. */
function useSamplesMayMove(root: RefObject<HTMLElement | null>): boolean {
  const [onScreen, setOnScreen] = useState(true);
  const [reduced, setReduced] = useState(() => typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const query = matchMedia('(prefers-reduced-motion: reduce)');
    const follow = () => setReduced(query.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  useEffect(() => {
    const element = root.current;
    if (!element || typeof IntersectionObserver !== 'function') return;
    const observer = new IntersectionObserver((entries) => setOnScreen(entries.some((entry) => entry.isIntersecting)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [root]);
  return onScreen && !reduced;
}

export function TextAnimationSection({ clip, ops, playhead }: { clip: LiftedClip; ops: AnimationOps; playhead: PlayheadTimeStore }) {
  const { t } = useTranslation('editor');
  const remembered = useRef<Partial<Record<AnimationPart, PartState>>>({});
  const mirrorDeclined = useRef(false);
  const lastLoop = useRef<Loop>('breathe');
  const root = useRef<HTMLDivElement>(null);
  const [hovered, setHovered] = useState<string | null>(null);
  const mayMove = useSamplesMayMove(root);
  const audition = useAnimationAudition(clip, playhead);
  const text = isTextClip(clip);
  const content = text ? String((clip.text as { content?: string }).content ?? '') : '';
  const limit = maxPartSeconds(clip);
  const kindDefault = (kind: AnimationKind) => Math.min(limit, defaultAnimationSeconds(kind, content));
  const entrance = partOf(clip, 'in');
  const exit = partOf(clip, 'out');
  const flags = normalizeAnimationFlags(text ? clip.text : clip.animation);
  const mirrored = flags.outMatchesIn === true && entrance.active;
  const kinds = text ? ANIMATION_KINDS : PICTURE_KINDS;
  const set = (part: AnimationPart, seconds: number, choice?: AnimationChoice) => {
    if (seconds > 0) audition.schedule({ part, seconds });
    ops.handleSetTextAnimation(clip.id, part, seconds, choice);
  };
  const setMirror = (on: boolean) => {
    if (on) audition.schedule({ part: 'out', seconds: entrance.seconds });
    ops.handleSetTextOutMatchesIn(clip.id, on);
  };
  const setLoop = (loop: Loop | undefined) => {
    if (loop) audition.schedule({ part: 'loop', inSeconds: entrance.active ? entrance.seconds : 0, outSeconds: exit.active ? exit.seconds : 0 });
    ops.handleSetTextLoop(clip.id, loop);
  };

  const clickTile = (part: AnimationPart, state: PartState, kind: AnimationKind) => {
    if (state.active && state.choice.kind === kind) {
      audition.play({ part, seconds: state.seconds });
      return;
    }
    const atDefault = !state.active || Math.abs(state.seconds - kindDefault(state.choice.kind)) <= 1e-6;
    set(part, atDefault ? kindDefault(kind) : state.seconds, choiceForKind(kind, part, state.choice, entrance.choice));
  };

  const toggle = (part: AnimationPart, state: PartState, other: PartState, on: boolean) => {
    if (!on) {
      remembered.current[part] = state;
      if (part === 'out' && !mirrored) mirrorDeclined.current = true;
      set(part, 0);
      return;
    }
    if (part === 'out' && entrance.active && !mirrorDeclined.current) {
      setMirror(true);
      return;
    }
    const kept = remembered.current[part];
    if (kept) set(part, Math.min(limit, kept.seconds), sendable(kept.choice));
    else if (!other.active) set(part, kindDefault('fade'));
    else set(part, Math.min(limit, other.seconds), reverseChoice({ ...other.choice, ease: other.ease }));
  };

  const tile = (key: string, label: string, pressed: boolean, sample: ReactElement, onClick: () => void) => (
    <button
      key={key}
      type="button"
      className="lq-ghost-button textAnimation__tile"
      aria-pressed={pressed}
      aria-label={label}
      onClick={onClick}
      onPointerEnter={() => setHovered(key)}
      onPointerLeave={() => setHovered((was) => (was === key ? null : was))}
      onFocus={() => setHovered(key)}
      onBlur={() => setHovered((was) => (was === key ? null : was))}
    >
      {sample}
      <span>{label}</span>
      {pressed && (
        <span className="textAnimation__check" aria-hidden="true">
          ✓
        </span>
      )}
    </button>
  );

  const unitSelect = (part: AnimationPart, title: string, state: PartState) => {
    const options = UNIT_OPTIONS[state.choice.kind];
    if (!text || !options) return null;
    const value = state.choice.animateBy ?? (state.choice.kind === 'typewriter' ? 'character' : 'all');
    return (
      <label className="inspectorField">
        <span>{t('textAnimation.animateBy')}</span>
        <select
          aria-label={t('textAnimation.partAnimateBy', { part: title })}
          value={value}
          onChange={(event) => {
            const next = choiceWithUnit(state.choice, event.currentTarget.value as AnimateBy | 'all');
            if (next.kind === 'fade' && !next.animateBy && !state.choice.animateBy) return;
            set(part, state.seconds, sendable(next));
          }}
        >
          {options.map((unit) => (
            <option key={unit} value={unit}>
              {t(`textAnimation.units.${unit}`)}
            </option>
          ))}
        </select>
      </label>
    );
  };

  const partBody = (part: AnimationPart, state: PartState, other: PartState) => {
    const title = t(part === 'in' ? 'textAnimation.in' : 'textAnimation.out');
    const hidden = part === 'out' && mirrored;
    return (
      <InspectorSection label={title} usageId={`animate_${part}`} toggle={{ checked: state.active, onChange: (on) => toggle(part, state, other, on), label: title }}>
        {part === 'out' && entrance.active && <SwitchRow label={t('textAnimation.mirror')} checked={mirrored} onChange={setMirror} />}
        {hidden ? (
          <p className="inspectorNote">{t('textAnimation.mirrorSummary', { name: t(`textAnimation.kinds.${exit.choice.kind}`) + (exit.choice.direction ? `, ${t(`textAnimation.directionsLower.${exit.choice.direction}`)}` : '') })}</p>
        ) : (
          state.active && (
            <>
              <div className="textAnimation__tiles" role="group" aria-label={title}>
                {kinds.map((kind) => {
                  const key = `${part}:${kind}`;
                  const unit = state.choice.kind === kind ? state.choice.animateBy : undefined;
                  const sample = <AnimationTilePreview kind={kind} animateBy={unit} picture={!text} moving={mayMove && hovered === key} />;
                  return tile(key, t(`textAnimation.kinds.${kind}`), state.choice.kind === kind, sample, () => clickTile(part, state, kind));
                })}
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
              {unitSelect(part, title, state)}
              <NumberField
                id={`text-animation-${part}-${clip.id}`}
                label={t('textAnimation.duration')}
                value={Math.min(state.seconds, limit)}
                min={0.05}
                max={limit}
                step={0.05}
                suffix="s"
                onCommit={(value) => set(part, Math.round(Math.min(limit, Math.max(0.05, value)) * 100) / 100, sendable(state.choice))}
              />
              <EaseField
                id={`text-animation-${part}-ease-${clip.id}`}
                label={t('textAnimation.ease')}
                value={state.ease}
                recommended={recommendedEase(state.choice.kind, part)}
                onCommit={(ease) => set(part, state.seconds, { ...state.choice, ease })}
              />
            </>
          )
        )}
      </InspectorSection>
    );
  };

  const loop = flags.loop as Loop | undefined;
  return (
    <div className="textAnimation" ref={root}>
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
            setLoop(on ? lastLoop.current : undefined);
          },
        }}
      >
        <div className="textAnimation__tiles" role="group" aria-label={t('textAnimation.whileVisible')}>
          {LOOPS.map((name) => {
            const key = `loop:${name}`;
            const sample = <AnimationTilePreview kind={name} picture={!text} moving={mayMove && hovered === key} />;
            const onClick = () => (loop === name ? audition.play({ part: 'loop', inSeconds: entrance.active ? entrance.seconds : 0, outSeconds: exit.active ? exit.seconds : 0 }) : setLoop(name));
            return tile(key, t(`textAnimation.loops.${name}`), loop === name, sample, onClick);
          })}
        </div>
        <p className="inspectorNote">{t(text ? 'textAnimation.loopNoteText' : 'textAnimation.loopNotePicture')}</p>
      </InspectorSection>
    </div>
  );
}
