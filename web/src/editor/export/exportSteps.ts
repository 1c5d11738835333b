// The steps an export reports, as codes "@export:<key>[:<args>]" that the pages translate, and the
// progress record the dialog and the small progress window read.

export type StepDisplay =
  | { code: 'waiting' | 'preparingExport' | 'checkingEncoders' | 'working' | 'concatenating' | 'drawingVideoTracks' }
  | { code: 'mixingAudio' | 'measuringLoudness' | 'normalizingLoudness' | 'addingSubtitles' | 'done' }
  | { code: 'singlePass'; encoder: string }
  | { code: 'parts'; done: number; total: number; encoder?: string; concurrency?: number }
  | { code: 'preparingCaptions'; done: number; total: number };

export interface ExportProgress {
  stage: 'render' | 'done';
  /** 0..1, never lower than an earlier report of the same export. */
  fraction: number;
  /** English text of the step, for logs and as the fallback. */
  detail: string;
  exportMessage: string;
  exportDisplay: StepDisplay | null;
  processedSec?: number;
  totalSec?: number;
  speed?: number;
  fps?: number;
}

const PLAIN: Record<string, [StepDisplay['code'], string]> = {
  waiting: ['waiting', 'Waiting for background media work'],
  preparingExport: ['preparingExport', 'Preparing export'],
  checkingEncoders: ['checkingEncoders', 'Checking encoders'],
  rendering: ['working', 'Rendering'],
  concatenating: ['concatenating', 'Concatenating'],
  drawingVideoTracks: ['drawingVideoTracks', 'Drawing video tracks'],
  mixingAudio: ['mixingAudio', 'Mixing separated audio'],
  measuringLoudness: ['measuringLoudness', 'Measuring loudness'],
  normalizingLoudness: ['normalizingLoudness', 'Evening out loudness'],
  addingSubtitles: ['addingSubtitles', 'Adding subtitles'],
  done: ['done', 'Done'],
};

const whole = (text: string | undefined) => (text !== undefined && /^\d+$/.test(text) ? Number(text) : undefined);

/** The step of a code with its English text; a text that is not a well-formed code gives null. */
export function parseStep(message: string): { display: StepDisplay; detail: string } | null {
  if (!message.startsWith('@export:')) return null;
  const [key, ...args] = message.slice('@export:'.length).split(':');
  const plain = PLAIN[key!];
  if (plain) return args.length === 0 ? { display: { code: plain[0] } as StepDisplay, detail: plain[1] } : null;
  if (key === 'singlePass') {
    if (args.length !== 1 || args[0] === '') return null;
    return { display: { code: 'singlePass', encoder: args[0]! }, detail: `Rendering (single pass) · ${args[0]}` };
  }
  if (key === 'parts') {
    if (args.length !== 2 && args.length !== 4) return null;
    const done = whole(args[0]);
    const total = whole(args[1]);
    if (done === undefined || total === undefined || total <= 0 || done > total) return null;
    if (args.length === 2) return { display: { code: 'parts', done, total }, detail: `Rendering ${done}/${total} parts` };
    const encoder = args[2]!;
    const concurrency = whole(args[3]);
    if (encoder === '' || concurrency === undefined || concurrency < 1) return null;
    return {
      display: { code: 'parts', done, total, encoder, concurrency },
      detail: `Rendering ${done}/${total} parts · ${encoder} ×${concurrency}`,
    };
  }
  if (key === 'preparingCaptions') {
    const done = whole(args[0]);
    const total = whole(args[1]);
    if (args.length !== 2 || done === undefined || total === undefined) return null;
    return { display: { code: 'preparingCaptions', done, total }, detail: `Preparing captions: ${done} of ${total}` };
  }
  return null;
}

/** A progress record for a step code (shown as plain text when it is not one). */
export function progressOf(message: string, fraction: number, extra: Partial<ExportProgress> = {}): ExportProgress {
  const step = parseStep(message);
  return {
    stage: step?.display.code === 'done' ? 'done' : 'render',
    fraction,
    detail: step?.detail ?? message,
    exportMessage: message,
    exportDisplay: step?.display ?? null,
    ...extra,
  };
}

export type TimeLeft = { unit: 'seconds'; n: number } | { unit: 'minutes'; m: number; ss: string } | { unit: 'hours'; h: number; mm: string };

/** The time an export still needs at its current speed, when it can be told. */
export function timeLeft(progress: Pick<ExportProgress, 'fraction' | 'processedSec' | 'totalSec' | 'speed'>): TimeLeft | undefined {
  const { totalSec: total, processedSec: processed, speed, fraction } = progress;
  if (total === undefined || !(total > 0) || processed === undefined || processed < 0 || processed >= total) return undefined;
  if (fraction < 0.05 || speed === undefined || !(speed > 0.05)) return undefined;
  const seconds = Math.round((total - processed) / speed);
  if (seconds < 60) return { unit: 'seconds', n: Math.max(1, seconds) };
  if (seconds < 3600) return { unit: 'minutes', m: Math.floor(seconds / 60), ss: String(seconds % 60).padStart(2, '0') };
  return { unit: 'hours', h: Math.floor(seconds / 3600), mm: String(Math.floor((seconds % 3600) / 60)).padStart(2, '0') };
}
