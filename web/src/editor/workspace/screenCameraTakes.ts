// A screen-and-camera take arrives in the editor as it was recorded: when a screen recording
// "<name><ext>" and its camera recording "<name> Camera<ext>" are both in the project and the camera
// layout record beside them is one the editor accepts, the screen recording is appended to the
// storyline and the camera recording goes on video track 1 at the same start, placed over the spot
// where the camera card sat on the screen. A record that is missing or refused leaves both files in
// the media only.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { storylineStarts } from '../../project/model/tracks';
import { cameraLayoutPath, cameraPlacement, readCameraLayout, screenFileOfCamera, type CameraLayoutRecord, type PictureSize } from '../../recording/cameraLayout';
import { addMediaClip } from '../clip_ops/media';
import { idMakerFor } from '../clip_ops/ids';
import type { ClipEdit } from './history';

export interface ScreenCameraPair {
  screen: ProjectSource;
  camera: ProjectSource;
  layout: CameraLayoutRecord;
}

const pictureOf = (source: ProjectSource): PictureSize => ({ width: source.info.width ?? 0, height: source.info.height ?? 0 });

/**
 * The pairs that `added` completes among `sources` (the project's, the added ones included), each
 * with its accepted record as `read` gives its text; a pair whose record cannot be read or is refused
 * is left out.
 */
export async function completedScreenCameraPairs(
  added: readonly ProjectSource[],
  sources: readonly ProjectSource[],
  read: (path: string) => Promise<string>,
): Promise<ScreenCameraPair[]> {
  const byPath = new Map(sources.map((source) => [source.sourcePath, source]));
  for (const source of added) byPath.set(source.sourcePath, source);
  const addedPaths = new Set(added.map((source) => source.sourcePath));
  const pairs: ScreenCameraPair[] = [];
  for (const camera of byPath.values()) {
    const screenPath = screenFileOfCamera(camera.sourcePath);
    const screen = screenPath === null ? undefined : byPath.get(screenPath);
    if (!screen || (!addedPaths.has(camera.sourcePath) && !addedPaths.has(screen.sourcePath))) continue;
    const layout = await read(cameraLayoutPath(camera.sourcePath)).then(readCameraLayout, () => null);
    if (layout) pairs.push({ screen, camera, layout });
  }
  return pairs;
}

/** The edit that places one pair, or null when a picture size or a duration is unknown. */
export function placeScreenCameraPair(
  tip: { clips: readonly ProjectClip[]; liftedClips: readonly LiftedClip[]; headGapSec: number },
  pair: ScreenCameraPair,
  canvas: PictureSize,
): ClipEdit | null {
  const transform = cameraPlacement(pair.layout, canvas, pictureOf(pair.screen), pictureOf(pair.camera));
  const duration = pair.camera.info.duration;
  if (!transform || !Number.isFinite(duration) || duration <= 0) return null;
  const reserved = tip.liftedClips.map((clip) => clip.id);
  const makeId = idMakerFor(tip.clips, reserved);
  const { screen } = pair;
  const placed = addMediaClip(
    tip.clips,
    { sourceId: screen.id, duration: screen.info.duration, hasVideo: screen.info.hasVideo, hasAudio: screen.info.hasAudio },
    undefined,
    reserved,
    makeId,
  );
  if (placed.newId === null) return null;
  const start = storylineStarts(placed.clips, tip.headGapSec)[placed.clips.findIndex((clip) => clip.id === placed.newId)] ?? 0;
  const camera: LiftedClip = {
    id: makeId(),
    sourceId: pair.camera.id,
    in: 0,
    out: duration,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    connectStartSec: start,
    videoTrack: 1,
    transform,
  };
  return { clips: placed.clips, headGapSec: tip.headGapSec, lifted: [...tip.liftedClips, camera] };
}
