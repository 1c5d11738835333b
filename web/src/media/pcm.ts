// Mono 16-bit PCM of a source's sound through the page's scheduler and ffmpeg runner: the separate
// audio file first when the source has one, then the source itself. The waveforms, sound sync and
// the silence tool read their samples this way.

import { isAbortError, type FfmpegRunner } from './ffmpegRunner';
import type { ProjectSource } from '../project/model/sources';
import { mediaJobs, threadLimitedRunner } from './scheduler';

/**
 * A file's sound laid on the file's own timeline before it is trimmed by time: a track that starts
 * after the picture (a camera's late sound) or that skips gets silence there, so a trim takes the
 * sound heard with that stretch of picture and not the one counted from the track's first sample.
 */
export const SOUND_ON_FILE_TIMELINE = 'aresample=async=1:first_pts=0';

/** ffmpeg's arguments for mono 16-bit PCM of one sound stream at a rate, whole or from a stretch. */
export function pcmArgs(
  path: string,
  streamIndex: number | undefined,
  rate: number,
  output: string,
  stretch?: { start: number; length: number },
): string[] {
  return [
    '-hide_banner', '-y',
    ...(stretch ? ['-ss', String(stretch.start)] : []),
    '-i', path,
    '-map', streamIndex !== undefined ? `0:${streamIndex}` : '0:a:0',
    ...(stretch ? ['-t', String(stretch.length)] : []),
    '-vn', '-af', SOUND_ON_FILE_TIMELINE, '-ac', '1', '-ar', String(rate), '-c:a', 'pcm_s16le', '-f', 's16le', output,
  ];
}

export interface Decode {
  priority: 'interactive' | 'visible';
  rate: number;
  stretch?: { start: number; length: number };
  scratchName: () => string;
  /** The failure for a result of too few bytes, or null when it is enough. */
  tooShort: (bytes: number, path: string) => string | null;
  fallback: string;
  /** Told the share of the sound read so far (0..1) while ffmpeg runs. */
  onProgress?: (fraction: number) => void;
}

/**
 * Mono PCM of the source's sound through the scheduler: the enhanced-audio file first when there is
 * one, then the source; the last failure is raised when none works.
 */
export async function decodePcm(runner: FfmpegRunner, source: ProjectSource, decode: Decode, signal: AbortSignal): Promise<Int16Array> {
  const paths = [...(typeof source.audioPath === 'string' && source.audioPath !== '' ? [source.audioPath] : []), source.sourcePath];
  let lastError: unknown = new Error(decode.fallback);
  for (const path of paths) {
    const output = await runner.tempPath(decode.scratchName());
    try {
      const bytes = await mediaJobs.runScheduled(
        signal,
        async () => {
          const args = pcmArgs(path, source.info.audioStreamIndex, decode.rate, output, decode.stretch);
          // Progress comes from ffmpeg's report on standard output, asked for before the output file.
          if (decode.onProgress) args.splice(args.length - 1, 0, '-progress', 'pipe:1', '-nostats');
          await threadLimitedRunner(runner).run(args, {
            signal,
            totalDuration: decode.stretch?.length ?? source.info.duration,
            ...(decode.onProgress ? { onProgress: (snapshot) => snapshot.fraction !== undefined && decode.onProgress!(snapshot.fraction) } : {}),
          });
          return runner.readFile(output);
        },
        { priority: decode.priority },
      );
      const short = decode.tooShort(bytes.byteLength, path);
      if (short !== null) throw new Error(short);
      return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.byteLength / 2));
    } catch (error) {
      if (isAbortError(error)) throw error;
      lastError = error;
    } finally {
      // Awaited, so that no scratch file outlives the decode that made it.
      await runner.removeFile(output).catch((error: unknown) => console.warn('[pcm] temp sweep failed for', output, error));
    }
  }
  throw lastError;
}
