// An in-memory stand-in for the desktop core, for page tests. It installs `window.__LQ_IPC__` with a
// window label, a command registry (unknown commands reject with "Command <name> not found" as the
// real core does), the event facility on a bus that several fake windows can share, page callbacks
// for channels, and a log of every call. Arguments, results and payloads cross as JSON, as they do
// over the real bridge, so a Channel among the arguments arrives as {"__lqChannel": id}.

import type { LqIpc } from '../ipc';

type Json = Record<string, unknown>;

export interface FakeCall {
  command: string;
  args: Json;
  /** The label of the window that called. */
  label: string;
}

export interface FakeChannelSender<T> {
  /** Calls the page's channel callback with `message` (asynchronously, in send order). */
  send(message: T): void;
}

export interface FakeRequest {
  command: string;
  label: string;
  core: FakeCore;
  /** The sender of a channel argument ({"__lqChannel": id}); throws for any other value. */
  channel<T = unknown>(arg: unknown): FakeChannelSender<T>;
}

/** Answers a command: return the result, or throw (or reject with) the error sentence. */
export type FakeHandler = (args: Json, request: FakeRequest) => unknown;

export interface FakeCoreOptions {
  label?: string;
  platform?: string;
  /** The local-file address prefix; by default none, as a core without that protocol, so whole-file
   * reads go to the fake's "fs:read_file". */
  localFileBase?: string;
  /** The whole-file read prefix; by default none, so whole-file reads go to "fs:read_file". */
  fileReadBase?: string;
  /** The longest path in UTF-8 bytes the fake system takes; by default none, as outside the shell. */
  pathLimit?: number;
  /** Share one bus between fake windows so events cross between them. */
  bus?: FakeEventBus;
}

interface Listener {
  window: FakeCore;
  event: string;
  handler: number;
  eventId: number;
}

/** The core's event routing: every listener of every window on this bus. */
export class FakeEventBus {
  #listeners: Listener[] = [];
  #nextEventId = 1;

  listen(window: FakeCore, event: string, handler: number): number {
    const eventId = this.#nextEventId++;
    this.#listeners.push({ window, event, handler, eventId });
    return eventId;
  }

  unlisten(window: FakeCore, event: string, eventId: number): void {
    this.#listeners = this.#listeners.filter(
      (l) => !(l.window === window && l.event === event && l.eventId === eventId),
    );
  }

  /** Delivers `event` to every window, or only to windows labelled `target`. */
  emit(event: string, payload: unknown, target?: string): void {
    for (const l of this.#listeners) {
      if (l.event !== event) continue;
      if (target !== undefined && l.window.label !== target) continue;
      l.window.callback(l.handler, { event, id: l.eventId, payload });
    }
  }

  /** The labels of the windows listening to `event`, one entry per listener. */
  listeners(event: string): string[] {
    return this.#listeners.filter((l) => l.event === event).map((l) => l.window.label);
  }
}

const roundTrip = (value: unknown): unknown =>
  value === undefined ? null : (JSON.parse(JSON.stringify(value)) as unknown);

function requireKey(command: string, args: Json, key: string, type: 'string' | 'number'): void {
  const value = args[key];
  if (value === undefined || value === null) throw `command ${command} missing required key ${key}`;
  if (typeof value !== type) throw `invalid args \`${key}\` for command \`${command}\`: expected ${type}`;
}

