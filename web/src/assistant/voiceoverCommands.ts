// The assistant's voiceover requests in the main window: opening the recorder bar in its sound form
// at the open project's playhead, and the bar's actions for the take sent over the recorder's
// window channel. A voiceover needs a project open in the editor; the desktop recorder cannot pause.

import { openNativeVoiceover } from '../recording/voiceover/nativeVoiceover';
import type { AppCommandContext } from './appCommandContext';
import type { BridgeReply } from './bridgeLoop';
import { requestRecorderAgentAction, WINDOW_ANSWER_MS } from './recorderCommands';

export const OPEN_PROJECT_FIRST = 'Open a project first; voiceover is recorded at the open project playhead.';
export const VOICEOVER_OPEN_BUSY = 'Cannot open voiceover while another recording is active.';
export const VOICEOVER_START_BUSY = 'Cannot start voiceover while another recording is active.';
export const VOICEOVER_NO_PAUSE = 'The desktop recorder backend does not support pausing or resuming an active recording.';
const VOICEOVER_FAILED = 'Voiceover action failed.';

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const editorShowsProject = (context: AppCommandContext) => context.view() === 'editor' && context.store.getState().current !== null;

/** An assistant's voiceover action: "start" opens the recorder bar for the take first. */
export async function sendAgentVoiceoverAction(action: string, value: unknown, timeoutMs = WINDOW_ANSWER_MS): Promise<BridgeReply> {
  if (action === 'start' && !(await openNativeVoiceover())) return { ok: false, message: VOICEOVER_START_BUSY };
  const answer = await requestRecorderAgentAction(action, value, timeoutMs);
  if (!answer.ok) return { ok: false, message: answer.message || VOICEOVER_FAILED };
  return { ok: true, message: answer.message, ...(answer.data !== undefined ? { data: answer.data } : {}) };
}

export async function openVoiceover(context: AppCommandContext): Promise<BridgeReply> {
  if (!editorShowsProject(context)) return { ok: false, message: OPEN_PROJECT_FIRST };
  try {
    if (!(await openNativeVoiceover())) return { ok: false, message: VOICEOVER_OPEN_BUSY };
  } catch (error) {
    return { ok: false, message: textOf(error) || VOICEOVER_FAILED };
  }
  return { ok: true, message: 'Opened voiceover recording at the current project playhead.' };
}

export async function voiceoverControl(action: string, value: unknown, context: AppCommandContext, timeoutMs = WINDOW_ANSWER_MS): Promise<BridgeReply> {
  if (!editorShowsProject(context)) return { ok: false, message: OPEN_PROJECT_FIRST };
  if (action === 'pause' || action === 'resume') return { ok: false, message: VOICEOVER_NO_PAUSE };
  try {
    return await sendAgentVoiceoverAction(action, value, timeoutMs);
  } catch (error) {
    return { ok: false, message: textOf(error) || VOICEOVER_FAILED };
  }
}
