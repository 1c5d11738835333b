// Number and time texts shared by every page.

import type { TFunction } from 'i18next';

const finiteOrZero = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);
const two = (value: number) => String(value).padStart(2, '0');

/** 0:00, 1:15, 1:02:05 (whole seconds; negative or not finite counts as 0). */
export function formatClock(seconds: number): string {
  const whole = Math.floor(finiteOrZero(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** 4.0s, 43s, 2m 05s, 1h 02m. */
export function formatDurationShort(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0s';
  if (seconds < 10) return `${seconds.toFixed(1)}s`;
  if (seconds < 60) return `${Math.round(seconds)}s`;
  const whole = Math.round(seconds);
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  return h > 0 ? `${h}h ${two(m)}m` : `${m}m ${two(whole % 60)}s`;
}

/** 4.5 MB, 640 MB, 1.3 GB (decimal units). */
export function formatMegabytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 MB';
  const mb = bytes / 1_000_000;
  if (mb >= 1000) return `${(mb / 1000).toFixed(1)} GB`;
  return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(mb)} MB`;
}

// One decimal, with a trailing ".0" dropped.
const oneDecimal = (value: number) => value.toFixed(1).replace(/\.0$/, '');

/** 2 Mbps, 2.5 Mbps, 128 kbps. */
export function formatBitrate(bitsPerSecond: number): string {
  if (!Number.isFinite(bitsPerSecond) || bitsPerSecond <= 0) return '0 kbps';
  if (bitsPerSecond >= 1_000_000) return `${oneDecimal(bitsPerSecond / 1_000_000)} Mbps`;
  return `${Math.round(bitsPerSecond / 1000)} kbps`;
}

/** 30 fps, 29.97 fps; null for none. */
export function formatFps(fps: number): string | null {
  if (!Number.isFinite(fps) || fps <= 0) return null;
  if (Number.isInteger(fps)) return `${fps} fps`;
  return `${fps.toFixed(3).replace(/0+$/, '').replace(/\.$/, '')} fps`;
}

/** 480 Hz, 48 kHz, 44.1 kHz; null for none. */
export function formatHz(hz: number): string | null {
  if (!Number.isFinite(hz) || hz <= 0) return null;
  if (hz < 1000) return `${Math.round(hz)} Hz`;
  return `${oneDecimal(hz / 1000)} kHz`;
}

const DATE_STYLES = {
  numeric: { year: 'numeric', month: 'numeric', day: 'numeric' },
  dateAndTime: { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' },
} satisfies Record<string, Intl.DateTimeFormatOptions>;

// A date formatter takes the engine a while to make, and the home's cards format dates on every
// render: one is kept for each language and style.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function dateFormat(language: string, style: keyof typeof DATE_STYLES): Intl.DateTimeFormat {
  const key = `${style} ${language}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(language, DATE_STYLES[style]);
    dateFormats.set(key, format);
  }
  return format;
}

/**
 * Makes the language's date formatters and a collator once, for the engine data they load. The
 * formatters are kept in the calling thread's own map, so this serves a worker warming the
 * process's shared engine data (formatWarmup.ts).
 */
export function loadFormatData(language: string): void {
  for (const style of Object.keys(DATE_STYLES) as (keyof typeof DATE_STYLES)[]) dateFormat(language, style).format(0);
  new Intl.Collator(language).compare('a', 'b');
}

/** Dec 3, 2026, 09:41 (the month's short name and the clock, in the language's own order). */
export function formatDateAndTime(epochMs: number, language: string): string {
  return dateFormat(language, 'dateAndTime').format(epochMs);
}

/** "just now", "5 min ago", ... and a numeric date from a week on; `now` is for tests. */
export function formatRelativeTime(
  epochMs: number,
  language: string,
  t: TFunction,
  now: number = Date.now(),
): string {
  const seconds = Math.max(0, Math.round((now - epochMs) / 1000));
  if (seconds < 60) return t('time.justNow', { ns: 'common', lng: language });
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return t('time.minutes', { ns: 'common', lng: language, count: minutes });
  const hours = Math.round(minutes / 60);
  if (hours < 24) return t('time.hours', { ns: 'common', lng: language, count: hours });
  const days = Math.round(hours / 24);
  if (days < 7) return t('time.days', { ns: 'common', lng: language, count: days });
  return dateFormat(language, 'numeric').format(epochMs);
}

export interface DatedMediaItem {
  /** Milliseconds since 1970 when the footage was captured. */
  capturedAt?: number | null;
  /** Milliseconds since 1970 when the file was created. */
  createdAt?: number | null;
}

/** "Recorded …" from the capture time, else "Created …" from the file's creation, else null. */
export function recordedOrCreatedLabel(
  item: DatedMediaItem,
  language: string,
  t: TFunction,
  now: number = Date.now(),
): string | null {
  const label = (key: 'time.recorded' | 'time.created', at: number) =>
    t(key, { ns: 'common', lng: language, when: formatRelativeTime(at, language, t, now) });
  if (typeof item.capturedAt === 'number' && Number.isFinite(item.capturedAt)) return label('time.recorded', item.capturedAt);
  if (typeof item.createdAt === 'number' && Number.isFinite(item.createdAt)) return label('time.created', item.createdAt);
  return null;
}
