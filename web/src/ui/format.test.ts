import type { TFunction } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import common from '../locales/en/common.json';
import {
  formatBitrate,
  formatClock,
  formatDurationShort,
  formatFps,
  formatHz,
  formatMegabytes,
  formatDateAndTime,
  formatRelativeTime,
  recordedOrCreatedLabel,
} from './format';
import { englishTexts } from '../testing/i18n';

describe.each([
  ['formatClock', formatClock, [[0, '0:00'], [75.9, '1:15'], [3725, '1:02:05'], [-5, '0:00'], [Number.NaN, '0:00'], [3599.9, '59:59']]],
  ['formatDurationShort', formatDurationShort, [
    [0, '0s'], [-1, '0s'], [Number.POSITIVE_INFINITY, '0s'], [4.04, '4.0s'], [9.96, '10.0s'], [42.6, '43s'],
    [59.6, '60s'], [60, '1m 00s'], [125, '2m 05s'], [3599.6, '1h 00m'], [3725, '1h 02m'],
  ]],
  ['formatMegabytes', formatMegabytes, [
    [0, '0 MB'], [4_500_000, '4.5 MB'], [640_000_000, '640 MB'], [999_600_000, '1000 MB'], [1_250_000_000, '1.3 GB'],
  ]],
  ['formatBitrate', formatBitrate, [[0, '0 kbps'], [2_000_000, '2 Mbps'], [2_500_000, '2.5 Mbps'], [128_000, '128 kbps'], [999_400, '999 kbps']]],
  ['formatFps', formatFps, [[30, '30 fps'], [29.97, '29.97 fps'], [23.976, '23.976 fps'], [59.94006, '59.94 fps'], [0, null], [Number.NaN, null]]],
  ['formatHz', formatHz, [[48_000, '48 kHz'], [44_100, '44.1 kHz'], [440.4, '440 Hz'], [-1, null]]],
] as [string, (n: number) => string | null, [number, string | null][]][])('%s', (_name, format, cases) => {
  it.each(cases)('%s gives %j', (input, expected) => {
    expect(format(input)).toBe(expected);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.UTC(2026, 2, 20, 12, 0, 0);
  let t: TFunction;
  beforeAll(async () => {
    t = (await englishTexts('common', common)).t;
  });

  it.each([
    [0, 'just now'],
    [-30, 'just now'],
    [59.4, 'just now'],
    [89, '1 min ago'],
    [90, '2 min ago'],
    [59 * 60, '59 min ago'],
    [90 * 60, '2 hr ago'],
    [36 * 3600, '2 days ago'],
    [30 * 3600, '1 day ago'],
    [8 * 86400, '3/12/2026'],
  ])('%s seconds ago gives %s', (secondsAgo, expected) => {
    expect(formatRelativeTime(now - secondsAgo * 1000, 'en-US', t, now)).toBe(expected);
  });

  it('writes the date in the language of the page, each language in its own', () => {
    const weekAgo = now - 8 * 86400_000;
    expect(formatRelativeTime(weekAgo, 'de', t, now)).toBe('12.3.2026');
    expect(formatRelativeTime(weekAgo, 'en-US', t, now)).toBe('3/12/2026');
    expect(formatRelativeTime(weekAgo, 'de', t, now)).toBe('12.3.2026');
    // Noon UTC is the same day in every time zone the clock can be in; the hour is the zone's.
    expect(formatDateAndTime(weekAgo, 'en-US')).toMatch(/^Mar 12, 2026, \d\d:\d\d [AP]M$/);
    expect(formatDateAndTime(weekAgo, 'de')).toMatch(/^12\. März 2026, \d\d:\d\d$/);
    expect(formatDateAndTime(weekAgo, 'en-US')).toMatch(/^Mar 12, 2026/);
  });

  it.each([
    [{ capturedAt: now - 120_000, createdAt: now - 30 * 3600_000 }, 'Recorded 2 min ago'],
    [{ capturedAt: null, createdAt: now - 30 * 3600_000 }, 'Created 1 day ago'],
    [{}, null],
  ])('labels a media item %j as %j', (item, expected) => {
    expect(recordedOrCreatedLabel(item, 'en', t, now)).toBe(expected);
  });
});
