// The files an export reads, checked against what the project knows of them before anything
// renders. ffmpeg given a file that has gone fails with only its log; given one replaced by a file
// of another length it renders what is there, and the export "succeeds" with the clips past the new
// end silently missing. A file of the size the project read is taken as the file it read; one whose
// size changed is probed, and refused when its length is no longer the one the clips were cut from.

import * as fs from '../../core/fs';
import { isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import { readsFile, SAME_LENGTH_SEC } from '../../media/mediaSources';
import { parseProbe, probeArgs } from '../../media/probe';
import type { ProjectSource } from '../../project/model/sources';
import { isNotFoundError } from '../../project/store/files';

export type SourceProblem =
  | { kind: 'missing'; source: ProjectSource }
  | { kind: 'changed'; source: ProjectSource; length: number }
  | { kind: 'unreadable'; source: ProjectSource };

export interface FileFacts {
  /** The size of the file at the path; undefined when no file is there. */
  size(path: string): Promise<number | undefined>;
  /** The length the project's own probe reads from the file now. */
  length(path: string): Promise<number>;
}

/** The first source a clip uses whose file has gone or is no longer the file the project read. */
export async function sourceProblem(sources: readonly ProjectSource[], used: ReadonlySet<string>, facts: FileFacts): Promise<SourceProblem | undefined> {
  const checked = new Set<string>();
  for (const source of sources) {
    // A file's extra sound streams are sources of their own on the same path.
    if (!used.has(source.id) || !readsFile(source) || checked.has(source.sourcePath)) continue;
    checked.add(source.sourcePath);
    const size = await facts.size(source.sourcePath);
    if (size === undefined) return { kind: 'missing', source };
    // A picture has no length for its clips to run past.
    const known = source.info.sizeBytes;
    if (known === undefined || size === known || source.info.isImage) continue;
    let length: number;
    try {
      length = await facts.length(source.sourcePath);
    } catch (error) {
      if (isAbortError(error)) throw error;
      console.warn('[export] a changed source could not be probed', source.sourcePath, error);
      return { kind: 'unreadable', source };
    }
    if (Math.abs(length - source.info.duration) > SAME_LENGTH_SEC) return { kind: 'changed', source, length };
  }
  return undefined;
}

/** The files on this machine as they are now; lengths are read by `runner`'s probe. */
export function fileFacts(runner: FfmpegRunner, signal: AbortSignal): FileFacts {
  return {
    size: async (path) => {
      try {
        const info = await fs.stat(path);
        return info.isFile ? info.size : undefined;
      } catch (error) {
        if (isNotFoundError(error)) return undefined;
        throw error;
      }
    },
    length: async (path) => parseProbe(await runner.probe(probeArgs(path), signal)).duration,
  };
}
