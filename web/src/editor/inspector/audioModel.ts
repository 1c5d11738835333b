// The numbers behind the audio tab: a clip's volume (stored in percent) shown and set in decibels,
// the fade limits, the short summaries the closed groups show in their headers, the level meter's
// reading, and the gain text of a normalisation.

import type { MeterStatus } from '../playback/audioGraph';
import { VOLUME_DB } from '../render/loudness';
import { clamp } from '../kit/fieldMath';

const round1 = (v: number) => Math.round(v * 10) / 10;

/** Decibels of a volume in percent; minus infinity for silence. */
export const volumeDb = (percent: number) => (percent > 0 ? 20 * Math.log10(percent / 100) : -Infinity);

/** The percent of a level in decibels, the level held in the clip volume's range. */
export const volumeFromDb = (db: number) => 10 ** (clamp(db, VOLUME_DB.min, VOLUME_DB.max) / 20) * 100;

/** What the volume slider shows: decibels to a tenth, the floor for silence. */
export const sliderDb = (percent: number) => (percent > 0 ? Math.max(VOLUME_DB.min, round1(volumeDb(percent))) : VOLUME_DB.min);

/** The slider's range, widened to hold the value it shows. */
export const sliderDbRange = (db: number) => ({ min: Math.min(VOLUME_DB.min, db), max: Math.max(VOLUME_DB.max, db) });

/** The volume a slider value commits: a silent clip left at the floor stays silent rather than becoming -60 dB. */
export const committedVolume = (db: number, current: number) => (current === 0 && db <= VOLUME_DB.min ? 0 : volumeFromDb(db));

/** The longest fade a clip takes: a minute, and never longer than the clip on the timeline. */
export const fadeLimit = (timelineLength: number) => Math.max(0, Math.min(60, timelineLength));

/** The Fades header: both lengths when either is set, else nothing. */
export const fadesHint = (fadeIn: number, fadeOut: number) => (fadeIn > 0 || fadeOut > 0 ? `${fadeIn}s / ${fadeOut}s` : null);

export const TONE_SETTINGS = ['bass', 'mid', 'treble', 'lowCut'] as const;

/** Whether any tone band or the low cut does something. */
export const toneAdjusted = (valueAt: (prop: string) => number) => TONE_SETTINGS.some((prop) => valueAt(prop) !== 0);

export type DynamicsPart = 'compressor' | 'limiter' | 'noise';

/** The dynamics parts that are on, in the order the header names them. */
export function dynamicsParts(settings: Record<string, unknown> | undefined): DynamicsPart[] {
  const s = settings ?? {};
  const parts: DynamicsPart[] = [];
  if (s.compressor === true) parts.push('compressor');
  if (s.limiter === true) parts.push('limiter');
  if (s.noiseReduction === true) parts.push('noise');
  return parts;
}

export type Channels = 'both' | 'left' | 'right';

export type StereoHint = { kind: 'original' } | { kind: 'panned'; amount: number; direction: 'left' | 'right' } | { kind: 'channel'; channel: 'left' | 'right' };

/** The Stereo & channels header: one source channel, else the pan when there is one. */
export function stereoHint(channels: Channels, pan: number): StereoHint {
  if (channels !== 'both') return { kind: 'channel', channel: channels };
  if (pan === 0) return { kind: 'original' };
  return { kind: 'panned', amount: Math.abs(pan), direction: pan < 0 ? 'left' : 'right' };
}

export const channelsOf = (settings: Record<string, unknown> | undefined): Channels =>
  settings?.channels === 'left' || settings?.channels === 'right' ? settings.channels : 'both';

/** A gain as the normaliser reports it: signed, one decimal. */
export function gainText(gainDb: number): string {
  const shown = round1(gainDb);
  return shown < 0 ? shown.toFixed(1) : `+${Math.abs(shown).toFixed(1)}`;
}

export interface MeterReading {
  /** Share of the bar that is lit, 0..1. */
  fill: number;
  hot: boolean;
  readout: { key: 'playToMonitor' | 'silent' | 'starting' | 'unavailable' } | { key: 'level'; db: string };
}

/** The level meter's bar and readout for a peak (linear, 1 = full scale; null when nothing plays). */
export function meterReading(peak: number | null, status: MeterStatus | null): MeterReading {
  const db = peak !== null && peak > 0 ? 20 * Math.log10(peak) : VOLUME_DB.min;
  const fill = clamp((db - VOLUME_DB.min) / -VOLUME_DB.min, 0, 1);
  const hot = peak !== null && peak >= 1;
  const readout: MeterReading['readout'] =
    status === 'active'
      ? peak === null
        ? { key: 'playToMonitor' }
        : peak === 0
          ? { key: 'silent' }
          : { key: 'level', db: db.toFixed(1) }
      : status === 'starting'
        ? { key: 'starting' }
        : status === 'unavailable'
          ? { key: 'unavailable' }
          : { key: 'playToMonitor' };
  return { fill, hot, readout };
}
