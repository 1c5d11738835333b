import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../project/model/clips';
import { newSourceFromProbe, type ProjectSource } from '../project/model/sources';
import type { TrackState } from '../project/model/tracks';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { expandStreamSources } from './mediaSources';
import { readMediaInfo } from './probe';
import { splitStreamClips, withStreamClips } from './streamClips';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';

let node: NodeCore;
let sources: ProjectSource[];
const ffmpeg = (...args: string[]) => runTool('ffmpeg', ['-v', 'error', '-y', ...args]);

beforeAll(async () => {
  node = installNodeCore();
  const runner = new SidecarFfmpegRunner();
  const file = (name: string) => join(node.root, name);
  const picture = ['-f', 'lavfi', '-i', 'testsrc=d=2:s=160x90:r=25'];
  const tone = (hz: number) => ['-f', 'lavfi', '-i', `sine=f=${hz}:d=2`];
  // A camera file with two microphones, a sound file with three streams and a plain video.
  await ffmpeg(...picture, ...tone(440), ...tone(880), '-map', '0', '-map', '1', '-map', '2', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', file('two-mics.mkv'));
  await ffmpeg(...tone(220), ...tone(330), ...tone(550), '-map', '0', '-map', '1', '-map', '2', '-c:a', 'flac', file('three.mka'));
  await ffmpeg(...picture, ...tone(440), '-c:v', 'libx264', '-c:a', 'aac', '-shortest', file('plain.mp4'));
  const probed = await Promise.all(['two-mics.mkv', 'three.mka', 'plain.mp4'].map((name) => readMediaInfo(runner, file(name))));
  sources = expandStreamSources(probed.map((p, i) => newSourceFromProbe(`s${i + 1}`, p.sourcePath, p.proxyPath, { info: p.info }, 0)));
}, 120_000);
afterAll(() => node.dispose());

const clip = (id: string, sourceId: string, extra: Partial<ProjectClip> = {}): ProjectClip => ({
  id,
  sourceId,
  in: 0.5,
  out: 1.5,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  ...extra,
});

const soundOf = (state: TrackState, ids: string[]) =>
  ids.map((id) => state.lifted.find((c) => c.id === id)!).map((c) => ({ sourceId: c.sourceId, start: c.connectStartSec, track: c.audioTrack }));

describe('splitting clips of multi-stream files into sound clips', { timeout: 60_000 }, () => {
  it('reads the streams of the generated files', () => {
    expect(sources.map((s) => s.id)).toEqual(['s1', 's2', 's3', 's1-audio-1', 's1-audio-2', 's2-audio-0', 's2-audio-1', 's2-audio-2']);
  });

  it('keeps the picture of a storyline clip and gives each stream its own track at the clip’s start', () => {
    const state: TrackState = { clips: [clip('c1', 's3'), clip('c2', 's1')], lifted: [], headGapSec: 2 };
    const { state: after, newIds } = splitStreamClips(state, ['c2'], sources);
    expect(newIds).toEqual(['c3', 'c4']);
    expect(after.clips[1]).toMatchObject({ id: 'c2', linked: false, audioEnabled: false });
    expect(after.clips[0]).toEqual(state.clips[0]);
    // The storyline starts at 2 s and the first clip lasts 1 s; the two streams must not share a track.
    expect(soundOf(after, newIds)).toEqual([
      { sourceId: 's1-audio-1', start: 3, track: 0 },
      { sourceId: 's1-audio-2', start: 3, track: 1 },
    ]);
    expect(after.lifted[0]).toMatchObject({ in: 0.5, out: 1.5, linked: false, videoEnabled: false, audioEnabled: true, videoTrack: 1, transcript: null, mask: null, trimmedGaps: [] });
  });

  it('lets a sound-only clip play its chosen stream and splits off the others', () => {
    const chosen = sources.map((s) => (s.id === 's2' ? { ...s, info: { ...s.info, audioStreamIndex: 1 } } : s));
    const lifted: LiftedClip = { ...clip('c7', 's2'), connectStartSec: 4, videoTrack: 1, linked: false, audioTrack: 0 };
    const { state: after, newIds } = splitStreamClips({ clips: [], lifted: [lifted], headGapSec: 0 }, ['c7'], chosen);
    const kept = after.lifted.find((c) => c.id === 'c7')!;
    expect(kept.sourceId).toBe('s2');
    expect(kept.audioEnabled).not.toBe(false);
    expect(soundOf(after, newIds).map((s) => s.sourceId)).toEqual(['s2-audio-0', 's2-audio-2']);
    expect(new Set(after.lifted.map((c) => c.audioTrack)).size).toBe(3);
    expect(soundOf(after, newIds).every((s) => s.start === 4)).toBe(true);
  });

  it('detaches the one stream of a plain video only when asked, and leaves unchosen clips alone', () => {
    const state: TrackState = { clips: [clip('c1', 's3'), clip('c2', 's1')], lifted: [], headGapSec: 0 };
    expect(splitStreamClips(state, ['c1'], sources)).toEqual({ state, newIds: [] });
    const { state: after, newIds } = splitStreamClips(state, ['c1'], sources, { detachSingle: true });
    expect(soundOf(after, newIds)).toEqual([{ sourceId: 's3', start: 0, track: 0 }]);
    expect(after.clips.map((c) => c.audioEnabled)).toEqual([false, undefined]);
  });

  it('splits a placed clip only when the project holds a source for each of its streams', () => {
    const state: TrackState = { clips: [clip('c1', 's1')], lifted: [], headGapSec: 0 };
    expect(withStreamClips(state, ['c1'], sources).lifted.map((c) => c.sourceId)).toEqual(['s1-audio-1', 's1-audio-2']);
    // Without them the clips would name sources the project lacks: the clip plays its first stream.
    const older = sources.filter((s) => !s.audioStreamOf);
    expect(withStreamClips(state, ['c1'], older)).toBe(state);
  });

  it('splits a placed clip beside a text and an effect on the upper tracks, which name no source', () => {
    const above: LiftedClip[] = [
      { ...clip('t1', 'text'), connectStartSec: 0, videoTrack: 1 },
      { ...clip('z1', 'effect'), connectStartSec: 0, videoTrack: 2 },
    ];
    const state: TrackState = { clips: [clip('c1', 's1')], lifted: above, headGapSec: 0 };
    const split = withStreamClips(state, ['c1'], sources);
    expect(split.lifted.map((c) => c.sourceId).sort()).toEqual(['effect', 's1-audio-1', 's1-audio-2', 'text']);
  });
});
