// The recorder windows' commands and events as the overlay pages use them. Calls that must reach the
// core in call order are chained; every failure is passed to the caller.

import { emitTo, invoke, listen } from '../core';

export const RECORDER_LABEL = 'recorder';
export const DRAW_OVERLAY_LABEL = 'draw-overlay';

export interface DrawHint {
  toggle: string;
  keep: boolean;
  fadeSeconds: number;
}

export const notifyDrawOverlayMounted = () => invoke<boolean>('draw_overlay_mounted');

let hintChain: Promise<unknown> = Promise.resolve();
export function setDrawHint(hint: DrawHint | null): Promise<void> {
  const call = hintChain.catch(() => {}).then(() => invoke<null>('set_draw_hint', { hint }));
  hintChain = call;
  return call.then(() => undefined);
}

export const sendDrawOverlayReady = () => emitTo(RECORDER_LABEL, 'draw-overlay-ready', null);
export const sendDrawOverlayEscape = () => emitTo(RECORDER_LABEL, 'draw-overlay-escape', null);
export const sendDrawHasStrokes = (has: boolean) => emitTo(RECORDER_LABEL, 'draw-has-strokes', has);

/** Hands each payload of `event` to the handler; resolves to the function that stops listening. */
export async function onRecorderEvent<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const unlisten = await listen<T>(event, ({ payload }) => handler(payload));
  return () => void unlisten();
}
