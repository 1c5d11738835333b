import { describe, expect, it } from 'vitest';
import {
  bytesLeftToDownload,
  downloadProgressText,
  formatBytes,
  localEngineFix,
  sampleRateLabel,
  subscribeThenFetch,
  readLocalEngineStatus,
  type LocalEngineStatus,
} from './localEngineHelpers';

describe('byte and rate labels', () => {
  it.each([
    [0, '0 MB'],
    [-5, '0 MB'],
    [Number.NaN, '0 MB'],
    [4_500_000, '4.5 MB'],
    [640_400_000, '640 MB'],
    [1_234_000_000, '1.23 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes, 'en')).toBe(text);
  });

  it('formats for the language', () => {
    expect(formatBytes(4_500_000, 'de')).toBe('4,5 MB');
  });

  it.each([
    [480, '480 Hz'],
    [48_000, '48 kHz'],
    [44_100, '44.1 kHz'],
    [0, '0 kHz'],
  ])('%d reads %s', (hz, text) => {
    expect(sampleRateLabel(hz)).toBe(text);
  });
});

describe('the local engine download', () => {
  const texts = { downloading: 'Downloading…', ofTotal: (a: string, b: string) => `${a} of ${b}` };
  it('shows the detail, the bytes and the percent that are known', () => {
    expect(downloadProgressText({ state: 'downloading', downloadedBytes: 5e6, downloadBytes: 2e9, fraction: 0.256 }, texts, 'en')).toBe('Downloading… 5.0 MB of 2.00 GB · 26%');
    expect(downloadProgressText({ state: 'downloading', detail: 'Checking files' }, texts, 'en')).toBe('Checking files');
    expect(bytesLeftToDownload({ state: 'downloading', downloadBytes: 100, resumableBytes: 130 })).toBe(0);
    expect(bytesLeftToDownload({ state: 'downloading', downloadBytes: 100, resumableBytes: 30 })).toBe(70);
    expect(bytesLeftToDownload({ state: 'missing' })).toBeUndefined();
  });

  it.each<[string, LocalEngineStatus, string, string]>([
    ['an outdated worker', { state: 'unavailable', detailCode: 'workerOutdated' }, '', 'update'],
    ['a failed engine with a code', { state: 'failed', detailCode: 'modelFilesDamaged' }, '', 'repair'],
    ['a failed engine with bytes to resume', { state: 'failed', resumableBytes: 10 }, '', 'resume'],
    ['a missing engine', { state: 'missing' }, '', 'download'],
    ['a model that did not load', { state: 'ready' }, 'Load model x failed', 'repair'],
    ['a full disk', { state: 'ready' }, 'write: os error 112', 'disk'],
    ['memory', { state: 'ready' }, 'std::BAD_ALLOC thrown', 'memory'],
    ['anything else', { state: 'ready' }, 'socket closed', 'retry'],
  ])('%s asks for %s', (_name, status, error, fix) => {
    expect(localEngineFix(status, error)).toBe(fix);
  });
});

describe('reading a status', () => {
  it.each<[string, unknown, LocalEngineStatus]>([
    ['a value that is no object', 'ready', { state: 'unavailable' }],
    ['an unknown state', { state: 'paused', version: 'v1' }, { state: 'unavailable', version: 'v1' }],
    ['a fraction out of range', { state: 'downloading', fraction: 1.5, downloadedBytes: 3 }, { state: 'downloading', downloadedBytes: 3 }],
    [
      'fields of the wrong kind',
      { state: 'failed', detailCode: 'other', resumableBytes: 0, detail: 7, downloadBytes: 'x', extra: 1 },
      { state: 'failed' },
    ],
    [
      'a full status',
      { state: 'failed', detailCode: 'modelFilesDamaged', resumableBytes: 5, detail: 'bad', downloadBytes: 9, fraction: 0 },
      { state: 'failed', detailCode: 'modelFilesDamaged', resumableBytes: 5, detail: 'bad', downloadBytes: 9, fraction: 0 },
    ],
  ])('%s', (_name, raw, status) => {
    expect(readLocalEngineStatus(raw)).toEqual(status);
  });
});

describe('subscribing before fetching', () => {
  it('drops a fetched value that a change overtook, and cancels a late subscription', async () => {
    const values: number[] = [];
    let emit: (value: number) => void = () => undefined;
    let release: (value: number) => void = () => undefined;
    subscribeThenFetch<number>(
      async (onChange) => {
        emit = onChange;
        return () => undefined;
      },
      () => new Promise((resolve) => (release = resolve)),
      (value) => values.push(value),
      () => undefined,
    );
    await Promise.resolve();
    emit(2);
    release(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(values).toEqual([2]);

    let unsubscribed = false;
    let finish: (stop: () => void) => void = () => undefined;
    const cancel = subscribeThenFetch<number>(
      () => new Promise((resolve) => (finish = resolve)),
      async () => 5,
      (value) => values.push(value),
      () => undefined,
    );
    cancel();
    finish(() => (unsubscribed = true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(unsubscribed).toBe(true);
    expect(values).toEqual([2]);
  });
});
