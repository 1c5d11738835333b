// Packet scans of real files by the real ffprobe: a clip that is still for three seconds and full
// of noise for three more measures low where it is still and peaks where it is not.

import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { REAL_RUN_LIMIT_MS } from '../../testing/programs';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { measuredRates, scanSources } from './bitrateScans';

let node: NodeCore;
beforeEach(() => {
  node = installNodeCore();
});
afterEach(() => node.dispose());

function project(path: string, clips: [number, number][]): ProjectDocument {
  const info = { duration: 6, hasVideo: true, hasAudio: false, width: 320, height: 180, frameRate: 30, videoCodec: 'h264' };
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: path, proxyPath: path, info }],
    clips: clips.map(([from, to], i) => clip(`c${i}`, from, to, {}, 's1')),
    output: { width: 320, height: 180, fps: 30 },
  });
}

const scratchLeft = () => (existsSync(join(node.cache, 'work')) ? readdirSync(join(node.cache, 'work')) : []);

describe('bitrate scans of the footage', () => {
  it('measure each used range of a source, peak where its picture is busiest, and run once per source', async () => {
    const path = join(node.root, 'still-then-noise.mp4');
    await runTool('ffmpeg', [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', "color=c=gray:s=320x180:r=30:d=6,noise=alls=80:allf=t+u:enable='gte(t,3)'",
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', path,
    ]);
    const runner = new SidecarFfmpegRunner();
    const whole = project(path, [[0, 6]]);
    await scanSources(runner, whole.sources);
    const still = measuredRates(project(path, [[0, 3]]))!;
    const busy = measuredRates(project(path, [[3, 6]]))!;
    expect(still.means!.s1! * 5).toBeLessThan(busy.means!.s1!);
    const measured = measuredRates(whole)!;
    // The whole clip's mean is its file's video bitrate; its peak is where the noise is.
    const fileRate = Number(JSON.parse(await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=size,duration', '-of', 'json', path])).format.size) * 8 / 6;
    expect(measured.means!.s1! / fileRate).toBeGreaterThan(0.9);
    expect(measured.means!.s1! / fileRate).toBeLessThan(1.1);
    expect(measured.peak).toBeCloseTo(busy.peak!, -3);
    expect(measured.peak!).toBeGreaterThan(measured.means!.s1!);
    expect(scratchLeft()).toEqual([]);
    const started = node.spawned.length;
    await scanSources(runner, whole.sources);
    expect(node.spawned.length).toBe(started);
  }, REAL_RUN_LIMIT_MS);

  it('a source ffprobe cannot read has no profile: the export keeps its safety limit', async () => {
    const missing = project(join(node.root, 'gone.mp4'), [[0, 6]]);
    await scanSources(new SidecarFfmpegRunner(), missing.sources);
    expect(measuredRates(missing)).toBeUndefined();
    expect(scratchLeft()).toEqual([]);
  }, REAL_RUN_LIMIT_MS);
});
