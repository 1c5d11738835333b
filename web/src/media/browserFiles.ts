// Files the browser hands over (a file input or a drop) when the pages run outside the desktop
// shell. There is no ffprobe there: pictures are loaded by the browser and other files are opened by
// its media element for their metadata, each within 10 seconds. The file name stands for the path.

import { isMediaPath, isPicturePath, pathIdentity } from '../project/model/paths';
import type { SourceInfo } from '../project/model/sourceInfo';
import { pathProblem, type PathProblem } from '../project/model/values';
import type { Checked, Translate } from './importChecks';

export const BROWSER_SIZE_LIMIT = 2_147_483_648;
export const BROWSER_READ_TIMEOUT_MS = 10_000;
const PICTURE_SECONDS = 5;

export interface BrowserPicture {
  width: number;
  height: number;
}

export interface BrowserMedia {
  duration: number;
  /** The picture width the media element reports (0 for sound only). */
  videoWidth: number;
  videoHeight: number;
  /** Number of sound tracks, or undefined when the browser does not tell. */
  audioTracks?: number;
}

/** How the browser reads a file; the page uses the DOM, other callers may bring their own. */
export interface BrowserMediaReader {
  picture(file: File): Promise<BrowserPicture>;
  media(file: File): Promise<BrowserMedia>;
  /** An address the preview can play the file from. */
  url(file: File): string;
}

function withTimeout<T>(what: string, work: (done: (value: T) => void, fail: (error: Error) => void) => () => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let cleanup = () => {};
    const timer = setTimeout(() => {
      cleanup();
      reject(new Error(`${what} took longer than ${BROWSER_READ_TIMEOUT_MS / 1000} seconds`));
    }, BROWSER_READ_TIMEOUT_MS);
    cleanup = work(
      (value) => {
        clearTimeout(timer);
        cleanup();
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        cleanup();
        reject(error);
      },
    );
  });
}

export const domMediaReader: BrowserMediaReader = {
  picture(file) {
    const url = URL.createObjectURL(file);
    return withTimeout<BrowserPicture>('Loading the picture', (done, fail) => {
      const image = new Image();
      image.onload = () => done({ width: image.naturalWidth, height: image.naturalHeight });
      image.onerror = () => fail(new Error('The browser could not load the picture'));
      image.src = url;
      return () => {
        image.onload = null;
        image.onerror = null;
        URL.revokeObjectURL(url);
      };
    });
  },
  media(file) {
    const url = URL.createObjectURL(file);
    return withTimeout<BrowserMedia>('Reading the media', (done, fail) => {
      const element = document.createElement(file.type.startsWith('audio/') ? 'audio' : 'video');
      element.preload = 'metadata';
      element.onloadedmetadata = () => {
        const video = element instanceof HTMLVideoElement ? element : undefined;
        const tracks = (element as HTMLMediaElement & { audioTracks?: { length: number } }).audioTracks;
        done({
          duration: element.duration,
          videoWidth: video?.videoWidth ?? 0,
          videoHeight: video?.videoHeight ?? 0,
          audioTracks: tracks ? tracks.length : undefined,
        });
      };
      element.onerror = () => fail(new Error('The browser could not open the media'));
      element.src = url;
      return () => {
        element.onloadedmetadata = null;
        element.onerror = null;
        element.removeAttribute('src');
        URL.revokeObjectURL(url);
      };
    });
  },
  url: (file) => URL.createObjectURL(file),
};

const isBrowserMedia = (file: File) => isMediaPath(file.name) || /^(video|audio|image)\//.test(file.type);
const isBrowserPicture = (file: File) => isPicturePath(file.name) || file.type.startsWith('image/');

/** The checks of one browser file and the facts the browser reads from it. */
/** The import's refusal of a path the application will not open: too long, or unsafe otherwise. */
export function unsafePathFailure(t: Translate, name: string, problem: PathProblem): Checked {
  const key = problem === 'tooLong' ? 'mediaImport.pathTooLong' : 'mediaImport.unsafePath';
  return { kind: 'failed', message: t(key, { name }), reason: 'unsafe_path' };
}

export async function checkBrowserFile(
  t: Translate,
  reader: BrowserMediaReader,
  file: File,
  known: ReadonlySet<string>,
  fallbackDuration?: number,
): Promise<Checked> {
  const name = file.name;
  if (!isBrowserMedia(file)) return { kind: 'failed', message: t('mediaImport.notMedia', { name }), reason: 'unsupported' };
  if (known.has(pathIdentity(name))) return { kind: 'duplicate' };
  const problem = pathProblem(name);
  if (problem) return unsafePathFailure(t, name, problem);
  if (file.size > BROWSER_SIZE_LIMIT) {
    const gb = (file.size / 1024 ** 3).toFixed(1);
    return { kind: 'failed', message: t('mediaImport.tooLargeForBrowser', { name, gb }), reason: 'unsupported' };
  }
  const stamp = { sizeBytes: file.size, sourceVersion: `${file.size}:${Math.floor(file.lastModified)}` };
  let info: SourceInfo;
  if (isBrowserPicture(file)) {
    try {
      const { width, height } = await reader.picture(file);
      info = { duration: PICTURE_SECONDS, hasVideo: true, hasAudio: false, isImage: true, width, height, ...stamp };
    } catch (error) {
      console.warn(`[import] could not read ${name}:`, error);
      return { kind: 'failed', message: t('mediaImport.pictureUnreadable', { name }), reason: 'probe_failed' };
    }
  } else {
    let media: BrowserMedia;
    try {
      media = await reader.media(file);
    } catch (error) {
      console.warn(`[import] could not read ${name}:`, error);
      return isMediaPath(name)
        ? { kind: 'failed', message: t('mediaImport.unreadable', { name }), reason: 'probe_failed' }
        : { kind: 'failed', message: t('mediaImport.notMedia', { name }), reason: 'unsupported' };
    }
    const hasVideo = media.videoWidth > 0;
    if (Number.isFinite(media.duration) && media.duration > 0) {
      info = { duration: media.duration, hasVideo, ...stamp };
      if (hasVideo) {
        info.width = media.videoWidth;
        info.height = media.videoHeight;
      }
      if (media.audioTracks === undefined) info.audioPresence = 'unknown';
      else info.hasAudio = media.audioTracks > 0;
    } else if (fallbackDuration !== undefined && Number.isFinite(fallbackDuration) && fallbackDuration > 0) {
      // Recordings in the middle of being written report no duration; the caller knows how long they ran.
      info = { duration: fallbackDuration, hasVideo: false, hasAudio: true, ...stamp };
    } else {
      return { kind: 'failed', message: t('mediaImport.noDuration', { name }), reason: 'no_duration' };
    }
  }
  return { kind: 'ok', probe: { sourcePath: name, info, proxyPath: reader.url(file) } };
}
