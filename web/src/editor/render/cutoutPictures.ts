// A clip whose background was removed plays its cut-out video in place of its own picture. The
// cut-out stands in as a source of its own under a pseudo id made from its path: picture only,
// with alpha, and timed as the clip's source (the job keeps every frame where it was). The clip's
// sound still comes from its own source, so a storyline piece that shows a cut-out gives its sound
// to a separate piece, as the sound of a clip on a track plays apart from its picture.

import { cutoutSourceId, normalizeBackgroundRemoval, playingPicturePath, type BackgroundRemoval } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { StorylinePiece } from '../../project/model/timeline';
import type { JsonRecord } from '../../project/model/values';
import type { RenderLayer, RenderStoryline } from './storylineRecords';

/** Whether a file is a background-removal result, whose VP9 picture carries alpha. */
export const isCutoutPath = (path: string) => /(^|[\\/])cutout-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.webm$/i.test(path);

/** The cut-out a clip plays in place of its picture, if any. */
function activeCutout(look: { backgroundRemoval?: unknown }): BackgroundRemoval | undefined {
  const removal = normalizeBackgroundRemoval(look.backgroundRemoval);
  return removal && playingPicturePath({ backgroundRemoval: removal }) ? removal : undefined;
}

/** The stand-in source of a clip's cut-out: its own file and size, the source's length and rate. */
function cutoutSource(source: ProjectSource, removal: BackgroundRemoval): ProjectSource {
  const { duration, frameRate } = source.info;
  return {
    id: cutoutSourceId(removal.path),
    sourcePath: removal.path,
    proxyPath: removal.path,
    info: {
      duration,
      hasVideo: true,
      hasAudio: false,
      width: removal.width,
      height: removal.height,
      ...(frameRate !== undefined ? { frameRate } : {}),
      videoCodec: 'vp9',
      hasAlpha: true,
    },
  };
}

/** What of a clip says which cut-out it plays. */
export interface CutoutHolder {
  sourceId: string;
  videoEnabled?: unknown;
  backgroundRemoval?: unknown;
}

/** The fields of the clips that play a cut-out, as text: it changes only when a cut-out does. */
export const cutoutHoldersKey = (clips: readonly ProjectClip[]) =>
  JSON.stringify(clips.filter((clip) => clip.backgroundRemoval !== undefined).map(({ sourceId, videoEnabled, backgroundRemoval }) => ({ sourceId, videoEnabled, backgroundRemoval })));

/** The sources with a stand-in added for every cut-out a clip plays whose own source is known. */
export function withCutoutSources(sources: readonly ProjectSource[], clips: readonly CutoutHolder[]): ProjectSource[] {
  const byId = new Map(sources.map((source) => [source.id, source]));
  const added = new Map<string, ProjectSource>();
  for (const clip of clips) {
    const removal = clip.videoEnabled !== false ? activeCutout(clip) : undefined;
    const source = byId.get(clip.sourceId);
    if (!removal || !source?.info.hasVideo) continue;
    const standIn = cutoutSource(source, removal);
    if (!byId.has(standIn.id)) added.set(standIn.id, standIn);
  }
  return added.size > 0 ? [...sources, ...added.values()] : [...sources];
}

/** The stand-in a piece's picture reads, when the sources hold one for its clip's cut-out. */
export function standInFor(look: JsonRecord, sources: ReadonlyMap<string, ProjectSource>): string | undefined {
  if (look.videoEnabled === false) return undefined;
  const removal = activeCutout(look);
  const id = removal && cutoutSourceId(removal.path);
  return id && sources.has(id) ? id : undefined;
}

/** A storyline piece that shows its cut-out: the stand-in's picture with the sound off. */
export function cutoutPiece<T extends StorylinePiece & { look: JsonRecord }>(piece: T, sources: ReadonlyMap<string, ProjectSource>): T {
  const id = standInFor(piece.look, sources);
  return id ? { ...piece, sourceId: id, look: { ...piece.look, audioEnabled: false } } : piece;
}

/** A clip on a track that shows its cut-out: the stand-in's picture (its sound plays apart). */
export function cutoutClip(clip: LiftedClip, sources: ReadonlyMap<string, ProjectSource>): LiftedClip {
  const id = standInFor(clip, sources);
  return id ? { ...clip, sourceId: id, audioEnabled: false } : clip;
}

export const cutoutLayer = (layer: RenderLayer, sources: ReadonlyMap<string, ProjectSource>): RenderLayer => {
  const clip = cutoutClip(layer.clip, sources);
  return clip === layer.clip ? layer : { ...layer, clip };
};

/** A cut-out a render would draw whose file is gone: the clip, its own source's file and where it first plays. */
export interface MissingCutout {
  clipId: string;
  sourcePath: string;
  timelineIn: number;
}

/**
 * The cut-outs the storyline draws (it reads their stand-ins) whose files are not there, one for
 * each clip at its first place, in time order. Such a clip cannot be drawn as the user last saw it
 * chosen, so an export names it before it starts rather than failing in the middle of the render.
 */
export async function missingCutouts(
  clips: readonly (CutoutHolder & { id: string })[],
  sources: readonly ProjectSource[],
  storyline: Pick<RenderStoryline, 'clips' | 'layers'>,
  exists: (path: string) => Promise<boolean>,
): Promise<MissingCutout[]> {
  const pieces = [
    ...storyline.clips.map((piece) => ({ clipId: piece.clipId, sourceId: piece.sourceId, timelineIn: piece.timelineIn })),
    ...storyline.layers.map((layer) => ({ clipId: layer.clip.id, sourceId: layer.clip.sourceId, timelineIn: layer.timelineIn })),
  ];
  const found: MissingCutout[] = [];
  for (const clip of clips) {
    const removal = activeCutout(clip);
    const standIn = removal && cutoutSourceId(removal.path);
    const starts = pieces.filter((piece) => piece.clipId === clip.id && piece.sourceId === standIn).map((piece) => piece.timelineIn);
    if (!removal || starts.length === 0 || (await exists(removal.path))) continue;
    const own = sources.find((source) => source.id === clip.sourceId);
    found.push({ clipId: clip.id, sourcePath: own?.sourcePath ?? removal.path, timelineIn: Math.min(...starts) });
  }
  return found.sort((a, b) => a.timelineIn - b.timelineIn);
}

/**
 * The arguments with "-c:v libvpx-vp9" before the input of every cut-out that names no video
 * decoder of its own: ffmpeg's built-in VP9 decoder drops the alpha that libvpx reads.
 */
export function cutoutDecoderArgs(args: readonly string[]): string[] {
  const out: string[] = [];
  let inputStart = 0;
  args.forEach((arg, i) => {
    if (arg === '-i' && isCutoutPath(args[i + 1] ?? '')) {
      const own = args.slice(inputStart, i);
      if (!own.includes('-c:v') && !own.includes('-codec:v')) out.push('-c:v', 'libvpx-vp9');
    }
    if (arg === '-i') inputStart = i + 2;
    out.push(arg);
  });
  return out;
}
