// Step codes as the dialog and the progress window read them, the time left, and the small
// window's lines for each moment of an export.

import { describe, expect, it } from 'vitest';
import { miniState } from './exportMiniFeed';
import { parseStep, progressOf, timeLeft } from './exportSteps';

describe('step codes', () => {
  it.each([
    ['@export:parts:3:10:libx264:2', 'Rendering 3/10 parts · libx264 ×2'],
    ['@export:parts:0:4', 'Rendering 0/4 parts'],
    ['@export:singlePass:libx264', 'Rendering (single pass) · libx264'],
    ['@export:preparingCaptions:2:7', 'Preparing captions: 2 of 7'],
    ['@export:normalizingLoudness', 'Evening out loudness'],
  ])('%s reads "%s"', (code, detail) => {
    expect(parseStep(code)?.detail).toBe(detail);
  });

  it.each([
    '@export:parts:11:10',
    '@export:parts:1:0',
    '@export:parts:1:x',
    '@export:parts:1:4:libx264:0',
    '@export:singlePass:',
    '@export:done:extra',
    '@export:unknown',
    'plain text',
  ])('%s is not a step code and shows as itself', (code) => {
    expect(parseStep(code)).toBeNull();
    expect(progressOf(code, 0.5)).toMatchObject({ detail: code, exportDisplay: null, stage: 'render' });
  });
});

describe('time left', () => {
  it.each([
    [{ fraction: 0.5, processedSec: 30, totalSec: 60, speed: 2 }, { unit: 'seconds', n: 15 }],
    [{ fraction: 0.5, processedSec: 59.9, totalSec: 60, speed: 1 }, { unit: 'seconds', n: 1 }],
    [{ fraction: 0.1, processedSec: 0, totalSec: 600, speed: 1 }, { unit: 'minutes', m: 10, ss: '00' }],
    [{ fraction: 0.1, processedSec: 0, totalSec: 7500, speed: 1 }, { unit: 'hours', h: 2, mm: '05' }],
    [{ fraction: 0.04, processedSec: 1, totalSec: 60, speed: 2 }, undefined],
    [{ fraction: 0.5, processedSec: 30, totalSec: 60, speed: 0.05 }, undefined],
    [{ fraction: 0.5, processedSec: 60, totalSec: 60, speed: 1 }, undefined],
    [{ fraction: 0.5, totalSec: 60, speed: 1 }, undefined],
  ])('%j gives %j', (progress, expected) => {
    expect(timeLeft(progress)).toEqual(expected);
  });
});

describe('the small window', () => {
  const t = (key: string, values?: Record<string, unknown>) => (values && Object.keys(values).length > 0 ? `${key} ${JSON.stringify(values)}` : key);

  it('names the step until the time left is known, and the file when done', () => {
    expect(miniState(null, null, t)).toMatchObject({ status: 'rendering', percent: null, title: 'mini.exporting', detail: 'mini.preparing' });
    expect(miniState(progressOf('@export:checkingEncoders', 0), null, t).detail).toBe('mini.working');
    expect(miniState(progressOf('@export:measuringLoudness', 0.9), null, t)).toMatchObject({
      percent: 90,
      title: 'mini.exportingPercent {"percent":90}',
      detail: 'steps.measuringLoudness…',
    });
    expect(miniState(progressOf('@export:rendering', 0.5, { processedSec: 3, totalSec: 6, speed: 1 }), null, t).detail).toBe(
      'timeLeft.seconds {"unit":"seconds","n":3}',
    );
    const done = { status: 'done', outputPath: '/out/Talk.mp4' } as Parameters<typeof miniState>[1];
    expect(miniState(null, done, t)).toMatchObject({ status: 'done', percent: 100, detail: 'Talk.mp4', display: { code: 'fileName', name: 'Talk.mp4' } });
    expect(miniState(null, { status: 'cancelled' }, t)).toMatchObject({ status: 'cancelled', percent: null, title: 'mini.cancelled' });
  });
});
