// The timeline card's height: at least 220 px and at most half of the editor (half of the window
// below the title bar on narrow windows); a height that reaches the top is stored as automatic (null).

export const MIN_TIMELINE_HEIGHT = 220;
const KEY_STEP = 24;
const NARROW_WINDOW = 960;

export function maxTimelineHeight(parentHeight: number, windowWidth: number, windowHeight: number, titlebar: number): number {
  const half = windowWidth <= NARROW_WINDOW ? (windowHeight - titlebar) / 2 : parentHeight / 2;
  return Math.max(MIN_TIMELINE_HEIGHT, half);
}

export const clampHeight = (height: number, max: number) => Math.min(max, Math.max(MIN_TIMELINE_HEIGHT, height));

/** The height to store once a drag ends: whole pixels, or automatic at the maximum. */
export const storedHeight = (height: number, max: number): number | null => (height >= max - 0.5 ? null : Math.round(height));

/** The stored height after a key on the handle; undefined for keys it does not take. */
export function heightForKey(key: string, current: number, max: number): number | null | undefined {
  if (key === 'ArrowUp') return storedHeight(Math.min(max, current + KEY_STEP), max);
  if (key === 'ArrowDown') return Math.round(Math.max(MIN_TIMELINE_HEIGHT, current - KEY_STEP));
  if (key === 'End') return MIN_TIMELINE_HEIGHT;
  if (key === 'Home') return null;
  return undefined;
}

/** The editor grid's rows for a stored height (null: the layout's own). */
export const timelineRows = (height: number | null): string | undefined =>
  height === null ? undefined : `minmax(0, 1fr) ${height}px`;
