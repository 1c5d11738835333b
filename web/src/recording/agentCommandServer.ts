// The recorder pages' side of an assistant's window channel: a page answers each request {id,
// action, value} of its command event once, with the result event to the main window.

import { isDesktop } from '../core';
import { serveWindowRequests, type WindowChannel } from './windowRequests';

export interface AgentAnswer {
  ok: boolean;
  message: string;
  data?: unknown;
}

export const agentOk = (message: string, data?: unknown): AgentAnswer => ({ ok: true, message, ...(data !== undefined ? { data } : {}) });
export const agentRefused = (message: string): AgentAnswer => ({ ok: false, message });

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface AgentCommandChannel extends WindowChannel {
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
  serveWindowRequests(channel, 'main', {
    answer: ({ action, value }) => handle(typeof action === 'string' ? action : '', value),
    failed: (error) => agentRefused(errorText(error)),
  }).then(
    (unlisten) => (live ? (stop = unlisten) : void unlisten()),
    (error: unknown) => console.warn(`${channel.logPrefix} listener unavailable`, error),
  );
  return () => {
    live = false;
    void stop?.();
  };
}
