// The trials behind the encoder choice: the page's remembered verdicts for the ffmpeg in use, one
// queue so that a single trial ffmpeg runs at a time, the trial of one pipeline (a 3-second take
// that must write the right stream, keep up with the display and pass a speed test), the scan of a
// source's candidates, and the state the recorder shows from a scan.

import { invoke } from '../core/invoke';
import type { FfmpegRunner } from '../media/ffmpegRunner';
import { abortError, isAbortError } from '../media/ffmpegRunner';
import { readStored, removeStored, writeStored } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import {
  type CodecSetting,
  type TrialSource,
  cameraTrialArgs,
  countMissedFrames,
  encoderSpeedTestArgs,
  minimumTrialPackets,
  missedFrameLimit,
  pickEncoderPipeline,
  pipelineApplies,
  readEncoderSpeed,
  readVerdicts,
  scanCandidates,
  screenTrialArgs,
  speedThreshold,
  trialSize,
  verdictKey,
  writeVerdicts,
} from './encoderChoice';
import {
  type RecordingFormat,
  type RecordingPipeline,
  cameraOutputFps,
  codecOfEncoder,
} from './recordingArgs';

export type TrialRunner = Pick<FfmpegRunner, 'run' | 'probe' | 'tempPath' | 'removeFile'>;

export const TRIAL_LIMIT_MS = 20_000;

// ---- the page's verdicts ----------------------------------------------------------------------

/** The verdicts of this page for one ffmpeg build; nothing is saved while the build is unknown. */
export class EncoderVerdicts {
  ffmpeg = '';
  readonly verdicts = new Map<string, boolean>();

  load(ffmpeg: string): void {
    this.ffmpeg = ffmpeg;
    this.verdicts.clear();
    for (const [key, value] of readVerdicts(readStored(STORAGE_KEYS.recordEncoderVerdicts), ffmpeg)) {
      this.verdicts.set(key, value);
    }
  }

  save(): void {
    if (this.ffmpeg === '') return;
    try {
      writeStored(STORAGE_KEYS.recordEncoderVerdicts, writeVerdicts(this.ffmpeg, this.verdicts));
    } catch {
      // A verdict that cannot be kept is only tried again next time.
    }
  }

  clear(): void {
    this.verdicts.clear();
    removeStored(STORAGE_KEYS.recordEncoderVerdicts);
  }
}

/** The first line of "ffmpeg -version", trimmed; empty when ffmpeg cannot be run. */
export async function ffmpegIdentity(runner: TrialRunner): Promise<string> {
  try {
    return (await runner.run(['-version'])).split('\n')[0].trim();
  } catch {
    return '';
  }
}

let pageVerdicts: Promise<EncoderVerdicts> | undefined;

/** The verdicts of this page, loaded once for the ffmpeg in use. */
export function loadPageVerdicts(runner: TrialRunner): Promise<EncoderVerdicts> {
  pageVerdicts ??= ffmpegIdentity(runner).then((identity) => {
    const store = new EncoderVerdicts();
    store.load(identity);
    return store;
  });
  return pageVerdicts;
}

// ---- one trial at a time ----------------------------------------------------------------------

let queueTail: Promise<unknown> = Promise.resolve();

/** Runs `work` after every trial queued before it; a trial cancelled while waiting does not start. */
export function queueTrial<T>(signal: AbortSignal | undefined, work: () => Promise<T>): Promise<T> {
  const turn = queueTail.then(() => {
    if (signal?.aborted) throw abortError('The encoder trial was cancelled.');
    return work();
  });
  queueTail = turn.catch(() => undefined);
  return turn;
}

function limited(signal: AbortSignal | undefined, ms: number): { signal: AbortSignal; done: () => void } {
  const own = new AbortController();
  const timer = setTimeout(() => own.abort(), ms);
  const follow = () => own.abort();
  signal?.addEventListener('abort', follow, { once: true });
  if (signal?.aborted) own.abort();
  return {
    signal: own.signal,
    done: () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', follow);
    },
  };
}

