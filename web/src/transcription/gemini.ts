// Google Gemini: the chunk is uploaded with the resumable Files protocol (start, then one upload
// that finalises), then transcribed from its file address; words are found by a bounded walk of the
// answer. A failed transcription deletes the upload; a successful one lets it expire.

import { serviceAddresses } from './serviceAddresses';
import type { TranscribedWord } from './stitch';
import {
  answerJson,
  callerOrLimit,
  checkServiceKey,
  httpStatusMessage,
  isObject,
  readServiceAnswer,
  readWord,
  reach,
  requireApiKey,
  ServiceError,
  statusFailure,
  warnUnknownMimeType,
  type KeyCheckResult,
  type ServiceResult,
  type ServiceRules,
} from './transcriptionResponse';

export class GeminiError extends ServiceError {
  override name = 'GeminiError';
}

export const GEMINI_MODEL = 'gemini-3.5-transcribe';
const GEMINI_LIMIT_BYTES = 2_147_483_648;
const REQUEST_LIMIT_MS = 60_000;
const DELETE_LIMIT_MS = 15_000;
const WALK_BUDGET = 2_000_000;
const WALK_MAX_DEPTH = 32;
const WALK_MAX_NODES = 20_000;

const rules: ServiceRules = {
  vendor: 'Gemini',
  failureLabel: 'Transcription',
  responseLabel: 'Transcription',
  statusTexts: {
    auth: 'Check the API key in App settings.',
    badRequest: "Bad request — the Body in this message has the API's reason.",
    serverError: 'Google reported a server error; retrying usually works.',
  },
  noTimestamps: 'Gemini returned a transcript but no word timestamps. Word-level timing may not be enabled for this key or model.',
  noWords: 'Gemini returned no words. The audio may be silent, or the response format may have changed.',
  ErrorClass: GeminiError,
};

export interface GeminiUpload {
  uri: string;
  name: string;
  mimeType: string;
}

const keyHeader = (key: string) => ({ 'x-goog-api-key': key });

