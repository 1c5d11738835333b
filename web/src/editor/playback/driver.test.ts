import { describe, expect, it } from 'vitest';
import {
  createDriver,
  driverElementEvent,
  driverPause,
  driverPlay,
  driverReload,
  driverResync,
  driverSeek,
  driverSetTimeline,
  driverTick,
  emptySnapshot,
  inGap,
  locate,
  type AssemblyEntry,
  type Command,
  type DriverConfig,
  type DriverState,
  type ElementSnapshot,
  type Side,
} from './driver';
import type { TimelineGap } from '../../project/model/timeline';

const entry = (
  clipId: string,
  sourceId: string,
  sourceIn: number,
  sourceOut: number,
  timelineIn: number,
  extra: Partial<AssemblyEntry> = {},
): AssemblyEntry => {
  const rate = extra.rate ?? 1;
  const length = (sourceOut - sourceIn) / rate;
  return {
    clipId,
    sourceId,
    sourceIn,
    sourceOut,
    timelineIn,
    timelineOut: timelineIn + length,
    docIn: timelineIn,
    docOut: timelineIn + length,
    rate,
    preservesPitch: true,
    freeze: false,
    ...extra,
  };
};

const gap = (from: number, to: number): TimelineGap => ({ timelineIn: from, timelineOut: to, docIn: from, docOut: to });

const config = (images: string[] = [], missing: string[] = []): DriverConfig => ({
  urlFor: (id) => (missing.includes(id) ? null : `media:${id}`),
  isImage: (id) => images.includes(id),
});

/**
 * Two media elements as the browser engine behaves: a new file needs a step to read its metadata,
 * a seek lands one step later, and a playing element advances by the step's length times its rate.
 */
class Stage {
  readonly sides: Record<Side, ElementSnapshot> = { a: emptySnapshot(), b: emptySnapshot() };
  visible: Side = 'a';
  now = 0;
  readonly published: number[] = [];
  readonly missing: string[] = [];
  /** Each file load with the playhead at the moment it was issued. */
  readonly loads: Array<[string, number]> = [];
  /** Seeks given to an element still loading its file, which the engine drops for the load's own start. */
  readonly lostSeeks: Array<[Side, number]> = [];
  private loading = new Set<Side>();
  private seekingSides = new Set<Side>();

  constructor(
    readonly driver: DriverState,
    readonly cfg: DriverConfig,
  ) {}

  run(commands: Command[]) {
    for (const c of commands) {
      const s = c.kind === 'publish' || c.kind === 'sourceMissing' ? undefined : this.sides[c.side];
      switch (c.kind) {
        case 'setSrc':
          Object.assign(s!, { sourceId: c.sourceId, currentTime: 0, readyState: 0, paused: true, ended: false });
          this.loading.add(c.side);
          this.loads.push([c.sourceId, this.driver.published]);
          break;
        case 'seek':
          if (this.loading.has(c.side)) this.lostSeeks.push([c.side, c.time]);
          Object.assign(s!, { currentTime: c.time, seeking: true, ended: false });
          this.seekingSides.add(c.side);
          break;
        case 'play':
          s!.paused = false;
          break;
        case 'pause':
          s!.paused = true;
          break;
        case 'setActive':
          this.visible = c.side;
          break;
        case 'publish':
          this.published.push(c.timeline);
          break;
        case 'sourceMissing':
          this.missing.push(c.sourceId);
          break;
        case 'setRate':
          Object.assign(s!, { playbackRate: c.rate, preservesPitch: c.preservesPitch });
          break;
      }
    }
  }

  /** One animation frame of `ms` milliseconds. */
  step(ms = 1000 / 60) {
    this.now += ms;
    for (const side of ['a', 'b'] as const) {
      const s = this.sides[side];
      if (!s.paused && !s.seeking && s.readyState >= 2) s.currentTime += (ms / 1000) * (s.playbackRate || 1);
    }
    for (const side of [...this.loading]) {
      this.loading.delete(side);
      this.sides[side].readyState = 1;
      this.run(driverElementEvent(this.driver, 'loadedmetadata', side));
    }
    for (const side of [...this.seekingSides]) {
      if (this.sides[side].readyState < 1) continue;
      this.seekingSides.delete(side);
      Object.assign(this.sides[side], { seeking: false, readyState: 4 });
      this.run(driverElementEvent(this.driver, 'seeked', side));
    }
    this.run(driverTick(this.driver, this.sides, this.now, this.cfg));
  }

