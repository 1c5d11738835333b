// What the online transcription clients share: their error class, reaching a service, reading a
// response body without letting a huge body fill memory, the error sentence of a failed status,
// reading words and times out of an answer, the key check, and the media types the services accept
// (an unknown type is only warned about, never refused).

import { isAbortError } from '../media/ffmpegRunner';
import type { FailureKind } from './failure';
import { parseRetryAfter } from './failure';
import { timeLimit } from './signals';
import type { TranscribedWord } from './stitch';

export const BODY_CAP = 2_000_000;
export const SNIPPET_CAP = 800;

export const mediaMimeAllowlist: readonly string[] = [
  'audio/wav',
  'audio/x-wav',
  'audio/mp3',
  'audio/mpeg',
  'audio/mp4',
  'audio/m4a',
  'audio/x-m4a',
  'audio/aac',
  'audio/x-aac',
  'audio/ogg',
  'audio/opus',
  'audio/webm',
  'audio/flac',
  'audio/x-flac',
  'video/mp4',
  'video/mpeg',
  'video/quicktime',
  'video/x-msvideo',
  'video/webm',
  'video/ogg',
  'video/3gpp',
  'video/3gpp2',
];

/** The parts of a fetch response that reading its body needs. */
export interface ReadableResponse {
  body?: { getReader(): ReadableStreamDefaultReader<Uint8Array> } | null;
  text(): Promise<string>;
}

async function streamedText(
  reader: ReadableStreamDefaultReader<Uint8Array>,
  cap: number,
): Promise<string> {
  const decoder = new TextDecoder('utf-8');
  let text = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return text + decoder.decode();
      text += decoder.decode(value, { stream: true });
      if (text.length > cap) {
        await reader.cancel().catch(() => undefined);
        return text.slice(0, cap);
      }
    }
  } finally {
    reader.releaseLock();
  }
}

/** The body as text, never more than `cap` characters; "" when it cannot be read. Never throws. */
export async function safeCappedText(response: ReadableResponse, cap = BODY_CAP): Promise<string> {
  if (response.body?.getReader) {
    try {
      // Taking the reader throws too when the body is already locked or used.
      return await streamedText(response.body.getReader(), cap);
    } catch {
      console.debug('[http] safeCappedText: streamed body read failed, falling back to text()');
    }
  }
  try {
    return (await response.text()).slice(0, cap);
  } catch {
    console.debug('[http] safeCappedText: body read failed, returning empty string');
    return '';
  }
}

/** " Body: " and the start of the body, for the end of an error sentence; "" without a body. */
export function bodySnippet(text: string | undefined | null, max = SNIPPET_CAP): string {
  return text ? ` Body: ${text.slice(0, max)}` : '';
}

export interface StatusTexts {
  auth: string;
  badRequest: string;
  unprocessable?: string;
  serverError: string;
}

/** The caller's sentence for an HTTP status, or "" for a status without one. */
export function httpStatusMessage(status: number, texts: StatusTexts): string {
  if (status === 401 || status === 403) return texts.auth;
  if (status === 400) return texts.badRequest;
  if (status === 422) return texts.unprocessable ?? '';
  if (status === 429) return 'Rate limited — wait a moment and retry.';
  if (status >= 500) return texts.serverError;
  return '';
}

export function isKnownMediaMimeType(type: string): boolean {
  return mediaMimeAllowlist.includes(type.toLowerCase());
}

/** Warns once on the console about a media type outside the allowlist; the upload goes on. */
export function warnUnknownMimeType(tag: string, type: string | undefined, consequence: string) {
  if (!type || isKnownMediaMimeType(type)) return;
  console.warn(`[${tag}] mimeType "${type}" is not in the known allowlist — ${consequence}.`);
}

// ---- errors and requests -------------------------------------------------------------------------

export interface ServiceErrorDetails {
  status?: number;
  body?: string;
  failureKind?: FailureKind;
  retryAfterMs?: number;
  emptyTranscript?: boolean;
  cause?: unknown;
}

/** A failure of an online service; each service names its own subclass. */
export class ServiceError extends Error {
  readonly status?: number;
  readonly body?: string;
  readonly failureKind?: FailureKind;
  readonly retryAfterMs?: number;
  readonly emptyTranscript?: boolean;

  constructor(message: string, details: ServiceErrorDetails = {}) {
    super(message, details.cause === undefined ? undefined : { cause: details.cause });
    const { cause: _cause, ...facts } = details;
    for (const [key, value] of Object.entries(facts)) {
      if (value !== undefined) Object.defineProperty(this, key, { value, enumerable: true });
    }
  }
}

export type ServiceErrorClass = new (message: string, details?: ServiceErrorDetails) => ServiceError;

/** How one service reads its answers and words its failures. */
export interface ServiceRules {
  vendor: string;
  failureLabel: string;
  responseLabel: string;
  statusTexts: StatusTexts;
  noTimestamps: string;
  noWords: string;
  ErrorClass: ServiceErrorClass;
  /** The hint of a failed status, when the service has its own beyond `statusTexts`. */
  hint?: (status: number) => string;
}

export const API_KEY_REQUIRED = 'API key is required.';

/** The trimmed key; a blank one fails before any request. */
export function requireApiKey(key: string | undefined, ErrorClass: ServiceErrorClass): string {
  const trimmed = key?.trim() ?? '';
  if (!trimmed) throw new ErrorClass(API_KEY_REQUIRED);
  return trimmed;
}

/** The caller's signal, or a time limit of its own when the caller gives none. */
export function callerOrLimit(signal: AbortSignal | undefined, ms: number): { signal: AbortSignal; clear(): void } {
  return signal ? { signal, clear: () => undefined } : timeLimit(ms);
}

