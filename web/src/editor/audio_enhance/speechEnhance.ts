// Speech enhancement: a chain of ffmpeg runs and, where the build has it, one noise-removal job of
// the core, that writes a cleaned copy of a clip's whole source sound into "enhanced-audio". The
// model's denoised sound is kept as FLAC, so a new strength remixes it without running the model
// again. The result is aligned to the whole source, so the clip's in and out points apply unchanged.

import { askedOnce, runCoreJob } from '../../core';
import { abortError, FFMPEG_CANCELLED, type FfmpegRunner } from '../../media/ffmpegRunner';
import { SOUND_ON_FILE_TIMELINE } from '../../media/pcm';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { ensureFolder, fileSize, projectsFolder, renameWithRetry } from '../../project/store/files';
import { clipLoudnessArgs, normalizeGain, parseLoudnessShort, type LoudnessShort } from '../render/loudness';
import { scratchNames } from './scratchFiles';

export type EnhanceStage =
  | 'waitingToEnhance'
  | 'waitingToAdjust'
  | 'analyzingSpeech'
  | 'removingNoise'
  | 'smoothingSpeech'
  | 'reducingAndSmoothingSpeech'
  | 'matchingLoudness';

export const STAGE_TEXT: Record<EnhanceStage, string> = {
  waitingToEnhance: 'Preparing speech enhancement…',
  waitingToAdjust: 'Preparing speech adjustment…',
  analyzingSpeech: 'Analyzing speech…',
  removingNoise: 'Removing background noise… {{percent}}%',
  smoothingSpeech: 'Smoothing speech…',
  reducingAndSmoothingSpeech: 'Reducing noise and smoothing speech…',
  matchingLoudness: 'Matching loudness…',
};

export type EnhanceFailureCode =
  | 'selectAudioClip'
  | 'noAudibleSpeech'
  | 'noiseRemovalNoOutput'
  | 'audioCleanupNoOutput'
  | 'noSpeechAfterCleanup'
  | 'enhancedAudioTimingUnverified';

/** A failure the interface names by its code. */
export class ProcessingFailure extends Error {
  constructor(
    readonly code: EnhanceFailureCode,
    message: string,
  ) {
    super(message);
    this.name = 'ProcessingFailure';
  }
}

const FAILURE_TEXT: Record<EnhanceFailureCode, string> = {
  selectAudioClip: 'Select a clip with audio.',
  noAudibleSpeech: 'No audible speech could be measured in this clip.',
  noiseRemovalNoOutput: 'Noise removal did not produce a file.',
  audioCleanupNoOutput: 'Audio cleanup did not produce a file.',
  noSpeechAfterCleanup: 'No audible speech remained after cleanup. Your original was kept.',
  enhancedAudioTimingUnverified: 'Enhanced audio could not be verified without changing its timing.',
};
const fail = (code: EnhanceFailureCode, message = FAILURE_TEXT[code]) => new ProcessingFailure(code, message);

export const STRENGTH_PRESETS = { light: 30, normal: 60, strong: 100 } as const;

/** The original sound's share mixed back in at strength s: 0 at 100, 10^(-0.4·s/20) below. */
export function originalShare(strength: unknown): number {
  const s = typeof strength === 'number' && Number.isFinite(strength) ? Math.round(Math.min(100, Math.max(0, strength))) : 100;
  return s === 100 ? 0 : 10 ** (-(0.4 * s) / 20);
}

// ---- speech denoise jobs of the core ----

/** Whether the build can remove noise with its model; asked once per page. */
export const speechDenoiseAvailable = askedOnce('speech_denoise_available', 'speech-denoise');

