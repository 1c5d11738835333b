// The AI history of the open project: loaded once when the project opens, appended to after each
// assistant change, and saved one write after another in its own chain, so a slow or failed save never
// reorders or loses later changes. Changes that arrive while the file is still loading are merged in.

import {
  appendAiChange,
  parseAiHistory,
  serializeAiHistory,
  type AiChange,
  type AiHistory,
} from '../model/aiHistory';
import type { ProjectClip } from '../model/clips';
import { loadProjectAiHistory, saveProjectAiHistory } from './projectFiles';

export interface AiHistoryFiles {
  load(id: string): Promise<string | undefined>;
  save(id: string, text: string): Promise<void>;
}

const projectFolderFiles: AiHistoryFiles = {
  load: loadProjectAiHistory,
  save: saveProjectAiHistory,
};

export class AiHistoryLog {
  #history: AiHistory = { changes: [] };
  #loaded = false;
  #arrivedWhileLoading = false;
  #chain: Promise<void> = Promise.resolve();
  readonly #listeners = new Set<() => void>();

  constructor(
    readonly projectId: string,
    private readonly files: AiHistoryFiles = projectFolderFiles,
  ) {}

  get changes(): readonly AiChange[] {
    return this.#history.changes;
  }

  /** Calls the listener whenever the list of changes is replaced; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #changed(): void {
    for (const listener of [...this.#listeners]) listener();
  }

  /** Reads the stored history; a failed read counts as loaded with what has arrived so far. */
  async load(): Promise<void> {
    let stored: AiHistory = { changes: [] };
    try {
      stored = parseAiHistory(await this.files.load(this.projectId));
    } catch (error) {
      console.warn("[ai-history] could not read the project's AI history", error);
    }
    const arrived = this.#history.changes;
    this.#history = arrived.reduce(appendAiChange, stored);
    this.#loaded = true;
    this.#changed();
    if (this.#arrivedWhileLoading) this.#save();
    await this.#chain;
  }

  /** Appends one change and saves the list once loading has finished. */
  record(change: AiChange): void {
    this.#history = appendAiChange(this.#history, change);
    this.#changed();
    if (this.#loaded) this.#save();
    else this.#arrivedWhileLoading = true;
  }

  /** Resolves once every save asked for so far has ended. */
  settled(): Promise<void> {
    return this.#chain;
  }

  #save(): void {
    const text = serializeAiHistory(this.#history);
    this.#chain = this.#chain.then(() =>
      this.files.save(this.projectId, text).catch((error: unknown) => {
        console.warn("[ai-history] could not save the project's AI history", error);
      }),
    );
  }
}

export const AI_CHANGE_CLIP_LIMIT = 200;

/** The ids of the timeline clips whose records differ between two edits (added and removed ones too). */
export function changedClipIds(
  before: readonly ProjectClip[],
  after: readonly ProjectClip[],
): string[] {
  const text = (clips: readonly ProjectClip[]) =>
    new Map(clips.map((c) => [c.id, JSON.stringify(c)]));
  const was = text(before);
  const now = text(after);
  const ids = [...now.keys(), ...[...was.keys()].filter((id) => !now.has(id))];
  return ids.filter((id) => was.get(id) !== now.get(id)).slice(0, AI_CHANGE_CLIP_LIMIT);
}