  play() {
    this.run(driverPlay(this.driver, this.sides, this.now, this.cfg));
  }

  /** An element event between frames (a time update). */
  tick() {
    this.run(driverTick(this.driver, this.sides, this.now, this.cfg));
  }

  /** The element of `side` takes a new address for its file, as the engine gives it one. */
  reload(side: Side) {
    driverReload(this.driver, side, this.sides[side].currentTime);
    Object.assign(this.sides[side], { currentTime: 0, readyState: 0, seeking: false });
    this.loading.add(side);
  }

  seek(t: number) {
    this.run(driverSeek(this.driver, this.sides, t, this.now, this.cfg));
  }

  get shown() {
    return this.sides[this.visible];
  }

  /** Plays until `until` seconds of wall time have passed, calling `watch` after every frame. */
  playFor(seconds: number, watch: () => void = () => {}) {
    const end = this.now + seconds * 1000;
    while (this.now < end) {
      this.step();
      watch();
    }
  }
}

function stageOf(entries: AssemblyEntry[], gaps: TimelineGap[] = [], cfg = config()) {
  return new Stage(createDriver(entries, gaps), cfg);
}

describe('locating an element on the storyline', () => {
  const entries = [entry('c1', 's1', 0, 2, 0), entry('c2', 's1', 5, 7, 2), entry('c3', 's2', 0, 1, 4)];
  it.each([
    ['inside the active entry', 0, 's1', 1.5, { kind: 'inside', index: 0, timeline: 1.5 }],
    ['at the end of the active entry', 0, 's1', 1.999, { kind: 'boundary', index: 1 }],
    ['in a later entry of the same file', 2, 's1', 6, { kind: 'inside', index: 1, timeline: 3 }],
    ['in the cut-out part of the file', 1, 's1', 3, { kind: 'gap', index: 1, timeline: 2, sourceTime: 5 }],
    ['past the last entry of the other file', 2, 's2', 0.999, { kind: 'ended' }],
    ['with a time that is not a number', 1, 's1', NaN, { kind: 'boundary', index: 1 }],
  ] as const)('%s', (_, index, source, t, expected) => {
    expect(locate(entries, index, source, t)).toEqual(expected);
  });

  it('a file played past its last kept part ends only when the edit has one file', () => {
    expect(locate([entry('c1', 's1', 0, 2, 0)], 0, 's1', 2.5)).toEqual({ kind: 'ended' });
    expect(locate(entries, 1, 's1', 7.5)).toEqual({ kind: 'boundary', index: 2 });
  });
});

describe('playing across cuts', () => {
  it('plays a two-source cut in order, switching to the element that already holds the next file', () => {
    const stage = stageOf([entry('c1', 'red', 0, 1, 0), entry('c2', 'blue', 3, 4, 1)]);
    stage.seek(0);
    stage.step();
    stage.step();
    stage.play();
    const order: string[] = [];
    stage.playFor(2.2, () => {
      const id = stage.shown.sourceId!;
      if (order[order.length - 1] !== id) order.push(id);
    });
    expect(order).toEqual(['red', 'blue']);
    expect(stage.driver.ended).toBe(true);
    expect(stage.published[stage.published.length - 1]).toBe(2);
    // The blue file was loaded on the hidden element while red played, so the switch issued no load.
    expect(stage.loads.map(([id]) => id)).toEqual(['red', 'blue']);
    expect(stage.loads[1][1]).toBeLessThan(0.5);
  });

  it.each([
    ['to another file', [entry('c1', 'red', 0, 1, 0), entry('c2', 'blue', 3, 4, 1)]],
    ['within one file', [entry('c1', 'red', 0, 1, 0), entry('c2', 'red', 3, 4, 1)]],
  ])('never shows a frame from before the cut once the playhead is past it (%s)', (_, entries) => {
    const stage = stageOf(entries);
    stage.seek(0);
    stage.step();
    stage.step();
    stage.play();
    const seen: Array<[number, string, number]> = [];
    stage.playFor(1.8, () => {
      const shown = stage.shown;
      const t = stage.driver.published;
      if (t > 1 && shown.readyState >= 2 && !shown.seeking) seen.push([t, shown.sourceId!, shown.currentTime]);
    });
    expect(seen.length).toBeGreaterThan(20);
    for (const [, source, time] of seen) {
      expect(source).toBe(entries[1].sourceId);
      expect(time).toBeGreaterThanOrEqual(3);
    }
  });

  it('publishes a playhead that only moves forward while playing through cuts and a gap', () => {
    const stage = stageOf(
      [entry('c1', 'red', 0, 1, 0), entry('c2', 'blue', 0, 1, 1.5), entry('c3', 'red', 2, 3, 2.5)],
      [gap(1, 1.5)],
    );
    stage.seek(0);
    stage.step();
    stage.play();
    const from = stage.published.length;
    stage.playFor(3.6);
    const times = stage.published.slice(from);
    for (let i = 1; i < times.length; i += 1) expect(times[i]).toBeGreaterThanOrEqual(times[i - 1]);
    expect(times[times.length - 1]).toBe(3.5);
  });
});

