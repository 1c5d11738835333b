import { describe, expect, it } from 'vitest';
import { committedVolume, dynamicsParts, fadeLimit, fadesHint, gainText, meterReading, sliderDb, sliderDbRange, stereoHint, volumeFromDb } from './audioModel';

describe('the volume slider in decibels', () => {
  it.each([
    ['unchanged', 100, 0],
    ['half the amplitude', 50, -6],
    ['silent', 0, -60],
    ['the quietest stored volume', 0.1, -60],
    ['the loudest stored volume', 400, 12],
    ['beyond the slider', 500, 14],
  ])('%s (%d %%) shows %d dB', (_, percent, db) => {
    expect(sliderDb(percent)).toBe(db);
  });

  it('widens its range to hold a value beyond it', () => {
    expect(sliderDbRange(sliderDb(500))).toEqual({ min: -60, max: 14 });
    expect(sliderDbRange(0)).toEqual({ min: -60, max: 12 });
  });

  it.each([
    ['a silent clip left at the floor stays silent', -60, 0, 0],
    ['a silent clip raised a tenth', -59.9, 0, 0.1012],
    ['a sounding clip taken to the floor', -60, 100, 0.1],
    ['0 dB', 0, 50, 100],
    ['+6 dB', 6, 100, 199.53],
    ['past the top, held at +12 dB', 14, 100, 398.11],
  ])('%s commits %f %%', (_, db, current, percent) => {
    expect(committedVolume(db, current)).toBeCloseTo(percent, 2);
  });

  it('holds a level below the floor at the floor', () => {
    expect(volumeFromDb(-80)).toBeCloseTo(0.1, 6);
  });
});

describe('the closed groups\' headers', () => {
  it.each([
    [0, 0, null],
    [0.5, 0, '0.5s / 0s'],
    [0, 1.25, '0s / 1.25s'],
  ])('fades %d and %d read %s', (fadeIn, fadeOut, hint) => {
    expect(fadesHint(fadeIn, fadeOut)).toBe(hint);
  });

  it('limits a fade to a minute and to the clip on the timeline', () => {
    expect([fadeLimit(2), fadeLimit(90), fadeLimit(-1)]).toEqual([2, 60, 0]);
  });

  it.each([
    [{}, []],
    [{ limiter: true, compressor: true }, ['compressor', 'limiter']],
    [{ noiseReduction: true, compressor: false, compressorThreshold: -30 }, ['noise']],
  ])('dynamics %j name %j', (settings, parts) => {
    expect(dynamicsParts(settings)).toEqual(parts);
  });

  it.each([
    ['both', 0, { kind: 'original' }],
    ['both', -35, { kind: 'panned', amount: 35, direction: 'left' }],
    ['both', 20, { kind: 'panned', amount: 20, direction: 'right' }],
    ['right', 40, { kind: 'channel', channel: 'right' }],
  ] as const)('channels %s with pan %d', (channels, pan, hint) => {
    expect(stereoHint(channels, pan)).toEqual(hint);
  });
});

describe('the normaliser\'s gain text', () => {
  it.each([
    [3.24, '+3.2'],
    [-1, '-1.0'],
    [0, '+0.0'],
    [-0.04, '+0.0'],
    [12, '+12.0'],
  ])('%d dB reads %s', (gain, text) => {
    expect(gainText(gain)).toBe(text);
  });
});

describe('the level meter', () => {
  it.each([
    ['nothing playing', null, 'active', 0, false, { key: 'playToMonitor' }],
    ['silence', 0, 'active', 0, false, { key: 'silent' }],
    ['-6 dBFS', 0.5, 'active', 0.9, false, { key: 'level', db: '-6.0' }],
    ['full scale', 1, 'active', 1, true, { key: 'level', db: '0.0' }],
    ['starting', 0.5, 'starting', 0.9, false, { key: 'starting' }],
    ['unavailable', null, 'unavailable', 0, false, { key: 'unavailable' }],
    ['idle', null, 'idle', 0, false, { key: 'playToMonitor' }],
  ] as const)('%s', (_, peak, status, fill, hot, readout) => {
    const reading = meterReading(peak, status);
    expect(reading.fill).toBeCloseTo(fill, 2);
    expect(reading.hot).toBe(hot);
    expect(reading.readout).toEqual(readout);
  });
});
