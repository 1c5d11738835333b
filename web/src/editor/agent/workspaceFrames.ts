// The workspace operations an assistant runs on the composed preview picture: capturing the frame
// at the playhead as image data, and saving it to a file it names. A save never replaces a file
// unless the request says so: without "overwrite" the file is created only when it is not there.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { exists, open, writeFile } from '../../core/fs';
import { captureFrame, FRAME_MIME, type FrameFormat, type FrameSize } from '../playback/frameCapture';

export const NO_FRAME = 'No composed preview frame is available at the playhead.';
export const ALREADY_EXISTS = 'The destination already exists. Pass overwrite:true to replace it.';

/** What the frame operations need of the page; the files are the shell's. */
export interface FrameEnvironment {
  isDesktop: boolean;
  /** The preview's picture at the playhead in that format, or null when nothing shows. */
  capture(format: FrameFormat): Promise<Blob | null>;
  /** The player's time, or null without a player. */
  time(): number | null;
  files: {
    exists(path: string): Promise<boolean>;
    /** Writes the bytes to a file that must not exist yet. */
    createNew(path: string, bytes: Uint8Array): Promise<void>;
    replace(path: string, bytes: Uint8Array): Promise<void>;
  };
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : fallback);

/** The frame's image as base64: its data address less everything up to the first comma. */
function base64Of(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(new Error('Could not read the preview image.'));
    reader.readAsDataURL(blob);
  });
}

export async function captureOperation(format: FrameFormat, env: FrameEnvironment): Promise<BridgeReply> {
  const blob = await env.capture(format);
  if (!blob) return { ok: false, message: NO_FRAME };
  try {
    return { ok: true, data: { mimeType: FRAME_MIME[format], base64: await base64Of(blob) } };
  } catch {
    return { ok: false, message: 'Could not read the preview image.' };
  }
}

export async function saveFrameOperation(args: { path: string; format: FrameFormat; overwrite: boolean }, env: FrameEnvironment): Promise<BridgeReply> {
  const { path, format, overwrite } = args;
  if (!env.isDesktop) return { ok: false, message: 'Saving a frame to an explicit path requires the desktop app.' };
  if (!overwrite) {
    try {
      if (await env.files.exists(path)) return { ok: false, message: ALREADY_EXISTS };
    } catch (error) {
      return { ok: false, message: messageOf(error, 'The destination could not be checked.') };
    }
  }
  const blob = await env.capture(format);
  if (!blob) return { ok: false, message: NO_FRAME };
  const bytes = new Uint8Array(await blob.arrayBuffer());
  try {
    if (overwrite) await env.files.replace(path, bytes);
    else await env.files.createNew(path, bytes);
  } catch (error) {
    // Another writer may have made the file between the look and the write.
    if (!overwrite && (await env.files.exists(path).catch(() => false))) return { ok: false, message: ALREADY_EXISTS };
    return { ok: false, message: messageOf(error, 'The preview frame could not be saved.') };
  }
  return { ok: true, data: { path, format, bytes: bytes.length, timeSec: Math.round((env.time() ?? 0) * 1000) / 1000 } };
}

/**
 * The page's preview picture and the shell's files. With a size (the project's frame, for a saved
 * file) the picture is drawn at that size; without one at the preview's, as a look at the screen.
 */
export const pageFrames = (isDesktop: boolean, time: () => number | null, size?: FrameSize): FrameEnvironment => ({
  isDesktop,
  // The composed picture is what the preview's stage shows now.
  capture: (format) => captureFrame(document.querySelector<HTMLElement>('[data-preview-panel] .videoPictureViewport'), format, size),
  time,
  files: {
    exists,
    async createNew(path, bytes) {
      const handle = await open(path, { write: true, createNew: true });
      try {
        await handle.write(bytes);
      } finally {
        await handle.close();
      }
    },
    replace: (path, bytes) => writeFile(path, bytes),
  },
});
