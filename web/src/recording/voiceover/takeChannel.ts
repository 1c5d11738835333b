// The take channel between the recorder window and the main window: the recorder asks
// ("audio-take-command" {id, command}) and the main window answers the playhead placement or an
// error ("audio-take-reply" {id, atSec} or {id, error}). Replies are matched by id, so a late one to
// an abandoned command is ignored.

import { askWindow, serveWindowRequests } from '../windowRequests';

export const AUDIO_TAKE_COMMAND = 'audio-take-command';
export const AUDIO_TAKE_REPLY = 'audio-take-reply';
export const TAKE_REPLY_TIMEOUT_MS = 5000;
export const EDITOR_DID_NOT_RESPOND = 'The editor did not respond. Try opening audio recording again.';

export type AudioTakeCommand =
  | { action: 'prepare'; addToTimeline: boolean; playTimeline: boolean; hearTimeline: boolean }
  | { action: 'register'; path: string }
  | { action: 'started' }
  | { action: 'ended'; kept: boolean };

const TAKE_CHANNEL = { command: AUDIO_TAKE_COMMAND, result: AUDIO_TAKE_REPLY };
const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** In the recorder window: sends the command and answers the main window's placement, or fails with its error. */
export async function sendAudioTakeCommand(command: AudioTakeCommand): Promise<number> {
  const reply = await askWindow('main', TAKE_CHANNEL, { command }, { timeoutMs: TAKE_REPLY_TIMEOUT_MS });
  if (reply === null) throw new Error(EDITOR_DID_NOT_RESPOND);
  if (reply.error !== undefined) throw new Error(String(reply.error));
  return typeof reply.atSec === 'number' && Number.isFinite(reply.atSec) ? reply.atSec : 0;
}

/** In the main window: answers every take command with the handler's placement or its error. */
export function listenAudioTakeCommands(handler: (command: AudioTakeCommand) => number | Promise<number>): Promise<() => Promise<void>> {
  return serveWindowRequests(TAKE_CHANNEL, 'recorder', {
    answer: async ({ command }) => (typeof command === 'object' && command !== null ? { atSec: await handler(command as AudioTakeCommand) } : null),
    failed: (error) => ({ error: textOf(error) }),
    onReplyFailed: (error) => console.warn('[audio-recorder] could not reply', error),
  });
}
