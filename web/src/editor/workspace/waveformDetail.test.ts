import { describe, expect, it, vi } from 'vitest';
import { detailBuckets, detailPiece, fitToOverview, piecesFor, WaveformDetailStore } from './waveformDetail';
import { pcmArgs } from '../../media/pcm';

describe('waveform detail pieces', () => {
  it('cuts a source into 10 s pieces of 1000 buckets a second', () => {
    expect(detailPiece(2, 25)).toEqual({ start: 20, end: 25, buckets: 5000 });
    expect([detailPiece(3, 25), detailPiece(-1, 25), detailPiece(0.5, 25)]).toEqual([null, null, null]);
  });

  it('asks for the pieces nearest the middle of the view first', () => {
    expect(piecesFor(12, 38, 100)).toEqual([2, 1, 3]);
    expect(piecesFor(0, 95, 40)).toEqual([3, 2, 1, 0]);
  });

  it('scales each group of a piece to the overview peak, and a silent overview bucket draws nothing', () => {
    // Overview of 4 buckets over 20 s: each covers 5 s = 5000 detail buckets.
    const overview = { peaks: [0.5, 0, 1, 1], rms: [0.2, 0, 0.5, 0.5] };
    const raw = { peaks: Array.from({ length: 10_000 }, (_, j) => (j === 10 ? 0.25 : j === 7000 ? 0.1 : 0.05)), rms: new Array(10_000).fill(0.02) };
    const fitted = fitToOverview(raw, 0, overview, 20);
    expect(fitted.peaks[10]).toBeCloseTo(0.5, 9);
    expect(fitted.peaks[20]).toBeCloseTo(0.1, 9);
    expect(fitted.peaks[7000]).toBe(0);
    expect(fitted.rms.every((r, j) => r <= fitted.peaks[j]!)).toBe(true);
  });

  it('fills missing pieces from the overview and decodes the wanted ones two at a time', async () => {
    const overview = { peaks: [0.5, 0.5], rms: [0.1, 0.1] };
    const started: number[] = [];
    const finish: (() => void)[] = [];
    const store = new WaveformDetailStore(40, overview, (piece) => {
      started.push(piece.index);
      return new Promise((resolve) => finish.push(() => resolve({ peaks: new Array(piece.buckets).fill(1), rms: new Array(piece.buckets).fill(0) })));
    });
    expect(detailBuckets(store, overview, 40, 0, 0.005).peaks).toEqual([0.5, 0.5, 0.5, 0.5, 0.5]);
    store.want([1, 0, 2]);
    await vi.waitFor(() => expect(started).toEqual([1, 0]));
    finish[0]!();
    await vi.waitFor(() => expect(started).toEqual([1, 0, 2]));
    expect(store.revision).toBe(1);
    expect(store.get(1)?.peaks[0]).toBe(0.5);
  });

  it('decodes a piece with ffmpeg from its start for its length', () => {
    expect(pcmArgs('/m/a.mp4', undefined, 8000, '/w/a.wdpcm.x.pcm', { start: 20, length: 5 })).toEqual([
      '-hide_banner', '-y', '-ss', '20', '-i', '/m/a.mp4', '-map', '0:a:0', '-t', '5', '-vn', '-af', 'aresample=async=1:first_pts=0', '-ac', '1', '-ar', '8000', '-c:a', 'pcm_s16le', '-f', 's16le', '/w/a.wdpcm.x.pcm',
    ]);
  });
});
