// A clip's tone and pan in an export: the channel choice and pan as one per-sample expression, and
// the equaliser bands (low cut, bass, mid, treble) as biquads with the cookbook designs the preview's
// equaliser uses. Still bands are fixed biquads; keyframed bands recompute their coefficients per
// sample from the keyframed value, each channel keeping its own two-sample history.

import { expressionNumber as n, keyframeExpression, type KeyframeTracks } from '../../project/model/keyframes';
import { stereoAsHeard } from './heardStereo';

export const TONE_SAMPLE_RATE = 48000;
const BANDS = ['lowCut', 'bass', 'mid', 'treble'] as const;
type Band = (typeof BANDS)[number];
const CENTRE: Record<Exclude<Band, 'lowCut'>, number> = { bass: 200, mid: 1000, treble: 4000 };
const Q_OF = (band: Band) => (band === 'mid' ? 1 : Math.SQRT1_2);

export interface ToneClip {
  keyframes?: KeyframeTracks;
  audioSettings?: Record<string, unknown>;
  sourceAudioChannels?: number;
}

interface Coefficients {
  b0: number;
  b1: number;
  b2: number;
  a0: number;
  a1: number;
  a2: number;
}

/** The cookbook biquad of a band at a fixed value (frequency for the low cut, gain in dB otherwise). */
export function bandCoefficients(band: Band, value: number): Coefficients {
  const frequency = band === 'lowCut' ? value : CENTRE[band];
  const A = band === 'lowCut' ? 1 : 10 ** (value / 40);
  const w = (2 * Math.PI * frequency) / TONE_SAMPLE_RATE;
  const cos = Math.cos(w);
  const alpha = Math.sin(w) / (2 * Q_OF(band));
  const s = 2 * Math.sqrt(A) * alpha;
  switch (band) {
    case 'lowCut':
      return { b0: (1 + cos) / 2, b1: -(1 + cos), b2: (1 + cos) / 2, a0: 1 + alpha, a1: -2 * cos, a2: 1 - alpha };
    case 'mid':
      return { b0: 1 + alpha * A, b1: -2 * cos, b2: 1 - alpha * A, a0: 1 + alpha / A, a1: -2 * cos, a2: 1 - alpha / A };
    case 'bass':
      return {
        b0: A * (A + 1 - (A - 1) * cos + s),
        b1: 2 * A * (A - 1 - (A + 1) * cos),
        b2: A * (A + 1 - (A - 1) * cos - s),
        a0: A + 1 + (A - 1) * cos + s,
        a1: -2 * (A - 1 + (A + 1) * cos),
        a2: A + 1 + (A - 1) * cos - s,
      };
    case 'treble':
      return {
        b0: A * (A + 1 + (A - 1) * cos + s),
        b1: -2 * A * (A - 1 + (A + 1) * cos),
        b2: A * (A + 1 + (A - 1) * cos - s),
        a0: A + 1 - (A - 1) * cos + s,
        a1: 2 * (A - 1 - (A + 1) * cos),
        a2: A + 1 - (A - 1) * cos - s,
      };
  }
}

const coefficient = (v: number) => String(Math.round(v * 1e12) / 1e12);

function staticBand(band: Band, value: number): string {
  const c = bandCoefficients(band, value);
  return `biquad=b0=${coefficient(c.b0)}:b1=${coefficient(c.b1)}:b2=${coefficient(c.b2)}:a0=${coefficient(c.a0)}:a1=${coefficient(c.a1)}:a2=${coefficient(c.a2)}:precision=f64`;
}

/** The same designs as expressions of registers 5..8 (A, cos ω, α, 2√A·α). */
function symbolicCoefficients(band: Band): Record<keyof Coefficients, string> {
  const A = 'ld(5)';
  const cos = 'ld(6)';
  const alpha = 'ld(7)';
  const s = 'ld(8)';
  switch (band) {
    case 'lowCut':
      return { b0: `(1+${cos})/2`, b1: `(-(1+${cos}))`, b2: `(1+${cos})/2`, a0: `(1+${alpha})`, a1: `(-2*${cos})`, a2: `(1-${alpha})` };
    case 'mid':
      return { b0: `(1+${alpha}*${A})`, b1: `(-2*${cos})`, b2: `(1-${alpha}*${A})`, a0: `(1+${alpha}/${A})`, a1: `(-2*${cos})`, a2: `(1-${alpha}/${A})` };
    case 'bass':
      return {
        b0: `${A}*(${A}+1-(${A}-1)*${cos}+${s})`,
        b1: `2*${A}*(${A}-1-(${A}+1)*${cos})`,
        b2: `${A}*(${A}+1-(${A}-1)*${cos}-${s})`,
        a0: `(${A}+1+(${A}-1)*${cos}+${s})`,
        a1: `(-2*(${A}-1+(${A}+1)*${cos}))`,
        a2: `(${A}+1+(${A}-1)*${cos}-${s})`,
      };
    case 'treble':
      return {
        b0: `${A}*(${A}+1+(${A}-1)*${cos}+${s})`,
        b1: `(-2*${A}*(${A}-1+(${A}+1)*${cos}))`,
        b2: `${A}*(${A}+1+(${A}-1)*${cos}-${s})`,
        a0: `(${A}+1-(${A}-1)*${cos}+${s})`,
        a1: `(2*(${A}-1-(${A}+1)*${cos}))`,
        a2: `(${A}+1-(${A}-1)*${cos}-${s})`,
      };
  }
}

