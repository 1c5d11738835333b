// The sound the silence tool hears of the first file. A file with several sound streams (a camera
// with two microphones) is placed as its picture with its own sound off and a sound clip of each
// stream under it: the tool then measures those streams, reads the picture clips as the sound
// they carry, and cuts the picture and the stream clips under it alike, so they stay together.

import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import { liftedStart, newClipIds, storylineStarts } from '../../../project/model/tracks';
import { playbackRate } from '../../clip_ops/clipFields';
import { clipPiece } from '../../clip_ops/pieces';

const EDGE = 1e-6;

export interface HeardSound {
  /** The sources whose sound is measured; each plays the file's own seconds. */
  scanned: ProjectSource[];
  /** The storyline as the tool reads it: a picture clip with stream clips under it carries their sound. */
  clips: ProjectClip[];
  /** The stream clips playing under each such picture clip, by its id. */
  under: ReadonlyMap<string, readonly LiftedClip[]>;
}

const same = (a: number, b: number) => Math.abs(a - b) <= EDGE;

/** What the tool hears of `source` in the edit. */
export function heardSound(source: ProjectSource | undefined, sources: readonly ProjectSource[], clips: ProjectClip[], lifted: readonly LiftedClip[], headGapSec: number): HeardSound {
  if (!source) return { scanned: [], clips, under: new Map() };
  const streams = new Map(sources.filter((s) => s.audioStreamOf === source.id && s.info.hasAudio !== false).map((s) => [s.id, s]));
  const starts = storylineStarts(clips, headGapSec);
  const under = new Map<string, LiftedClip[]>();
  const heardStreams = new Set<string>();
  let ownSound = false;
  const view = clips.map((clip, i) => {
    if (clip.sourceId !== source.id) return clip;
    if (clip.audioEnabled !== false) {
      ownSound = true;
      return clip;
    }
    const playing = lifted.filter(
      (l) =>
        streams.has(l.sourceId) &&
        l.audioEnabled !== false &&
        l.videoEnabled === false &&
        same(l.in, clip.in) &&
        same(l.out, clip.out) &&
        same(liftedStart(l), starts[i]!) &&
        same(playbackRate(l), playbackRate(clip)),
    );
    if (playing.length === 0) return clip;
    under.set(clip.id, playing);
    for (const l of playing) heardStreams.add(l.sourceId);
    return { ...clip, audioEnabled: true, linked: true };
  });
  if (under.size === 0) return { scanned: [source], clips, under };
  const scanned = [...(ownSound ? [source] : []), ...[...heardStreams].map((id) => streams.get(id)!)];
  return { scanned, clips: view, under };
}

const restoreFlags = (piece: ProjectClip, original: ProjectClip): ProjectClip => {
  const out: ProjectClip = { ...piece };
  for (const key of ['audioEnabled', 'linked'] as const) {
    if (original[key] === undefined) delete out[key];
    else out[key] = original[key] as never;
  }
  return out;
};

/**
 * The edit after a removal made on the heard storyline (`removed`, in order, pieces of a clip
 * following it, new pieces under new ids): the picture clips get their own sound flags back, and
 * the stream clips under each are cut to its pieces and placed under them.
 */
export function followHeardStreams(
  heard: HeardSound,
  before: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  removed: readonly ProjectClip[],
  headGapSec: number,
): { clips: ProjectClip[]; lifted: LiftedClip[] } {
  if (heard.under.size === 0) return { clips: [...removed], lifted: [...lifted] };
  const originals = new Map(before.map((c) => [c.id, c]));
  let owner: ProjectClip | undefined;
  const owners: (ProjectClip | undefined)[] = [];
  const clips = removed.map((clip) => {
    const original = originals.get(clip.id);
    if (original) owner = heard.under.has(clip.id) ? original : undefined;
    owners.push(owner);
    return owner ? restoreFlags(clip, owner) : clip;
  });
  const starts = storylineStarts(clips, headGapSec);
  const moved = new Set([...heard.under.values()].flat().map((l) => l.id));
  const taken = [...clips.map((c) => c.id), ...lifted.map((c) => c.id)];
  const used = new Set<string>();
  const pieces: LiftedClip[] = [];
  clips.forEach((clip, i) => {
    const picture = owners[i];
    if (!picture) return;
    for (const sound of heard.under.get(picture.id)!) {
      const id = used.has(sound.id) ? newClipIds(taken, 1)[0]! : sound.id;
      used.add(id);
      taken.push(id);
      pieces.push({ ...sound, ...clipPiece(sound, clip.in, clip.out, id, 0), connectStartSec: starts[i]! } as LiftedClip);
    }
  });
  return { clips, lifted: [...lifted.filter((l) => !moved.has(l.id)), ...pieces] };
}
