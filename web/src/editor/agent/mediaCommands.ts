// The assistant's media commands: files imported into the media pool as a drop imports them, pool
// media removed with its clips, and pool media put on the storyline by index or at a time, each
// through the editor's own operation and as one undoable step where the timeline changes.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import type { ImportOptions } from '../../media/mediaImport';
import { withStreamClips } from '../../media/streamClips';
import type { ProjectSource } from '../../project/model/sources';
import { addMediaClips } from '../clip_ops/media';
import { droppableMedia } from '../clip_ops/poolDrop';
import type { EditHistory } from '../workspace/useEditHistory';
import { NOTHING_CHANGED } from './timelineActions';
import { EDITOR_BUSY } from './transcriptCommands';

/** What the media pool offers the assistant: the same operations as its cards and the add button. */
export interface MediaActions {
  importPaths(paths: readonly string[], options: ImportOptions): Promise<string[]>;
  removeSources(ids: readonly string[]): void;
  /** Puts the pool media on the timeline at a time, as a card's insert at the playhead does. */
  insertAt(ids: readonly string[], at: number): void;
  /** Adds the sources a paste from another project brought, as the timeline's paste does. */
  addPastedSources(sources: readonly ProjectSource[]): void;
}

export interface MediaInputs {
  edit: EditHistory;
  sources: readonly ProjectSource[];
  busy: boolean;
  media: MediaActions;
}

export interface MediaCommandHost {
  inputs(): MediaInputs;
  entryNow(): unknown;
  committed(before: unknown): Promise<boolean>;
  until(check: () => boolean): Promise<boolean>;
  sleep(ms: number): Promise<unknown>;
}

export const MEDIA_COMMANDS = new Set(['add_media', 'remove_media', 'add_to_timeline', 'add_at_time']);

/** The time the pool takes to show imported files before the reply names them. */
const IMPORT_SETTLE_MS = 100;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function mediaCommands(host: MediaCommandHost) {
  const unknownIds = (ids: readonly string[]) => {
    const known = new Set(host.inputs().sources.map((s) => s.id));
    const missing = [...new Set(ids.filter((id) => !known.has(id)))];
    return missing.length > 0 ? { ok: false as const, message: `No media ${missing.join(', ')}. Read the ids with get_media.` } : null;
  };

  const addMedia = async (paths: readonly string[]): Promise<BridgeReply> => {
    const { busy, media } = host.inputs();
    if (busy) return { ok: false, message: EDITOR_BUSY };
    let problems: string[] = [];
    const ids = await media.importPaths(paths, { onProblems: (lines) => (problems = lines) });
    await host.sleep(IMPORT_SETTLE_MS);
    if (ids.length === 0) return { ok: false, message: problems.length > 0 ? problems.join('\n') : 'Nothing was added.' };
    return {
      ok: true,
      message: `Added ${plural(ids.length, 'file')} to the Media pool (not the timeline yet; use add_to_timeline or add_at_time).`,
      data: { sourceIds: ids, ...(problems.length > 0 ? { problems } : {}) },
    };
  };

  const removeMedia = async (ids: readonly string[]): Promise<BridgeReply> => {
    const refused = unknownIds(ids);
    if (refused) return refused;
    const { busy, media } = host.inputs();
    if (busy) return { ok: false, message: EDITOR_BUSY };
    media.removeSources(ids);
    const gone = await host.until(() => !host.inputs().sources.some((s) => ids.includes(s.id)));
    return gone ? { ok: true, message: 'Removed from the Media pool.', data: { changed: true } } : { ok: false, message: 'The media could not be removed.' };
  };

  const addToTimeline = async (ids: readonly string[], atIndex: number | undefined): Promise<BridgeReply> => {
    const refused = unknownIds(ids);
    if (refused) return refused;
    const { busy, edit, sources } = host.inputs();
    if (busy) return { ok: false, message: EDITOR_BUSY };
    const { clips, liftedClips, headGapSec } = edit.tip;
    const placed = addMediaClips(clips, droppableMedia(ids, sources), atIndex, liftedClips.map((c) => c.id));
    if (placed.newIds.length === 0) return { ok: true, message: NOTHING_CHANGED, data: { changed: false } };
    const before = host.entryNow();
    // Each sound stream of a file with several plays from a sound clip of its own, as the editor places it.
    const state = { clips: placed.clips, lifted: liftedClips, headGapSec };
    const split = withStreamClips(state, placed.newIds, sources);
    edit.applyClips(split === state ? { clips: placed.clips } : { clips: split.clips, lifted: split.lifted, headGapSec: split.headGapSec });
    const changed = await host.committed(before);
    return { ok: true, message: changed ? 'Added to the timeline.' : NOTHING_CHANGED, data: { changed } };
  };

  const addAtTime = async (id: string, at: number): Promise<BridgeReply> => {
    const refused = unknownIds([id]);
    if (refused) return refused;
    const { busy, media } = host.inputs();
    if (busy) return { ok: false, message: EDITOR_BUSY };
    const before = host.entryNow();
    media.insertAt([id], at);
    const changed = await host.committed(before);
    return { ok: true, message: changed ? 'Added at that time.' : NOTHING_CHANGED, data: { changed } };
  };

  return {
    run(command: string, args: Record<string, unknown>): Promise<BridgeReply> {
      switch (command) {
        case 'add_media':
          return addMedia(args.paths as string[]);
        case 'remove_media':
          return removeMedia(args.sourceIds as string[]);
        case 'add_to_timeline':
          return addToTimeline(args.sourceIds as string[], args.atIndex as number | undefined);
        default:
          return addAtTime(args.sourceId as string, args.at as number);
      }
    },
  };
}