describe('gaps', () => {
  const entries = [entry('c1', 'red', 0, 2, 0), entry('c2', 'blue', 0, 2, 3)];
  const gaps = [gap(2, 3)];

  it('seeking into a gap pauses both elements and shows black; play starts the hold from there', () => {
    const stage = stageOf(entries, gaps);
    stage.seek(0.5);
    stage.step();
    stage.step();
    stage.play();
    stage.playFor(0.3);
    expect(stage.shown.paused).toBe(false);
    stage.seek(2.4);
    expect(stage.sides.a.paused && stage.sides.b.paused).toBe(true);
    expect(inGap(stage.driver, stage.driver.published)).toBe(true);
    // The gap is silent: no element plays while the playhead is inside it.
    stage.playFor(0.5, () => {
      if (stage.driver.published < 3) expect(stage.sides.a.paused && stage.sides.b.paused).toBe(true);
    });
    expect(stage.driver.published).toBeCloseTo(2.9, 1);
    stage.playFor(0.3);
    expect(stage.shown.sourceId).toBe('blue');
    expect(stage.shown.paused).toBe(false);
    expect(stage.driver.published).toBeGreaterThan(3);
  });

  it('a paused gap continues from where it was paused, not from the wall clock', () => {
    const stage = stageOf(entries, gaps);
    stage.seek(2.2);
    stage.play();
    stage.playFor(0.3);
    const paused = stage.driver.published;
    stage.run(driverPause(stage.driver, stage.sides, stage.now));
    stage.now += 10_000;
    stage.step();
    expect(stage.driver.published).toBeCloseTo(paused, 5);
    stage.play();
    stage.step(100);
    expect(stage.driver.published).toBeCloseTo(paused + 0.1, 3);
  });

  it('a leading gap plays black before the first clip', () => {
    const stage = stageOf([entry('c1', 'red', 0, 1, 1)], [gap(0, 1)]);
    stage.seek(0);
    stage.play();
    stage.playFor(0.5);
    expect(inGap(stage.driver, stage.driver.published)).toBe(true);
    expect(stage.shown.paused).toBe(true);
    stage.playFor(0.7);
    expect(stage.shown.sourceId).toBe('red');
    expect(stage.driver.published).toBeGreaterThan(1);
  });
});

