// Storyline transitions in an export: each transition takes its two clips as placed on the timeline,
// cuts both to the transition's span on the frame grid (the outgoing side holding its last frame
// after the cut, the incoming its first before it), blends them with one per-pixel expression and
// draws the blend over the joined storyline picture inside the span.

import { easeCubic } from '../../project/model/clipLook';
import { easeExpression, expressionNumber as n } from '../../project/model/keyframes';
import { LIGHT_SPOTS, transitionMotion, transitionMotionExpression, type MotionKind, type Motion } from '../../project/model/transitionMotion';
import type { FittedTransition } from '../../project/model/transitions';
import { rateText, seconds } from './filterNumbers';

export const missingPartner = (clipId: string) => `Transition for clip ${clipId} is missing its resolved partner picture.`;

/** A clip's picture at its timeline place, and the transition it starts (if any). */
export interface TransitionMaterial {
  clipId: string;
  label: string;
  transition?: FittedTransition;
}

const sample = (side: 'a' | 'b', x: string, y: string) =>
  `if(eq(PLANE,0),${side}0(${x},${y}),if(eq(PLANE,1),${side}1(${x},${y}),if(eq(PLANE,2),${side}2(${x},${y}),${side}3(${x},${y}))))`;

/** The blend of a kind at eased progress `r` (an expression; 0 shows the outgoing side only). */
export function transitionExpression(transition: Pick<FittedTransition, 'kind' | 'direction'>, r: string): string {
  const R = `(${r})`;
  switch (transition.kind) {
    case 'wipe':
      switch (transition.direction) {
        case 'right':
          return `if(lt(X,W*${R}),B,A)`;
        case 'up':
          return `if(gte(Y,H*(1-${R})),B,A)`;
        case 'down':
          return `if(lt(Y,H*${R}),B,A)`;
        default:
          return `if(gte(X,W*(1-${R})),B,A)`;
      }
    case 'push':
      switch (transition.direction) {
        case 'right':
          return `if(gte(X,W*${R}),${sample('a', `X-W*${R}`, 'Y')},${sample('b', `X+W*(1-${R})`, 'Y')})`;
        case 'up':
          return `if(lt(Y,H*(1-${R})),${sample('a', 'X', `Y+H*${R}`)},${sample('b', 'X', `Y-H*(1-${R})`)})`;
        case 'down':
          return `if(gte(Y,H*${R}),${sample('a', 'X', `Y-H*${R}`)},${sample('b', 'X', `Y+H*(1-${R})`)})`;
        default:
          return `if(lt(X,W*(1-${R})),${sample('a', `X+W*${R}`, 'Y')},${sample('b', `X-W*(1-${R})`, 'Y')})`;
      }
    case 'zoom': {
      const z = transition.direction === 'out' ? -0.2 : 0.2;
      const o = `(1+${z}*${R})`;
      const s = `(1+${z}*(1-${R}))`;
      const at = (k: string) => [`(W/2+(X-W/2)/${k})`, `(H/2+(Y-H/2)/${k})`] as const;
      const inside = ([x, y]: readonly [string, string]) => `between(${x},0,W-1)*between(${y},0,H-1)`;
      const outgoing = `if(${inside(at(o))},${sample('a', ...at(o))},B)`;
      const incoming = `if(${inside(at(s))},${sample('b', ...at(s))},A)`;
      return `(${outgoing})*(1-${R})+(${incoming})*${R}`;
    }
    case 'whip':
    case 'blur': {
      const side = (name: 'a' | 'b', motion: Motion<string>) =>
        sample(name, `clip(W/2+(X-W/2-W*${motion.x})/${motion.scale},0,W-1)`, `clip(H/2+(Y-H/2-H*${motion.y})/${motion.scale},0,H-1)`);
      const outgoing = transitionMotionExpression(transition.kind, R, false, transition.direction);
      const incoming = transitionMotionExpression(transition.kind, R, true, transition.direction);
      return `(${side('a', outgoing)})*(1-${incoming.mix})+(${side('b', incoming)})*${incoming.mix}`;
    }
    case 'lightLeak':
      return lightSpots(`A*(1-${R})+B*${R}`, transitionMotionExpression('lightLeak', R, true));
    default:
      return `A*(1-${R})+B*${R}`;
  }
}

/** Screens the light spots over a blend `v`, each plane with its own share of the spot colours. */
function lightSpots(v: string, motion: Motion<string>): string {
  const lit = (colourOf: (spot: (typeof LIGHT_SPOTS)[number]) => number) =>
    LIGHT_SPOTS.reduce((value, spot) => {
      const reach = `max(0,1-hypot(((X/W)-(${motion.lightX}+${n(spot.offsetX)}))/${n(spot.rx)},((Y/H)-${n(spot.y)})/${n(spot.ry)}))`;
      return `(255-(255-(${value}))*(1-${n(colourOf(spot) * spot.gain)}*${motion.light}*${reach}))`;
    }, v);
  // The pictures are planar G, B, R and alpha.
  return `if(eq(PLANE,0),${lit((s) => s.colour[1])},if(eq(PLANE,1),${lit((s) => s.colour[2])},if(eq(PLANE,2),${lit((s) => s.colour[0])},${lit(() => 1)})))`;
}

export const BLUR_NEEDS_SIZE = 'Blurred transitions need known output dimensions.';

/**
 * The moving blur of a whip or blur transition over its blended picture (time 0 at the blend's
 * first frame `first`): one command whenever a frame's sigma pair changes.
 */
