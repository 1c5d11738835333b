// The take channel between the recorder window and the main window: the recorder asks
// ("audio-take-command" {id, command}) and the main window answers the playhead placement or an
// error ("audio-take-reply" {id, atSec} or {id, error}). Replies are matched by id, so a late one to
// an abandoned command is ignored.

import { emitTo, listen } from '../../core';

export const AUDIO_TAKE_COMMAND = 'audio-take-command';
export const AUDIO_TAKE_REPLY = 'audio-take-reply';
export const TAKE_REPLY_TIMEOUT_MS = 5000;
export const EDITOR_DID_NOT_RESPOND = 'The editor did not respond. Try opening audio recording again.';

export type AudioTakeCommand =
  | { action: 'prepare'; addToTimeline: boolean; playTimeline: boolean; hearTimeline: boolean }
  | { action: 'register'; path: string }
  | { action: 'started' }
  | { action: 'ended'; kept: boolean };

interface TakeReply {
  id?: unknown;
  atSec?: unknown;
  error?: unknown;
}

/** In the recorder window: sends the command and answers the main window's placement, or fails with its error. */
export async function sendAudioTakeCommand(command: AudioTakeCommand): Promise<number> {
  const id = crypto.randomUUID();
  let settle: ((reply: TakeReply) => void) | null = null;
  const replied = new Promise<TakeReply>((resolve) => (settle = resolve));
  const unlisten = await listen<TakeReply>(AUDIO_TAKE_REPLY, ({ payload }) => {
    if (payload?.id === id) settle?.(payload);
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(EDITOR_DID_NOT_RESPOND)), TAKE_REPLY_TIMEOUT_MS);
    });
    await Promise.race([emitTo('main', AUDIO_TAKE_COMMAND, { id, command }), late]);
    const reply = await Promise.race([replied, late]);
    if (reply.error !== undefined) throw new Error(String(reply.error));
    return typeof reply.atSec === 'number' && Number.isFinite(reply.atSec) ? reply.atSec : 0;
  } finally {
    clearTimeout(timer);
    await unlisten().catch(() => undefined);
  }
}

/** In the main window: answers every take command with the handler's placement or its error. */
export function listenAudioTakeCommands(handler: (command: AudioTakeCommand) => number | Promise<number>): Promise<() => Promise<void>> {
  return listen<{ id?: unknown; command?: AudioTakeCommand }>(AUDIO_TAKE_COMMAND, ({ payload }) => {
    if (typeof payload?.id !== 'string' || typeof payload.command !== 'object' || payload.command === null) return;
    const id = payload.id;
    const command = payload.command;
    void (async () => {
      let reply: TakeReply;
      try {
        reply = { id, atSec: await handler(command) };
      } catch (error) {
        reply = { id, error: error instanceof Error ? error.message : String(error) };
      }
      await emitTo('recorder', AUDIO_TAKE_REPLY, reply).catch((error: unknown) => console.warn('[audio-recorder] could not reply', error));
    })();
  });
}