describe('stills, ends and missing files', () => {
  it('times a still by the wall clock and resumes from the paused position', () => {
    const stage = stageOf([entry('p', 'photo', 0, 5, 0), entry('c', 'red', 0, 1, 5)], [], config(['photo']));
    stage.seek(0);
    stage.play();
    stage.playFor(1);
    stage.run(driverPause(stage.driver, stage.sides, stage.now));
    const at = stage.driver.published;
    stage.now += 60_000;
    stage.play();
    stage.step(200);
    expect(stage.driver.published).toBeCloseTo(at + 0.2, 3);
  });

  it('reaching the end publishes the total and play starts again from 0', () => {
    const stage = stageOf([entry('c1', 'red', 0, 1, 0)]);
    stage.seek(0);
    stage.play();
    stage.playFor(1.3);
    expect(stage.driver.ended).toBe(true);
    expect(stage.driver.published).toBe(1);
    stage.play();
    expect(stage.driver.published).toBe(0);
    stage.playFor(0.5);
    expect(stage.driver.published).toBeGreaterThan(0.3);
  });

  it('reports a source without a URL instead of playing it', () => {
    const stage = stageOf([entry('c1', 'gone', 0, 1, 0)], [], config([], ['gone']));
    stage.seek(0.2);
    expect(stage.missing).toEqual(['gone']);
  });

  it('sets the rate and pitch of a sped-up clip', () => {
    const stage = stageOf([entry('c1', 'red', 0, 2, 0, { rate: 2, preservesPitch: false })]);
    stage.seek(0);
    stage.step();
    stage.step();
    expect(stage.shown).toMatchObject({ playbackRate: 2, preservesPitch: false });
    stage.play();
    stage.playFor(0.5);
    expect(stage.driver.published).toBeCloseTo(stage.shown.currentTime / 2, 1);
  });

  it('a paused element that reports its seek a microsecond short leaves the playhead where it was sent', () => {
    const stage = stageOf([entry('c1', 'red', 0, 2, 0), entry('c2', 'red', 4, 6, 2)]);
    stage.seek(2.08);
    stage.step();
    stage.step();
    // The browser engine keeps whole microseconds and drops the rest of the time it was given.
    stage.shown.currentTime -= 1e-6;
    stage.tick();
    expect(stage.published[stage.published.length - 1]).toBe(2.08);
    stage.play();
    stage.playFor(0.1);
    expect(stage.driver.published).toBeGreaterThan(2.15);
  });

  it('an edit while paused keeps the playhead on the located entry', () => {
    const stage = stageOf([entry('c1', 'red', 0, 2, 0), entry('c2', 'red', 4, 6, 2)]);
    stage.seek(2.5);
    stage.step();
    stage.step();
    driverSetTimeline(stage.driver, stage.sides, [entry('c0', 'blue', 0, 1, 0), entry('c2', 'red', 4, 6, 1)], []);
    expect(stage.driver.activeIndex).toBe(1);
  });
});

describe('an element that takes a new address for its file', () => {
  const landed = (stage: Stage) => {
    stage.step();
    stage.step();
  };

  it('publishes nothing while it loads and shows the moment it stood on after', () => {
    const stage = stageOf([entry('c1', 'red', 0, 10, 0)]);
    stage.seek(6);
    landed(stage);
    const before = stage.published.length;
    stage.reload(stage.driver.activeSide);
    stage.tick();
    landed(stage);
    expect(stage.published.slice(before).every((t) => t === 6)).toBe(true);
    expect(stage.shown).toMatchObject({ currentTime: 6, seeking: false });
  });

  it.each([
    { what: 'a new address', start: (stage: Stage) => stage.reload(stage.driver.activeSide), target: 3 },
    { what: 'the file of a clip further on', start: (stage: Stage) => stage.seek(20.5), target: 23 },
  ])('a seek made while the element loads $what lands where it was asked', ({ start, target }) => {
    const stage = stageOf([entry('c1', 'red', 0, 10, 0), entry('c2', 'blue', 0, 10, 10), entry('c3', 'green', 0, 10, 20)]);
    stage.seek(6);
    landed(stage);
    start(stage);
    stage.tick();
    stage.seek(target);
    stage.tick();
    landed(stage);
    expect(stage.lostSeeks).toEqual([]);
    expect(stage.driver.published).toBe(target);
    expect(stage.shown.currentTime).toBe(target % 10);
  });

  it('an edit while it loads moves it to the edit\'s place for the same moment, once loaded', () => {
    const stage = stageOf([entry('c1', 'red', 0, 10, 0)]);
    stage.seek(6);
    landed(stage);
    stage.reload(stage.driver.activeSide);
    // Two seconds of the file cut before the playhead.
    driverSetTimeline(stage.driver, stage.sides, [entry('c1', 'red', 0, 1, 0), entry('c1b', 'red', 3, 10, 1)], []);
    stage.run(driverResync(stage.driver, stage.sides, stage.now, config()));
    stage.tick();
    stage.run(driverSeek(stage.driver, stage.sides, 4, stage.now, config()));
    landed(stage);
    expect(stage.lostSeeks).toEqual([]);
    expect(stage.published).not.toContain(0);
    expect(stage.driver.published).toBe(4);
    expect(stage.shown.currentTime).toBe(6);
  });
});
