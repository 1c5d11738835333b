// What the recorder bar and the draw overlay agree on: the pen colours, the look of a stroke (a black
// halo round a coloured core, with a soft shadow and glow), the smoothing that turns points into a
// line, and the exchange through which the bar has the overlay draw an assistant's stroke.

import { emitTo, isDesktop, listen } from '../core';

export interface DrawPoint {
  x: number;
  y: number;
}

export interface DrawColorEntry {
  id: string;
  label: string;
  core: string;
  glow: string;
}

export const DRAW_COLORS: readonly DrawColorEntry[] = [
  { id: 'yellow', label: 'Yellow', core: '#FFEB3B', glow: 'rgba(255, 235, 59, 0.95)' },
  { id: 'cyan', label: 'Cyan', core: '#00E5FF', glow: 'rgba(0, 229, 255, 0.95)' },
  { id: 'magenta', label: 'Magenta', core: '#FF3DFF', glow: 'rgba(255, 61, 255, 0.95)' },
  { id: 'white', label: 'White', core: '#FFFFFF', glow: 'rgba(255, 255, 255, 0.95)' },
  { id: 'blue', label: 'Blue', core: '#2563EB', glow: 'rgba(37, 99, 235, 0.95)' },
];

export const DEFAULT_DRAW_COLOR = 'yellow';

export const DRAW_HALO_STYLE = {
  color: 'rgba(0, 0, 0, 0.85)',
  alpha: 0.85,
  width: 10,
  shadowColor: 'rgba(0, 0, 0, 0.9)',
  shadowAlpha: 0.9,
  shadowBlur: 10,
} as const;

export const DRAW_CORE_WIDTH = 4.5;

export const DRAW_GLOW = {
  haloShadowSigma: DRAW_HALO_STYLE.shadowBlur / 2,
  haloShadowAlpha: DRAW_HALO_STYLE.alpha * DRAW_HALO_STYLE.shadowAlpha,
  haloAlpha: DRAW_HALO_STYLE.alpha,
  glowSigma: 7,
  glowAlpha: 0.95,
} as const;

export const DRAW_BLUR_MARGIN = 3 * Math.max(DRAW_GLOW.haloShadowSigma, DRAW_GLOW.glowSigma);

const HEX6 = /^#[0-9a-f]{6}$/i;

export function isDrawColor(value: unknown): value is string {
  return typeof value === 'string' && (DRAW_COLORS.some((c) => c.id === value) || HEX6.test(value));
}

export function normalizeDrawColorHex(text: string): string | null {
  let value = text.trim();
  if (!value.startsWith('#')) value = `#${value}`;
  if (/^#[0-9a-f]{3}$/i.test(value)) value = `#${[...value.slice(1)].map((d) => d + d).join('')}`;
  return HEX6.test(value) ? value.toUpperCase() : null;
}

export function resolveDrawColor(value: string): DrawColorEntry {
  const entry = DRAW_COLORS.find((c) => c.id === value);
  if (entry) return entry;
  const hex = normalizeDrawColorHex(value);
  if (!hex) return DRAW_COLORS[0]!;
  const channel = (at: number) => parseInt(hex.slice(at, at + 2), 16);
  return { id: hex, label: hex, core: hex, glow: `rgba(${channel(1)}, ${channel(3)}, ${channel(5)}, 0.95)` };
}

/** Appends a copy of the point unless a coordinate is not finite or it repeats the last point. */
export function pushDrawPoint(list: DrawPoint[], point: DrawPoint): void {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return;
  const last = list[list.length - 1];
  if (last && last.x === point.x && last.y === point.y) return;
  list.push({ x: point.x, y: point.y });
}

interface PathTarget {
  moveTo(x: number, y: number): void;
  quadraticCurveTo(cx: number, cy: number, x: number, y: number): void;
  lineTo(x: number, y: number): void;
}

/**
 * Adds segments `from`..`to` of the smoothed line through the points; segment k depends only on
 * points k to k + 2, so the segments up to n - 3 of a growing stroke never change again.
 */
export function traceSmoothStroke(ctx: PathTarget, points: readonly DrawPoint[], from: number, to: number, tail: boolean): void {
  const n = points.length;
  if (n < 2) return;
  const mid = (a: DrawPoint, b: DrawPoint): DrawPoint => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
  const control = (t: number): DrawPoint =>
    n <= 2 || t === 0 || t === n - 1 ? points[t]! : mid(points[t]!, points[t + 1]!);
  const joint = (t: number): DrawPoint => (t === 0 ? points[0]! : mid(control(t), control(t + 1)));
  const start = Math.max(1, from);
  const end = Math.min(to, Math.max(0, n - 2));
  const first = joint(start - 1);
  ctx.moveTo(first.x, first.y);
  for (let k = start; k <= end; k += 1) {
    const c = control(k);
    const j = joint(k);
    ctx.quadraticCurveTo(c.x, c.y, j.x, j.y);
  }
  if (tail) ctx.lineTo(points[n - 1]!.x, points[n - 1]!.y);
}

/** Checks an assistant's stroke (normalised points) and drops repeated points. */
export function parseDrawStroke(points: unknown): DrawPoint[] {
  if (!Array.isArray(points) || points.length === 0 || points.length > 512) {
    throw new Error('A draw stroke must contain between 1 and 512 points.');
  }
  const result: DrawPoint[] = [];
  for (const entry of points) {
    if (typeof entry !== 'object' || entry === null) throw new Error('Draw stroke points must be normalized x/y objects.');
    const { x, y } = entry as { x: unknown; y: unknown };
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) {
      throw new Error('Draw stroke coordinates must be finite numbers.');
    }
    if (x < 0 || x > 1 || y < 0 || y > 1) throw new Error('Draw stroke coordinates must be between 0 and 1.');
    pushDrawPoint(result, { x, y });
  }
  return result;
}

