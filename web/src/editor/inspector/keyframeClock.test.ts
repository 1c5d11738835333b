import { describe, expect, it, vi } from 'vitest';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { keyframeClock, type ClockPlace } from './keyframeClock';

const keyed = clip('c1', 0, 4, { keyframes: { scale: [{ t: 1, v: 100 }, { t: 3, v: 200 }], opacity: [{ t: 1, v: 50 }, { t: 3, v: 50 }] } });
const place = (atSource: number | null): ClockPlace => ({ atLane: atSource ?? 9, atSource, half: 0.5 / 30, start: 0, sourceIn: 0, sourceOut: 4, rate: 1 });
const actions = () => ({ resetTitle: (l: string, v: string) => `${l}→${v}`, resetAllTitle: (l: string) => l, toggle: vi.fn(), seek: vi.fn(), setEase: vi.fn(), reset: vi.fn() });

describe('keyframeClock', () => {
  it.each([
    ['rotation', 2, 'none', false],
    ['scale', 1.01, 'on', false],
    ['scale', 2, 'off', false],
    ['scale', null, 'off', true],
  ] as const)('%s at %s is %s (disabled %s)', (prop, at, state, disabled) => {
    const control = keyframeClock(keyed, place(at), actions()).control(prop, prop);
    expect([control.state, control.disabled]).toEqual([state, disabled]);
  });

  it('reads the value between keyframes and steps to the keyframes around the playhead', () => {
    const acts = actions();
    const clock = keyframeClock(keyed, place(2), acts);
    expect(clock.valueAt('scale')).toBeGreaterThan(100);
    expect(clock.valueAt('scale')).toBeLessThan(200);
    clock.control('scale', 'Scale').onPrev?.();
    clock.control('scale', 'Scale').onNext?.();
    expect(acts.seek.mock.calls).toEqual([
      [1, { t: 1, settings: ['scale'] }],
      [3, { t: 3, settings: ['scale'] }],
    ]);
  });

  it('seeks a sped-up clip to the timeline second of the key and names the settings it jumped by', () => {
    const acts = actions();
    // The clip starts at 10 s on the timeline and plays its source twice as fast.
    const clock = keyframeClock(keyed, { atLane: 11, atSource: 2, half: 0.5 / 30, start: 10, sourceIn: 0, sourceOut: 4, rate: 2 }, acts);
    clock.controlPair(['scale', 'opacity'], 'Look').onNext?.();
    clock.controlPair(['scale', 'opacity'], 'Look').onPrev?.();
    expect(acts.seek.mock.calls).toEqual([
      [11.5, { t: 3, settings: ['scale', 'opacity'] }],
      [10.5, { t: 1, settings: ['scale', 'opacity'] }],
    ]);
    expect(keyframeClock(keyed, { atLane: 11.5, atSource: 3, half: 0.5 / 30, start: 10, sourceIn: 0, sourceOut: 4, rate: 2 }, acts).control('scale', 'Scale').onNext).toBeUndefined();
  });

  it('offers an ease only where the value changes, and a reset only away from the default', () => {
    const clock = keyframeClock(keyed, place(2), actions());
    expect(clock.easeFor(['scale'])).toBe('easeInOut');
    expect(clock.easeFor(['opacity'])).toBeUndefined();
    expect(clock.resetAction('rotation', 'Rotation', '°')).toMatchObject({ disabled: true, title: 'Rotation→0°' });
    expect(clock.resetAction('scale', 'Scale', '%')?.disabled).toBe(false);
  });
});