/** Sends a request; a failure without an answer is a network failure unless it was a cancel. */
export async function reach(
  vendor: string,
  ErrorClass: ServiceErrorClass,
  url: string,
  init: RequestInit,
  callerSignal?: AbortSignal,
): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (error) {
    const name = (error as { name?: unknown } | null)?.name;
    if (callerSignal?.aborted || isAbortError(error) || name === 'AbortError' || name === 'TimeoutError') throw error;
    const message = error instanceof Error ? error.message : String(error);
    throw new ErrorClass(`Could not reach ${vendor}. ${message}`, { failureKind: 'network', cause: error });
  }
}

/** The error of an answer outside 200-299: label, status, hint and the start of the body. */
export async function statusFailure(
  response: Response,
  ErrorClass: ServiceErrorClass,
  label: string,
  hint: string,
  format: (label: string, status: number, hint: string, body: string) => string = (l, status, h, body) =>
    `${l} failed (HTTP ${status}). ${h}${body}`,
): Promise<ServiceError> {
  const body = await safeCappedText(response);
  return new ErrorClass(format(label, response.status, hint, bodySnippet(body)), {
    status: response.status,
    body,
    retryAfterMs: parseRetryAfter(response.headers.get('Retry-After')),
  });
}

/** The JSON of a successful answer. */
export async function answerJson(response: Response, rules: Pick<ServiceRules, 'responseLabel' | 'ErrorClass'>): Promise<unknown> {
  const text = await safeCappedText(response);
  try {
    return JSON.parse(text) as unknown;
  } catch (error) {
    throw new rules.ErrorClass(`${rules.responseLabel} response was not valid JSON: ${(error as Error).message}`, {
      failureKind: 'response',
      status: response.status,
      body: text,
    });
  }
}

export interface ServiceResult {
  words: TranscribedWord[];
  text?: string;
  raw: unknown;
}

/** Reads an answer by the shared rules: a failed status, JSON, then at least one word. */
export async function readServiceAnswer(
  response: Response,
  rules: ServiceRules,
  read: (answer: unknown) => { words: TranscribedWord[]; text?: string },
  check?: (answer: unknown, status: number) => void,
): Promise<ServiceResult> {
  if (response.status < 200 || response.status > 299) {
    const hint = rules.hint?.(response.status) ?? httpStatusMessage(response.status, rules.statusTexts);
    throw await statusFailure(response, rules.ErrorClass, rules.failureLabel, hint);
  }
  const raw = await answerJson(response, rules);
  check?.(raw, response.status);
  const { words, text } = read(raw);
  if (words.length === 0) {
    throw new rules.ErrorClass(text ? rules.noTimestamps : rules.noWords, {
      failureKind: 'response',
      status: response.status,
      emptyTranscript: !text,
    });
  }
  return text === undefined ? { words, raw } : { words, text, raw };
}

// ---- reading words -------------------------------------------------------------------------------

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function plainTime(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string' || !/^\s*[-+]?(\d|\.\d)/.test(value)) return undefined;
  const number = Number.parseFloat(value);
  return Number.isFinite(number) ? number : undefined;
}

/** Seconds from a number, a text that starts with one ("2.25s"), or {seconds, nanos}. */
export function readTime(value: unknown): number | undefined {
  if (isObject(value) && ('seconds' in value || 'nanos' in value)) {
    const seconds = value.seconds === undefined ? 0 : plainTime(value.seconds);
    const nanos = value.nanos === undefined ? 0 : plainTime(value.nanos);
    if (seconds === undefined || nanos === undefined) return undefined;
    return seconds + nanos / 1_000_000_000;
  }
  return plainTime(value);
}

/** A word when the text is not blank and both times read with end after start. */
export function readWord(text: unknown, start: unknown, end: unknown, speaker?: string): TranscribedWord | undefined {
  if (typeof text !== 'string' || text.trim() === '') return undefined;
  const from = readTime(start);
  const to = readTime(end);
  if (from === undefined || to === undefined || !(to > from)) return undefined;
  const word: TranscribedWord = { text: text.trim(), start: from, end: to };
  if (speaker) word.speaker = speaker;
  return word;
}

// ---- key checks ----------------------------------------------------------------------------------

export type KeyCheckResult = 'ok' | 'invalid' | 'network-error' | 'empty';
export const KEY_CHECK_LIMIT_MS = 15_000;

/** Tries the addresses in turn with the key's headers; a 404 moves on to the next address. */
export async function checkServiceKey(
  key: string,
  addresses: readonly string[],
  headers: (key: string) => Record<string, string>,
  tag: string,
  signal?: AbortSignal,
): Promise<KeyCheckResult> {
  const trimmed = key.trim();
  if (!trimmed) return 'empty';
  const limit = callerOrLimit(signal, KEY_CHECK_LIMIT_MS);
  try {
    for (const [index, address] of addresses.entries()) {
      let response: Response;
      try {
        response = await fetch(address, { method: 'GET', headers: headers(trimmed), signal: limit.signal });
      } catch (error) {
        if (signal?.aborted || isAbortError(error)) throw error;
        console.warn(`[${tag}] verify network/request failure:`, error);
        return 'network-error';
      }
      const status = response.status;
      void response.body?.cancel().catch(() => undefined);
      if (status >= 200 && status <= 299) return 'ok';
      if (status === 404 && index < addresses.length - 1) continue;
      if (status === 429 || status >= 500) return 'network-error';
      return 'invalid';
    }
    return 'invalid';
  } finally {
    limit.clear();
  }
}
