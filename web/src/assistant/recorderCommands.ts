// The assistant's recorder requests in the main window: opening the recorder bar, its actions sent
// to the bar's window, and the camera-only recording dialog's actions sent to the dialog. A window
// may still be loading when a request is sent, so each request is sent again every 400 ms until the
// window answers with the request's id, or 30 s pass.

import { isDesktop } from '../core';
import { allWindowLabels } from '../core/window';
import { CAMERA_RECORD_CHANNEL, RECORDER_AGENT_CHANNEL, type AgentAnswer, type AgentCommandChannel } from '../recording/agentCommandServer';
import { closeRecorderToolbar, openRecorderWindow } from '../recording/recorderWindowCommands';
import { askWindow } from '../recording/windowRequests';
import type { BridgeReply } from './bridgeLoop';

export const WINDOW_RESEND_MS = 400;
export const WINDOW_ANSWER_MS = 30_000;

const RECORDER_LABEL = 'recorder';
const RECORDER_SILENT = 'Recorder window did not answer. Open the recorder and retry.';
const CAMERA_SILENT = 'Camera-only recorder dialog did not answer. Open it and retry.';

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface WindowRequest {
  channel: AgentCommandChannel;
  /** The label of the window that answers. */
  target: string;
  idPrefix: string;
  /** The sentence when no answer came in time. */
  silent: string;
}

/** Sends one action over a window channel and waits for its answer. */
async function requestWindowAction(to: WindowRequest, action: string, value: unknown, timeoutMs: number): Promise<AgentAnswer> {
  const reply = await askWindow(to.target, to.channel, { action, value: value ?? null }, { idPrefix: to.idPrefix, resendMs: WINDOW_RESEND_MS, timeoutMs });
  if (reply === null) return { ok: false, message: to.silent };
  const message = typeof reply.message === 'string' ? reply.message : '';
  return { ok: reply.ok === true, message, ...(reply.data !== undefined ? { data: reply.data } : {}) };
}

/** An action for the recorder bar's window; its answer, or why there is none. */
export function requestRecorderAgentAction(action: string, value: unknown, timeoutMs = WINDOW_ANSWER_MS): Promise<AgentAnswer> {
  if (!isDesktop()) return Promise.resolve({ ok: false, message: 'Recorder controls are available in the Lumenquill desktop app.' });
  return requestWindowAction({ channel: RECORDER_AGENT_CHANNEL, target: RECORDER_LABEL, idPrefix: 'mcp-', silent: RECORDER_SILENT }, action, value, timeoutMs);
}

const reply = (answer: AgentAnswer, failed: string): BridgeReply =>
  answer.ok
    ? { ok: true, message: answer.message, ...(answer.data !== undefined ? { data: answer.data } : {}) }
    : { ok: false, message: answer.message || failed };

export async function openRecorder(): Promise<BridgeReply> {
  try {
    await openRecorderWindow();
  } catch (error) {
    return { ok: false, message: textOf(error) };
  }
  return { ok: true, message: 'Opened the recorder toolbar. Check its device and permission status before starting.' };
}

/** The actions for which a closed recorder bar is opened first. */
const OPEN_FIRST = new Set([
  'status',
  'start',
  'set_mode',
  'set_settings',
  'set_toolbar_mode',
  'open_settings',
  'close_settings',
  'reset_settings',
  'set_main_hidden',
  'close_toolbar',
]);

export async function recorderControl(action: string, value: unknown, timeoutMs = WINDOW_ANSWER_MS): Promise<BridgeReply> {
  const failed = 'Recorder action failed.';
  // A bar already open is left where the user put it: opening it again would move it back home.
  if (OPEN_FIRST.has(action) && isDesktop() && !(await allWindowLabels().catch(() => [] as string[])).includes(RECORDER_LABEL)) {
    try {
      await openRecorderWindow();
    } catch (error) {
      return { ok: false, message: textOf(error) || failed };
    }
  }
  const answered = reply(await requestRecorderAgentAction(action, value, timeoutMs), failed);
  if (!answered.ok || action !== 'close_toolbar') return answered;
  return {
    ...answered,
    afterReply: () => void closeRecorderToolbar().catch((error: unknown) => console.warn('[recorder] could not close the toolbar', error)),
  };
}

export async function cameraRecordControl(
  action: string,
  value: unknown,
  openDialog: (() => void) | undefined,
  timeoutMs = WINDOW_ANSWER_MS,
): Promise<BridgeReply> {
  const failed = 'Camera-only recorder action failed.';
  if (action === 'open') {
    if (!openDialog) return { ok: false, message: failed };
    openDialog();
    return { ok: true, message: 'Opened Camera only recording. Check the visible permission and device status before starting.' };
  }
  if (!isDesktop()) return { ok: false, message: failed };
  const to = { channel: CAMERA_RECORD_CHANNEL, target: 'main', idPrefix: 'camera-record-', silent: CAMERA_SILENT };
  return reply(await requestWindowAction(to, action, value, timeoutMs), failed);
}
