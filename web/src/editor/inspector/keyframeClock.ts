// The keyframe clock of one clip's sections: the clip's source second under the playhead, each
// setting's value there, and the state of each keyframe control (none, on at the playhead, off).

import type { ProjectClip } from '../../project/model/clips';
import type { Ease } from '../../project/model/clipLook';
import { defaultEase, type Keyframe } from '../../project/model/keyframes';
import { defaultPropertyValue, propertyValueAt } from '../clip_ops/appearance';
import type { KeyframeState, ResetAction } from '../kit/fields/KeyframeControl';

export interface ClockPlace {
  /** The playhead on the timeline. */
  atLane: number;
  /** The clip's source second under the playhead; null when the playhead is off the clip. */
  atSource: number | null;
  /** Half a frame of the clip's source, in source seconds. */
  half: number;
  /** The clip's span on the timeline and its source span, to turn a keyframe time into a seek. */
  start: number;
  sourceIn: number;
  sourceOut: number;
  rate: number;
}

export interface ClockActions {
  /** The reset titles, in the page's language. */
  resetTitle(label: string, value: string): string;
  resetAllTitle(label: string): string;
  toggle(props: readonly string[], label: string): void;
  /** Takes the playhead to a keyframe: its timeline second, and the source second of the settings' key there. */
  seek(time: number, key: { t: number; settings: readonly string[] }): void;
  setEase(props: readonly string[], ease: Ease): void;
  reset?(props: readonly string[]): void;
}

export interface KeyframeClock {
  atLane: number;
  atSource: number | null;
  valueAt(prop: string): number;
  keysOf(prop: string): readonly Keyframe[];
  control(prop: string, label: string): KeyframeState;
  controlPair(props: readonly string[], label: string): KeyframeState;
  /** The ease of the segment under the playhead for the settings that change there; "mixed" when they differ. */
  easeFor(props: readonly string[]): Ease | 'mixed' | undefined;
  setEase(props: readonly string[], ease: Ease): void;
  resetAction(prop: string, label: string, suffix: string): ResetAction | undefined;
  groupResetAction(props: readonly string[], label: string): ResetAction | undefined;
}

const tracksOf = (clip: ProjectClip) => (clip.keyframes ?? {}) as Record<string, Keyframe[]>;

export function keyframeClock(clip: ProjectClip, place: ClockPlace, actions: ClockActions): KeyframeClock {
  const { atSource, half } = place;
  const keysOf = (prop: string) => tracksOf(clip)[prop] ?? [];
  const valueAt = (prop: string) => propertyValueAt(clip, prop, atSource ?? clip.in);
  const toLane = (t: number) => place.start + (t - place.sourceIn) / (place.rate > 0 ? place.rate : 1);
  const jump = (t: number, settings: readonly string[]) => actions.seek(toLane(t), { t, settings });
  const stateOf = (props: readonly string[], label: string): KeyframeState => {
    const all = props.flatMap(keysOf);
    const onKey = atSource !== null && all.some((k) => Math.abs(k.t - atSource) <= half);
    const times = all.map((k) => k.t).filter((t) => t >= place.sourceIn && t <= place.sourceOut);
    const from = atSource ?? clip.in;
    const before = times.filter((t) => t < from - half && toLane(t) < place.atLane - 1e-6);
    const after = times.filter((t) => t > from + half && toLane(t) > place.atLane + 1e-6);
    return {
      state: all.length === 0 ? 'none' : onKey ? 'on' : 'off',
      disabled: atSource === null,
      onToggle: () => actions.toggle(props, label),
      onPrev: before.length > 0 ? () => jump(Math.max(...before), props) : undefined,
      onNext: after.length > 0 ? () => jump(Math.min(...after), props) : undefined,
    };
  };
  const segmentEase = (prop: string): Ease | undefined => {
    if (atSource === null) return undefined;
    const keys = keysOf(prop);
    const i = keys.findIndex((k, n) => n + 1 < keys.length && k.t <= atSource && keys[n + 1].t > atSource);
    if (i < 0 || keys[i].v === keys[i + 1].v) return undefined;
    return (keys[i].ease as Ease | undefined) ?? defaultEase(prop);
  };
  const isDefault = (prop: string) => keysOf(prop).length === 0 && Math.abs(valueAt(prop) - defaultPropertyValue(clip, prop)) < 1e-9;
  return {
    atLane: place.atLane,
    atSource,
    valueAt,
    keysOf,
    control: (prop, label) => stateOf([prop], label),
    controlPair: stateOf,
    easeFor(props) {
      const eases = props.map(segmentEase).filter((e): e is Ease => e !== undefined);
      if (eases.length === 0) return undefined;
      return eases.every((e) => e === eases[0]) ? eases[0] : 'mixed';
    },
    setEase: actions.setEase,
    resetAction(prop, label, suffix) {
      if (!actions.reset) return undefined;
      const value = defaultPropertyValue(clip, prop);
      return {
        disabled: isDefault(prop),
        title: actions.resetTitle(label, `${prop === 'rotation' ? value : Math.round(value * 100) / 100}${suffix}`),
        onReset: () => actions.reset?.([prop]),
      };
    },
    groupResetAction(props, label) {
      if (!actions.reset) return undefined;
      return { disabled: props.every(isDefault), title: actions.resetAllTitle(label), onReset: () => actions.reset?.(props) };
    },
  };
}