function rejectionText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export class FakeCore {
  readonly label: string;
  readonly bus: FakeEventBus;
  readonly ipc: LqIpc;
  /** Every call this window made, in order, with its arguments as the core received them. */
  readonly calls: FakeCall[] = [];

  #handlers = new Map<string, FakeHandler>();
  #callbacks = new Map<number, (payload: unknown) => void>();
  #nextCallback = 1;
  #installed = false;
  #previous: LqIpc | undefined;

  constructor(options: FakeCoreOptions = {}) {
    this.label = options.label ?? 'main';
    this.bus = options.bus ?? new FakeEventBus();
    const label = this.label;
    const platform = options.platform ?? 'linux';
    const localFileBase = options.localFileBase ?? '';
    this.ipc = {
      label,
      platform,
      localFileBase,
      ...(options.fileReadBase === undefined ? {} : { fileReadBase: options.fileReadBase }),
      ...(options.pathLimit === undefined ? {} : { pathLimit: options.pathLimit }),
      invoke: (command, args) => this.#invoke(command, args),
      registerCallback: (fn) => {
        const id = this.#nextCallback++;
        this.#callbacks.set(id, fn);
        return id;
      },
      unregisterCallback: (id) => {
        this.#callbacks.delete(id);
      },
    };
    this.#handleEvents();
  }

  /** Serves `command` (replacing any earlier handler, the built-in "event:*" ones included). */
  handle(command: string, handler: FakeHandler): this {
    this.#handlers.set(command, handler);
    return this;
  }

  /** The calls of one command, in order. */
  callsTo(command: string): FakeCall[] {
    return this.calls.filter((c) => c.command === command);
  }

  /** Ids of the page callbacks still registered (listeners and channels not yet ended). */
  registeredCallbacks(): number[] {
    return [...this.#callbacks.keys()];
  }

  /** Calls the page callback `id` with `payload`, asynchronously; an unknown id is dropped. */
  callback(id: number, payload: unknown): void {
    const message = roundTrip(payload);
    queueMicrotask(() => this.#callbacks.get(id)?.(message));
  }

  /** An event from the core itself ("store://change", "recording-progress", ...). */
  emitEvent(event: string, payload?: unknown, target?: string): void {
    this.bus.emit(event, payload ?? null, target);
  }

  /** Makes this window's bridge the page's `window.__LQ_IPC__`. */
  install(): this {
    if (!this.#installed) {
      this.#previous = globalThis.__LQ_IPC__;
      this.#installed = true;
    }
    globalThis.__LQ_IPC__ = this.ipc;
    return this;
  }

  /** Removes this window's bridge, giving back whatever was installed before it. */
  uninstall(): void {
    if (!this.#installed) return;
    this.#installed = false;
    if (globalThis.__LQ_IPC__ === this.ipc) {
      if (this.#previous === undefined) delete globalThis.__LQ_IPC__;
      else globalThis.__LQ_IPC__ = this.#previous;
    }
    this.#previous = undefined;
  }

  async #invoke(command: string, rawArgs: Record<string, unknown>): Promise<unknown> {
    const args = (roundTrip(rawArgs ?? {}) ?? {}) as Json;
    this.calls.push({ command, args, label: this.label });
    const handler = this.#handlers.get(command);
    if (!handler) throw `Command ${command} not found`;
    const request: FakeRequest = {
      command,
      label: this.label,
      core: this,
      channel: (arg) => this.#channel(arg),
    };
    try {
      return roundTrip(await handler(args, request));
    } catch (error) {
      throw rejectionText(error);
    }
  }

  #channel<T>(arg: unknown): FakeChannelSender<T> {
    const id = (arg as { __lqChannel?: unknown } | null)?.__lqChannel;
    if (typeof id !== 'number') throw `invalid channel argument: ${JSON.stringify(arg)}`;
    return { send: (message) => this.callback(id, message) };
  }

  #handleEvents(): void {
    this.handle('event:listen', (args, { command }) => {
      requireKey(command, args, 'event', 'string');
      requireKey(command, args, 'handler', 'number');
      return this.bus.listen(this, args.event as string, args.handler as number);
    });
    this.handle('event:unlisten', (args, { command }) => {
      requireKey(command, args, 'event', 'string');
      requireKey(command, args, 'eventId', 'number');
      this.bus.unlisten(this, args.event as string, args.eventId as number);
      return null;
    });
    this.handle('event:emit', (args, { command }) => {
      requireKey(command, args, 'event', 'string');
      this.bus.emit(args.event as string, args.payload ?? null);
      return null;
    });
    this.handle('event:emit_to', (args, { command }) => {
      requireKey(command, args, 'target', 'string');
      requireKey(command, args, 'event', 'string');
      this.bus.emit(args.event as string, args.payload ?? null, args.target as string);
      return null;
    });
  }
}

/** A fake window installed as the page's bridge; call `uninstall()` after the test. */
export function installFakeCore(options?: FakeCoreOptions): FakeCore {
  return new FakeCore(options).install();
}