/** Uploads the audio; its address on the service, its name there and its type. */
export async function uploadAudio(
  bytes: Uint8Array,
  mimeType: string,
  displayName: string,
  apiKey: string,
  signal?: AbortSignal,
): Promise<GeminiUpload> {
  const key = requireApiKey(apiKey, GeminiError);
  if (bytes.byteLength === 0) throw new GeminiError('Audio bytes are empty.');
  if (bytes.byteLength > GEMINI_LIMIT_BYTES) {
    throw new GeminiError(`Audio is ${(bytes.byteLength / 1024 ** 3).toFixed(2)} GiB — Gemini limit is 2 GiB per file.`);
  }
  if (!mimeType) throw new GeminiError('mimeType is required.');
  warnUnknownMimeType('gemini', mimeType, 'upload may be rejected');
  const { geminiBase, geminiDomain } = serviceAddresses();

  let limit = callerOrLimit(signal, REQUEST_LIMIT_MS);
  let uploadUrl: string;
  try {
    const start = await reach(
      rules.vendor,
      GeminiError,
      `${geminiBase}/upload/v1beta/files`,
      {
        method: 'POST',
        headers: {
          ...keyHeader(key),
          'X-Goog-Upload-Protocol': 'resumable',
          'X-Goog-Upload-Command': 'start',
          'X-Goog-Upload-Header-Content-Length': String(bytes.byteLength),
          'X-Goog-Upload-Header-Content-Type': mimeType,
          'Content-Type': 'application/json',
        },
        body: JSON.stringify({ file: { display_name: displayName.slice(0, 256) } }),
        signal: limit.signal,
      },
      signal,
    );
    if (start.status < 200 || start.status > 299) {
      throw await statusFailure(start, GeminiError, '', httpStatusMessage(start.status, rules.statusTexts), (_l, status, hint, body) => `Could not start the audio upload (HTTP ${status}). ${hint}${body}`);
    }
    void start.body?.cancel().catch(() => undefined);
    const header = start.headers.get('x-goog-upload-url');
    if (!header) {
      throw new GeminiError('The upload started but Google did not return an upload URL. This usually means the API key lacks Files API access.');
    }
    uploadUrl = header;
  } finally {
    limit.clear();
  }
  let parsed: URL;
  try {
    parsed = new URL(uploadUrl);
  } catch {
    throw new GeminiError('The upload started but Google returned an unusable upload URL.');
  }
  const host = parsed.hostname;
  if (parsed.protocol !== 'https:' || !(host === geminiDomain || host.endsWith(`.${geminiDomain}`))) {
    throw new GeminiError(`The upload started but the returned upload URL is not an HTTPS ${geminiDomain} address (${parsed.protocol}//${parsed.host}).`);
  }
  if (!(bytes.buffer instanceof ArrayBuffer)) throw new GeminiError('Audio bytes must be ArrayBuffer-backed to upload.');
  const body = bytes as Uint8Array<ArrayBuffer>;

  limit = callerOrLimit(signal, REQUEST_LIMIT_MS);
  try {
    const upload = await reach(
      rules.vendor,
      GeminiError,
      uploadUrl,
      {
        method: 'POST',
        redirect: 'manual',
        headers: { 'Content-Length': String(bytes.byteLength), 'X-Goog-Upload-Offset': '0', 'X-Goog-Upload-Command': 'upload, finalize' },
        body,
        signal: limit.signal,
      },
      signal,
    );
    if (upload.status < 200 || upload.status > 299) {
      throw await statusFailure(upload, GeminiError, '', '', (_l, status, _h, body) => `Uploading the audio failed (HTTP ${status}).${body}`);
    }
    let answer: unknown;
    try {
      answer = await answerJson(upload, { responseLabel: 'Upload', ErrorClass: GeminiError });
    } catch (error) {
      const reason = (error as Error).message.replace(/^Upload response was not valid JSON: /, '');
      throw new GeminiError(`The upload finished but the response was not valid JSON: ${reason}`, { failureKind: 'response' });
    }
    if (!isObject(answer)) throw new GeminiError('The upload finished but returned an unexpected response.');
    const file = isObject(answer.file) ? answer.file : {};
    if (typeof file.uri !== 'string' || !file.uri) throw new GeminiError('The upload finished but returned no file URI.');
    const type = typeof file.mimeType === 'string' && file.mimeType.trim() ? file.mimeType.trim().slice(0, 256) : mimeType;
    const name = typeof file.name === 'string' && file.name ? file.name.slice(0, 256) : displayName;
    return { uri: file.uri, name, mimeType: type };
  } finally {
    limit.clear();
  }
}

function speakerOf(object: Record<string, unknown>): string | undefined {
  const value = object.speaker ?? object.speaker_label ?? object.speakerLabel;
  if (typeof value === 'number' && Number.isFinite(value)) return `S${value}`;
  return typeof value === 'string' && value ? value : undefined;
}

