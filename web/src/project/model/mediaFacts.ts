// Facts about imported media that the project model reads: the kind of a source from its probe
// facts, the label of a selection, and the sources' durations laid end to end.

/** "No media selected", the one name, or "<first> +<n> more". */
export function mediaLabel(names: readonly string[]): string {
  if (names.length === 0) return 'No media selected';
  if (names.length === 1) return names[0];
  return `${names[0]} +${names.length - 1} more`;
}

export interface MediaFacts {
  hasVideo: boolean;
  hasAudio?: boolean;
  audioPresence?: 'unknown';
  isImage?: boolean;
}

export const UNUSABLE_MEDIA = 'has no picture or sound to edit';

/** "image", "video" or "audio"; throws UNUSABLE_MEDIA for an info with neither picture nor sound. */
export function infoKind(info: MediaFacts): 'image' | 'video' | 'audio' {
  if (info.isImage) return 'image';
  if (info.hasVideo) return 'video';
  if (info.hasAudio || info.audioPresence === 'unknown') return 'audio';
  throw new Error(UNUSABLE_MEDIA);
}

const positiveDuration = (source: { info: { duration: number } }) =>
  Number.isFinite(source.info.duration) && source.info.duration > 0 ? source.info.duration : 0;

/** The sum of the positive finite source durations. */
export function sourcesDuration(sources: readonly { info: { duration: number } }[]): number {
  return sources.reduce((sum, source) => sum + positiveDuration(source), 0);
}

/** The start of each source when the sources are laid end to end. */
export function sourceOffsets(sources: readonly { info: { duration: number } }[]): number[] {
  let at = 0;
  return sources.map((source) => {
    const start = at;
    at += positiveDuration(source);
    return start;
  });
}
