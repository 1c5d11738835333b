// Path helpers ("path" facility), computed by the core on POSIX path text without touching the
// disk, and the application's and the user's folders by name.

import { facility } from './invoke';

const call = facility('path');

export type BaseDirectory =
  | 'AppData'
  | 'AppLocalData'
  | 'AppCache'
  | 'AppLog'
  | 'Temp'
  | 'Home'
  | 'Video'
  | 'Audio'
  | 'Picture'
  | 'Desktop'
  | 'Document'
  | 'Download'
  | 'Resource';

/** The last component; `suffix` (".mp4") is removed from its end when it is not the whole name. */
export const basename = (path: string, suffix?: string) =>
  call<string>('basename', suffix === undefined ? { path } : { path, ext: suffix });
export const join = (...paths: string[]) => call<string>('join', { paths });
/** Right to left until a part is absolute, on top of the core's working folder when none is. */
export const resolve = (...paths: string[]) => call<string>('resolve', { paths });
/** The absolute path of `directory`, with `path` joined to it when given. */
export const resolveDirectory = (directory: BaseDirectory, path?: string) =>
  call<string>('resolve_directory', path === undefined ? { directory } : { directory, path });
