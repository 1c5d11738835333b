// Sync by waveform on real sound: ffmpeg makes a recording of irregular noise bursts and a copy of it
// delayed with adelay, and decodes both with the arguments the desktop decode uses.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { TrackState } from '../../project/model/tracks';
import { pcmArgs } from '../../media/pcm';
import { syncByWaveform, type Decode } from './waveformSync';

let folder = '';
const ffmpeg = (args: string[]) => {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
};

beforeAll(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'lq-sync-'));
  // Noise switched on where sin(t²) peaks: bursts at ever shorter, never repeating spacings.
  ffmpeg(['-f', 'lavfi', '-i', "aevalsrc='(random(0)*2-1)*gt(sin(t*t*0.9),0.6)':s=16000:d=8", path.join(folder, 'room.wav')]);
  ffmpeg(['-i', path.join(folder, 'room.wav'), '-af', 'adelay=1234:all=1', path.join(folder, 'late.wav')]);
  ffmpeg(['-f', 'lavfi', '-i', 'anullsrc=r=16000:cl=mono', '-t', '6', path.join(folder, 'quiet.wav')]);
});
afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const source = (id: string, file: string, duration: number): ProjectSource =>
  ({ id, sourcePath: path.join(folder, file), proxyPath: path.join(folder, file), info: { duration, hasVideo: false, hasAudio: true } }) as ProjectSource;

const decode: Decode = async (src, rate) => {
  const out = path.join(folder, `${src.id}-${rate}.pcm`);
  ffmpeg(pcmArgs(src.sourcePath, undefined, rate, out).filter((a) => a !== '-hide_banner' && a !== '-y'));
  const bytes = readFileSync(out);
  const pcm = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.byteLength / 2));
  return Float32Array.from(pcm, (v) => v / 32768);
};

const clip = (id: string, sourceId: string, out: number): ProjectClip => ({ id, sourceId, in: 0, out, transcript: null, mask: null, trimmedGaps: [] });

function project(movingSource: string, movingLength: number): TrackState {
  const lifted = { ...clip('u1', movingSource, movingLength), connectStartSec: 2, videoTrack: 1 } as LiftedClip;
  return { clips: [clip('c1', 'room', 8)], lifted: [lifted], headGapSec: 2 };
}

const sources = () => [source('room', 'room.wav', 8), source('late', 'late.wav', 9.234), source('quiet', 'quiet.wav', 6)];

const sync = (state: TrackState) =>
  syncByWaveform({
    state,
    current: () => state,
    selection: [
      { clipId: 'c1', lane: null },
      { clipId: 'u1', lane: null },
    ],
    invokedId: 'c1',
    sources: sources(),
    missingSourceIds: [],
    decode,
  });

describe('sync by waveform', () => {
  it('moves the copy delayed 1.234 s by about 1.234 s earlier, under the same sound', async () => {
    const outcome = await sync(project('late', 9.234));
    if (!('edit' in outcome)) throw new Error(`refused: ${JSON.stringify(outcome.refused)}`);
    const moved = outcome.edit.lifted.find((c) => c.id === 'u1')!;
    expect(moved.connectStartSec).toBeCloseTo(2 - 1.234, 2);
    expect(outcome.notice).toMatchObject({ key: 'sync.moved', values: { file: 'late.wav', direction: { key: 'sync.earlier' }, amount: '1.23 s' } });
    // Synced once, the pair is in sync.
    const again = await sync(outcome.edit);
    expect(again).toEqual({ refused: { key: 'sync.alreadyInSync' } });
  });

  it('says a silent clip gives nothing to sync by', async () => {
    expect(await sync(project('quiet', 6))).toEqual({ refused: { key: 'sync.silent' } });
  });
});
