// The one open request of the original clip view, page-wide: the media pool opens it, the preview
// shows the view while it is open. Each opening gets a new token, so reopening the same file starts
// a new view.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { readTextFile, stat } from '../../core/fs';
import type { ProjectSource } from '../../project/model/sources';
import { clipNotesPath, readClipNotes, splitMediaPath, withoutExtension, type ClipNote } from './reviewModel';

export interface OriginalClipRequest {
  sourceId: string;
  token: number;
}

let request: OriginalClipRequest | null = null;
let nextToken = 1;
const listeners = new Set<() => void>();
const set = (next: OriginalClipRequest | null) => {
  request = next;
  listeners.forEach((listener) => listener());
};

export const openOriginalClip = (sourceId: string) => set({ sourceId, token: nextToken++ });
export const closeOriginalClip = () => set(null);
export const useOriginalClipRequest = (): OriginalClipRequest | null =>
  useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => request,
  );

export interface FootageNote {
  note: ClipNote;
  keptSourceId?: string;
  keptName?: string;
}

type ParsedNotes = ReturnType<typeof readClipNotes>;
const notesCache = new Map<string, { version: string; notes: ParsedNotes }>();

/** A folder's clip notes, read again only when the notes file's size or modification time changed. */
async function folderNotes(folder: string): Promise<ParsedNotes | undefined> {
  const path = clipNotesPath(folder);
  let version: string;
  try {
    const info = await stat(path);
    version = `${info.size}:${info.mtime.getTime()}`;
  } catch {
    notesCache.delete(folder);
    return undefined;
  }
  const cached = notesCache.get(folder);
  if (cached?.version === version) return cached.notes;
  const notes = readClipNotes(await readTextFile(path));
  notesCache.set(folder, { version, notes });
  return notes;
}

const sameNotes = (a: Map<string, FootageNote>, b: Map<string, FootageNote>) =>
  a.size === b.size && [...a].every(([id, entry]) => b.get(id)?.note === entry.note && b.get(id)?.keptSourceId === entry.keptSourceId);

/** The assistants' notes on the project's files, keyed by source id; read again as the window regains focus. */
export function useFootageNotes(sources: readonly ProjectSource[], desktop: boolean): Map<string, FootageNote> {
  const [notes, setNotes] = useState<Map<string, FootageNote>>(() => new Map());
  const files = sources.filter((s) => s.sourcePath !== '' && !s.info.isImage);
  const key = desktop ? files.map((s) => `${s.id}\n${s.sourcePath}\n${s.info.sizeBytes ?? ''}`).join('\n') : '';
  useEffect(() => {
    if (key === '') return;
    let current = true;
    const wanted = files.filter((s) => splitMediaPath(s.sourcePath));
    const read = async () => {
      const byFolder = new Map<string, ProjectSource[]>();
      for (const source of wanted) {
        const { folder } = splitMediaPath(source.sourcePath)!;
        byFolder.set(folder, [...(byFolder.get(folder) ?? []), source]);
      }
      const next = new Map<string, FootageNote>();
      try {
        for (const [folder, list] of byFolder) {
          const parsed = await folderNotes(folder);
          if (!parsed) continue;
          for (const source of list) {
            const name = splitMediaPath(source.sourcePath)!.name;
            const entry = parsed.get(name);
            const size = source.info.sizeBytes;
            if (!entry || (entry.sizeBytes !== undefined && size !== undefined && entry.sizeBytes !== size)) continue;
            const note: FootageNote = { note: entry.note };
            const skip = entry.note.skip;
            if (skip?.kind === 'duplicate') {
              const kept = list.find((s) => splitMediaPath(s.sourcePath)!.name === skip.of);
              if (kept) note.keptSourceId = kept.id;
              note.keptName = withoutExtension(skip.of);
            }
            next.set(source.id, note);
          }
        }
      } catch (error) {
        console.warn('[footage-notes] could not read the notes', error);
        return;
      }
      if (current) setNotes((was) => (sameNotes(was, next) ? was : next));
    };
    void read();
    const onFocus = () => void read();
    window.addEventListener('focus', onFocus);
    return () => {
      current = false;
      window.removeEventListener('focus', onFocus);
    };
    // `key` names everything of the sources the notes depend on.
  }, [key]);
  return key === '' ? EMPTY : notes;
}

const EMPTY = new Map<string, FootageNote>();