export async function runSpeechDenoise(
  inputPath: string,
  outputPath: string,
  { signal, onProgress }: { signal?: AbortSignal; onProgress?: (fraction: number) => void } = {},
): Promise<void> {
  const jobId = crypto.randomUUID();
  await runCoreJob<{ jobId?: string; fraction?: number }>(
    {
      event: 'speech-denoise-progress',
      command: 'denoise_speech',
      args: { job: { jobId, inputPath, outputPath } },
      cancel: 'cancel_speech_denoise',
      cancelArgs: { jobId },
      cancelWarning: '[speech-denoise] cancel failed',
      progress: (payload) => (payload?.jobId === jobId && typeof payload.fraction === 'number' ? payload.fraction : undefined),
    },
    signal,
    onProgress,
  );
}

// ---- ffmpeg arguments ----

const PROGRESS = ['-progress', 'pipe:1', '-nostats'];
const SEPARATE = 'Enhancement must write a separate audio file.';
const BAD_DURATION = 'Invalid source duration.';

const audioMap = (streamIndex?: number) =>
  streamIndex !== undefined && Number.isInteger(streamIndex) && streamIndex >= 0 ? `0:${streamIndex}` : '0:a:0';

function checked(duration: number, output: string, ...inputs: string[]) {
  if (inputs.includes(output)) throw new Error(SEPARATE);
  if (!(typeof duration === 'number' && Number.isFinite(duration) && duration > 0)) throw new Error(BAD_DURATION);
}

// Filter text numbers: times with exactly 6 decimals, other values with at most 8.
const time = (seconds: number) => seconds.toFixed(6);
const num = (value: number) => String(Math.round(value * 1e8) / 1e8);
const padTrim = (duration: number) => `apad=whole_dur=${time(duration)},atrim=end=${time(duration)}`;

export function decodeArgs(source: string, output: string, duration: number, streamIndex?: number): string[] {
  checked(duration, output, source);
  return ['-hide_banner', '-y', '-i', source, '-map', audioMap(streamIndex), '-vn',
    '-af', `${SOUND_ON_FILE_TIMELINE},aresample=48000,${padTrim(duration)}`, '-ar', '48000', '-ac', '1', '-c:a', 'pcm_f32le', '-f', 'f32le', ...PROGRESS, output];
}

export function flacArgs(input: string, output: string): string[] {
  if (input === output) throw new Error(SEPARATE);
  return ['-hide_banner', '-y', '-f', 'f32le', '-ar', '48000', '-ac', '1', '-i', input,
    '-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24', output];
}

export function mixArgs(denoised: string, source: string, output: string, duration: number, share: number, chain: string, streamIndex?: number): string[] {
  checked(duration, output, denoised, source);
  const a = padTrim(duration);
  const p = `${SOUND_ON_FILE_TIMELINE},aresample=48000,aformat=channel_layouts=mono,${a}`;
  const t = `${chain},${a},pan=stereo|c0=c0|c1=c0[out]`;
  const original = streamIndex !== undefined && Number.isInteger(streamIndex) && streamIndex >= 0 ? `[1:${streamIndex}]` : '[1:a:0]';
  const graph =
    share === 0 ? `[0:a:0]${p},${t}`
    : share === 1 ? `${original}${p},${t}`
    : `[0:a:0]${p},volume=${num(1 - share)}[clean];${original}${p},volume=${num(share)}[original];[clean][original]amix=inputs=2:normalize=0,${t}`;
  return ['-hide_banner', '-y', '-i', denoised, '-i', source, '-filter_complex', graph, '-map', '[out]',
    '-ar', '48000', '-ac', '2', '-c:a', 'pcm_f32le', ...PROGRESS, output];
}

export function renderArgs(input: string, output: string, chain: string, sampleFormat: 'float' | 's16', duration?: number, streamIndex?: number): string[] {
  checked(duration ?? 1, output, input);
  const filter = [SOUND_ON_FILE_TIMELINE, chain, duration === undefined ? '' : padTrim(duration)].filter(Boolean).join(',');
  return ['-hide_banner', '-y', '-i', input, '-map', audioMap(streamIndex), '-vn', '-af', filter,
    '-ar', '48000', '-ac', '2', '-c:a', sampleFormat === 'float' ? 'pcm_f32le' : 'pcm_s16le', ...PROGRESS, output];
}

// ---- measurement and chains ----

