// The files an export reads, checked before anything renders: ffmpeg given a file that has gone
// starts, fails on that input and leaves the user only its log.

import * as fs from '../../core/fs';
import { readsFile } from '../../media/mediaSources';
import type { ProjectSource } from '../../project/model/sources';
import { isNotFoundError } from '../../project/store/files';

export type SourceProblem = { kind: 'missing'; source: ProjectSource };

export interface FileFacts {
  /** The size of the file at the path; undefined when no file is there. */
  size(path: string): Promise<number | undefined>;
}

/** The first source a clip uses whose file has gone. */
export async function sourceProblem(sources: readonly ProjectSource[], used: ReadonlySet<string>, facts: FileFacts): Promise<SourceProblem | undefined> {
  const checked = new Set<string>();
  for (const source of sources) {
    // A file's extra sound streams are sources of their own on the same path.
    if (!used.has(source.id) || !readsFile(source) || checked.has(source.sourcePath)) continue;
    checked.add(source.sourcePath);
    if ((await facts.size(source.sourcePath)) === undefined) return { kind: 'missing', source };
  }
  return undefined;
}

/** The files on this machine as they are now. */
export function fileFacts(): FileFacts {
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
  };
}