/** One per-sample biquad over both channels whose coefficients follow the band's keyframes. */
export function keyframedToneFilter(clip: ToneClip, band: Band, time: string): string {
  const fallback = Number(clip.audioSettings?.[band] ?? 0);
  const V = keyframeExpression(band, clip.keyframes?.[band], time, fallback);
  const frequency = band === 'lowCut' ? `max(0,${V})` : String(CENTRE[band]);
  const gain = band === 'lowCut' ? '1' : `pow(10,(${V})/40)`;
  const w = `(2*PI*${frequency}/${TONE_SAMPLE_RATE})`;
  const c = symbolicCoefficients(band);
  const channel = (index: number) => {
    const x = `val(${index})`;
    const setup = `st(5,${gain});st(6,cos(${w}));st(7,sin(${w})/(2*${n(Q_OF(band))}));st(8,2*sqrt(ld(5))*ld(7))`;
    const filtered = `(${c.b0}*${x}+${c.b1}*ld(1)+${c.b2}*ld(2)-${c.a1}*ld(3)-${c.a2}*ld(4))/${c.a0}`;
    const y = band === 'lowCut' ? `if(lte(${V},0),${x},${filtered})` : filtered;
    return `${setup};st(0,${y});st(2,ld(1));st(1,${x});st(4,ld(3));st(3,ld(0));ld(0)`;
  };
  return `aeval=exprs='${channel(0)}|${channel(1)}':channel_layout=stereo`;
}

const keyed = (clip: ToneClip, name: string) => (clip.keyframes?.[name]?.length ?? 0) > 0;

/**
 * The tone chain of a clip's sound from its clip time `start + t × rate`: nothing beyond the mute
 * unless a pan, a channel choice or a band is set or keyframed, or `stereo` asks for the sound as
 * 48 kHz stereo (which the dynamics that follow expect).
 */
export function toneFilterChain(clip: ToneClip, start: number, rate: number, stereo = false): string {
  const settings = clip.audioSettings ?? {};
  const muted = settings.muted === true ? 'volume=0' : '';
  const value = (name: string) => Number(settings[name] ?? 0);
  const shaped =
    settings.channels === 'left' ||
    settings.channels === 'right' ||
    ['pan', ...BANDS].some((name) => value(name) !== 0 || keyed(clip, name));
  if (!shaped && !stereo) return muted;
  const stages = [stereoAsHeard(clip.sourceAudioChannels), `aresample=${TONE_SAMPLE_RATE}`];
  if (!shaped) return [...stages, muted].filter(Boolean).join(',');
  const time = `(${n(start)}+t*${n(rate)})`;
  const pan = keyed(clip, 'pan') ? `(${keyframeExpression('pan', clip.keyframes?.pan, time, value('pan'))})/100` : n(value('pan') / 100);
  const left = settings.channels === 'right' ? 'val(1)' : 'val(0)';
  const right = settings.channels === 'left' ? 'val(0)' : 'val(1)';
  stages.push(`aeval=exprs='${left}*(1-max(0,${pan}))|${right}*(1+min(0,${pan}))':channel_layout=stereo`);
  for (const band of BANDS) {
    if (keyed(clip, band)) stages.push(keyframedToneFilter(clip, band, time));
    else if (value(band) !== 0) {
      // ffmpeg 5.1 passes sound through a biquad unfiltered when it comes straight from "aeval",
      // whose output layout stays unnamed until a format step names it.
      if (stages[stages.length - 1].startsWith('aeval=')) stages.push('aformat=channel_layouts=stereo');
      stages.push(staticBand(band, value(band)));
    }
  }
  if (muted) stages.push(muted);
  return stages.join(',');
}