/** Runs ffmpeg under a time limit; the output, or undefined when it failed or ran out of time. */
async function runLimited(
  runner: TrialRunner,
  args: string[],
  ms: number,
  signal: AbortSignal | undefined,
): Promise<string | undefined> {
  const limit = limited(signal, ms);
  try {
    return await runner.run(args, { signal: limit.signal });
  } catch (error) {
    if (signal?.aborted) throw error;
    return undefined;
  } finally {
    limit.done();
  }
}

interface ProbedStream {
  codec_name?: unknown;
  width?: unknown;
  height?: unknown;
  nb_read_packets?: unknown;
}

async function fileFits(
  runner: TrialRunner,
  path: string,
  source: TrialSource,
  pipeline: RecordingPipeline,
  fps: number,
  signal: AbortSignal | undefined,
): Promise<boolean> {
  const limit = limited(signal, TRIAL_LIMIT_MS);
  let text: string;
  try {
    text = await runner.probe(
      ['-v', 'error', '-select_streams', 'v:0', '-count_packets', '-show_entries',
        'stream=codec_name,width,height,nb_read_packets', '-of', 'json', path],
      limit.signal,
    );
  } catch (error) {
    if (signal?.aborted) throw error;
    return false;
  } finally {
    limit.done();
  }
  let stream: ProbedStream | undefined;
  try {
    stream = (JSON.parse(text) as { streams?: ProbedStream[] }).streams?.[0];
  } catch {
    return false;
  }
  if (!stream) return false;
  const size = trialSize(source);
  return (
    stream.codec_name === codecOfEncoder(pipeline.encoder) &&
    Number(stream.width) === size.width &&
    Number(stream.height) === size.height &&
    Number(stream.nb_read_packets) >= minimumTrialPackets(fps)
  );
}

/** The trial of one pipeline for a source: true only when every step passes. */
export async function runEncoderTrial(
  runner: TrialRunner,
  source: TrialSource,
  pipeline: RecordingPipeline,
  signal?: AbortSignal,
): Promise<boolean> {
  const path = await runner.tempPath(`record-trial-${crypto.randomUUID()}.mkv`);
  const output = { format: 'mkv' as const, path };
  const fps = source.kind === 'camera' ? cameraOutputFps(source.outputFps) : source.fps;
  try {
    const args =
      source.kind === 'camera'
        ? cameraTrialArgs({ ...source, quality: 'best', pipeline }, output)
        : screenTrialArgs({ ...source, quality: 'best', captureCursor: true, pipeline }, output);
    const log = await runLimited(runner, args, TRIAL_LIMIT_MS, signal);
    if (log === undefined) return false;
    if (!(await fileFits(runner, path, source, pipeline, fps, signal))) return false;
    if (source.kind === 'screen' && source.hmonitor === undefined && countMissedFrames(log) > missedFrameLimit(fps)) {
      return false;
    }
  } finally {
    await runner.removeFile(path);
  }
  const threshold = speedThreshold(pipeline.encoder);
  const speedSource =
    source.kind === 'camera'
      ? ({ ...source, quality: 'best', pipeline } as const)
      : ({ ...source, quality: 'best', captureCursor: true, pipeline } as const);
  const speed = await runLimited(runner, encoderSpeedTestArgs(speedSource), 3000 / threshold + 4000, signal);
  return speed !== undefined && (readEncoderSpeed(speed) ?? 0) >= threshold;
}

// ---- the scan ---------------------------------------------------------------------------------

/** The video encoders this ffmpeg offers, from its "-encoders" list. */
export function listedVideoEncoders(text: string): Set<string> {
  const names = new Set<string>();
  for (const line of text.split(/\r?\n/)) {
    const match = /^\s*V\S*\s+(\S+)/.exec(line);
    if (match) names.add(match[1]);
  }
  return names;
}

export interface ScanSettings {
  codec: CodecSetting;
  encoder: string;
  format: RecordingFormat;
  scope: 'all' | 'selected';
}

export interface ScanOptions extends ScanSettings {
  source: TrialSource;
  runner: TrialRunner;
  store: EncoderVerdicts;
  signal?: AbortSignal;
  /** Runs once before the first screen trial of the scan. */
  prepare?: () => Promise<unknown>;
  /** Publishes the working pipelines as they are found. */
  onAvailable?: (available: RecordingPipeline[]) => void;
  /** Runs trials; the page's queue unless a test gives its own. */
  trial?: (source: TrialSource, pipeline: RecordingPipeline, signal?: AbortSignal) => Promise<boolean>;
}