function blurCommands(t: FittedTransition, id: string, first: number, length: number, fps: number, size: { width: number; height: number }): string {
  const kind = t.kind as MotionKind;
  const short = Math.min(size.width, size.height);
  const sigmas = (time: number) => {
    const r = easeCubic(t.ease, (first + time - t.start) / t.duration);
    const m = transitionMotion(kind, r, true, t.direction);
    const at = (v: number) => Math.round(v * short * m.scale * 1000) / 1000;
    return [at(m.sigmaX), at(m.sigmaY)] as const;
  };
  const [x0, y0] = sigmas(0);
  const commands: string[] = [];
  let last = `${x0} ${y0}`;
  const frames = Math.round(length * fps);
  for (let frame = 1; frame < frames; frame += 1) {
    const [x, y] = sigmas(frame / fps);
    if (`${x} ${y}` === last) continue;
    last = `${x} ${y}`;
    commands.push(`${seconds((frame - 0.5) / fps)} gblur@${id} sigma ${x},gblur@${id} sigmaV ${y}`);
  }
  const send = commands.length > 0 ? `sendcmd=c='${commands.join(';')}',` : '';
  return `${send}gblur@${id}=sigma=${x0}:sigmaV=${y0}:steps=3:planes=15`;
}

export interface BlendOptions {
  fps?: number;
  prefix: string;
  /** The output picture, which blurred transitions scale their blur to. */
  size?: { width: number; height: number };
  /** The label of the result; "[transitionv]" unless given. */
  output?: string;
}

const EPS = 0.0000001;
/**
 * The pair is blended with its colours weighted by their alpha, so that where one picture is
 * transparent (a keyed or faded clip of an upper track) the other shows at its own weight rather
 * than mixed with the transparent one's colour; opaque pictures blend as before.
 */
const PREMULTIPLIED = 'format=gbrap,premultiply=inplace=1';

/** The blend blocks of all transitions over `base`; the label of the result. */
export function transitionBlocks(
  materials: readonly TransitionMaterial[],
  base: string,
  options: BlendOptions,
): { chains: string[]; label: string } {
  const transitions = materials.flatMap((m) => (m.transition ? [m.transition] : []));
  if (transitions.length === 0) return { chains: [], label: base };
  const fps = options.fps !== undefined && options.fps > 0 ? Math.round(options.fps * 1000) / 1000 : 30;
  // A clip can stand in several materials (a clip cut into pieces, or a slice's copies of each side
  // of its transitions): each tap goes to the one material that plays that side, so no label is
  // split twice. The outgoing side is the material that starts the transition; the incoming side
  // one of the partner's that starts none, else the partner's own.
  const uses = new Map<number, string[]>();
  const tap = (index: number, name: string) => uses.set(index, [...(uses.get(index) ?? []), name]);
  transitions.forEach((t, n) => {
    const from = materials.findIndex((m) => m.transition === t);
    const partner = materials.flatMap((m, index) => (m.clipId === t.toClipId ? [index] : []));
    const to = partner.find((index) => !materials[index].transition) ?? partner[0];
    if (to === undefined) throw new Error(missingPartner(t.fromClipId));
    tap(from, `[${options.prefix}${n}atap]`);
    tap(to, `[${options.prefix}${n}btap]`);
  });
  const chains: string[] = [];
  materials.forEach((m, index) => {
    const names = uses.get(index);
    chains.push(names ? `${m.label}split=${names.length}${names.join('')}` : `${m.label}nullsink`);
  });
  let current = base;
  transitions.forEach((t, n) => {
    const id = `${options.prefix}${n}`;
    const r = t.start;
    const c = (t.start + t.end) / 2;
    const l = t.end;
    const first = Math.floor(r * fps + EPS);
    const d = first / fps;
    const f = r - d;
    const p = t.duration + f;
    const m = (Math.ceil(c * fps - EPS) - first) / fps;
    const raw = f === 0 ? '(1-P)' : `max(0,min(1,((1-P)*${seconds(t.duration + f)}-${seconds(f)})/${seconds(t.duration)}))`;
    const eased = easeExpression(t.ease, raw);
    const blurred = t.kind === 'whip' || t.kind === 'blur';
    if (blurred && !options.size) throw new Error(BLUR_NEEDS_SIZE);
    const blur = blurred ? `,${blurCommands(t, id, d, p, fps, options.size!)}` : '';
    chains.push(
      `[${id}atap]trim=start=${seconds(d)}:end=${seconds(c)},fps=${rateText(fps)},setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=${seconds(p + 1 / fps)},trim=duration=${seconds(p)},settb=AVTB,${PREMULTIPLIED}[${id}a]`,
      `[${id}btap]trim=start=${seconds(c)}:end=${seconds(l)},setpts=PTS-STARTPTS,fps=${rateText(fps)},tpad=start_mode=clone:start_duration=${seconds(m)},trim=duration=${seconds(p)},settb=AVTB,${PREMULTIPLIED}[${id}b]`,
      `[${id}a][${id}b]xfade=transition=custom:duration=${seconds(p)}:offset=0:expr='${transitionExpression(t, eased)}'${blur},unpremultiply=inplace=1,trim=duration=${seconds(p)},setpts=PTS-STARTPTS+${seconds(d)}/TB[${id}picture]`,
      `${current}[${id}picture]overlay=eof_action=pass:repeatlast=0:enable='gte(t,${seconds(r)})*lt(t,${seconds(l)})'[${id}result]`,
    );
    current = `[${id}result]`;
  });
  const output = options.output ?? '[transitionv]';
  chains.push(`${current}null${output}`);
  return { chains, label: output };
}
