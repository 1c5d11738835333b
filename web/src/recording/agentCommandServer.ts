// The recorder pages' side of an assistant's window channel: a page listens to its command event
// {id, action, value}, answers each request once with the result event to the main window, and
// remembers the last ids it took, because the main window repeats a request until it is answered.

import { emitTo, isDesktop, listen } from '../core';

export interface AgentAnswer {
  ok: boolean;
  message: string;
  data?: unknown;
}

export const agentOk = (message: string, data?: unknown): AgentAnswer => ({ ok: true, message, ...(data !== undefined ? { data } : {}) });
export const agentRefused = (message: string): AgentAnswer => ({ ok: false, message });

const REMEMBERED = 20;
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface AgentCommandChannel {
  command: string;
  result: string;
  /** The log line's prefix when the listener cannot be set up. */
  logPrefix: string;
}

/** The recorder bar's channel, to the window "recorder". */
export const RECORDER_AGENT_CHANNEL: AgentCommandChannel = {
  command: 'agent-recorder-command',
  result: 'agent-recorder-result',
  logPrefix: '[recorder-agent]',
};

/** The camera-only recording dialog's channel, within the main window. */
export const CAMERA_RECORD_CHANNEL: AgentCommandChannel = {
  command: 'agent-camera-record-command',
  result: 'agent-camera-record-result',
  logPrefix: '[camera-record-agent]',
};

/**
 * Answers every new request of the channel with `handle`'s answer (a thrown error becomes a refusal
 * with its text). Outside the desktop application it does nothing. Returns the function that stops.
 */
export function serveAgentCommands(
  channel: AgentCommandChannel,
  handle: (action: string, value: unknown) => AgentAnswer | Promise<AgentAnswer>,
): () => void {
  if (!isDesktop()) return () => {};
  let live = true;
  let stop: (() => Promise<void>) | undefined;
  const seen: string[] = [];
  listen<{ id?: unknown; action?: unknown; value?: unknown } | null>(channel.command, ({ payload }) => {
    if (!payload || typeof payload.id !== 'string' || seen.includes(payload.id)) return;
    const { id } = payload;
    seen.push(id);
    if (seen.length > REMEMBERED) seen.shift();
    void Promise.resolve()
      .then(() => handle(typeof payload.action === 'string' ? payload.action : '', payload.value))
      .catch((error: unknown) => agentRefused(errorText(error)))
      .then((answer) => emitTo('main', channel.result, { id, ...answer }))
      .catch(() => undefined);
  }).then(
    (unlisten) => (live ? (stop = unlisten) : void unlisten()),
    (error: unknown) => console.warn(`${channel.logPrefix} listener unavailable`, error),
  );
  return () => {
    live = false;
    void stop?.();
  };
}
