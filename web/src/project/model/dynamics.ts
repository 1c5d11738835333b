// A clip's dynamics (compressor, noise reduction, limiter) in one definition: the per-sample
// processor the preview runs and the encoder expression the export writes compute the same thing,
// so that what is heard while editing is what the exported file holds. Both follow one envelope of
// the louder channel (fast attack, slow release) and multiply both channels by one gain.

import { clampNumber, roundTo } from './values';
import { expressionNumber as n, keyframeExpression, type KeyframeTracks } from './keyframes';

export const DYNAMICS_SAMPLE_RATE = 48000;
const ATTACK_SEC = 0.005;
const RELEASE_SEC = 0.15;
/** Half the width of the compressor's soft knee, in dB. */
const KNEE_HALF_DB = 3;

const NUMBERS = {
  compressorThreshold: { min: -60, max: 0, fallback: -24 },
  compressorRatio: { min: 1, max: 12, fallback: 4 },
  compressorMakeup: { min: 0, max: 12, fallback: 0 },
  noiseThreshold: { min: -80, max: -20, fallback: -45 },
  limiterCeiling: { min: -12, max: 0, fallback: -1 },
} as const;
type DynamicsNumber = keyof typeof NUMBERS;

export interface Dynamics {
  compressor: boolean;
  noiseReduction: boolean;
  limiter: boolean;
  compressorThreshold: number;
  compressorRatio: number;
  compressorMakeup: number;
  noiseThreshold: number;
  limiterCeiling: number;
}

/** The dynamics of a clip's sound settings: flags only when exactly true, numbers clamped and rounded to 0.1. */
export function dynamicsOf(settings: Record<string, unknown> | undefined): Dynamics {
  const s = settings ?? {};
  const number = (name: DynamicsNumber) => {
    const spec = NUMBERS[name];
    return roundTo(clampNumber(s[name], spec.min, spec.max, spec.fallback), 1);
  };
  return {
    compressor: s.compressor === true,
    noiseReduction: s.noiseReduction === true,
    limiter: s.limiter === true,
    compressorThreshold: number('compressorThreshold'),
    compressorRatio: number('compressorRatio'),
    compressorMakeup: number('compressorMakeup'),
    noiseThreshold: number('noiseThreshold'),
    limiterCeiling: number('limiterCeiling'),
  };
}

export const dynamicsOn = (d: Dynamics) => d.compressor || d.noiseReduction || d.limiter;

/** The envelope's smoothing coefficient for a time constant at a sample rate. */
const smoothing = (sampleRate: number, seconds: number) => Math.exp(-1 / (sampleRate * seconds));

const dB = (gain: number) => 10 ** (gain / 20);

/** The compressor's gain reduction in dB for a level `over` dB above its threshold. */
export function kneeReduction(over: number, ratio: number): number {
  const slope = 1 - 1 / ratio;
  if (over <= -KNEE_HALF_DB) return 0;
  if (over >= KNEE_HALF_DB) return slope * over;
  return (slope * (over + KNEE_HALF_DB) ** 2) / (4 * KNEE_HALF_DB);
}

/** The processor of one stream of stereo samples; its envelope starts at 0 and `reset` returns it there. */
export class DynamicsProcessor {
  #envelope = 0;
  readonly #attack: number;
  readonly #release: number;

  constructor(
    public settings: Dynamics,
    sampleRate: number = DYNAMICS_SAMPLE_RATE,
  ) {
    this.#attack = smoothing(sampleRate, ATTACK_SEC);
    this.#release = smoothing(sampleRate, RELEASE_SEC);
  }

  reset(): void {
    this.#envelope = 0;
  }

  /** The gain of the next sample pair. */
  gain(left: number, right: number): number {
    const d = this.settings;
    const x = Math.max(Math.abs(left), Math.abs(right));
    const a = x > this.#envelope ? this.#attack : this.#release;
    this.#envelope = a * this.#envelope + (1 - a) * x;
    const over = 20 * Math.log10(Math.max(this.#envelope, 1e-12)) - d.compressorThreshold;
    const reduction = d.compressor ? kneeReduction(over, d.compressorRatio) : 0;
    const makeup = d.compressor ? d.compressorMakeup : 0;
    const gate = d.noiseReduction ? Math.max(0.01, Math.min(1, this.#envelope / dB(d.noiseThreshold)) ** 2) : 1;
    let gain = gate * dB(makeup - reduction);
    if (d.limiter && x > 0) gain = Math.min(gain, dB(d.limiterCeiling) / x);
    return gain;
  }

  /** Processes planar channels in place (a mono input is one channel heard on both sides). */
  process(channels: Float32Array[]): void {
    const left = channels[0];
    if (!left) return;
    const right = channels[1] ?? left;
    for (let i = 0; i < left.length; i += 1) {
      const g = this.gain(left[i]!, right[i]!);
      left[i]! *= g;
      if (right !== left) right[i]! *= g;
    }
  }
}

export interface DynamicsClip {
  audioSettings?: Record<string, unknown>;
  keyframes?: KeyframeTracks;
}

/**
 * The encoder form of the dynamics for sound at 48 kHz stereo whose clip time is
 * `origin + t × rate`: one per-sample expression per channel, each keeping the envelope in its
 * registers (0 detector, 1 envelope, 2 coefficient, 3 gain, 4 level over threshold). "" when off.
 */
export function dynamicsFilter(clip: DynamicsClip, origin: number, rate: number): string {
  const d = dynamicsOf(clip.audioSettings);
  if (!dynamicsOn(d)) return '';
  const time = `(${n(origin)}+t*${n(rate)})`;
  const value = (name: DynamicsNumber) => {
    const keys = clip.keyframes?.[name];
    if (!keys || keys.length === 0) return n(d[name]);
    const spec = NUMBERS[name];
    return `(clip(${keyframeExpression(name, keys, time, d[name])},${n(spec.min)},${n(spec.max)}))`;
  };
  // The coefficients in full: six decimals would shift the time constants the preview uses.
  const attack = String(smoothing(DYNAMICS_SAMPLE_RATE, ATTACK_SEC));
  const release = String(smoothing(DYNAMICS_SAMPLE_RATE, RELEASE_SEC));
  const ratio = value('compressorRatio');
  const slope = `(1-1/${ratio})`;
  const reduction = d.compressor
    ? `if(lte(ld(4),-${KNEE_HALF_DB}),0,if(gte(ld(4),${KNEE_HALF_DB}),${slope}*ld(4),${slope}*pow(ld(4)+${KNEE_HALF_DB},2)/${4 * KNEE_HALF_DB}))`
    : '0';
  const makeup = d.compressor ? value('compressorMakeup') : '0';
  const gate = d.noiseReduction ? `max(0.01,pow(min(1,ld(1)/pow(10,${value('noiseThreshold')}/20)),2))` : '1';
  const update = [
    'st(0,max(abs(val(0)),abs(val(1))))',
    `st(2,if(gt(ld(0),ld(1)),${attack},${release}))`,
    'st(1,ld(2)*ld(1)+(1-ld(2))*ld(0))',
    `st(4,20*log(max(ld(1),1e-12))/${Math.LN10}-(${value('compressorThreshold')}))`,
    `st(3,${gate}*pow(10,(${makeup}-(${reduction}))/20))`,
  ].join(';');
  const gain = d.limiter ? `min(ld(3),pow(10,${value('limiterCeiling')}/20)/max(ld(0),1e-12))` : 'ld(3)';
  return `aeval=exprs='${update};val(0)*${gain}|${update};val(1)*${gain}':channel_layout=stereo,aformat=channel_layouts=stereo`;
}
