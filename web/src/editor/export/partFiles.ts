// The part files of running exports, remembered in browser storage so that a file left by a crash
// or a killed application is removed at the next start.

import * as fs from '../../core/fs';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { readStored, removeStored, writeStored } from '../../prefs/storage';
import { isNotFoundError } from '../../project/store/files';

const PART_NAME = /\.lumenquill-part\.[a-z0-9]+$/i;

/** The part file beside an export's target: "<folder>/<name>.<uuid>.lumenquill-part.<ext>". */
export const partPathFor = (folder: string, name: string, extension: string, id: string = crypto.randomUUID()) =>
  `${folder.replace(/[\\/]+$/, '')}/${name}.${id}.lumenquill-part.${extension}`;

function recorded(): string[] {
  try {
    const value: unknown = JSON.parse(readStored(STORAGE_KEYS.exportPartFiles) ?? '[]');
    return Array.isArray(value) ? value.filter((p): p is string => typeof p === 'string' && PART_NAME.test(p)) : [];
  } catch {
    return [];
  }
}

function save(paths: readonly string[]): void {
  try {
    if (paths.length === 0) removeStored(STORAGE_KEYS.exportPartFiles);
    else writeStored(STORAGE_KEYS.exportPartFiles, JSON.stringify(paths));
  } catch (error) {
    console.warn('[export] part-file record could not be saved', error);
  }
}

export function rememberPartFile(path: string): void {
  const paths = recorded();
  if (!paths.includes(path)) save([...paths, path]);
}

export function forgetPartFile(path: string): void {
  save(recorded().filter((p) => p !== path));
}

/** Start-up: removes every recorded part file that is still there; those that stay stay recorded. */
export async function sweepPartFiles(): Promise<void> {
  try {
    let removed = 0;
    const kept: string[] = [];
    for (const path of recorded()) {
      try {
        if (await fs.exists(path)) {
          await fs.remove(path);
          removed += 1;
        }
      } catch (error) {
        if (!isNotFoundError(error)) {
          console.warn('[export] stale part file could not be removed', path, error);
          kept.push(path);
        }
      }
    }
    save(kept);
    if (removed > 0) console.info(`[export] swept ${removed} unfinished export part files`);
  } catch (error) {
    console.warn('[export] part-file sweep failed', error);
  }
}
