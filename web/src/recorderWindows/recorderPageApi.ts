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

// The recorder bar's side: the draw overlay's window and mode, and what it tells the overlay page.

let drawChain: Promise<unknown> = Promise.resolve();
function chained(command: string, args: Record<string, unknown> = {}): Promise<void> {
  const call = drawChain.catch(() => {}).then(() => invoke<null>(command, args));
  drawChain = call;
  return call.then(() => undefined);
}

export const showDrawOverlay = (hmonitor: string | null) => chained('show_draw_overlay', { hmonitor });
export const setDrawMode = (active: boolean) => chained('set_draw_mode', { active });
export const hideDrawOverlay = () => chained('hide_draw_overlay');

export const sendDrawMode = (active: boolean, toggle: string) => emitTo(DRAW_OVERLAY_LABEL, 'draw-mode', { active, toggle });
export const sendDrawColor = (color: string) => emitTo(DRAW_OVERLAY_LABEL, 'draw-color', color);
export const sendDrawDelay = (seconds: number) => emitTo(DRAW_OVERLAY_LABEL, 'draw-delay', seconds);
export const sendDrawKeep = (keep: boolean) => emitTo(DRAW_OVERLAY_LABEL, 'draw-keep', keep);
export const sendDrawClear = () => emitTo(DRAW_OVERLAY_LABEL, 'draw-clear', null);
