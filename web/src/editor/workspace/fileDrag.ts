// Files dragged over the editor from outside, as the page and its drop overlay see them.

import { extension, isMediaPath } from '../../project/model/paths';

/** Files dragged over the page: how many media files they are, and whether none of them can be media. */
export interface FileDrag {
  /** The media files among them; 0 when that is not known, as a path without an extension may be a folder. */
  count: number;
  rejectedOnly: boolean;
}

/** A path without an extension may be a folder of media, so only known other types are refused. */
export function fileDragOf(paths: readonly string[]): FileDrag {
  const folders = paths.some((path) => extension(path) === '');
  return {
    count: folders ? 0 : paths.filter((path) => isMediaPath(path)).length,
    rejectedOnly: paths.length > 0 && !folders && paths.every((path) => !isMediaPath(path)),
  };
}
