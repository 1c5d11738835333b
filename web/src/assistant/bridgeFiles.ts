// The application's side of the files in "visual-agent", where the tool server drops requests and
// waits for results. A request is claimed by renaming it away, which takes it out of the tool
// server's sight (so it can tell a request nobody took from one being run); results and presence
// records are written whole under a ".part" name and moved over their own. The core hands out the
// folder only while it is this user's alone, as the tool server checks it too: a request in
// another user's folder could be theirs, and a result or presence record written there theirs to
// read or forge.

import { join } from '../core/path';
import { exists, readTextFile, remove, rename, writeTextFile } from '../core/fs';
import { invoke } from '../core';
import { KEY_PROVIDERS, readServiceKey } from '../transcription/serviceKeys';

export const APP_PRESENCE_FILE = 'app-presence.json';
export const PAUSE_FILE = 'agent-paused.json';
export const EDITOR_PRESENCE_FILE = 'editor-presence.json';
export const MAX_REQUEST_CHARS = 2_000_000;
export const MAX_PLAN_CHARS = 1_000_000;
export const REQUEST_ID = /^[a-zA-Z0-9_-]{1,80}$/;

export class BridgeRequestError extends Error {
  /** The id of the request refused, when it could be read: the refusal is then its answer. */
  constructor(
    message: string,
    readonly requestId?: string,
  ) {
    super(message);
  }
}

/** How much of a refused request is kept for a look afterwards: its head, never the whole. */
export const QUARANTINE_CHARS = 64 * 1024;

/** The bridge key of a file name: no control characters, separators, ".." or device prefixes. */
export function checkBridgeKey(key: string): void {
  const slashed = key.replaceAll('/', '\\');
  const bad =
    key.length < 1 ||
    key.length > 260 ||
    [...key].some((c) => c.charCodeAt(0) < 32 || c.charCodeAt(0) === 127) ||
    slashed.startsWith('\\\\') ||
    slashed.startsWith('\\??\\') ||
    slashed.split('\\').includes('..') ||
    /[/\\:]/.test(key);
  if (bad) throw new BridgeRequestError(`Invalid project id: ${key}`);
}

/** Asked again for every file: the folder may change hands while the application runs. */
async function bridgePath(name: string): Promise<string> {
  return join(await invoke<string>('agent_bridge_folder'), name);
}

async function writeWhole(name: string, text: string): Promise<void> {
  const path = await bridgePath(name);
  await writeTextFile(`${path}.part`, text);
  await rename(`${path}.part`, path);
}

async function removeIfPresent(name: string): Promise<void> {
  const path = await bridgePath(name);
  if (await exists(path)) await remove(path);
}

interface RequestFile {
  name: string;
  limit: number;
  tooLarge: string;
  what: string;
}

const AGENT_REQUEST = (key: string): RequestFile => ({
  name: `${key}.agent-request.json`,
  limit: MAX_REQUEST_CHARS,
  tooLarge: 'Agent request is too large.',
  what: 'agent request',
});

const VISUAL_PLAN = (projectId: string): RequestFile => ({
  name: `${projectId}.visual-request.json`,
  limit: MAX_PLAN_CHARS,
  tooLarge: 'Visual plan is too large.',
  what: 'visual plan',
});

/** Claims the request file, parsed; none when there is none or another claimer won it. */
async function takeRequest(file: RequestFile): Promise<unknown> {
  const path = await bridgePath(file.name);
  if (!(await exists(path))) return undefined;
  const claimed = `${path}.${crypto.randomUUID()}.processing`;
  try {
    await rename(path, claimed);
  } catch (error) {
    if (!(await exists(path))) return undefined;
    throw error;
  }
  let text: string;
  try {
    text = await readTextFile(claimed);
  } catch (error) {
    await remove(claimed).catch(() => undefined);
    throw error;
  }
  let value: unknown;
  try {
    if (text.length > file.limit) {
      // Too long to parse, but its sender waits for this id: the refusal answers it.
      const id = /"requestId":"([a-zA-Z0-9_-]{1,80})"/.exec(text)?.[1];
      throw new BridgeRequestError(file.tooLarge, id);
    }
    value = JSON.parse(text);
  } catch (error) {
    const quarantine = `${path}.invalid-${Date.now()}-${crypto.randomUUID()}.json`;
    try {
      await writeTextFile(quarantine, text.slice(0, QUARANTINE_CHARS));
      console.warn(`[visual-agent] ${file.what} invalid, its head quarantined`, quarantine, error);
    } catch (writeError) {
      console.warn(`[visual-agent] ${file.what} invalid, not quarantined`, writeError);
    }
    await remove(claimed).catch(() => undefined);
    throw error;
  }
  await remove(claimed).catch((error: unknown) =>
    console.warn('[visual-agent] discarding claimed request failed', error),
  );
  return value;
}

/** The core's word that a request or a visual plan was just published in the bridge folder. */
export const BRIDGE_ARRIVAL_EVENT = 'visual-agent://arrival';
export interface BridgeArrival {
  name: string;
}

/** The names under which a key's request and a project's visual plan wait to be claimed. */
export const agentRequestName = (key: string) => AGENT_REQUEST(key).name;
export const visualPlanName = (projectId: string) => VISUAL_PLAN(projectId).name;

