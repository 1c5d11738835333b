// The key-value stores of the core ("store"): JSON files in the application data folder, shared with
// the core (one store object per file name). Changes are kept in memory until save().
//
//   const settings = await Store.load('window-settings.json');
//   await settings.set('windowBackground', '#0f1115');
//   await settings.save();

import { listen, type UnlistenFn } from './event';
import { facility, invoke } from './invoke';

const store = facility('store');

/** The payload of "store://change", sent to every window for every set, delete and clear. */
export interface StoreChangePayload {
  path: string;
  resourceId: number | null;
  key: string;
  value: unknown;
  exists: boolean;
}

export class Store {
  private constructor(
    /** The file name the store was opened with. */
    readonly path: string,
    readonly rid: number,
  ) {}

  /** Opens the store of the file name (a missing file is an empty store). */
  static async load(path: string): Promise<Store> {
    return new Store(path, await store<number>('load', { path }));
  }

  /** The store when it is open already in this process; null otherwise. */
  static async get(path: string): Promise<Store | null> {
    const rid = await store<number | null>('get_store', { path });
    return rid === null ? null : new Store(path, rid);
  }

  /** The value, or undefined when the key is absent. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await this.#call<[T, boolean]>('get', { key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await this.#call('set', { key, value: value ?? null });
  }

  has(key: string): Promise<boolean> {
    return this.#call<boolean>('has', { key });
  }

  /** True when the key was there. */
  delete(key: string): Promise<boolean> {
    return this.#call<boolean>('delete', { key });
  }

  async clear(): Promise<void> {
    await this.#call('clear');
  }

  async reset(): Promise<void> {
    await this.#call('reset');
  }

  keys(): Promise<string[]> {
    return this.#call<string[]>('keys');
  }

  values<T = unknown>(): Promise<T[]> {
    return this.#call<T[]>('values');
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return this.#call<[string, T][]>('entries');
  }

  length(): Promise<number> {
    return this.#call<number>('length');
  }

  /** Writes the whole store to its file in one step. */
  async save(): Promise<void> {
    await this.#call('save');
  }

  /** Reads the file again, dropping unsaved changes. */
  async reload(): Promise<void> {
    await this.#call('reload');
  }

  /** Calls `handler` whenever any writer (the core included) sets or deletes `key` in this store. */
  onKeyChange<T = unknown>(key: string, handler: (value: T | undefined) => void): Promise<UnlistenFn> {
    return this.onChange<T>((changed, value) => {
      if (changed === key) handler(value);
    });
  }

  /** Calls `handler` for every key set or deleted in this store. */
  onChange<T = unknown>(handler: (key: string, value: T | undefined) => void): Promise<UnlistenFn> {
    return listen<StoreChangePayload>('store://change', ({ payload }) => {
      if (payload.resourceId !== this.rid) return;
      handler(payload.key, payload.exists ? (payload.value as T) : undefined);
    });
  }

  /** Gives the handle back; the store itself stays open for the core and other handles. */
  async close(): Promise<void> {
    await invoke('resources:close', { rid: this.rid });
  }

  #call<T = unknown>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return store<T>(operation, { rid: this.rid, ...args });
  }
}
