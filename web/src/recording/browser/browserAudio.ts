// Recording sound with the browser's own microphone capture and media recorder, for the pages
// outside the desktop shell: whether the browser can do it, the format it records, the file name
// of a take, the length of a recorded file, the texts of microphone failures, and finding the
// microphone chosen earlier by its label.

export const MIME_CANDIDATES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4', 'audio/ogg;codecs=opus'] as const;

export interface VoiceoverMime {
  type: string;
  extension: 'webm' | 'mp4' | 'ogg';
}

export function canRecordInBrowser(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function' && typeof MediaRecorder !== 'undefined';
}

export function mimeExtension(type: string): VoiceoverMime['extension'] {
  const lower = type.toLowerCase();
  if (lower.includes('webm')) return 'webm';
  if (lower.includes('mp4') || lower.includes('m4a')) return 'mp4';
  if (lower.includes('ogg') || lower.includes('oga')) return 'ogg';
  return 'webm';
}

/** The first format the media recorder accepts; the first of the list when it cannot be asked. */
export function pickVoiceoverMime(): VoiceoverMime | undefined {
  if (typeof MediaRecorder === 'undefined') return undefined;
  const ask = typeof MediaRecorder.isTypeSupported === 'function' ? (type: string) => MediaRecorder.isTypeSupported(type) : undefined;
  const type = ask ? MIME_CANDIDATES.find(ask) : MIME_CANDIDATES[0];
  return type ? { type, extension: mimeExtension(type) } : undefined;
}

const two = (n: number) => String(n).padStart(2, '0');

export function voiceoverFileName(time: Date, random: string, extension: string): string {
  const date = `${time.getUTCFullYear()}${two(time.getUTCMonth() + 1)}${two(time.getUTCDate())}`;
  const clock = `${two(time.getUTCHours())}${two(time.getUTCMinutes())}${two(time.getUTCSeconds())}`;
  const tag = random.replace(/[^a-z0-9]/gi, '').slice(0, 6) || 'take';
  return `voiceover-${date}-${clock}-${tag}.${extension}`;
}

const HUGE = Number.MAX_SAFE_INTEGER;
const positive = (n: number) => Number.isFinite(n) && n > 0;

/**
 * The file's length from a hidden audio element, 0 when unknown. Recorded WebM often carries no
 * length until the element has seeked to its end, so that is tried second.
 */
export function probeAudioDuration(file: Blob, timeoutMs = 10_000): Promise<number> {
  return new Promise((resolve) => {
    let url: string;
    try {
      url = URL.createObjectURL(file);
    } catch {
      resolve(0);
      return;
    }
    const audio = document.createElement('audio');
    let done = false;
    let timer = setTimeout(() => finish(0), timeoutMs);
    function finish(seconds: number) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      audio.onloadedmetadata = null;
      audio.ondurationchange = null;
      audio.onerror = null;
      audio.removeAttribute('src');
      audio.load();
      URL.revokeObjectURL(url);
      resolve(seconds);
    }
    audio.preload = 'metadata';
    audio.onerror = () => finish(0);
    audio.onloadedmetadata = () => {
      if (positive(audio.duration)) return finish(audio.duration);
      clearTimeout(timer);
      timer = setTimeout(() => finish(0), Math.min(timeoutMs, 3000));
      audio.ondurationchange = () => {
        if (positive(audio.duration) && audio.duration !== HUGE) finish(audio.duration);
      };
      audio.onseeked = () => finish(positive(audio.duration) && audio.duration !== HUGE ? audio.duration : 0);
      try {
        audio.currentTime = HUGE;
      } catch {
        finish(0);
      }
    };
    audio.src = url;
  });
}

export const MIC_DENIED = 'Microphone access was denied — allow it in the browser/site settings to record audio.';
export const MIC_NOT_FOUND = 'No microphone was found — connect one to record audio.';
export const MIC_BUSY = 'The microphone is busy in another app — close it there and try again.';

export function microphoneErrorText(error: unknown): string {
  const name = error instanceof Error || (typeof error === 'object' && error !== null && 'name' in error) ? String((error as { name?: unknown }).name ?? '') : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return MIC_DENIED;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return MIC_NOT_FOUND;
  if (name === 'NotReadableError' || name === 'AbortError') return MIC_BUSY;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return `Could not open the microphone (${name && name !== 'Error' ? name : message || String(error)}).`;
}

const GENERIC_WORDS = new Set([
  'microphone', 'micro', 'mic', 'audio', 'input', 'output', 'device', 'usb', 'generic', 'default', 'array',
  'communications', 'headset', 'headphones', 'speaker', 'line', 'stereo', 'mono',
]);

const bare = (label: string) => label.replace(/\s*\(default\)\s*$/i, '').trim();
const compact = (label: string) => label.toLowerCase().replace(/[^a-z0-9]/g, '');
const words = (label: string) => label.toLowerCase().split(/[^a-z0-9]+/).filter((w) => w.length >= 4 && !GENERIC_WORDS.has(w));

/** Whether two microphone labels name the same device. */
export function microphoneLabelsMatch(a: string, b: string): boolean {
  const [ca, cb] = [compact(bare(a)), compact(bare(b))];
  if (ca === '' || cb === '') return false;
  if (ca === cb) return true;
  const [shorter, longer] = ca.length <= cb.length ? [ca, cb] : [cb, ca];
  if (shorter.length >= 4 && longer.includes(shorter)) return true;
  const mine = new Set(words(bare(a)));
  return words(bare(b)).some((w) => mine.has(w));
}
