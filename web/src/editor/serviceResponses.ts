// Helpers the online transcription clients share: reading a response body without letting a huge
// body fill memory, the body snippet of an error sentence, the sentence for an HTTP status, and the
// media types the services accept (an unknown type is only warned about, never refused).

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
