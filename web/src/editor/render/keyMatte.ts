// Colour keys in an export: the matte of a keyed colour (the classic key, or the chroma model that
// keys several sampled colours in a chroma-difference space), refined by the clean-background and
// restore-subject levels, an edge shift and a feather, multiplied with the picture's own alpha and
// merged back onto the (despilled) colours.

import type { ChromaKey } from '../../project/model/clipLook';
import { keyNumber } from './filterNumbers';

/** The chroma-difference space both the picture and the key colours are keyed in. */
const CHROMA_MIXER =
  'colorchannelmixer=rr=-0.114572:rg=-0.385428:rb=0.5:ra=0.5:gr=0.5:gg=-0.454153:gb=-0.045847:ga=0.5:br=0.02126:bg=0.07152:bb=0.00722:ba=0';
const MAX_CHROMA_COLOURS = 6;

const hex = (colour: string) => colour.replace(/^#/, '').toLowerCase();

/** A key colour in the chroma-difference space (opaque, so the alpha terms add half of 255). */
export function chromaSpaceColour(colour: string): string {
  const v = parseInt(hex(colour), 16);
  const [r, g, b] = [(v >> 16) & 255, (v >> 8) & 255, v & 255];
  const channel = (x: number) => Math.max(0, Math.min(255, Math.round(x)));
  const out = [
    channel(-0.114572 * r - 0.385428 * g + 0.5 * b + 127.5),
    channel(0.5 * r - 0.454153 * g - 0.045847 * b + 127.5),
    channel(0.02126 * r + 0.07152 * g + 0.00722 * b),
  ];
  return out.map((x) => x.toString(16).padStart(2, '0')).join('');
}

const despill = (key: ChromaKey) =>
  key.spill > 0 && key.target !== 'custom'
    ? `despill=type=${key.target}:mix=0.5:green=${key.target === 'green' ? keyNumber(-key.spill / 100) : 0}:blue=${key.target === 'blue' ? keyNumber(-key.spill / 100) : 0}`
    : '';

const colorKey = (colour: string, key: ChromaKey, blend: number) =>
  `colorkey=color=0x${colour}:similarity=${keyNumber(Math.max(0.00001, key.range / 100))}:blend=${keyNumber(blend)}`;

/** The classic key of one colour, with its despill; "" when the key is off. */
export function colorKeyFilter(key: ChromaKey | undefined): string {
  if (!key?.enabled) return '';
  const blend = key.model === 'chroma' ? Math.min(0.01, key.softness / 100) : key.softness / 100;
  return ['format=rgba', colorKey(hex(key.color), key, blend), despill(key)].filter(Boolean).join(',');
}

/** A matte blur's weight at an offset: a box with fractional ends (the preview's shader takes it as is). */
export const matteBlurWeight = (radius: number, offset: number) => Math.min(1, Math.max(0, radius + 1 - Math.abs(offset)));

/** Blur weights of a radius: the box above, ten steps deep. */
export function blurWeights(radius: number): number[] {
  const c = Math.ceil(radius);
  return Array.from({ length: 2 * c + 1 }, (_, i) => Math.round(matteBlurWeight(radius, i - c) * 10));
}

/** The matte refined from `input`; returns the chains and the refined label. */
export function refineMatte(input: string, key: ChromaKey, suffix: string): { chains: string[]; label: string } {
  const chains: string[] = [];
  let label = input;
  let n = 0;
  const next = () => `[ckref${suffix}_${n++}]`;
  const step = (filter: string) => {
    const out = next();
    chains.push(`${label}${filter}${out}`);
    label = out;
  };
  if (key.cleanBackground || key.restoreSubject) {
    const black = (key.cleanBackground ?? 0) * 0.0049;
    const white = 1 - (key.restoreSubject ?? 0) * 0.0049;
    step(`lut=y='clip((val/255-${keyNumber(black)})/${keyNumber(white - black)},0,1)*255'`);
  }
  const morph = (operation: 'erosion' | 'dilation', radius: number, vertical: boolean) => {
    const pass = `${operation}=coordinates=${vertical ? 66 : 24}`;
    const whole = Math.floor(radius);
    if (whole > 0) step(Array(whole).fill(pass).join(','));
    const q = radius - whole;
    if (q > 1e-9) {
      const keep = next();
      const more = next();
      chains.push(`${label}split=2${keep}${more}`);
      const moved = next();
      chains.push(`${more}${pass}${moved}`);
      const out = next();
      chains.push(`${keep}${moved}blend=all_expr='A*${keyNumber(1 - q)}+B*${keyNumber(q)}'${out}`);
      label = out;
    }
  };
  if (key.edgeShift) {
    const operation = key.edgeShift < 0 ? 'erosion' : 'dilation';
    morph(operation, Math.abs(key.edgeShift), false);
    morph(operation, Math.abs(key.edgeShift), true);
  }
  if (key.feather) {
    const weights = blurWeights(key.feather);
    const c = Math.ceil(key.feather);
    const sum = weights.reduce((a, b) => a + b, 0);
    for (const vertical of [false, true]) {
      const [h, v] = vertical ? [0, c] : [c, 0];
      step(
        `pad=iw+${2 * h}:ih+${2 * v}:${h}:${v},fillborders=left=${h}:right=${h}:top=${v}:bottom=${v}:mode=smear,` +
          `convolution=0m='${weights.join(' ')}':0rdiv=${keyNumber(1 / sum)}:0mode=${vertical ? 'column' : 'row'},crop=iw-${2 * h}:ih-${2 * v}:${h}:${v}`,
      );
    }
  }
  return { chains, label };
}

/** The key's chains from `input`, and the label of the keyed picture; nothing for a key that is off. */
export function keyMatteGraph(input: string, key: ChromaKey | undefined, suffix: string): { chains: string[]; head: string } {
  if (!key?.enabled) return { chains: [], head: input };
  return key.model === 'chroma' ? chromaGraph(input, key, suffix) : classicGraph(input, key, suffix);
}

function classicGraph(input: string, key: ChromaKey, k: string): { chains: string[]; head: string } {
  const refined = refineMatte(`[ckka${k}]`, key, `${k}legacy`);
  return {
    chains: [
      `${input}format=rgba,split=2[cko${k}][cki${k}]`,
      `[cko${k}]alphaextract[ckoa${k}]`,
      `[cki${k}]${colorKeyFilter(key)}[ckk${k}]`,
      `[ckk${k}]split=2[ckkas${k}][ckrgs${k}]`,
      `[ckkas${k}]alphaextract[ckka${k}]`,
      ...refined.chains,
      `[ckoa${k}]${refined.label}blend=all_mode=multiply[cka${k}]`,
      `[ckrgs${k}]format=rgb24[ckrgb${k}]`,
      `[ckrgb${k}][cka${k}]alphamerge[ckout${k}]`,
    ],
    head: `[ckout${k}]`,
  };
}

function chromaGraph(input: string, key: ChromaKey, k: string): { chains: string[]; head: string } {
  const l = (name: string) => `[ck${k}_${name}]`;
  const colours = [...new Set([hex(key.color), ...(key.samples ?? []).map(hex)])].slice(0, MAX_CHROMA_COLOURS);
  const blend = Math.min(0.01, key.softness / 100);
  const chains = [
    `${input}format=rgba,split=3${l('rgbin')}${l('original')}${l('metric')}`,
    `${l('original')}alphaextract${l('originalAlpha')}`,
    `${l('metric')}format=rgb24,format=rgba,${CHROMA_MIXER}${colours.length > 1 ? `,split=${colours.length}${colours.map((_, i) => l(`in${i}`)).join('')}` : l('in0')}`,
    ...colours.map((colour, i) => `${l(`in${i}`)}${colorKey(chromaSpaceColour(`#${colour}`), key, blend)},alphaextract${l(`mask${i}`)}`),
  ];
  let mask = l('mask0');
  for (let i = 1; i < colours.length; i += 1) {
    chains.push(`${mask}${l(`mask${i}`)}blend=all_mode=darken${l(`min${i}`)}`);
    mask = l(`min${i}`);
  }
  const refined = refineMatte(mask, key, k);
  chains.push(
    ...refined.chains,
    `${l('originalAlpha')}${refined.label}blend=all_mode=multiply${l('alpha')}`,
    `${l('rgbin')}${[despill(key), 'format=rgb24'].filter(Boolean).join(',')}${l('rgb')}`,
    `${l('rgb')}${l('alpha')}alphamerge${l('out')}`,
  );
  return { chains, head: l('out') };
}
