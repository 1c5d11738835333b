// A progress channel: the page creates it, passes it as a command argument (it crosses as
// {"__lqChannel": id}), and the core calls it with each message in order. Messages that arrive
// wrapped as {index, message} are put back in index order (starting at 0) before delivery, holding any
// that came early; unwrapped messages are delivered as they come.

import { ipc, type LqIpc } from './ipc';

export interface ChannelRef {
  __lqChannel: number;
}

interface IndexedMessage {
  index: number;
  message: unknown;
}

function isIndexedMessage(raw: unknown): raw is IndexedMessage {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return false;
  const keys = Object.keys(raw);
  return (
    keys.length === 2 &&
    'message' in raw &&
    'index' in raw &&
    Number.isSafeInteger((raw as { index: unknown }).index) &&
    ((raw as { index: number }).index >= 0)
  );
}

export class Channel<T = unknown> {
  /** The bridge callback id that the core calls. */
  readonly id: number;
  onmessage: (message: T) => void;

  readonly #bridge: LqIpc;
  #nextIndex = 0;
  readonly #early = new Map<number, T>();
  #closed = false;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.#bridge = ipc();
    this.id = this.#bridge.registerCallback((raw) => this.#receive(raw));
  }

  toJSON(): ChannelRef {
    return { __lqChannel: this.id };
  }

  /** Stops delivery and frees the bridge callback; call once the job that used the channel is over. */
  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    this.#early.clear();
    this.#bridge.unregisterCallback(this.id);
  }

  #receive(raw: unknown): void {
    if (this.#closed) return;
    if (!isIndexedMessage(raw)) {
      this.onmessage(raw as T);
      return;
    }
    if (raw.index < this.#nextIndex) return; // already delivered
    this.#early.set(raw.index, raw.message as T);
    while (!this.#closed && this.#early.has(this.#nextIndex)) {
      const message = this.#early.get(this.#nextIndex) as T;
      this.#early.delete(this.#nextIndex);
      this.#nextIndex += 1;
      this.onmessage(message);
    }
  }
}
