// Application events: the core's own ("store://change", "recording-progress", ...) and those that
// pages send to each other, to every window or to one window label. A listener is a bridge callback
// registered with the "event" facility; the returned unlisten function stops delivery at once and then
// tells the core.

import { invoke, invokeVia } from './invoke';
import { ipc } from './ipc';

export interface CoreEvent<T> {
  event: string;
  /** The listener's id, as "event:listen" answered it. */
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: CoreEvent<T>) => void;

/** Ends a listener. Safe to call more than once; later calls do nothing. */
export type UnlistenFn = () => Promise<void>;

const logUnlistenFailure = (error: unknown) => console.warn('[event] unlisten failed', error);

async function subscribe<T>(
  event: string,
  deliver: (event: CoreEvent<T>, unlisten: UnlistenFn) => void,
): Promise<UnlistenFn> {
  const bridge = ipc();
  let delivering = true;
  let eventId: number | null = null; // known once "event:listen" answers
  let ended = false;

  const unlisten: UnlistenFn = async () => {
    delivering = false;
    // Before the answer there is nothing to end yet; the answer ends it.
    if (ended || eventId === null) return;
    ended = true;
    bridge.unregisterCallback(handler);
    await invokeVia(bridge, 'event:unlisten', { event, eventId });
  };
  const handler = bridge.registerCallback((message) => {
    if (delivering) deliver(message as CoreEvent<T>, unlisten);
  });

  try {
    eventId = await invokeVia<number>(bridge, 'event:listen', { event, handler });
  } catch (error) {
    bridge.unregisterCallback(handler);
    throw error;
  }
  if (!delivering) unlisten().catch(logUnlistenFailure);
  return unlisten;
}

/** Calls `handler` for every `event` until the returned function is called. */
export function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe<T>(event, (message) => handler(message));
}

/** Calls `handler` for the next `event` only, then ends the listener. */
export function once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe<T>(event, (message, unlisten) => {
    unlisten().catch(logUnlistenFailure);
    handler(message);
  });
}

/** Sends `event` to every window of the application, this one included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('event:emit', { event, payload: payload ?? null });
}

/** Sends `event` only to the window labelled `target`. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('event:emit_to', { target, event, payload: payload ?? null });
}
