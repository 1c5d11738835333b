// The list summary of a project for the projects home: its duration, its kind (image, video, audio
// or empty) and the source whose picture stands for it, so that cards need no whole project.

import { projectDuration, type ProjectDocument } from './document';
import type { ProjectFile } from './projectFile';
import type { ProjectSource } from './sources';
import type { SourceInfo } from './sourceInfo';
import { isPlainObject } from './values';

export type ProjectKind = 'image' | 'video' | 'audio' | 'empty';

export interface StillSource {
  id: string;
  sourcePath: string;
  proxyPath: string;
  info: SourceInfo;
}

export interface ListSummary {
  durationSec: number | undefined;
  kind: ProjectKind;
  stillSource: StillSource | null;
}

/** The sources of a document; an older document's single media record counts as source "s1". */
function sourcesOf(document: ProjectDocument): ProjectSource[] {
  if (document.sources.length > 0) return document.sources;
  const media = document.media;
  return media ? [{ id: 's1', sourcePath: media.sourcePath, proxyPath: media.proxyPath, info: media.info }] : [];
}

const isImage = (source: ProjectSource) => source.info.isImage === true;
const hasPicture = (source: ProjectSource) => isImage(source) || source.info.hasVideo;

export function projectKind(document: ProjectDocument): ProjectKind {
  const sources = sourcesOf(document);
  if (sources.some(isImage)) return 'image';
  if (sources.some((s) => s.info.hasVideo)) return 'video';
  if (sources.some((s) => s.info.hasAudio === true) || document.clips.length > 0) return 'audio';
  return 'empty';
}

/** The source of the first clip (storyline, then the other tracks) that has a picture, else the first such source. */
export function stillSourceOf(document: ProjectDocument): StillSource | null {
  const sources = sourcesOf(document);
  const byId = new Map(sources.map((s) => [s.id, s]));
  for (const clip of [...document.clips, ...(document.liftedClips ?? [])]) {
    const source = byId.get(clip.sourceId);
    if (source && hasPicture(source)) return still(source);
  }
  const first = sources.find(hasPicture);
  return first ? still(first) : null;
}

const still = (source: ProjectSource): StillSource => ({
  id: source.id,
  sourcePath: source.sourcePath,
  proxyPath: source.proxyPath,
  info: source.info,
});

export function isListSummary(value: unknown): value is ListSummary {
  return isPlainObject(value) && typeof value.kind === 'string' && 'stillSource' in value;
}

/** A full project's summary; a project that already carries one keeps it. */
export function listSummaryOf(project: ProjectFile): ListSummary {
  if (isListSummary(project.listSummary)) return project.listSummary;
  const document = project.transcript;
  return {
    durationSec: projectDuration(document),
    kind: projectKind(document),
    stillSource: stillSourceOf(document),
  };
}

/** A project's duration for sorting: its summary's, else the document's; unknown counts as 0. */
export function durationForSort(project: ProjectFile): number {
  const summary = isListSummary(project.listSummary) ? project.listSummary : undefined;
  return (summary ? summary.durationSec : projectDuration(project.transcript)) ?? 0;
}
