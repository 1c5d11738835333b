// ElevenLabs Scribe: one multipart upload per chunk, words read from the answer's word list (or
// from each of its transcripts), and the key check.

import {
  callerOrLimit,
  checkServiceKey,
  isObject,
  readServiceAnswer,
  readTime,
  readWord,
  reach,
  requireApiKey,
  ServiceError,
  warnUnknownMimeType,
  type KeyCheckResult,
  type ServiceResult,
  type ServiceRules,
} from './transcriptionResponse';
import { serviceAddresses } from './serviceAddresses';
import type { TranscribedWord } from './stitch';

export class ScribeError extends ServiceError {
  override name = 'ScribeError';
}

const SCRIBE_LIMIT_BYTES = 5_368_709_120;
const REQUEST_LIMIT_MS = 60_000;

const rules: ServiceRules = {
  vendor: 'ElevenLabs',
  failureLabel: 'Scribe transcription',
  responseLabel: 'Scribe',
  statusTexts: {
    auth: 'Check the ElevenLabs API key in App settings.',
    badRequest: 'Bad request — the Body has the reason.',
    unprocessable: 'Unprocessable — check model_id/file or enable word timestamps.',
    serverError: 'ElevenLabs server error; retrying usually works.',
  },
  noTimestamps: 'Scribe returned a transcript but no word timestamps. Ensure timestamps_granularity=word and the audio is not silent.',
  noWords: 'Scribe returned no words. The audio may be silent, or the response format changed.',
  ErrorClass: ScribeError,
};

export interface ScribeOptions {
  apiKey: string;
  modelId?: string;
  timestampsGranularity?: string;
  languageCode?: string;
  diarize?: boolean;
  tagAudioEvents?: boolean;
  signal?: AbortSignal;
}

const objects = (value: unknown): Array<Record<string, unknown>> => (Array.isArray(value) ? value.filter(isObject) : []);

function entryWord(entry: Record<string, unknown>): TranscribedWord | undefined {
  if (typeof entry.type === 'string' && entry.type !== 'word') return undefined;
  const speakerValue = typeof entry.speaker_id === 'string' && entry.speaker_id ? entry.speaker_id : entry.speakerId;
  const speaker = typeof speakerValue === 'string' && speakerValue ? speakerValue : undefined;
  return readWord(entry.text, entry.start, entry.end, speaker);
}

export function readScribeWords(answer: unknown): { words: TranscribedWord[]; text?: string } {
  const root = isObject(answer) ? answer : {};
  const transcripts = objects(root.transcripts);
  let entries: Array<Record<string, unknown>>;
  if (Array.isArray(root.words)) {
    entries = objects(root.words);
  } else if (transcripts.length > 0) {
    // A stable sort that leaves entries without a readable start where they stand among the others.
    const all = transcripts.flatMap((transcript) => objects(transcript.words));
    const timed = all.filter((entry) => readTime(entry.start) !== undefined).sort((a, b) => readTime(a.start)! - readTime(b.start)!);
    let next = 0;
    entries = all.map((entry) => (readTime(entry.start) === undefined ? entry : timed[next++]));
  } else {
    entries = [];
  }
  const words = entries.flatMap((entry) => entryWord(entry) ?? []);
  const text = typeof root.text === 'string' ? root.text : typeof transcripts[0]?.text === 'string' ? (transcripts[0].text as string) : undefined;
  return text && text.trim() ? { words, text } : { words };
}

export async function transcribeScribeFile(file: Blob, options: ScribeOptions): Promise<ServiceResult> {
  const apiKey = requireApiKey(options.apiKey, ScribeError);
  if (file.size === 0) throw new ScribeError('Audio is empty.');
  if (file.size > SCRIBE_LIMIT_BYTES) {
    throw new ScribeError(`Audio is ${(file.size / 1024 ** 3).toFixed(2)} GiB — Scribe limit is 5 GiB per file.`);
  }
  warnUnknownMimeType('scribe', file.type, 'request may be rejected');
  const form = new FormData();
  form.append('model_id', options.modelId ?? 'scribe_v2');
  form.append('timestamps_granularity', options.timestampsGranularity ?? 'word');
  form.append('file', file, 'chunk.opus');
  if (options.languageCode) form.append('language_code', options.languageCode);
  if (options.diarize !== undefined) form.append('diarize', String(options.diarize));
  if (options.tagAudioEvents !== undefined) form.append('tag_audio_events', String(options.tagAudioEvents));
  const limit = callerOrLimit(options.signal, REQUEST_LIMIT_MS);
  try {
    const response = await reach(
      rules.vendor,
      ScribeError,
      `${serviceAddresses().scribeBase}/v1/speech-to-text`,
      { method: 'POST', headers: { 'xi-api-key': apiKey }, body: form, signal: limit.signal },
      options.signal,
    );
    return await readServiceAnswer(response, rules, readScribeWords);
  } finally {
    limit.clear();
  }
}

export function verifyScribeKeyDetailed(key: string, signal?: AbortSignal): Promise<KeyCheckResult> {
  const base = serviceAddresses().scribeBase;
  return checkServiceKey(key, [`${base}/v1/user`, `${base}/v1/models`], (k) => ({ 'xi-api-key': k }), 'scribe', signal);
}
