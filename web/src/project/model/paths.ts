// Path rules of the project and media code: the identity under which two paths are one file, the
// checks a path or a listed name passes, the media kinds by extension, and the parts of a path.
// Plain text work only; the file helpers over the shell's facilities build on these.

/**
 * The identity under which two paths are the same file: drive-letter and network paths compare with
 * "\" separators in lower case (those file systems ignore case), every other path exactly.
 */
export function pathIdentity(path: string): string {
  if (/^[A-Za-z]:[\\/]/.test(path) || /^[\\/]{2}[^\\/]/.test(path)) {
    return path.replace(/\//g, '\\').toLowerCase();
  }
  return path;
}

export const samePath = (a: string, b: string): boolean => pathIdentity(a) === pathIdentity(b);

/** A path a file operation may be given: a non-empty string without NUL. */
export function isPlainPath(path: unknown): path is string {
  return typeof path === 'string' && path.length > 0 && !path.includes('\0');
}

/** A listed entry's name: not empty, not "." or "..", no NUL and no separator. */
export function isPlainName(name: unknown): name is string {
  return (
    typeof name === 'string' &&
    name !== '' &&
    name !== '.' &&
    name !== '..' &&
    !/[\0/\\]/.test(name)
  );
}

export const VIDEO_EXTENSIONS: readonly string[] = [
  'mp4',
  'mov',
  'mkv',
  'avi',
  'webm',
  'm4v',
  'mts',
  'm2ts',
  'wmv',
  'flv',
  '3gp',
  'f4v',
  'mxf',
  'mpg',
  'mpeg',
  'vob',
  'ogv',
  'ogg',
  'dv',
];
export const AUDIO_EXTENSIONS: readonly string[] = [
  'mp3',
  'wav',
  'flac',
  'm4a',
  'aac',
  'ogg',
  'opus',
  'm4b',
  'oga',
  'weba',
  'mka',
  'aif',
  'aiff',
  'aifc',
  'wma',
  'caf',
  'ac3',
  'wv',
  'amr',
];
export const PICTURE_EXTENSIONS: readonly string[] = [
  'png',
  'jpg',
  'jpeg',
  'jfif',
  'webp',
  'gif',
  'bmp',
  'avif',
  'svg',
];
export const MEDIA_EXTENSIONS: readonly string[] = [
  ...new Set([...VIDEO_EXTENSIONS, ...AUDIO_EXTENSIONS, ...PICTURE_EXTENSIONS]),
];

/** The text after the last "/" or "\". */
export const lastComponent = (path: string): string =>
  path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

/** The lower-cased text after the last "." of the last component; "" when the name starts or ends with its only "." or has none. */
export function extension(path: string): string {
  const name = lastComponent(path);
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return '';
  return name.slice(dot + 1).toLowerCase();
}

export const isPicturePath = (path: string): boolean =>
  PICTURE_EXTENSIONS.includes(extension(path));
export const isMediaPath = (path: string): boolean => MEDIA_EXTENSIONS.includes(extension(path));

/** The last path component without its extension. */
export function fileBaseName(path: string): string {
  const name = lastComponent(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** A file name made from any text: never empty, at most 200 UTF-16 code units. */
export function safeFileName(text: string): string {
  const name = text
    .replace(/[\u0000-\u001f\u007f"\\<>:/|?*]/g, '_')
    .replaceAll('..', '__')
    .replace(/^[-.]/, '_');
  return (name || '_').slice(0, 200);
}

/** The parent folder, or undefined for a bare name. */
export function folderOf(path: string): string | undefined {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return undefined;
  if (cut === 0) return path.length > 1 ? path[0] : undefined;
  // "C:\clip.mp4" lives in "C:\", not in "C:".
  if (cut === 2 && /^[A-Za-z]:/.test(path))
    return path.slice(0, 3) === path ? undefined : path.slice(0, 3);
  return path.slice(0, cut);
}
