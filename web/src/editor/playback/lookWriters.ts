// Writes the storyline piece's look onto the storyline frame as CSS variables and attributes, each
// only when its text changes (the engine writes on every published frame). The colour grade is an
// SVG colour-matrix filter, one per distinct matrix, kept in a hidden SVG of the page.

import type { PieceLook } from './pieceLook';

const SVG = 'http://www.w3.org/2000/svg';
let holder: SVGSVGElement | null = null;
const filters = new Map<string, string>();

/** "url(#clipColor<n>)" for the matrix; "" for none. */
export function colourFilterUrl(matrix: readonly number[] | null): string {
  if (!matrix) return '';
  if (!holder || !holder.isConnected) {
    holder = document.createElementNS(SVG, 'svg');
    holder.setAttribute('aria-hidden', 'true');
    holder.setAttribute('width', '0');
    holder.setAttribute('height', '0');
    holder.style.position = 'absolute';
    document.body.appendChild(holder);
    filters.clear();
  }
  const values = matrix.join(' ');
  const key = `t|${values}`;
  let id = filters.get(key);
  if (!id) {
    id = `clipColor${filters.size + 1}`;
    const filter = document.createElementNS(SVG, 'filter');
    for (const [name, value] of [['id', id], ['x', '0'], ['y', '0'], ['width', '1'], ['height', '1'], ['color-interpolation-filters', 'sRGB']]) filter.setAttribute(name, value);
    const colour = document.createElementNS(SVG, 'feColorMatrix');
    colour.setAttribute('type', 'matrix');
    colour.setAttribute('values', values);
    filter.appendChild(colour);
    holder.appendChild(filter);
    filters.set(key, id);
  }
  return `url(#${id})`;
}

function setVariable(element: HTMLElement, name: string, value: string) {
  if (element.style.getPropertyValue(name) === value) return;
  if (value === '') element.style.removeProperty(name);
  else element.style.setProperty(name, value);
}

function setFlag(element: HTMLElement, name: string, on: boolean) {
  if ((element.getAttribute(name) === 'on') !== on) {
    if (on) element.setAttribute(name, 'on');
    else element.removeAttribute(name);
  }
}

/** "scale(±1, ±1)" for a flipped picture, else "". */
export const flipTransform = (look: Pick<PieceLook, 'flipH' | 'flipV'> | null) =>
  look && (look.flipH || look.flipV) ? `scale(${look.flipH ? -1 : 1}, ${look.flipV ? -1 : 1})` : '';

/** The look on the storyline frame; null clears it. */
export function writeLook(frame: HTMLElement, look: PieceLook | null) {
  const fade = look && look.fade < 1 ? look.fade.toFixed(3) : '';
  setVariable(frame, '--clip-fade', fade);
  const colour = colourFilterUrl(look?.colour ?? null);
  setVariable(frame, '--clip-color', colour);
  setFlag(frame, 'data-clip-color', colour !== '');
  const flip = flipTransform(look);
  setVariable(frame, '--clip-flip', flip);
  setFlag(frame, 'data-clip-flip', flip !== '');
}