function numberField(request: Record<string, unknown>, name: string): number | undefined {
  const value = request[name];
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/**
 * Why nobody waits for the request any more, or null: its sender's deadline has passed, or the
 * tool server whose session lease it names no longer runs (it was killed). A request left behind that
 * way is never carried out at the application's next start. One without these fields comes from an
 * older tool server and is run as before.
 */
export async function abandonedRequest(request: unknown, nowMs = Date.now()): Promise<string | null> {
  if (typeof request !== 'object' || request === null || Array.isArray(request)) return null;
  const fields = request as Record<string, unknown>;
  const expires = numberField(fields, 'expiresAtMs');
  if (expires !== undefined && nowMs > expires) return 'its sender stopped waiting';
  const session = fields.senderSession;
  if (session === undefined) return null;
  if (typeof session !== 'string') return 'it names no session';
  return (await invoke<boolean>('agent_session_live', { lease: session })) ? null : 'its sender is gone';
}

/** The next request of the key, parsed; none when there is none, another claimer won it, or nobody waits for it. */
export async function takeAgentRequest(key: string): Promise<unknown> {
  checkBridgeKey(key);
  let request: unknown;
  try {
    request = await takeRequest(AGENT_REQUEST(key));
  } catch (error) {
    if (error instanceof BridgeRequestError && error.requestId !== undefined)
      await reportAgentResult(key, { requestId: error.requestId, ok: false, message: error.message });
    throw error;
  }
  if (request === undefined) return undefined;
  const abandoned = await abandonedRequest(request);
  if (abandoned === null) return request;
  console.warn(`[visual-agent] dropped an agent request of ${key}: ${abandoned}`);
  return undefined;
}

/** The project's waiting visual plan, parsed; none when there is none. */
export async function takeVisualPlan(projectId: string): Promise<unknown> {
  checkBridgeKey(projectId);
  return takeRequest(VISUAL_PLAN(projectId));
}

export interface EditorResult {
  requestId: string;
  ok: boolean;
  message?: string;
  data?: unknown;
  revision?: string;
}

export const KEY_REMOVED = '[service key removed]';
/** Shorter texts are too common to be told from the words around them. */
const SHORTEST_KEY = 8;

/** The text with every occurrence of the secrets replaced. */
export function withoutSecrets(text: string, secrets: readonly (string | undefined)[]): string {
  return secrets.reduce<string>((kept, secret) => (secret && secret.length >= SHORTEST_KEY ? kept.split(secret).join(KEY_REMOVED) : kept), text);
}

/**
 * A result as it is written for the tool server. The online services' keys are taken out of it
 * whatever carried them in (an error a service echoed with its request, a setting read back), since
 * the bridge folder is readable by any program the user runs and the text goes on to an AI client.
 */
async function resultText(result: EditorResult): Promise<string> {
  const keys = await Promise.all(KEY_PROVIDERS.map((provider) => readServiceKey(provider).catch(() => undefined)));
  return withoutSecrets(JSON.stringify(result), keys);
}

export async function reportAgentResult(key: string, result: EditorResult): Promise<void> {
  checkBridgeKey(key);
  if (!REQUEST_ID.test(result.requestId)) throw new BridgeRequestError('Agent request has no valid request ID.');
  await writeWhole(`${key}.${result.requestId}.agent-result.json`, await resultText(result));
}

export async function reportVisualPlan(projectId: string, result: EditorResult): Promise<void> {
  checkBridgeKey(projectId);
  if (!REQUEST_ID.test(result.requestId)) throw new BridgeRequestError('Visual plan has no valid request ID.');
  await writeWhole(`${projectId}.${result.requestId}.visual-result.json`, await resultText(result));
}

/** The application process as the core names it: its id, start time and process-id namespace. */
interface AppProcess {
  processId: number;
  processStart: number;
  processSpace: number;
}

let appProcess: Promise<AppProcess | null> | undefined;

/**
 * Who keeps the presence records, asked of the core once. With it a tool server waiting on a request
 * tells at once that the application has ended (killed, crashed), where the record alone would look
 * fresh for 10 s more; a record without it still counts, only by its age.
 */
function presenceProcess(): Promise<AppProcess | null> {
  appProcess ??= invoke<AppProcess | null>('agent_app_process').catch((error: unknown) => {
    appProcess = undefined;
    console.debug('[agent-bridge] process', error);
    return null;
  });
  return appProcess;
}

export const writeAppPresence = async () =>
  writeWhole(APP_PRESENCE_FILE, JSON.stringify({ ...(await presenceProcess()), lastSeenMs: Date.now() }));
export const clearAppPresence = () => removeIfPresent(APP_PRESENCE_FILE);

export const writeEditorPresence = async (projectId: string) =>
  writeWhole(EDITOR_PRESENCE_FILE, JSON.stringify({ projectId, ...(await presenceProcess()), lastSeenMs: Date.now() }));

/** Removes the editor's presence only while it names `projectId` (another project's loop may own it). */
export async function clearEditorPresence(projectId: string): Promise<void> {
  const path = await bridgePath(EDITOR_PRESENCE_FILE);
  if (!(await exists(path))) return;
  const text = await readTextFile(path);
  let named: unknown;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('not a presence record');
    named = (value as Record<string, unknown>).projectId;
  } catch {
    await remove(path).catch(() => undefined);
    return;
  }
  if (named === projectId) await remove(path);
}

/**
 * Taking over writes the pause file in place; resuming removes it. It names this process as the
 * presence records do, so a tool server stops honouring a pause left behind by a crash.
 */
export async function setAgentPaused(paused: boolean): Promise<void> {
  if (paused) {
    const path = await bridgePath(PAUSE_FILE);
    await writeTextFile(path, JSON.stringify({ ...(await presenceProcess()), pausedAtMs: Date.now() }));
  } else await removeIfPresent(PAUSE_FILE);
}
