// Requests between two windows over a pair of events. The asking window sends {id, ...request} to
// the answering one and waits for the reply event that carries the same id, so a late reply to a
// request it gave up on is ignored. The answering window runs each id once and sends its reply back
// with the id; it remembers the last ids it took, because an asker whose window may still be
// loading repeats its request until it is answered.

import { emitTo, listen } from '../core';

export interface WindowChannel {
  /** The event that carries the request to the answering window. */
  command: string;
  /** The event that carries the reply back. */
  result: string;
}

export type WindowReply = Record<string, unknown>;

export interface AskOptions {
  idPrefix?: string;
  /**
   * Sends the request again at this interval until it is answered, ignoring failed sends. Without
   * it the request is sent once, and a failed send fails the request.
   */
  resendMs?: number;
  timeoutMs: number;
}

/** Sends one request to `target` and resolves to its reply, or to null when none came in time. */
export async function askWindow(target: string, channel: WindowChannel, request: WindowReply, options: AskOptions): Promise<WindowReply | null> {
  const id = `${options.idPrefix ?? ''}${crypto.randomUUID()}`;
  let settle!: (reply: WindowReply | null) => void;
  const replied = new Promise<WindowReply | null>((resolve) => (settle = resolve));
  const stop = await listen<WindowReply | null>(channel.result, ({ payload }) => {
    if (payload?.id === id) settle(payload);
  });
  const timeout = setTimeout(() => settle(null), options.timeoutMs);
  let resend: ReturnType<typeof setInterval> | undefined;
  try {
    const send = () => emitTo(target, channel.command, { id, ...request });
    if (options.resendMs === undefined) {
      await Promise.race([send(), replied]);
    } else {
      void send().catch(() => undefined);
      resend = setInterval(() => void send().catch(() => undefined), options.resendMs);
    }
    return await replied;
  } finally {
    clearTimeout(timeout);
    clearInterval(resend);
    await stop().catch(() => undefined);
  }
}

const REMEMBERED = 20;

export interface ServeOptions {
  /**
   * The reply to a request, or null when the payload is no request of this channel (nothing is
   * sent then). A thrown error becomes the reply `failed` gives.
   */
  answer(request: WindowReply): object | null | Promise<object | null>;
  failed(error: unknown): object;
  onReplyFailed?(error: unknown): void;
}

/** Answers every new request of the channel to `replyTo`. Resolves to the function that stops. */
export function serveWindowRequests(channel: WindowChannel, replyTo: string, options: ServeOptions): Promise<() => Promise<void>> {
  const seen: string[] = [];
  return listen<WindowReply | null>(channel.command, ({ payload }) => {
    if (!payload || typeof payload.id !== 'string' || seen.includes(payload.id)) return;
    const { id } = payload;
    seen.push(id);
    if (seen.length > REMEMBERED) seen.shift();
    void Promise.resolve()
      .then(() => options.answer(payload))
      .catch((error: unknown) => options.failed(error))
      .then((reply) => (reply === null ? undefined : emitTo(replyTo, channel.result, { id, ...reply })))
      .catch((error: unknown) => options.onReplyFailed?.(error));
  });
}
