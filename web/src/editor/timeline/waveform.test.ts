import { describe, expect, it } from 'vitest';
import { bucketsOf, normaliseWaveform, overviewBuckets, overviewSampleRate } from '../workspace/waveformLoader';
import { pcmArgs } from '../../media/pcm';
import { canvasWindow, MIN_COLUMN, waveColumns } from './waveformPaint';

describe('the sound overview', () => {
  it.each([
    [1800, 36_000, 2666],
    [10, 4000, 8000],
    [Number.NaN, 4000, 8000],
    [10_000, 60_000, 1000],
  ])('decodes a %s s source into %s buckets at %s Hz', (duration, buckets, rate) => {
    expect(overviewBuckets(duration)).toBe(buckets);
    expect(overviewSampleRate(duration)).toBe(rate);
  });

  it('keeps the peak and loudness of each bucket and normalises to the loudest', () => {
    const samples = new Int16Array([16384, -16384, 0, 0, 8192, -4096, 0, 0]);
    const raw = bucketsOf(samples, 4);
    expect(raw.peaks).toEqual([0.5, 0, 0.25, 0]);
    expect(raw.rms[0]).toBeCloseTo(0.5, 9);
    const data = normaliseWaveform(raw);
    expect(data.peaks).toEqual([1, 0, 0.5, 0]);
    expect(data.rms[2]).toBeLessThanOrEqual(data.peaks[2]!);
  });

  it('shows a silent source as a flat line at 0.04', () => {
    expect(normaliseWaveform(bucketsOf(new Int16Array(400), 4)).peaks).toEqual([0.04, 0.04, 0.04, 0.04]);
  });

  it('asks ffmpeg for mono 16-bit PCM of the chosen stream', () => {
    expect(pcmArgs('/m/a.mp4', 2, 8000, '/w/a.pcm')).toEqual([
      '-hide_banner', '-y', '-i', '/m/a.mp4', '-map', '0:2', '-vn', '-af', 'aresample=async=1:first_pts=0', '-ac', '1', '-ar', '8000', '-c:a', 'pcm_s16le', '-f', 's16le', '/w/a.pcm',
    ]);
  });
});

describe('painting a card', () => {
  it('paints a long card in a 3-viewport window kept while scrolling within a quarter viewport', () => {
    // A 2-hour clip at 100 px/s: 720,000 px wide in a 1,000 px view.
    const first = canvasWindow(0, 720_000, 100_000, 1000, null);
    expect(first).toEqual({ from: 99_000, to: 102_000, full: false });
    expect(canvasWindow(0, 720_000, 100_200, 1000, first)).toBe(first);
    expect(canvasWindow(0, 720_000, 101_000, 1000, first)).not.toBe(first);
    expect(canvasWindow(0, 2500, 0, 1000, null)).toEqual({ from: 0, to: 2500, full: true });
  });

  it('draws a silent stretch as a thin line, not nothing', () => {
    const art = { peaks: [0, 0, 1, 0], duration: 4 };
    const columns = waveColumns(art, 0, 4, 400, { from: 0, to: 400, full: true }, 1);
    expect(columns.map((c) => c.peak)).toEqual([MIN_COLUMN, MIN_COLUMN, 1, MIN_COLUMN]);
    expect(columns.map((c) => c.x)).toEqual([0, 100, 200, 300]);
  });

  it('groups buckets so each column is at least a device pixel', () => {
    const art = { peaks: Array.from({ length: 1000 }, (_, i) => (i % 10) / 10), duration: 10 };
    const columns = waveColumns(art, 0, 10, 100, { from: 0, to: 100, full: true }, 1);
    expect(columns).toHaveLength(100);
    expect(columns[0]!.peak).toBeCloseTo(0.9, 9);
  });
});