export interface SpeechMeasurement extends LoudnessShort {
  noiseTrough?: number;
}

/** The clip's loudness with the quietest 0.1 s stretch of its sound. */
export async function measureSpeech(runner: FfmpegRunner, span: { in: number; out: number }, path: string, signal: AbortSignal, streamIndex?: number): Promise<SpeechMeasurement | undefined> {
  const args = clipLoudnessArgs(span, path, streamIndex);
  const filter = args.indexOf('-af') + 1;
  args[filter] = `astats=metadata=0:reset=0:length=0.1,${args[filter]}`;
  const output = await runner.run(args, { signal, background: true, totalDuration: span.out - span.in });
  const short = parseLoudnessShort(output);
  if (!short) return undefined;
  const troughs = [...output.matchAll(/RMS trough dB: (-?[\d.]+|-inf)/g)].map((m) => Number(m[1])).filter(Number.isFinite);
  return troughs.length > 0 ? { ...short, noiseTrough: Math.min(...troughs) } : short;
}

const gainOf = (m: LoudnessShort, loudTarget: number, peakTarget: number) =>
  Number.isFinite(m.integrated) ? normalizeGain(m, 'loudness', loudTarget) : normalizeGain(m, 'peak', peakTarget);
const factor = (gainDb: number) => num(10 ** (gainDb / 20));

export function smoothingChain(m: SpeechMeasurement, denoised: boolean): string {
  const gain = gainOf(m, -20, -10);
  const floor =
    m.noiseTrough !== undefined && Number.isFinite(m.noiseTrough) && m.noiseTrough < m.integrated - 12
      ? Math.min(-35, Math.max(-70, m.noiseTrough + gain.gainDb + 2))
      : -45;
  const parts = ['aresample=48000', `volume=${factor(gain.gainDb)}`, 'highpass=f=70:p=2'];
  if (!denoised) parts.push('lowpass=f=16000:p=2', `afftdn=nr=18:nf=${num(floor)}:tn=0:gs=8`);
  parts.push('acompressor=threshold=0.1:ratio=2.5:attack=20:release=200:makeup=1:knee=2.828427:link=maximum:detection=rms');
  return parts.join(',');
}

export const loudnessChain = (m: LoudnessShort) =>
  `volume=${factor(gainOf(m, -16, -6).gainDb)},alimiter=limit=0.891250938:level=false:latency=true:attack=5:release=80`;

// ---- the pipeline ----

export interface EnhanceOptions {
  signal: AbortSignal;
  onStage?: (text: string, display: { code: EnhanceStage; percent?: number }) => void;
  runner: FfmpegRunner;
  strength?: number;
  reuse?: AudioEnhancement;
  /** For tests: the core's job; the real one by default. */
  denoise?: typeof runSpeechDenoise;
  denoiseAvailable?: () => Promise<boolean>;
}

const hasFile = async (path: string | undefined) => path !== undefined && ((await fileSize(path)) ?? 0) > 0;