/** Words found anywhere in the answer, within the walk's depth, node and size budgets. */
export function readGeminiWords(answer: unknown): { words: TranscribedWord[]; text?: string } {
  const words: TranscribedWord[] = [];
  const seen = new Set<object>();
  let budget = WALK_BUDGET;
  let nodes = 0;
  let exhausted = false;
  const charge = (cost: number) => {
    budget -= cost;
    if (budget < 0) exhausted = true;
  };
  const visit = (value: unknown, depth: number): void => {
    if (exhausted) return;
    if (typeof value === 'string') return charge(value.length + 2);
    if (typeof value === 'number') return charge(String(value).length);
    if (typeof value === 'boolean') return charge(5);
    if (typeof value !== 'object' || value === null || depth > WALK_MAX_DEPTH || seen.has(value)) return;
    if (nodes >= WALK_MAX_NODES) return;
    seen.add(value);
    nodes += 1;
    charge(2);
    if (Array.isArray(value)) {
      for (const item of value) visit(item, depth + 1);
      return;
    }
    const object = value as Record<string, unknown>;
    if ('text' in object || 'word' in object) {
      const word = readWord(
        object.text ?? object.word,
        object.start_offset ?? object.startOffset,
        object.end_offset ?? object.endOffset,
        speakerOf(object),
      );
      if (word) {
        for (const [key, child] of Object.entries(object)) {
          charge(key.length + 3);
          if (typeof child !== 'object' || child === null) visit(child, depth + 1);
        }
        words.push(word);
        return;
      }
    }
    for (const [key, child] of Object.entries(object)) {
      charge(key.length + 3);
      visit(child, depth + 1);
    }
  };
  visit(answer, 0);
  if (exhausted) return { words: [] };
  const root = isObject(answer) ? answer : {};
  const text = typeof root.output_text === 'string' ? root.output_text : typeof root.outputText === 'string' ? root.outputText : undefined;
  return text && text.trim() ? { words, text } : { words };
}

export interface GeminiTranscribeOptions {
  apiKey: string;
  transcriptionMode?: string;
  diarize?: boolean;
  languages?: string[];
  customVocabulary?: string[];
  signal?: AbortSignal;
}

function deleteUpload(upload: GeminiUpload, key: string): void {
  const name = encodeURIComponent(upload.name.replace(/^files\//, ''));
  const limit = callerOrLimit(undefined, DELETE_LIMIT_MS);
  fetch(`${serviceAddresses().geminiBase}/v1beta/files/${name}`, { method: 'DELETE', headers: keyHeader(key), signal: limit.signal })
    .then((response) => {
      if (response.status < 200 || response.status > 299) {
        console.warn('[gemini] failed to delete uploaded file (it expires on its own):', response.status);
      }
    })
    .catch((error: unknown) => console.warn('[gemini] failed to delete uploaded file (it expires on its own):', error))
    .finally(() => limit.clear());
}

export async function transcribeFile(upload: GeminiUpload, options: GeminiTranscribeOptions): Promise<ServiceResult> {
  const key = requireApiKey(options.apiKey, GeminiError);
  if (!upload.uri) throw new GeminiError('Uploaded file URI is required.');
  const mode = options.transcriptionMode ?? 'verbatim';
  const config: Record<string, unknown> = {
    mode:
      mode === 'verbatim'
        ? { type: 'verbatim', timestamp_granularities: ['word'], ...(options.diarize ? { diarization_mode: 'speaker' } : {}) }
        : 'smart',
  };
  if (options.languages?.length) config.language_codes = options.languages;
  if (options.customVocabulary?.length) config.custom_vocabulary = options.customVocabulary;
  const limit = callerOrLimit(options.signal, REQUEST_LIMIT_MS);
  try {
    const response = await reach(
      rules.vendor,
      GeminiError,
      `${serviceAddresses().geminiBase}/v1beta/interactions`,
      {
        method: 'POST',
        headers: { ...keyHeader(key), 'Content-Type': 'application/json' },
        body: JSON.stringify({
          model: GEMINI_MODEL,
          input: [{ type: 'audio', uri: upload.uri, mime_type: upload.mimeType }],
          generation_config: { transcription_config: config },
        }),
        signal: limit.signal,
      },
      options.signal,
    );
    return await readServiceAnswer(response, rules, readGeminiWords);
  } catch (error) {
    deleteUpload(upload, key);
    throw error;
  } finally {
    limit.clear();
  }
}

export function verifyGeminiKeyDetailed(key: string, signal?: AbortSignal): Promise<KeyCheckResult> {
  return checkServiceKey(key, [`${serviceAddresses().geminiBase}/v1beta/models`], keyHeader, 'gemini', signal);
}
