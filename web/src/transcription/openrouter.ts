// Microsoft's MAI transcription model through OpenRouter: the chunk goes inline as Base64 JSON,
// words come from the answer's word list (or its segments' lists), and the key check.

import { bytesToBase64 } from '../core/base64';
import { anySignal, timeLimit } from './signals';
import { serviceAddresses } from './serviceAddresses';
import type { TranscribedWord } from './stitch';
import {
  checkServiceKey,
  httpStatusMessage,
  isObject,
  readServiceAnswer,
  readWord,
  reach,
  requireApiKey,
  ServiceError,
  type KeyCheckResult,
  type ServiceResult,
  type ServiceRules,
} from './transcriptionResponse';

export class OpenRouterError extends ServiceError {
  override name = 'OpenRouterError';
}

export const OPENROUTER_LIMIT_BYTES = 26_214_400;
export const OPENROUTER_TIMEOUT_MS = 90_000;
export const MAI_MODEL = 'microsoft/mai-transcribe-2';
export const OPENROUTER_TIMED_OUT = 'OpenRouter transcription timed out. Completed parts have been kept.';

function rulesFor(): ServiceRules {
  const addresses = serviceAddresses();
  const rules: ServiceRules = {
    vendor: 'OpenRouter',
    failureLabel: 'OpenRouter transcription',
    responseLabel: 'OpenRouter',
    statusTexts: {
      auth: `Check the OpenRouter API key in transcription settings (or its spend limit at ${addresses.openRouterSite}).`,
      badRequest: 'Bad request — the Body has the reason.',
      serverError: 'The transcription provider behind OpenRouter failed; retrying usually works.',
    },
    noTimestamps:
      'OpenRouter returned a transcript but no word timestamps, so it cannot be edited by word. The provider serving this model may not support word timing right now — try again later or pick another transcription method.',
    noWords: 'OpenRouter returned no words. The audio may be silent, or the response format changed.',
    ErrorClass: OpenRouterError,
  };
  rules.hint = (status) => openRouterHint(status, rules);
  return rules;
}

/** The hint of a status: OpenRouter's own for 402, 413 and 404, else the shared table's. */
function openRouterHint(status: number, rules: ServiceRules): string {
  if (status === 402) return `Out of OpenRouter credits — top up at ${serviceAddresses().openRouterCredits}.`;
  if (status === 413) return 'Audio chunk too large for OpenRouter — retrying usually splits it smaller.';
  if (status === 404) return 'Model not found — it may be renamed or no provider can serve it right now.';
  return httpStatusMessage(status, rules.statusTexts);
}

const objects = (value: unknown): Array<Record<string, unknown>> => (Array.isArray(value) ? value.filter(isObject) : []);

function entryWord(entry: Record<string, unknown>): TranscribedWord | undefined {
  const text = typeof entry.word === 'string' ? entry.word : entry.text;
  const raw = entry.speaker;
  const speaker =
    typeof raw === 'string' && raw.trim() ? raw.trim() : typeof raw === 'number' && Number.isFinite(raw) ? String(raw) : undefined;
  return readWord(text, entry.start, entry.end, speaker);
}

export function readOpenRouterWords(answer: unknown): { words: TranscribedWord[]; text?: string } {
  const root = isObject(answer) ? answer : {};
  let words = objects(root.words).flatMap((entry) => entryWord(entry) ?? []);
  if (words.length === 0) {
    words = objects(root.segments).flatMap((segment) => objects(segment.words).flatMap((entry) => entryWord(entry) ?? []));
  }
  return typeof root.text === 'string' && root.text.trim() ? { words, text: root.text } : { words };
}

export interface OpenRouterOptions {
  apiKey: string;
  format: string;
  model?: string;
  signal?: AbortSignal;
}

export async function transcribeOpenRouterAudio(bytes: Uint8Array, options: OpenRouterOptions): Promise<ServiceResult> {
  const apiKey = requireApiKey(options.apiKey, OpenRouterError);
  if (bytes.byteLength === 0) throw new OpenRouterError('Audio is empty.');
  if (bytes.byteLength > OPENROUTER_LIMIT_BYTES) {
    throw new OpenRouterError(`Audio is ${(bytes.byteLength / 1_048_576).toFixed(2)} MB — OpenRouter limit is 25 MB per request.`);
  }
  const model = options.model ?? MAI_MODEL;
  const body: Record<string, unknown> = {
    model,
    input_audio: { data: bytesToBase64(bytes), format: options.format },
    response_format: 'verbose_json',
    timestamp_granularities: ['word'],
  };
  if (model === MAI_MODEL) {
    body.provider = {
      options: {
        azure: {
          enhancedMode: {
            enabled: true,
            model: 'MAI-Transcribe-2',
            modelOptions: { transcribeStyle: 'verbatim', timestamps: 'word' },
          },
        },
      },
    };
  }
  const rules = rulesFor();
  const timer = timeLimit(OPENROUTER_TIMEOUT_MS);
  const timedOut = () => timer.signal.aborted && !options.signal?.aborted;
  try {
    const response = await reach(
      rules.vendor,
      OpenRouterError,
      `${serviceAddresses().openRouterBase}/api/v1/audio/transcriptions`,
      {
        method: 'POST',
        headers: { Authorization: `Bearer ${apiKey}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
        signal: anySignal([options.signal, timer.signal]),
      },
      options.signal,
    );
    return await readServiceAnswer(response, rules, readOpenRouterWords, (raw, status) => {
      if (!isObject(raw) || !isObject(raw.error)) return;
      const error = raw.error;
      const message = typeof error.message === 'string' && error.message.trim() ? error.message.trim() : 'Unknown error.';
      const code = error.code;
      const errorStatus = typeof code === 'number' && code >= 400 && code <= 599 ? code : status;
      throw new OpenRouterError(`OpenRouter transcription failed: ${message}`, { status: errorStatus, body: JSON.stringify(raw) });
    });
  } catch (error) {
    if (timedOut()) throw new OpenRouterError(OPENROUTER_TIMED_OUT, { failureKind: 'timeout', cause: error });
    throw error;
  } finally {
    timer.clear();
  }
}

export function verifyOpenRouterKeyDetailed(key: string, signal?: AbortSignal): Promise<KeyCheckResult> {
  return checkServiceKey(
    key,
    [`${serviceAddresses().openRouterBase}/api/v1/key`],
    (k) => ({ Authorization: `Bearer ${k}` }),
    'openrouter',
    signal,
  );
}