export async function enhanceClipSpeech(clip: ProjectClip, source: ProjectSource, options: EnhanceOptions): Promise<AudioEnhancement> {
  const { signal, runner, onStage } = options;
  const strength = options.strength ?? 100;
  const check = () => {
    if (signal.aborted) throw signal.reason ?? abortError(FFMPEG_CANCELLED);
  };
  const stage = (code: EnhanceStage, percent?: number) =>
    onStage?.(STAGE_TEXT[code].replace('{{percent}}', String(percent ?? 0)), percent === undefined ? { code } : { code, percent });
  check();
  if (source.info.hasAudio === false || clip.audioEnabled === false) throw fail('selectAudioClip');
  const path = source.audioPath ?? source.sourcePath;
  const streamIndex = source.info.audioStreamIndex;
  const duration = source.info.duration;
  const reused = (await hasFile(options.reuse?.denoisedPath)) ? options.reuse?.denoisedPath : undefined;
  const runModel = reused === undefined && (await (options.denoiseAvailable ?? speechDenoiseAvailable)());
  check();

  const u = crypto.randomUUID();
  const folder = await ensureFolder(`${await projectsFolder()}/enhanced-audio`);
  const names = scratchNames(u);
  const noisy = await runner.tempPath(names.noisy);
  const denoisedRaw = await runner.tempPath(names.denoised);
  const clean = await runner.tempPath(names.clean);
  const part = `${folder}/speech-${u}.part.wav`;
  const result = `${folder}/speech-${u}.wav`;
  const flac = `${folder}/speech-${u}.denoised.flac`;
  let finished = false;
  try {
    stage('analyzingSpeech');
    const measured = await measureSpeech(runner, clip, path, signal, streamIndex);
    check();
    if (!measured) throw fail('noAudibleSpeech');

    let denoised = reused;
    if (runModel) {
      stage('removingNoise', 0);
      await runner.run(decodeArgs(path, noisy, duration, streamIndex), { signal, background: true, totalDuration: duration });
      check();
      await (options.denoise ?? runSpeechDenoise)(noisy, denoisedRaw, { signal, onProgress: (f) => stage('removingNoise', Math.round(f * 100)) });
      check();
      if (!(await hasFile(denoisedRaw))) throw fail('noiseRemovalNoOutput');
      await runner.run(flacArgs(denoisedRaw, flac), { signal, background: true });
      check();
      if (!(await hasFile(flac))) throw fail('noiseRemovalNoOutput');
      denoised = flac;
    }

    if (denoised !== undefined) {
      stage('smoothingSpeech');
      await runner.run(mixArgs(denoised, path, clean, duration, originalShare(strength), smoothingChain(measured, true), streamIndex), { signal, background: true, totalDuration: duration });
    } else {
      stage('reducingAndSmoothingSpeech');
      await runner.run(renderArgs(path, clean, smoothingChain(measured, false), 'float', duration, streamIndex), { signal, background: true, totalDuration: duration });
    }
    check();
    if (!(await hasFile(clean))) throw fail('audioCleanupNoOutput');

    stage('matchingLoudness');
    const after = await measureSpeech(runner, clip, clean, signal);
    check();
    if (!after) throw fail('noSpeechAfterCleanup');
    await runner.run(renderArgs(clean, part, loudnessChain(after), 's16', duration), { signal, background: true, totalDuration: duration });
    check();
    if (!(await hasFile(part))) throw fail('audioCleanupNoOutput', 'Enhancement did not produce a file.');

    const probed = JSON.parse(await runner.probe(['-v', 'error', '-show_streams', '-show_format', '-of', 'json', part], signal)) as {
      streams?: Array<{ codec_type?: string; channels?: number; sample_rate?: string | number }>;
      format?: { duration?: string | number };
    };
    check();
    const audio = probed.streams?.find((s) => s.codec_type === 'audio');
    const probedDuration = Number(probed.format?.duration);
    if (!audio || audio.channels !== 2 || Number(audio.sample_rate) !== 48000 || !(probedDuration > 0) || Math.abs(probedDuration - duration) > 0.1) {
      throw fail('enhancedAudioTimingUnverified');
    }
    await renameWithRetry(part, result, signal);
    finished = true;
    const record: AudioEnhancement = { version: 1, path: result };
    if (denoised !== undefined) {
      if (strength !== 100) record.strength = strength;
      record.denoisedPath = denoised;
    }
    return record;
  } finally {
    for (const file of [noisy, denoisedRaw, clean, part]) await runner.removeFile(file);
    if (!finished) {
      await runner.removeFile(result);
      if (runModel) await runner.removeFile(flac);
    }
  }
}

/** Deletes a result's files, keeping a denoised file that `keep` still uses. */
export async function discardEnhancement(runner: FfmpegRunner, record: AudioEnhancement, keep?: AudioEnhancement): Promise<void> {
  await runner.removeFile(record.path);
  if (record.denoisedPath !== undefined && record.denoisedPath !== keep?.denoisedPath) await runner.removeFile(record.denoisedPath);
}
