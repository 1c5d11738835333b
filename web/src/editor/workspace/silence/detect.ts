// The loudness envelope of a file (one byte per 25 ms hop) and the silences found in it: quiet runs
// long enough to remove once the audio kept around the sounds is taken off, with short noises
// between two such runs absorbed into one silence.

import type { SilenceToolPrefs } from '../../../prefs/preferences';

export const HOP_SEC = 0.025;
export const FLOOR_DB = -70;
export const FULL_SCALE = 32768;
/** Files up to this length are measured as soon as the tool opens. */
export const AUTO_SCAN_MAX_SEC = 600;
export const ENVELOPE_RATE = 8000;
export const MIN_ENVELOPE_RATE = 2000;
export const MAX_ENVELOPE_SAMPLES = 9_600_000;
const EPS = 1e-9;

export const byteOfDb = (db: number): number =>
  db <= FLOOR_DB ? 0 : db >= 0 ? 255 : Math.round(((db - FLOOR_DB) / -FLOOR_DB) * 255);
export const dbOfByte = (byte: number): number => FLOOR_DB + (byte / 255) * -FLOOR_DB;

export const hopCount = (duration: number, hop = HOP_SEC) => Math.ceil(duration / hop);

/** The sample rate of a measurement: 8 kHz, lowered so that a long file reads at most 9.6 M samples. */
export function envelopeRate(duration: number): number {
  if (!(duration > 0) || duration * ENVELOPE_RATE <= MAX_ENVELOPE_SAMPLES) return ENVELOPE_RATE;
  return Math.max(MIN_ENVELOPE_RATE, Math.floor(MAX_ENVELOPE_SAMPLES / duration));
}

/** One byte per hop from the root mean square of its mono 16-bit samples. */
export function envelopeOf(samples: Int16Array, rate: number, duration: number, hop = HOP_SEC): Uint8Array {
  const count = hopCount(duration, hop);
  const perHop = rate * hop;
  const bytes = new Uint8Array(count);
  for (let i = 0; i < count; i += 1) {
    const from = Math.min(samples.length, Math.floor(i * perHop));
    const to = Math.min(samples.length, Math.floor((i + 1) * perHop));
    let squares = 0;
    for (let s = from; s < to; s += 1) squares += samples[s]! * samples[s]!;
    const rms = to > from ? Math.sqrt(squares / (to - from)) / FULL_SCALE : 0;
    bytes[i] = byteOfDb(rms > 0 ? 20 * Math.log10(rms) : FLOOR_DB);
  }
  return bytes;
}

export interface SilenceRange {
  start: number;
  end: number;
  /** Where the quiet really begins, before the audio kept after the last sound. */
  anchor: number;
}

export interface SilenceBlip {
  start: number;
  end: number;
  parentAnchor: number;
}

export interface Detection {
  ranges: SilenceRange[];
  blips: SilenceBlip[];
}

type Run = [number, number];

function runsOf(loud: readonly boolean[], value: boolean): Run[] {
  const runs: Run[] = [];
  let start = -1;
  for (let i = 0; i <= loud.length; i += 1) {
    const here = i < loud.length && loud[i] === value;
    if (here && start < 0) start = i;
    else if (!here && start >= 0) {
      runs.push([start, i]);
      start = -1;
    }
  }
  return runs;
}

/** The shortest removable part of a silence at a minimum silence length. */
export const removableFloor = (minSilenceSec: number) => Math.max(minSilenceSec, 0.02);

export function detectSilences(envelope: Uint8Array, hop: number, duration: number, settings: SilenceToolPrefs): Detection {
  if (envelope.length === 0 || !(hop > 0) || !Number.isFinite(hop) || !(duration > 0) || !Number.isFinite(duration)) {
    return { ranges: [], blips: [] };
  }
  const { thresholdDb, minSilenceSec, padInSec, padOutSec, minSpeechSec } = settings;
  const loud = Array.from(envelope, (byte) => dbOfByte(byte) >= thresholdDb);
  const floor = removableFloor(minSilenceSec);
  const clampTime = (t: number) => Math.min(duration, Math.max(0, t));
  const rawBounds = ([a, b]: Run): [number, number] => {
    const s = clampTime(a * hop);
    return [s, Math.max(s, clampTime(b * hop))];
  };
  const qualifies = (run: Run) => {
    const [s, e] = rawBounds(run);
    return e - padInSec - (s + padOutSec) >= floor;
  };

  // Short noises with a removable silence on each side they have become part of the silence.
  const blips: { start: number; end: number }[] = [];
  const quietBefore = new Map<number, Run>();
  const quietAfter = new Map<number, Run>();
  for (const run of runsOf(loud, false)) {
    quietBefore.set(run[1], run);
    quietAfter.set(run[0], run);
  }
  for (const [a, b] of runsOf(loud, true)) {
    if ((b - a) * hop >= minSpeechSec - EPS) continue;
    const before = quietBefore.get(a);
    const after = quietAfter.get(b);
    if (!before && !after) continue;
    if ((before && !qualifies(before)) || (after && !qualifies(after))) continue;
    blips.push({ start: clampTime(a * hop), end: clampTime(b * hop) });
    for (let i = a; i < b; i += 1) loud[i] = false;
  }

  const found: (SilenceRange & { rawEnd: number })[] = [];
  for (const run of runsOf(loud, false)) {
    const [s, e] = rawBounds(run);
    const start = s + padOutSec;
    const end = e - padInSec;
    if (end - start >= floor) found.push({ start, end, anchor: s, rawEnd: e });
  }
  found.sort((x, y) => x.start - y.start);
  const merged: (SilenceRange & { rawEnd: number })[] = [];
  for (const range of found) {
    const last = merged[merged.length - 1];
    if (last && range.start <= last.end) {
      last.end = Math.max(last.end, range.end);
      last.rawEnd = Math.max(last.rawEnd, range.rawEnd);
    } else merged.push({ ...range });
  }
  const kept: SilenceBlip[] = [];
  for (const blip of blips) {
    const parent = merged.find((r) => blip.start >= r.anchor - EPS && blip.end <= r.rawEnd + EPS);
    if (parent) kept.push({ ...blip, parentAnchor: parent.anchor });
  }
  kept.sort((x, y) => x.start - y.start || x.end - y.end);
  return { ranges: merged.map(({ start, end, anchor }) => ({ start, end, anchor })), blips: kept };
}

/** The id of a silence: its source and where it begins, in whole milliseconds. */
export const silenceId = (sourceId: string, anchor: number) => `${sourceId}:${Math.round(anchor * 1000)}`;

export const THRESHOLD_WORDS: readonly [number, string][] = [
  [-55, 'nearTotal'],
  [-45, 'veryQuiet'],
  [-33, 'quietRoom'],
  [-26, 'faintNoise'],
];

/** The locale key (under `silenceToolSettings.thresholdWords`) that describes a threshold. */
export const thresholdWord = (db: number): string => THRESHOLD_WORDS.find(([limit]) => db <= limit)?.[1] ?? 'aggressive';
