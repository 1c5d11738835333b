// The ruler's ticks: a major interval wide enough for its label, a few minor steps between majors,
// only inside the visible window, and a labelled tick at the end of the timeline when it has room.

import { formatClock } from '../../ui/format';

/** The ruler's height above the rows, in CSS pixels. */
export const RULER_HEIGHT = 32;

const INTERVALS = [0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200];
const MIN_MAJOR_PX = 110;
const MAX_TICKS = 2000;

export interface RulerTick {
  time: number;
  major: boolean;
  label?: string;
  terminal?: boolean;
}

const minorSteps = (interval: number) => ([15, 30, 900, 1800].includes(interval) ? 3 : [60, 120, 3600, 7200].includes(interval) ? 4 : 5);

export function tickLabel(time: number, interval: number): string {
  if (interval >= 1) return formatClock(time);
  const tenths = Math.round(time * 10) % 10;
  return `${formatClock(Math.floor(time + 1e-9))}.${tenths}`;
}

export function rulerTicks(duration: number, width: number, window?: { from: number; to: number }): RulerTick[] {
  if (!(duration > 0) || !(width > 0)) return [];
  const from = Math.max(0, window?.from ?? 0);
  const to = Math.min(duration, window?.to ?? duration);
  let at = INTERVALS.findIndex((i) => (i * width) / duration >= MIN_MAJOR_PX);
  if (at < 0) at = INTERVALS.length - 1;
  let interval = INTERVALS[at]!;
  let step = interval / minorSteps(interval);
  while ((to - from) / step > MAX_TICKS && at < INTERVALS.length - 1) {
    at += 1;
    interval = INTERVALS[at]!;
    step = interval / minorSteps(interval);
  }
  const ticks: RulerTick[] = [];
  const per = minorSteps(interval);
  for (let n = Math.max(0, Math.ceil(from / step - 1e-9)); n * step <= to + 1e-9; n += 1) {
    const time = n * step;
    if (time > duration - 1e-9) break;
    const major = n % per === 0;
    ticks.push(major ? { time, major, label: tickLabel(time, interval) } : { time, major });
  }
  if (to >= duration - 1e-9) {
    const label = tickLabel(duration, interval);
    const lastMajor = [...ticks].reverse().find((t) => t.major);
    const gapPx = lastMajor ? ((duration - lastMajor.time) * width) / duration : Infinity;
    const room = gapPx >= ((lastMajor?.label?.length ?? 0) + label.length) * 6 + 8;
    ticks.push(room ? { time: duration, major: true, label, terminal: true } : { time: duration, major: true, terminal: true });
  }
  return ticks;
}
