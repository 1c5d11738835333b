// Local files (video, audio, pictures) are shown through the shell's local-file protocol: the
// absolute path travels percent-encoded as one URL component after the prefix the shell injects.
// A media element that draws into a canvas needs crossOrigin = 'anonymous', as the pages live on
// another origin than the files.

import { ipc } from './ipc';

/** The URL under which a page shows the local file at `path` (an absolute path). */
export function convertFileSrc(path: string): string {
  return ipc().localFileBase + encodeURIComponent(path);
}
