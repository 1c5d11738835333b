import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { completedScreenCameraPairs, placeScreenCameraPair } from './screenCameraTakes';

const source = (id: string, sourcePath: string, width: number, height: number, duration = 10): ProjectSource => ({
  id,
  sourcePath,
  proxyPath: '',
  info: { duration, hasVideo: true, hasAudio: true, width, height },
});
const screen = source('s1', '/takes/Take 1.mkv', 1920, 1080);
const camera = source('s2', '/takes/Take 1 Camera.mkv', 640, 480, 9.5);
const record = JSON.stringify({
  version: 1,
  display: { width: 1920, height: 1080 },
  card: { x: 0.75, y: 0.75, width: 0.25, height: 0.25 },
  shape: 'circle',
  cornerRadius: 12,
  mirror: false,
});
// The files beside the takes, by path; a missing one is refused as the file system refuses it.
const reader = (files: Record<string, string>) => (path: string) =>
  path in files ? Promise.resolve(files[path]!) : Promise.reject(new Error(`No such file: ${path}`));

describe('a screen-and-camera take imported as it was recorded', () => {
  it('pairs the two files once both are in the project and the record is accepted', async () => {
    const files = { '/takes/Take 1 Camera.layout.json': record };
    const pair = async (added: ProjectSource[], sources: ProjectSource[], read = reader(files)) =>
      (await completedScreenCameraPairs(added, sources, read)).map((p) => [p.screen.id, p.camera.id]);
    // Both in one import, or the camera after the screen, or the screen after the camera.
    expect(await pair([screen, camera], [])).toEqual([['s1', 's2']]);
    expect(await pair([camera], [screen])).toEqual([['s1', 's2']]);
    expect(await pair([screen], [camera])).toEqual([['s1', 's2']]);
    // Neither file is new: the pair was placed before.
    expect(await pair([source('s3', '/takes/Other.mkv', 1, 1)], [screen, camera])).toEqual([]);
    // The screen file alone, another folder, another extension.
    expect(await pair([screen], [])).toEqual([]);
    expect(await pair([screen, { ...camera, sourcePath: '/elsewhere/Take 1 Camera.mkv' }], [])).toEqual([]);
    expect(await pair([screen, { ...camera, sourcePath: '/takes/Take 1 Camera.mp4' }], [])).toEqual([]);
    // No record, or one the editor refuses.
    expect(await pair([screen, camera], [], reader({}))).toEqual([]);
    expect(await pair([screen, camera], [], reader({ '/takes/Take 1 Camera.layout.json': record.replace('"cornerRadius":12', '"cornerRadius":60') }))).toEqual([]);
  });

  it('appends the screen take and lays the camera take over it on video track 1 at the same start', async () => {
    const [pair] = await completedScreenCameraPairs([screen, camera], [], reader({ '/takes/Take 1 Camera.layout.json': record }));
    const earlier: ProjectClip = { id: 'c1', sourceId: 's0', in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [] };
    const edit = placeScreenCameraPair({ clips: [earlier], liftedClips: [], headGapSec: 1 }, pair!, { width: 1920, height: 1080 });
    expect(edit?.clips.map((c) => [c.sourceId, c.in, c.out])).toEqual([['s0', 0, 4], ['s1', 0, 10]]);
    expect(edit?.lifted).toHaveLength(1);
    const [lifted] = edit!.lifted!;
    expect(lifted).toMatchObject({ sourceId: 's2', in: 0, out: 9.5, connectStartSec: 5, videoTrack: 1, transform: { x: 37.5, y: 37.5, scale: 33.333, rotation: 0 } });
    expect(new Set([...edit!.clips.map((c) => c.id), lifted!.id]).size).toBe(3);
    // A camera take whose picture size is unknown is not placed.
    expect(placeScreenCameraPair({ clips: [], liftedClips: [], headGapSec: 0 }, { ...pair!, camera: { ...camera, info: { duration: 9.5, hasVideo: true } } }, { width: 1920, height: 1080 })).toBeNull();
  });
});