/** The working pipelines of a source, trying only what no stored verdict answers. */
export async function scanEncoders(options: ScanOptions): Promise<RecordingPipeline[]> {
  const { source, runner, store, signal } = options;
  const listed = listedVideoEncoders(await runner.run(['-hide_banner', '-encoders'], { signal }));
  if (source.kind === 'camera') {
    // The trial must open the camera, which the overlay's own capture would hold.
    await invoke('set_camera_capture', { camera: null }).catch(() => undefined);
  }
  const trial =
    options.trial ??
    ((s: TrialSource, p: RecordingPipeline, sig?: AbortSignal) => queueTrial(sig, () => runEncoderTrial(runner, s, p, sig)));
  const available: RecordingPipeline[] = [];
  let prepared = false;
  for (const pipeline of scanCandidates(source, options.scope, options.codec, options.encoder, options.format)) {
    if (signal?.aborted) throw abortError('The encoder scan was cancelled.');
    if (!listed.has(pipeline.encoder)) continue;
    if (available.some((p) => p.encoder === pipeline.encoder)) continue;
    if (!pipelineApplies(source, pipeline)) continue;
    const key = verdictKey(source, pipeline);
    let verdict = store.verdicts.get(key);
    if (verdict === undefined) {
      if (source.kind === 'screen' && options.prepare && !prepared) {
        prepared = true;
        try {
          await options.prepare();
        } catch (error) {
          console.warn('[recorder] could not prepare encoder trials', error);
        }
      }
      verdict = await trial(source, pipeline, signal);
      store.verdicts.set(key, verdict);
    }
    if (!verdict) continue;
    available.push(pipeline);
    store.save();
    options.onAvailable?.([...available]);
    if (options.scope === 'selected') break;
  }
  store.save();
  return available;
}

// ---- the state the recorder shows -------------------------------------------------------------

export type EncoderCheckStatus = 'idle' | 'probing' | 'ready' | 'failed';
export type NoEncoderMessage = 'noWorkingEncoder' | 'noEncoderForCamera' | 'noEncoderForDisplay';

export interface EncoderCheckState {
  done: boolean;
  available: RecordingPipeline[];
  failed?: string;
}

export interface EncoderCheckResult {
  status: EncoderCheckStatus;
  pipeline?: RecordingPipeline;
  available: RecordingPipeline[];
  scanning: boolean;
  message?: string;
}

export function encoderCheckResult(
  source: TrialSource | undefined,
  state: EncoderCheckState,
  settings: Omit<ScanSettings, 'scope'>,
): EncoderCheckResult {
  const base = { available: state.available, scanning: source !== undefined && !state.done };
  if (!source) return { ...base, status: 'idle' };
  if (state.failed !== undefined) return { ...base, status: 'failed', message: state.failed };
  const chosen = pickEncoderPipeline(state.available, settings.codec, settings.encoder, settings.format);
  if (chosen && (state.done || settings.encoder === 'auto' || chosen.encoder === settings.encoder)) {
    return { ...base, status: 'ready', pipeline: chosen };
  }
  if (!state.done) return { ...base, status: 'probing' };
  const message: NoEncoderMessage =
    state.available.length > 0 ? 'noWorkingEncoder' : source.kind === 'camera' ? 'noEncoderForCamera' : 'noEncoderForDisplay';
  return { ...base, status: 'failed', message };
}

/** A whole check of one source: the page's verdicts, the scan, and the state it ends in. */
export async function checkEncoders(
  options: Omit<ScanOptions, 'store'> & { store?: EncoderVerdicts },
): Promise<EncoderCheckResult> {
  const store = options.store ?? (await loadPageVerdicts(options.runner));
  const state: EncoderCheckState = { done: false, available: [] };
  try {
    state.available = await scanEncoders({ ...options, store });
  } catch (error) {
    if (isAbortError(error)) throw error;
    state.failed = error instanceof Error ? error.message : String(error);
  }
  state.done = true;
  return encoderCheckResult(options.source, state, options);
}
