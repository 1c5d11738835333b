// The function that transcribes one chunk, per provider: the local engine reads a span of the
// prepared WAV itself; the online services receive the chunk's encoded bytes.

import { GeminiError, transcribeFile, uploadAudio } from './gemini';
import { transcribeLocalChunk } from './localTranscription';
import { OpenRouterError, transcribeOpenRouterAudio } from './openrouter';
import { ScribeError, transcribeScribeFile } from './scribe';
import { validateLocalWords } from './stitch';
import type { ChunkTranscriber } from './transcribeMedia';

export const LOCAL_NEEDS_SESSION = 'Local transcription requires an active session and prepared audio.';

function localTranscriber(signal: AbortSignal | undefined, sessionId: string | undefined): ChunkTranscriber {
  return async (_bytes, call) => {
    const span = call.span;
    if (!sessionId || !call.audioPath || !span || !(span.end > span.start)) throw new Error(LOCAL_NEEDS_SESSION);
    const words = await transcribeLocalChunk(sessionId, call.audioPath, span, call.signal ?? signal);
    return validateLocalWords(words, span.end - span.start);
  };
}

// A transferred buffer reads as zero bytes long, so one test covers empty and detached audio.
const detached = (bytes: Uint8Array) => bytes.byteLength === 0;

export function chunkTranscriberFor(
  provider: string,
  apiKey: string,
  signal?: AbortSignal,
  sessionId?: string,
): ChunkTranscriber {
  if (provider === 'local') return localTranscriber(signal, sessionId);
  const key = apiKey.trim();
  if (provider === 'mai') {
    return async (bytes, call) => {
      if (detached(bytes)) throw new OpenRouterError('Audio is empty.');
      return (await transcribeOpenRouterAudio(bytes, { apiKey: key, format: 'flac', signal: call.signal ?? signal })).words;
    };
  }
  if (provider === 'scribe') {
    return async (bytes, call) => {
      if (detached(bytes)) throw new ScribeError('Audio is empty.');
      if (!(bytes.buffer instanceof ArrayBuffer)) throw new ScribeError('Audio bytes must be ArrayBuffer-backed to upload.');
      const file = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/ogg' });
      const result = await transcribeScribeFile(file, { apiKey: key, diarize: false, tagAudioEvents: false, signal: call.signal ?? signal });
      return result.words;
    };
  }
  return async (bytes, call) => {
    const callSignal = call.signal ?? signal;
    if (detached(bytes)) throw new GeminiError('Audio bytes are empty.');
    const upload = await uploadAudio(bytes, 'audio/ogg', `chunk-${call.index}.opus`, key, callSignal);
    return (await transcribeFile(upload, { apiKey: key, transcriptionMode: 'verbatim', signal: callSignal })).words;
  };
}
