// Files dragged over the editor from outside, as the page and its drop overlay see them.

import { extension, isMediaPath } from '../../project/model/paths';

/** Files dragged over the page: how many, and whether none of them can be media. */
export interface FileDrag {
  count: number;
  rejectedOnly: boolean;
}

/** A path without an extension may be a folder of media, so only known other types are refused. */
export const fileDragOf = (paths: readonly string[]): FileDrag => ({
  count: paths.length,
  rejectedOnly: paths.length > 0 && paths.every((path) => extension(path) !== '' && !isMediaPath(path)),
});
