// Which video encoders work on this machine: each candidate encodes a fifth of a second of a test
// picture to nowhere; only the encoders whose trial passed are reported, the first being the best.

import { errorText } from '../project/store/files';
import {
  abortError,
  isAbortError,
  isSpawnFailure,
  outlivedCancel,
  type FfmpegRunner,
} from './ffmpegRunner';

export const DEFAULT_ENCODER_CANDIDATES: readonly string[] = [
  'h264_nvenc',
  'h264_qsv',
  'h264_amf',
  'h264_videotoolbox',
  'libx264',
];
export const ENCODER_TRIAL_MS = 10_000;
export const ENCODER_PROBE_ABORTED = 'Encoder probe aborted';
export const NO_ENCODER_PASSED = 'No video encoder could encode a test clip on this machine.';

/** A trial that would not stop after it was cancelled: nothing can be said about the rest. */
export class EncoderProbeInconclusiveError extends Error {
  constructor() {
    super('Encoder probe process did not exit after being cancelled');
    this.name = 'EncoderProbeInconclusiveError';
  }
}

export interface NvidiaDriverNote {
  minimum?: string;
}

export interface EncoderProbeResult {
  /** Encoders whose trial passed, in the order tried. */
  available: string[];
  best?: string;
  /** Only when no NVIDIA encoder passed and a failure named the driver. */
  nvidiaDriverUpdate?: NvidiaDriverNote;
  /** Said when no encoder passed, so the export can tell the user before it starts. */
  failure?: string;
}

export interface EncoderProbeOptions {
  /** The trial's arguments for one encoder (in place of "-c:v <encoder>"). */
  trialArgs?: (encoder: string) => readonly string[] | undefined;
  candidates?: readonly string[];
  /** Each trial's time limit. */
  trialMs?: number;
}

const debugging = () => {
  try {
    return globalThis.localStorage?.getItem('ve_debug_encoders') === '1';
  } catch {
    return false;
  }
};

function driverNote(message: string): NvidiaDriverNote | undefined {
  const minimum = /minimum required nvidia driver for nvenc is (\S+?) or newer/i.exec(message);
  if (minimum) return { minimum: minimum[1]! };
  if (/driver does not support the required nvenc api version/i.test(message)) return {};
  return undefined;
}

async function trial(
  runner: FfmpegRunner,
  encoder: string,
  signal: AbortSignal,
  options: EncoderProbeOptions,
): Promise<void> {
  const custom = options.trialArgs?.(encoder);
  const args = [
    '-hide_banner', '-loglevel', 'error',
    '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30:duration=0.2',
    ...(custom && custom.length > 0 ? custom : ['-c:v', encoder]),
    '-f', 'null', '-',
  ];
  const limit = options.trialMs ?? ENCODER_TRIAL_MS;
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, limit);
  const forward = () => controller.abort();
  signal.addEventListener('abort', forward, { once: true });
  try {
    await runner.run(args, { signal: controller.signal });
  } catch (error) {
    if (outlivedCancel(error)) throw new EncoderProbeInconclusiveError();
    if (timedOut && !signal.aborted) throw new Error(`Encoder probe timed out after ${limit}ms`);
    if (signal.aborted) throw abortError(ENCODER_PROBE_ABORTED);
    throw error;
  } finally {
    clearTimeout(timer);
    signal.removeEventListener('abort', forward);
  }
}

/** Tries the candidates in order and reports the ones that work; rethrows rather than report a partial set. */
export async function detectEncoderSupport(
  runner: FfmpegRunner,
  signal: AbortSignal,
  options: EncoderProbeOptions = {},
): Promise<EncoderProbeResult> {
  const candidates = options.candidates ?? DEFAULT_ENCODER_CANDIDATES;
  const available: string[] = [];
  let note: NvidiaDriverNote | undefined;
  let lastFailure = '';
  for (const encoder of candidates) {
    if (signal.aborted) {
      console.warn('[detectEncoderSupport] encoder sweep aborted; rethrowing instead of reporting a partial set.');
      throw abortError(ENCODER_PROBE_ABORTED);
    }
    try {
      await trial(runner, encoder, signal, options);
      available.push(encoder);
    } catch (error) {
      if (error instanceof EncoderProbeInconclusiveError || isAbortError(error) || isSpawnFailure(error)) {
        console.warn('[detectEncoderSupport] encoder sweep stopped at', encoder, error);
        throw error;
      }
      lastFailure = errorText(error);
      if (debugging()) console.debug('[detectEncoderSupport] unusable encoder', encoder, lastFailure);
      if (encoder.endsWith('_nvenc')) note = driverNote(lastFailure) ?? note;
    }
  }
  const result: EncoderProbeResult = { available };
  if (available.length > 0) result.best = available[0];
  else {
    // Reporting an encoder that just failed would only move the failure into the export.
    console.warn('[detectEncoderSupport] no encoder passed its trial:', lastFailure);
    result.failure = NO_ENCODER_PASSED;
  }
  if (note && !available.some((name) => name.endsWith('_nvenc'))) result.nvidiaDriverUpdate = note;
  if (debugging()) console.debug('[detectEncoderSupport] available encoders', available);
  return result;
}