const REQUEST_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
export const isDrawRequestId = (value: unknown): value is string => typeof value === 'string' && REQUEST_ID.test(value);

const RECORDER_LABEL = 'recorder';
const DRAW_OVERLAY_LABEL = 'draw-overlay';
export const DRAW_STROKE_TIMEOUT_MS = 5000;
const REMEMBERED_REQUESTS = 256;

interface StrokeRequest {
  requestId?: unknown;
  points?: unknown;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const asError = (error: unknown) => (error instanceof Error ? error : new Error(String(error)));

/**
 * Has the draw overlay draw an assistant's stroke (normalised points); completes once the overlay
 * answered that it drew it, fails with the sentence of whatever went wrong.
 */
export async function requestDrawStroke(points: unknown): Promise<void> {
  const stroke = parseDrawStroke(points);
  if (!isDesktop()) throw new Error('Drawing strokes require the active desktop recorder.');
  const requestId = crypto.randomUUID();
  if (!isDrawRequestId(requestId)) throw new Error('Could not create a valid drawing request ID.');
  let settle!: (error: Error | null) => void;
  const settled = new Promise<Error | null>((resolve) => {
    let done = false;
    settle = (error) => {
      if (done) return;
      done = true;
      resolve(error);
    };
  });
  let stopListening: (() => Promise<void>) | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    stopListening = await listen<{ requestId?: unknown; ok?: unknown; message?: unknown } | null>('recorder-draw-stroke-result', ({ payload }) => {
      if (payload?.requestId !== requestId) return;
      if (payload.ok === true) settle(null);
      else settle(new Error(typeof payload.message === 'string' && payload.message !== '' ? payload.message : 'The draw overlay refused the stroke.'));
    });
    timer = setTimeout(() => settle(new Error('The draw overlay did not acknowledge the stroke before the request timed out.')), DRAW_STROKE_TIMEOUT_MS);
    emitTo(DRAW_OVERLAY_LABEL, 'recorder-draw-stroke-request', { requestId, points: stroke }).catch((error: unknown) =>
      settle(error ? asError(error) : new Error('Could not send the stroke to the draw overlay.')),
    );
    const failure = await settled;
    if (failure) throw failure;
  } catch (error) {
    throw asError(error);
  } finally {
    if (timer !== undefined) clearTimeout(timer);
    await stopListening?.().catch(() => undefined);
  }
}

/**
 * Draws the assistant strokes the recorder bar asks for, each once and after the event that brought
 * it, and answers each with "recorder-draw-stroke-result". Returns the function that stops serving.
 */
export function serveDrawStrokeRequests(handler: (points: DrawPoint[]) => Promise<void> | void): () => void {
  if (!isDesktop()) return () => {};
  const seen: string[] = [];
  const answer = (requestId: string, result: { ok: true } | { ok: false; message: string }) =>
    emitTo(RECORDER_LABEL, 'recorder-draw-stroke-result', { requestId, ...result }).catch(() => {});
  let stopped = false;
  const stop = listen<StrokeRequest | null>('recorder-draw-stroke-request', ({ payload }) => {
    if (!payload || !isDrawRequestId(payload.requestId) || seen.includes(payload.requestId)) return;
    const { requestId } = payload;
    seen.push(requestId);
    if (seen.length > REMEMBERED_REQUESTS) seen.shift();
    let points: DrawPoint[];
    try {
      points = parseDrawStroke(payload.points);
    } catch (error) {
      void answer(requestId, { ok: false, message: errorText(error) });
      return;
    }
    setTimeout(() => {
      Promise.resolve()
        .then(() => handler(points))
        .then(
          () => answer(requestId, { ok: true }),
          (error: unknown) => answer(requestId, { ok: false, message: errorText(error) }),
        );
    }, 0);
  });
  return () => {
    if (stopped) return;
    stopped = true;
    void stop.then((unlisten) => unlisten()).catch(() => {});
  };
}
