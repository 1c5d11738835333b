// Calls a core command or a shell facility operation. The core answers with a JSON result or a
// plain error sentence; a rejection becomes a `CoreError` whose message is that sentence unchanged, so
// pages can show it, while `raw` keeps exactly what the bridge rejected with.

import { ipc, type LqIpc } from './ipc';

export type InvokeArgs = Record<string, unknown>;

export class CoreError extends Error {
  readonly command: string;
  readonly raw: unknown;

  constructor(command: string, raw: unknown) {
    super(errorText(raw));
    this.name = 'CoreError';
    this.command = command;
    this.raw = raw;
  }
}

function errorText(raw: unknown): string {
  if (typeof raw === 'string') return raw;
  if (raw instanceof Error) return raw.message;
  try {
    const json = JSON.stringify(raw);
    if (json !== undefined) return json;
  } catch {
    // A value JSON cannot write (a cycle); fall through to its string form.
  }
  return String(raw);
}

/**
 * Calls `command` with one object of camelCase arguments. A `Channel` among the arguments crosses as
 * {"__lqChannel": id} through its toJSON.
 */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  return invokeVia<T>(ipc(), command, args);
}

/** `invoke` through a given bridge: a listener or channel answers to the window that created it. */
export async function invokeVia<T = unknown>(
  bridge: LqIpc,
  command: string,
  args: InvokeArgs = {},
): Promise<T> {
  try {
    return (await bridge.invoke(command, args)) as T;
  } catch (raw) {
    throw new CoreError(command, raw);
  }
}

export type FacilityCall = <T = unknown>(operation: string, args?: InvokeArgs) => Promise<T>;

/** Calls of one shell facility: facility("fs")("read_text_file", {path}) invokes "fs:read_text_file". */
export function facility(name: string): FacilityCall {
  return <T>(operation: string, args?: InvokeArgs) => invoke<T>(`${name}:${operation}`, args);
}
